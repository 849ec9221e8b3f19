#pragma once

#include "platform/widgets/form_translator.h"

#include <QDateTime>
#include <QDialog>
#include <QTime>

class QCalendarWidget;

namespace kelmora::lang {
class LangComponent;
}

namespace kelmora::dialogs {

// The date picker: one day on a month calendar. Every showing starts on
// today; every close (a double-click on a day, Enter, the close button,
// Escape) writes the calendar's day into SelectedDate, with the time of
// day at which the picker was created, as a naive reading
// (kelmora::dates::naive): valid on every day, also one whose local clock
// skips that time. With the main window's translator given, every showing
// follows its language.
class TTarihLookUp : public QDialog {
    Q_OBJECT
public:
    TTarihLookUp(QWidget* owner, const lang::LangComponent* mainTranslator);

    QDateTime SelectedDate;
    widgets::FormTranslator smlFormLangRes1;

    QCalendarWidget* calendar() const { return m_calendar; }

    // OnShow: follows the main window's language, then shows today.
    void FormShow();
    // OnDblClick of the calendar.
    void Calendar1DblClick();
    // OnClose: the calendar's date into SelectedDate.
    void FormClose();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    const lang::LangComponent* m_mainTranslator;
    QCalendarWidget* m_calendar;
    QTime m_timeOfDay; // the calendar's time of day: when the picker was made
};

} // namespace kelmora::dialogs
