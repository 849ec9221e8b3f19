/*
 * Checks parseTour, which turns a tour script into steps of verb, target and argument. Lines
 * starting with # and blank lines give no step. The word after the verb is the target, and the
 * rest of the line after one separating space is the argument, with trailing blanks cut. An
 * unknown verb makes the whole parse return no steps, with an error naming the line.
 */
#include "app/screenshot_tour.h"

#include <gtest/gtest.h>

namespace kelmora::app {
namespace {

TEST(ScreenshotTour, StepsAreReadWithTheirTargetsAndText) {
    QString error;
    const QList<TourStep> steps = parseTour(QStringLiteral("# the requests\n"
                                                           "show TabSheet23\n"
                                                           "\n"
                                                           "type Edit1  O'Brien and more \n"
                                                           "wait 800\n"
                                                           "shot main-requests.png\n"
                                                           "close\n"
                                                           "filterbox DBGrid4  EquipmentName\n"),
                                            &error);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(steps.size(), 6);
    EXPECT_EQ(steps[0].verb, "show");
    EXPECT_EQ(steps[0].target, "TabSheet23");
    EXPECT_EQ(steps[1].verb, "type");
    EXPECT_EQ(steps[1].target, "Edit1");
    // From "type Edit1  O'Brien and more ": only the first of the two spaces separates, so one
    // leading space stays, while the trailing blank is dropped.
    EXPECT_EQ(steps[1].argument, " O'Brien and more");
    // A wait keeps its duration as the target text.
    EXPECT_EQ(steps[2].target, "800");
    EXPECT_EQ(steps[4].verb, "close");
    EXPECT_TRUE(steps[4].target.isEmpty());
    EXPECT_EQ(steps[5].verb, "filterbox");
    EXPECT_EQ(steps[5].target, "DBGrid4");
    EXPECT_EQ(steps[5].argument, " EquipmentName");
}

TEST(ScreenshotTour, AnUnknownStepNamesItsLineAndGivesNoSteps) {
    QString error;
    // Lines are counted from 1, and a single unknown verb discards the steps already read.
    EXPECT_TRUE(parseTour(QStringLiteral("show TabSheet3\nscroll down\n"), &error).isEmpty());
    EXPECT_EQ(error, "line 2: unknown step \"scroll\"");
}

} // namespace
} // namespace kelmora::app
