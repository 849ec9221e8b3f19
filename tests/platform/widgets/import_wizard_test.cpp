// The import wizard on the spare-part table of the data module: source,
// preview, mapping under display names, the run with its caption,
// progress and Cancel, problems said once, profiles.

#include "data/import_titles.h"
#include "platform/core/date_format.h"
#include "platform/exchange/import_profile.h"
#include "platform/widgets/import_wizard.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/data/rules_fixture.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora::test {
namespace {

using ui::ScriptedDialogs;

// Fixture that drives the wizard page by page through its child widgets' object names, with every
// dialog the wizard would show routed to the scripted recorder, so tests can count the prompts and
// answer yes/no questions ahead of time.
class ImportWizardTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        // A skipped or failed base setup returns before the hook exists; TearDown's reset is then
        // a no-op.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The scoped hook routes the wizard's dialogs into `script` until it is released.
        use = std::make_unique<ui::ScopedDialogs>(script);
    }
    void TearDown() override {
        // Released before the base teardown, the reverse of SetUp's order.
        use.reset();
        RulesTest::TearDown();
    }

    // Every call writes the same parts.csv, truncating it, so a test's latest call replaces any
    // earlier content; a failed open is only recorded as a failure, and the path is returned
    // anyway.
    QString writeCsv(const QByteArray& bytes) {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("parts.csv"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    // The profile folder lies inside the test's temporary directory, so profiles saved by one
    // wizard are listed by the next one built in the same test; an empty path leaves the source
    // field blank.
    std::unique_ptr<ui::ImportWizard> wizard(const QString& path) {
        auto w = std::make_unique<ui::ImportWizard>(
            ds("SparePartTable"), data::importFieldTitles(QStringLiteral("SparePartTable")));
        w->setProfileFolder(QDir(dir.path()).filePath(QStringLiteral("profiles")));
        w->findChild<QLineEdit*>(QStringLiteral("fileEdit"))->setText(path);
        return w;
    }
    // A missing child is recorded with its name, but null is still returned, so a caller that uses
    // it ends the test at that point.
    template <class T> static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void click(QWidget& w, const char* button) { child<QPushButton>(w, button)->click(); }
    static QWidget* page(QWidget& w) { return child<QStackedWidget>(w, "pages")->currentWidget(); }
    // Column 1 of each mapping row holds that field's source-column chooser; the result is null if
    // the cell holds something other than a combo box.
    static QComboBox* mappingBox(QWidget& w, int row) {
        return qobject_cast<QComboBox*>(child<QTableWidget>(w, "mappingTable")->cellWidget(row, 1));
    }
    // Reads the keys straight from the table through the fixture's connection, in sorted order,
    // independent of what the wizard's data set holds.
    QStringList storedCodes() {
        QStringList codes;
        QSqlQuery q(db);
        EXPECT_TRUE(
            q.exec(QStringLiteral("SELECT PartCode FROM dbo.MaintenanceSparePart ORDER BY PartCode")));
        while (q.next())
            codes << q.value(0).toString();
        return codes;
    }

    // A fresh directory per test, removed with the fixture.
    QTemporaryDir dir;
    ScriptedDialogs script;
    std::unique_ptr<ui::ScopedDialogs> use;
};

TEST_P(ImportWizardTest, PreviewMappingUnderDisplayNamesAndRun) {
    // CRLF line ends, a quoted field with doubled quotes, and a quoted field holding a CRLF; three
    // of the four headers equal field display names.
    auto w = wizard(writeCsv("Part Code,Spare Part Name,Unit of Meas.,Remark\r\n"
                             "W-1,\"Ремень \"\"А\"\"\",pcs,x\r\nW-2,\"two\r\nlines\",kg,y\r\n"));
    EXPECT_EQ(w->objectName(), QStringLiteral("SMIWizardDlg1"));
    w->show(); // one size: the window manager draws no resize handle
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    click(*w, "nextButton");
    ASSERT_EQ(page(*w)->objectName(), QStringLiteral("previewPage"));
    auto* preview = child<QTableWidget>(*w, "previewTable");
    // Two rows, not three: the line break inside quotes belongs to the field.
    EXPECT_EQ(preview->rowCount(), 2);
    EXPECT_EQ(preview->horizontalHeaderItem(1)->text(), QStringLiteral("Spare Part Name"));
    EXPECT_EQ(preview->item(0, 1)->text(), QStringLiteral("Ремень \"А\""));

    click(*w, "nextButton");
    ASSERT_EQ(page(*w)->objectName(), QStringLiteral("mappingPage"));
    auto* mapping = child<QTableWidget>(*w, "mappingTable");
    QStringList shown;
    for (int r = 0; r < mapping->rowCount(); ++r)
        shown << mapping->item(r, 0)->text();
    // One row per field of the table, whether or not the file has a column for it.
    EXPECT_EQ(shown.size(), 12);
    EXPECT_EQ(shown[0], QStringLiteral("Part Code *")); // the key may not be empty
    EXPECT_TRUE(shown.contains(QStringLiteral("Man.'s Part Code")));
    // Columns named like a field's display name are mapped to it; others
    // are left for the user.
    EXPECT_EQ(mappingBox(*w, 0)->currentText(), QStringLiteral("Part Code"));
    EXPECT_EQ(mappingBox(*w, 1)->currentText(), QStringLiteral("Spare Part Name"));
    EXPECT_EQ(mappingBox(*w, int(shown.indexOf(QStringLiteral("Unit of Meas."))))->currentText(),
              QStringLiteral("Unit of Meas."));
    // No source column is headed "Explanations", so this field stays unmapped and its chooser is
    // empty.
    EXPECT_EQ(mappingBox(*w, int(shown.indexOf(QStringLiteral("Explanations"))))->currentText(), QString());

    // The import runs inside the click; by the time it returns, the run page and the outcome are
    // set.
    click(*w, "importButton");
    EXPECT_EQ(page(*w)->objectName(), QStringLiteral("runPage"));
    EXPECT_EQ(w->outcome().imported, 2);
    EXPECT_EQ(storedCodes(), (QStringList{"W-1", "W-2"}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT PartName FROM dbo.MaintenanceSparePart WHERE PartCode = 'W-2'")),
              QVariant(QStringLiteral("two\r\nlines")));
    EXPECT_TRUE(child<QLabel>(*w, "resultLabel")->text().contains(QStringLiteral("2 row(s) imported")));
    // A clean run shows no dialog of any kind.
    EXPECT_TRUE(script.calls().isEmpty());
}

TEST_P(ImportWizardTest, CaptionProgressAndCancelWhileImporting) {
    // Enough rows that storing them outlasts the window's redraw interval
    // on a fast machine; Cancel comes long before the end.
    constexpr int kRows = 50000;
    QByteArray csv = "PartCode\r\n";
    for (int i = 1; i <= kRows; ++i)
        csv += "C-" + QByteArray::number(100000 + i) + "\r\n";
    auto w = wizard(writeCsv(csv));
    click(*w, "nextButton");
    click(*w, "nextButton");
    QString caption;
    bool backEnabled = true;
    // Runs inside the import whenever it lets the window draw itself; once
    // rows are stored it presses Cancel.
    QTimer poll;
    poll.setInterval(0);
    // A zero-interval timer fires only when the event loop runs, so this lambda runs only if the
    // import processes events while it works; using `w` as the context object drops the connection
    // with the wizard.
    QObject::connect(&poll, &QTimer::timeout, w.get(), [&] {
        // Waits until at least one row is visible to a separate query, proving rows are stored
        // while the run is still going.
        if (storedCodes().isEmpty())
            return;
        // Stopped first, so the nested Cancel click cannot re-enter the lambda.
        poll.stop();
        caption = child<QLabel>(*w, "statusLabel")->text();
        backEnabled = child<QPushButton>(*w, "backButton")->isEnabled();
        click(*w, "cancelButton");
    });
    poll.start();
    // Returns only after the run has ended, here by the Cancel pressed from the timer.
    click(*w, "importButton");
    EXPECT_EQ(caption, QStringLiteral("Importing..."));
    EXPECT_FALSE(backEnabled);
    EXPECT_TRUE(w->outcome().cancelled);
    // Cancel keeps what was already stored: more than zero rows, fewer than all, and the outcome's
    // count equals the table's.
    EXPECT_GT(w->outcome().imported, 0);
    EXPECT_LT(w->outcome().imported, kRows);
    EXPECT_EQ(storedCodes().size(), w->outcome().imported);
    EXPECT_EQ(child<QLabel>(*w, "statusLabel")->text(), QStringLiteral("The import was cancelled."));
}

TEST_P(ImportWizardTest, TheFirstProblemIsSaidOnceWithRowColumnAndReason) {
    // The duplicate is inserted behind the wizard's back, and the data set refreshed so it knows
    // of the row.
    exec(db, QStringLiteral("INSERT INTO dbo.MaintenanceSparePart (PartCode) VALUES (?)"), {"DUP"});
    ds("SparePartTable").refresh();
    // LF-only line ends. Data rows count from 1 after the header, so DUP is row 3.
    auto w = wizard(writeCsv("PartCode,PartName\nA1,one\nA2,two\nDUP,three\nA4,four\n"));
    click(*w, "nextButton");
    click(*w, "nextButton");
    click(*w, "importButton");
    const auto messages = script.calls(ScriptedDialogs::Kind::Message);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Row 3, column \"PartCode\"")))
        << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("duplicate key")));
    // The run stops at the first problem: A4 is never stored, and DUP is only the pre-inserted
    // row.
    EXPECT_EQ(storedCodes(), (QStringList{"A1", "A2", "DUP"}));
}

TEST_P(ImportWizardTest, ReadOnlyUserGetsOneRefusalAndNothingIsImported) {
    // Marks the session read-only before the wizard is built.
    data::session().AuthDescriptions = QStringLiteral("Read only");
    auto w = wizard(writeCsv("PartCode\nR1\nR2\n"));
    click(*w, "nextButton");
    click(*w, "nextButton");
    // Clears earlier log entries, so only messages from the import are counted.
    form.clearLog();
    click(*w, "importButton");
    EXPECT_TRUE(w->outcome().refused);
    EXPECT_EQ(form.messages, QStringList{kAccessDenied}); // said by the table's insert check
    EXPECT_TRUE(script.calls().isEmpty());                // and by nothing else
    EXPECT_TRUE(storedCodes().isEmpty());
}

TEST_P(ImportWizardTest, ASavedProfileLoadsTheSameImport) {
    // Semicolon-separated, with headers that match no display name, so both mappings must be
    // chosen by hand.
    const QString path = writeCsv("Code;Title\nS-1;Первый\nS-2;Second\n");
    auto first = wizard(path);
    child<QLineEdit>(*first, "delimiterEdit")->setText(QStringLiteral(";"));
    click(*first, "nextButton");
    click(*first, "nextButton");
    mappingBox(*first, 0)->setCurrentText(QStringLiteral("Code"));
    mappingBox(*first, 1)->setCurrentText(QStringLiteral("Title"));
    // The profile name is typed into the editable profile box before saving.
    child<QComboBox>(*first, "profileBox")->setCurrentText(QStringLiteral("parts"));
    click(*first, "saveProfileButton");
    const exchange::Mapping saved = first->profile().mapping;
    // Only the two mapped fields are kept in the saved mapping.
    ASSERT_EQ(saved.size(), 2u);

    // Built with an empty path; everything must come from the profile, found in the shared profile
    // folder.
    auto second = wizard(QString());
    auto* profiles = child<QComboBox>(*second, "profileBox");
    // Index 0 means the saved profile is listed first.
    ASSERT_EQ(profiles->findText(QStringLiteral("parts")), 0);
    profiles->setCurrentIndex(0);
    click(*second, "loadProfileButton");
    EXPECT_EQ(child<QLineEdit>(*second, "fileEdit")->text(), path);
    EXPECT_EQ(child<QLineEdit>(*second, "delimiterEdit")->text(), QStringLiteral(";"));
    click(*second, "nextButton");
    click(*second, "nextButton");
    EXPECT_EQ(mappingBox(*second, 0)->currentText(), QStringLiteral("Code"));
    EXPECT_EQ(mappingBox(*second, 1)->currentText(), QStringLiteral("Title"));
    click(*second, "importButton");
    EXPECT_EQ(storedCodes(), (QStringList{"S-1", "S-2"}));

    // Deleting asks first; No keeps it, Yes removes it.
    script.answer(false);
    click(*second, "deleteProfileButton");
    EXPECT_EQ(profiles->findText(QStringLiteral("parts")), 0);
    script.answer(true);
    click(*second, "deleteProfileButton");
    EXPECT_EQ(profiles->count(), 0);
    // Both deletions asked first, the refused one as well.
    EXPECT_EQ(script.calls(ScriptedDialogs::Kind::ConfirmYesNo).size(), 2);
}

// A new import reads dates as the program shows them; a profile that
// stores formats keeps its own, one without formats takes the program's.
TEST_P(ImportWizardTest, DatesReadInTheProgramsFormatUnlessAProfileSaysOtherwise) {
    // Sets the program's date display to day.month.year with dots; this state is global.
    dates::setDateFormatFromLocale(QLocale(QLocale::German, QLocale::Germany));
    auto w = wizard(QString());
    const exchange::ValueFormat values = w->profile().values;
    EXPECT_EQ(values.dateOrder, exchange::ValueFormat::DateOrder::DayMonthYear);
    EXPECT_EQ(values.dateSeparator, QLatin1Char('.'));
    EXPECT_EQ(values.parseDate(QStringLiteral("31.12.2025")), QDate(2025, 12, 31));

    exchange::ImportProfile stored;
    stored.values.dateOrder = exchange::ValueFormat::DateOrder::YearMonthDay;
    stored.values.dateSeparator = QLatin1Char('/');
    // A JSON round trip keeps the stored date order and separator.
    EXPECT_EQ(exchange::ImportProfile::fromJson(stored.toJson()).values, stored.values);
    QJsonObject withoutValues = stored.toJson();
    withoutValues.remove(QStringLiteral("values"));
    // Without a "values" key the profile takes the program's dates, which are the German ones set
    // above.
    EXPECT_EQ(exchange::ImportProfile::fromJson(withoutValues).values, exchange::ValueFormat::programDates());
    // Restores the global date format so later tests see the system one; EXPECT failures do not
    // skip this line.
    dates::setDateFormatFromLocale(QLocale::system());
}

TEST_P(ImportWizardTest, ASourceThatCannotBeReadStaysOnTheSourcePage) {
    // The file does not exist, so reading it fails at once.
    auto w = wizard(QDir(dir.path()).filePath(QStringLiteral("missing.csv")));
    click(*w, "nextButton");
    EXPECT_EQ(page(*w)->objectName(), QStringLiteral("sourcePage"));
    const auto errors = script.calls(ScriptedDialogs::Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    // One error, naming the file.
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("missing.csv")));
}

// A source that blocks its reading (a pipe nobody writes to) leaves the
// window answering: the preview waits with the events handled, Cancel
// ends the wait at once, and the wizard stays on its source page.
TEST_P(ImportWizardTest, ASourceThatBlocksLeavesTheWindowAnsweringAndCancelStopsIt) {
    const QString fifo = QDir(dir.path()).filePath(QStringLiteral("pipe.csv"));
    // Opening a FIFO for reading blocks until some writer opens it, and none has.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto w = wizard(fifo);
    bool answered = false;
    bool cancelEnabled = false;
    bool nextEnabled = true;
    // This fires only if the blocked preview keeps the event loop running; 300 ms leaves time for
    // the read to start.
    QTimer::singleShot(300, w.get(), [&] {
        answered = true;
        cancelEnabled = child<QPushButton>(*w, "cancelButton")->isEnabled();
        nextEnabled = child<QPushButton>(*w, "nextButton")->isEnabled();
        EXPECT_TRUE(w->isReading());
        click(*w, "cancelButton");
    });
    QElapsedTimer t;
    t.start();
    // Returns once Cancel has ended the wait.
    click(*w, "nextButton");
    EXPECT_TRUE(answered);
    EXPECT_TRUE(cancelEnabled);
    EXPECT_FALSE(nextEnabled);
    // The bound is far above the 300 ms timer, so passing shows the wait ended on Cancel, not on
    // any timeout of the wizard's own.
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_FALSE(w->isReading());
    EXPECT_EQ(page(*w)->objectName(), QStringLiteral("sourcePage"));
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Error).isEmpty());
    // The reading thread ends once the pipe opens and closes.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ::close(writer);
}

// Instantiates every test of the fixture with the parameters this macro supplies.
KELMORA_INSTANTIATE_ENGINES(ImportWizardTest);

} // namespace
} // namespace kelmora::test
