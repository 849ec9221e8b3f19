/*
 * A tool window that stays on top holds a single-selection calendar for picking one day. Each
 * showing follows the main translator, when one was given, and resets the calendar to today. Every
 * way of closing runs FormClose, which joins the calendar's day with the time of day taken at
 * construction into SelectedDate.
 */
#include "dialogs/date_lookup.h"

#include "platform/core/clock.h"
#include "platform/core/date_format.h"
#include "platform/lang/language_switch.h"
#include "platform/widgets/guarded.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QVBoxLayout>

namespace kelmora::dialogs {

TTarihLookUp::TTarihLookUp(QWidget* owner, const lang::LangComponent* mainTranslator)
    : QDialog(owner)
    , smlFormLangRes1(this)
    , m_mainTranslator(mainTranslator)
    , m_calendar(new QCalendarWidget(this))
    , m_timeOfDay(clock::timeOfDay()) {
    setObjectName(QStringLiteral("TTarihLookUp"));
    setWindowTitle(QStringLiteral("Select Date..."));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setFixedSize(257, 181);
    m_calendar->setObjectName(QStringLiteral("Calendar1"));
    m_calendar->setSelectionMode(QCalendarWidget::SingleSelection);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    m_calendar->setLocale(lang::interfaceLocale()); // month and day names of the language
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_calendar);
    // A double-click (or Enter) on a day has already selected it.
    ui::connectGuarded(m_calendar, &QCalendarWidget::activated, this, &TTarihLookUp::Calendar1DblClick);
}

void TTarihLookUp::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs on every show, spontaneous or not, so a restored picker is also put back on today.
    ui::guarded(this, [this] { FormShow(); });
}

void TTarihLookUp::FormShow() {
    if (m_mainTranslator)
        lang::followMainTranslator(*m_mainTranslator, smlFormLangRes1, widgets::messageBoxSink(this));
    // A day picked during an earlier showing is lost here.
    m_calendar->setSelectedDate(clock::today());
}

void TTarihLookUp::Calendar1DblClick() {
    close();
}

void TTarihLookUp::FormClose() {
    SelectedDate = dates::naive(m_calendar->selectedDate(), m_timeOfDay);
}

void TTarihLookUp::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

void TTarihLookUp::done(int result) {
    // Escape ends the dialog without a close event; it is a close all the same.
    FormClose();
    // QDialog::closeEvent can also end the dialog through done, and then FormClose writes the same
    // day a second time.
    QDialog::done(result);
}

} // namespace kelmora::dialogs
