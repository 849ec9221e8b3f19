/*
 * Checks fitColumnWidths against hand-worked cases: every column first gets its minimum, and the
 * room left over is shared by how much more each column wants. In the second case the minimums use
 * 50 of 100. The columns still want 100, 0 and 50 more, so the first gets 10 + 50 × 100/150.
 */
#include "platform/exchange/column_fit.h"

#include <gtest/gtest.h>

#include <numeric>

namespace kelmora::test {
namespace {

TEST(ColumnFit, ColumnsGetWhatTheyNeedBeforeWhatTheyWant) {
    const struct {
        const char* what;
        std::vector<double> minimum, natural;
        double room;
        std::vector<double> widths;
    } cases[] = {
        {"all fit: the rest shared by natural width", {10, 10}, {20, 60}, 100, {25, 75}},
        {"too wide: minimums kept, the rest by what is still wanted",
         {10, 30, 10},
         {110, 30, 60},
         100,
         {10 + 50.0 * 100 / 150, 30, 10 + 50.0 * 50 / 150}},
        {"a date wider than its share keeps its width", {40, 5, 5}, {40, 300, 300}, 100, {40, 30, 30}},
        {"minimums alone too wide: shrunk alike", {100, 100}, {200, 100}, 100, {50, 50}},
        {"a natural width below the minimum counts as the minimum", {30, 10}, {0, 10}, 80, {60, 20}},
        {"nothing measured: equal shares", {0, 0, 0, 0}, {0, 0, 0, 0}, 100, {25, 25, 25, 25}},
    };
    for (const auto& c : cases) {
        const std::vector<double> w = exchange::fitColumnWidths(c.minimum, c.natural, c.room);
        ASSERT_EQ(w.size(), c.widths.size()) << c.what;
        for (size_t i = 0; i < w.size(); ++i)
            EXPECT_NEAR(w[i], c.widths[i], 1e-9) << c.what << ", column " << i;
        // Whatever the case, the widths add up to the room given.
        EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), c.room, 1e-9) << c.what;
    }
    // No columns give an empty result.
    EXPECT_TRUE(exchange::fitColumnWidths({}, {}, 100).empty());
}

} // namespace
} // namespace kelmora::test
