/*
 * Tests the export wizard dialog and the export routines it drives: its format and field lists,
 * writing a file from the Export button and then opening it, cancelling a running export, saving
 * and loading profiles, the messages for empty lists, file-dialog titles taken from the grid
 * texts, clipboard output, and the content and layout of PDF exports read back through pdftotext.
 * The fixture swaps the wizard's static file opener for one that only records paths, and restores
 * the previous opener afterwards. Tests that go through runExportWizard install ScriptedDialogs
 * with ScopedDialogs; the answerModal callback drives the wizard in place of the user and returns
 * its result. The PDF tests need pdftotext on the path and call registerPdfExport before
 * exporting.
 */
#include "platform/widgets/export_wizard.h"

#include "platform/exchange/writer.h"
#include "platform/lang/interface_texts.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/platform/exchange/export_fixture.h"
#include "tests/platform/exchange/export_readers.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <set>

namespace kelmora::test {
namespace {

using ui::ExportWizard;
using ui::ScriptedDialogs;

// A control of the wizard by its name.
template <class T> T* child(const QWidget& w, const char* name) {
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
    // returning void; a missing control is reported with its object name and null is returned.
    T* c = w.findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Records the files the wizard would open on the desktop.
class WizardTest : public ::testing::Test {
protected:
    // setFileOpener hands back the opener it replaces, which is kept so TearDown can put it back
    // and no other test sees the recorder.
    void SetUp() override {
        // Reporting success means the wizard treats every recorded path as opened by the desktop,
        // so no program is started and no message follows.
        previous = ExportWizard::setFileOpener([this](const QString& path) {
            opened << path;
            return true;
        });
    }
    // Also undoes any opener a test installed itself, as AFileNoProgramOpensIsSaidSo does once for
    // each of its cases.
    void TearDown() override { ExportWizard::setFileOpener(previous); }

    // Reads the field texts in their displayed order, which is the order the wizard exports them
    // in.
    static QStringList fieldItems(const ExportWizard& w) {
        QStringList out;
        for (int i = 0; i < child<QListWidget>(w, "fieldList")->count(); ++i)
            out << child<QListWidget>(w, "fieldList")->item(i)->text();
        return out;
    }
    // Matches the format id stored under Qt::UserRole, not the visible caption; selecting the row
    // is what makes the wizard change its profile. A failed ASSERT here only leaves this helper,
    // so the calling test goes on with the wrong format.
    static void chooseFormat(ExportWizard& w, const QString& id) {
        for (int i = 0; i < child<QListWidget>(w, "formatList")->count(); ++i)
            if (child<QListWidget>(w, "formatList")->item(i)->data(Qt::UserRole).toString() == id)
                child<QListWidget>(w, "formatList")->setCurrentRow(i);
        ASSERT_EQ(w.profile().format, id);
    }

    // Gives each test its own folder, removed with the fixture, so files from one test never reach
    // another.
    QTemporaryDir dir;
    QStringList opened;
    ExportWizard::FileOpener previous;
};

TEST_F(WizardTest, OffersEveryFieldAndFormatWithHtmlChosen) {
    auto table = makeExportFixture();
    // The names passed in come first in the field list and the remaining fields follow in the
    // table's order, as the expected list below shows.
    ExportWizard w(*table, nullptr, {QStringLiteral("Price"), QStringLiteral("PartCode")});
    EXPECT_EQ(w.objectName(), QStringLiteral("SMEWizardDlg1"));
    w.show(); // one size: the window manager draws no resize handle
    // Equal minimum and maximum sizes make the wizard a fixed 640 by 480 window.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_EQ(w.size(), QSize(640, 480));
    EXPECT_EQ(w.profile().format, QStringLiteral("html"));
    EXPECT_TRUE(w.profile().titleRow);
    EXPECT_TRUE(w.profile().fileName.endsWith(QLatin1String("ExportList.html")));
    EXPECT_EQ(fieldItems(w), (QStringList{"Price", "PartCode", "PartName", "Notes", "Quantity", "Weight",
                                          "ServiceDate", "Done"}));
    // Every field starts ticked, so the profile's fields equal the whole list in the same order.
    EXPECT_EQ(w.profile().fields, fieldItems(w)) << "all ticked";

    QStringList formats;
    for (int i = 0; i < child<QListWidget>(w, "formatList")->count(); ++i)
        formats << child<QListWidget>(w, "formatList")->item(i)->data(Qt::UserRole).toString();
    // Eighteen format ids must all be offered, and access must not be.
    for (const char* id : {"html", "csv", "xlsx", "xls", "docx", "paradox", "dbf", "xml", "sql", "slk", "dif",
                           "wks", "wq1", "rtf", "sav", "ldif", "pdf", "clipboard"})
        EXPECT_TRUE(formats.contains(QLatin1String(id))) << id;
    EXPECT_FALSE(formats.contains(QLatin1String("access")));

    // Another format gives the proposed file its suffix.
    chooseFormat(w, QStringLiteral("xlsx"));
    EXPECT_TRUE(w.profile().fileName.endsWith(QLatin1String("ExportList.xlsx")));
    // The proposed suffix is not always the format id: paradox gives .db. The delimiter combo is
    // disabled for paradox and enabled again for csv.
    chooseFormat(w, QStringLiteral("paradox"));
    EXPECT_TRUE(w.profile().fileName.endsWith(QLatin1String("ExportList.db")));
    EXPECT_FALSE(child<QComboBox>(w, "delimiterCombo")->isEnabled());
    chooseFormat(w, QStringLiteral("csv"));
    EXPECT_TRUE(child<QComboBox>(w, "delimiterCombo")->isEnabled());
}

TEST_F(WizardTest, ExportButtonWritesTheFileAndOpensIt) {
    auto table = makeExportFixture();
    // Moving to the third record shows that the export writes every record from the start and
    // afterwards puts the list back on the record it was on.
    table->moveTo(2);
    ScriptedDialogs script;
    ui::ScopedDialogs use(script);
    const QString file = dir.filePath(QStringLiteral("parts.csv"));
    // The callback runs in place of the wizard's modal loop, and what it returns becomes the
    // dialog's answer.
    script.answerModal([&](QDialog& form) {
        auto& w = dynamic_cast<ExportWizard&>(form);
        chooseFormat(w, QStringLiteral("csv"));
        child<QLineEdit>(w, "fileEdit")->setText(file);
        child<QListWidget>(w, "fieldList")->item(2)->setCheckState(Qt::Unchecked); // Notes
        child<QPushButton>(w, "exportButton")->click();
        // The Export button has already set the result by the time it returns.
        return w.result();
    });
    ui::runExportWizard(*table, nullptr);
    EXPECT_EQ(script.calls(ScriptedDialogs::Kind::Modal).size(), 1);
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Error).isEmpty());
    // Four rows: the title row and the fixture's three records.
    const Table rows = parseCsv(readText(file));
    ASSERT_EQ(rows.size(), 4u) << "every record, not only the current one";
    // Without a preferred field list the columns follow the table's order, and Notes, unticked
    // above, is left out.
    EXPECT_EQ(rows[0],
              (QStringList{"PartCode", "PartName", "Quantity", "Weight", "Price", "ServiceDate", "Done"}));
    EXPECT_EQ(rows[1].value(0), QStringLiteral("A-1"));
    // The wizard opens the written file by default, so the recorder holds exactly this path.
    EXPECT_EQ(opened, QStringList{file});
    EXPECT_EQ((*table)[QStringLiteral("PartCode")].asString(), QStringLiteral("B<&>"))
        << "the list stays where it was";
}

// "Open the file when it is written": a desktop without a program for
// the file is told in a message naming the file; the file stays written.
// Unticked, nothing is opened and nothing said.
TEST_F(WizardTest, AFileNoProgramOpensIsSaidSo) {
    // One row per case, e.g. ticked with a desktop that cannot open the file: one attempt and one
    // message; ticked and opened: one attempt and no message; unticked: no attempt and no message.
    const struct {
        bool tick;
        bool desktopOpens;
        int opened;
        bool told;
    } cases[] = {{true, false, 1, true}, {true, true, 1, false}, {false, false, 0, false}};
    for (const auto& c : cases) {
        auto table = makeExportFixture();
        ScriptedDialogs script;
        ui::ScopedDialogs use(script);
        int tries = 0;
        // Replaces the fixture's recorder for this case; the lambda reads the current case and
        // counter by reference, so it is reinstalled on each pass.
        ExportWizard::setFileOpener([&](const QString&) {
            ++tries;
            return c.desktopOpens;
        });
        // Both flags go into the file name so each case writes its own file and the existence
        // check cannot be met by an earlier case's file.
        const QString file = dir.filePath(QStringLiteral("parts%1%2.csv").arg(c.tick).arg(c.desktopOpens));
        script.answerModal([&](QDialog& form) {
            auto& w = dynamic_cast<ExportWizard&>(form);
            chooseFormat(w, QStringLiteral("csv"));
            child<QLineEdit>(w, "fileEdit")->setText(file);
            child<QCheckBox>(w, "openAfterCheck")->setChecked(c.tick);
            child<QPushButton>(w, "exportButton")->click();
            return w.result();
        });
        ui::runExportWizard(*table, nullptr);
        EXPECT_TRUE(QFileInfo::exists(file)) << c.tick << c.desktopOpens;
        EXPECT_EQ(tries, c.opened) << c.tick << c.desktopOpens;
        const auto messages = script.calls(ScriptedDialogs::Kind::Message);
        // ASSERT first, because messages[0] is read just below.
        ASSERT_EQ(messages.size(), c.told ? 1 : 0) << c.tick << c.desktopOpens;
        if (c.told) {
            EXPECT_TRUE(messages[0].text.contains(QLatin1String("no program on this desktop opens it")))
                << messages[0].text.toStdString();
            // The message names the file with the platform's native separators.
            EXPECT_TRUE(messages[0].text.contains(QDir::toNativeSeparators(file)));
        }
        EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Error).isEmpty());
    }
}

TEST_F(WizardTest, CancelStopsTheExportAndLeavesNoFile) {
    db::MemTable table(exportFixtureDef());
    table.open();
    // Enough records that the export reports progress with some rows written before it finishes,
    // giving the handler a chance to cancel halfway.
    for (int i = 0; i < 3000; ++i) {
        table.append();
        table[QStringLiteral("PartCode")].setAsString(QStringLiteral("P%1").arg(i));
        table.post();
    }
    ExportWizard w(table);
    const QString file = dir.filePath(QStringLiteral("parts.xlsx"));
    chooseFormat(w, QStringLiteral("xlsx"));
    child<QLineEdit>(w, "fileEdit")->setText(file);
    bool sawRunning = false;
    // Called from inside runExport; only its first call with rows already written checks the
    // running state and presses Cancel, as the user would.
    w.onProgress = [&](qint64 written, qint64) {
        if (written > 0 && !sawRunning) {
            sawRunning = true;
            EXPECT_TRUE(w.isExporting());
            EXPECT_FALSE(child<QPushButton>(w, "exportButton")->isEnabled());
            child<QPushButton>(w, "cancelButton")->click(); // as the user would, while it runs
        }
    };
    // runExport reports false for a cancelled export.
    EXPECT_FALSE(w.runExport());
    EXPECT_TRUE(sawRunning);
    EXPECT_FALSE(QFile::exists(file));
    // No file is left at all, hidden ones included, so no partial or temporary file survives the
    // cancel.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Cancelling rejects the dialog, yet the Export button is enabled again afterwards.
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_FALSE(w.isExporting());
    EXPECT_TRUE(child<QPushButton>(w, "exportButton")->isEnabled())
        << "the wizard stays open for another try";
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(WizardTest, ProfileSavedAndLoadedGivesTheSameChoices) {
    auto table = makeExportFixture();
    const QString profileFile = dir.filePath(QStringLiteral("parts.kxs"));
    exchange::ExportProfile saved;
    {
        ExportWizard w(*table);
        // Stands in for the file dialog and checks that the save button asks the save-profile
        // question.
        w.chooseFile = [&](ExportWizard::FileQuestion q, const QString&) {
            EXPECT_EQ(q, ExportWizard::FileQuestion::SaveProfile);
            return profileFile;
        };
        chooseFormat(w, QStringLiteral("csv"));
        child<QComboBox>(w, "delimiterCombo")->setCurrentIndex(1); // semicolon
        child<QCheckBox>(w, "titleRowCheck")->setChecked(false);
        child<QLineEdit>(w, "fileEdit")->setText(dir.filePath(QStringLiteral("out.csv")));
        // Row 3 is Quantity in table order; three clicks on Up move it from row 3 to row 0.
        child<QListWidget>(w, "fieldList")->setCurrentRow(3); // Quantity up to the top
        for (int i = 0; i < 3; ++i)
            child<QPushButton>(w, "upButton")->click();
        // After the move the order is Quantity, PartCode, PartName, Notes, Weight, Price,
        // ServiceDate, Done, so row 5 unticks Price and seven of eight fields remain.
        child<QListWidget>(w, "fieldList")->item(5)->setCheckState(Qt::Unchecked);
        // Taken before saving; the block then destroys this wizard, so the load below starts from
        // a fresh one.
        saved = w.profile();
        child<QPushButton>(w, "saveProfileButton")->click();
    }
    EXPECT_EQ(saved.fields.front(), QStringLiteral("Quantity"));
    EXPECT_EQ(saved.fields.size(), 7);
    // A new wizard starts from the defaults, so equality after loading comes from the file alone.
    ExportWizard w(*table);
    w.chooseFile = [&](ExportWizard::FileQuestion q, const QString&) {
        EXPECT_EQ(q, ExportWizard::FileQuestion::LoadProfile);
        return profileFile;
    };
    child<QPushButton>(w, "loadProfileButton")->click();
    // Loading restores every choice: format, delimiter, title row, file name, field order and
    // ticks.
    EXPECT_EQ(w.profile(), saved);

    // A file that is no profile is refused with a message.
    ScriptedDialogs script;
    ui::ScopedDialogs use(script);
    QFile junk(dir.filePath(QStringLiteral("junk.kxs")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A file holding an empty JSON object, which is not a profile.
    junk.write("{}");
    junk.close();
    w.chooseFile = [&](ExportWizard::FileQuestion, const QString&) { return junk.fileName(); };
    child<QPushButton>(w, "loadProfileButton")->click();
    EXPECT_EQ(script.calls(ScriptedDialogs::Kind::Error).size(), 1);
    // The refused file leaves the loaded profile untouched.
    EXPECT_EQ(w.profile(), saved);
}

TEST_F(WizardTest, ListNeverRunExportsEmptyAfterSayingSo) {
    // Never opened, so the list has not been run; the wizard says so, still opens, and the export
    // writes the title row only.
    db::MemTable closed(exportFixtureDef());
    ScriptedDialogs script;
    ui::ScopedDialogs use(script);
    const QString file = dir.filePath(QStringLiteral("empty.csv"));
    script.answerModal([&](QDialog& form) {
        auto& w = dynamic_cast<ExportWizard&>(form);
        chooseFormat(w, QStringLiteral("csv"));
        child<QLineEdit>(w, "fileEdit")->setText(file);
        child<QPushButton>(w, "exportButton")->click();
        return w.result();
    });
    ui::runExportWizard(closed, nullptr);
    const auto messages = script.calls(ScriptedDialogs::Kind::Message);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.contains(QLatin1String("not been run")));
    EXPECT_EQ(parseCsv(readText(file)).size(), 1u) << "the titles only";
}

// The grid texts name the file dialog of the formats they have a caption
// for and the message of an empty list, in the language they were given.
TEST_F(WizardTest, FileDialogTitlesAndTheEmptyListFollowTheGridTexts) {
    // The destructor restores the built-in grid texts even when an assertion leaves the test
    // early, so the German texts set below never reach other tests.
    struct Restore {
        ~Restore() { lang::gridTexts().restoreBuiltIn(); }
    } restore;
    auto table = makeExportFixture();
    ExportWizard w(*table);
    // The title the Browse button's file dialog shows for a format.
    const auto dialogTitle = [&](const char* format) {
        chooseFormat(w, QString::fromLatin1(format));
        QString title;
        QTimer::singleShot(0, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                title = dialog->windowTitle();
                dialog->reject();
            }
        });
        child<QToolButton>(w, "browseButton")->click();
        return title;
    };
    // xlsx has no caption of its own: its title stays the English "Export to" even after the
    // German texts are set.
    const struct {
        const char* format;
        const char* english;
        const char* german; // set for the text's id; null: no id of its own
        const char* id;
    } cases[] = {
        {"html", "Export to Web page (*.html)", "Export als Webseite (*.html)", "scxExportToHtml"},
        {"xml", "Export to XML document (*.xml)", "Export als XML-Dokument (*.xml)", "scxExportToXml"},
        {"csv", "Export to text format (*.txt)", "Export als Textdatei (*.txt)", "scxExportToText"},
        {"xls", "Export to MS Excel (*.xls)", "Export nach MS Excel (*.xls)", "scxExportToExcel"},
        {"xlsx", "Export to", nullptr, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialogTitle(c.format), QString::fromUtf8(c.english)) << c.format;
    // Only the ids given in the table are changed, so the xlsx case checks that its title does not
    // pick up another format's caption.
    for (const auto& c : cases)
        if (c.id)
            lang::gridTexts().set(QString::fromLatin1(c.id), QString::fromUtf8(c.german));
    for (const auto& c : cases)
        EXPECT_EQ(dialogTitle(c.format), QString::fromUtf8(c.german ? c.german : c.english)) << c.format;

    // A list that was run and found nothing: the message, then the wizard.
    db::MemTable empty(exportFixtureDef());
    empty.open();
    ScriptedDialogs script;
    ui::ScopedDialogs use(script);
    // Closes the wizard without exporting once the message has been checked.
    script.answerModal(QDialog::Rejected);
    // The empty-list message is taken from the grid texts, so the German text set here is the
    // exact message.
    lang::gridTexts().set(QStringLiteral("scxEmptyExportCache"), QStringLiteral("Der Exportpuffer ist leer"));
    ui::runExportWizard(empty, nullptr);
    ASSERT_EQ(script.calls(ScriptedDialogs::Kind::Message).size(), 1);
    EXPECT_EQ(script.calls(ScriptedDialogs::Kind::Message)[0].text,
              QStringLiteral("Der Exportpuffer ist leer"));
    // The wizard still opens after the message.
    EXPECT_EQ(script.calls(ScriptedDialogs::Kind::Modal).size(), 1);
    // A list with records opens the wizard without a word.
    script.clear();
    script.answerModal(QDialog::Rejected);
    ui::runExportWizard(*table, nullptr);
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Message).isEmpty());
}

TEST_F(WizardTest, ClipboardGetsTextAndHtml) {
    auto table = makeExportFixture();
    ExportWizard w(*table);
    chooseFormat(w, ExportWizard::clipboardFormat());
    // The clipboard format needs no file, so the file field is disabled.
    EXPECT_FALSE(child<QLineEdit>(w, "fileEdit")->isEnabled());
    ASSERT_TRUE(w.runExport());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The plain text is tab-separated; four rows are the title row and three records.
    const Table rows = parseCsv(data->text(), QLatin1Char('\t'));
    ASSERT_EQ(rows.size(), 4u);
    // Non-ASCII letters survive the clipboard text unchanged.
    EXPECT_EQ(rows[2].value(1), QStringLiteral("Çağrı Ğüşİı ÖÇ"));
    // The HTML copy escapes markup characters in cell values.
    EXPECT_TRUE(data->html().contains(QLatin1String("<td>B&lt;&amp;&gt;</td>")));
    EXPECT_TRUE(opened.isEmpty()) << "nothing to open";
}

TEST_F(WizardTest, PdfHoldsEveryValueInOrder) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    ASSERT_FALSE(pdftotext.isEmpty()) << "poppler-utils is not installed";
    // Must be called before exportDataSet is asked for the pdf format.
    ui::registerPdfExport();
    auto table = makeExportFixture();
    exchange::ExportProfile profile;
    profile.format = QStringLiteral("pdf");
    profile.fileName = dir.filePath(QStringLiteral("parts.pdf"));
    ASSERT_EQ(exchange::exportDataSet(*table, profile), exchange::ExportResult::Written);
    QProcess p;
    p.start(pdftotext,
            {QStringLiteral("-enc"), QStringLiteral("UTF-8"), profile.fileName, QStringLiteral("-")});
    // Up to 60 seconds for pdftotext to finish.
    ASSERT_TRUE(p.waitForFinished(60000));
    // simplified collapses every run of white space to one space, so line breaks do not matter to
    // the searches below.
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    // pdftotext gives the cells column by column where they share a line,
    // and a number wrapped in its cell in two pieces: values are looked for
    // without white space.
    QString bare = text;
    bare.remove(QLatin1Char(' '));
    // Expected values are formatted with ValueFormat and the field's type, then split into words,
    // each looked for in the text stripped of spaces.
    const exchange::ValueFormat values;
    const db::DatasetDef def = exportFixtureDef();
    for (const QString& name : {QStringLiteral("PartCode"), QStringLiteral("ServiceDate")})
        EXPECT_TRUE(text.contains(name)) << name.toStdString();
    // Start of the search for the next record's code, so the records must appear in the list's
    // order.
    qsizetype at = 0;
    for (const QVariantList& row : exportFixtureRows()) {
        // Each record's code comes after the one before it.
        const qsizetype code = text.indexOf(row[0].toString(), at);
        // indexOf gives -1 when the code is missing, which fails this check; max keeps the start
        // from moving back.
        EXPECT_GE(code, at) << row[0].toString().toStdString();
        at = std::max(at, code);
        for (int c = 1; c < row.size(); ++c)
            for (QString word : values.format(row[c], def.fields[size_t(c)].type)
                                    .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                EXPECT_TRUE(bare.contains(word)) << word.toStdString() << " in\n" << text.toStdString();
    }
}

// A grouped list in a PDF: each group's row before its records and its
// footer of sums after them, in the list's order.
TEST_F(WizardTest, PdfOfAGroupedListShowsItsGroupRowsAndFooters) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    ASSERT_FALSE(pdftotext.isEmpty()) << "poppler-utils is not installed";
    ui::registerPdfExport();
    auto table = makeExportFixture();
    // The sort puts the blank Done first, then False, then True, as the existing comment below
    // describes.
    table->setSortOrder({{"Done", false}});
    db::Grouping grouping;
    grouping.fields = {"Done"};
    grouping.titles = {"Finished"};
    grouping.summaries = {{"Quantity", db::SummaryKind::Sum}};
    grouping.footers = true;
    exchange::ExportProfile profile;
    profile.format = QStringLiteral("pdf");
    profile.fileName = dir.filePath(QStringLiteral("grouped.pdf"));
    profile.fields = {"PartCode", "Quantity"};
    // Empty braces take the default for the argument between the profile and the grouping.
    ASSERT_EQ(exchange::exportDataSet(*table, profile, {}, grouping), exchange::ExportResult::Written);
    QProcess p;
    p.start(pdftotext,
            {QStringLiteral("-enc"), QStringLiteral("UTF-8"), profile.fileName, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    // Blank first (C-3 has no flag), then False and True; each group's
    // record, then its footer with the sum.
    const exchange::ValueFormat values;
    auto quantity = [&](int n) { return values.format(n, db::FieldType::Integer); };
    // Each group holds one record, so its footer sum equals that record's quantity, e.g. the group
    // with B<&> ends with -7. The group rows show the title, the value and the count in brackets.
    const QStringList lines = {"Finished: (1)",       "C-3",  quantity(2147483647), "2147483647",
                               "Finished: False (1)", "B<&>", quantity(-7),         "-7",
                               "Finished: True (1)",  "A-1",  quantity(42),         "42"};
    qsizetype at = 0;
    for (const QString& line : lines) {
        const qsizetype found = text.indexOf(line, at);
        EXPECT_GE(found, at) << line.toStdString() << " in\n" << text.toStdString();
        // found + 1 forces the next text to come later, so when a formatted quantity reads the
        // same as its sum, both must appear at separate places.
        at = std::max(at, found + 1);
    }
}

// A query list as wide as the work-order list, exported to PDF: every
// column title and value stands whole on the page (nothing cut at a cell's
// edge, so no two words of one line overlap), dates keep their four-digit
// year and long texts wrap in their cells.
TEST_F(WizardTest, PdfColumnsTakeTheirWidthsFromTheirContents) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    ASSERT_FALSE(pdftotext.isEmpty()) << "poppler-utils is not installed";
    ui::registerPdfExport();
    db::DatasetDef def;
    def.name = QStringLiteral("WOQuery");
    def.kind = db::DatasetKind::Memory;
    const char* const names[] = {"WorkOrderNo",    "WorkOrderTitle", "RequestNo", "TypeName",
                                 "EquipmentCode",  "Description",    "PlanCode",  "PlanName",
                                 "ScheduledDate",  "ServiceDate",    "Status",    "Priority",
                                 "DepartmentName", "LocationName"};
    for (const char* n : names) {
        db::FieldDef f;
        f.name = QString::fromLatin1(n);
        // Names ending in Date become DateTime, names ending in No (WorkOrderNo, RequestNo)
        // Integer, and all others Text.
        f.type = QByteArray(n).endsWith("Date") ? db::FieldType::DateTime
                 : QByteArray(n).endsWith("No") ? db::FieldType::Integer
                                                : db::FieldType::Text;
        // A declared size of 150 for every field, so column widths must come from the actual
        // contents.
        f.size = 150;
        def.fields.push_back(f);
    }
    db::MemTable table(def);
    table.open();
    const QString longTitle = QStringLiteral(
        "Replace the worn hydraulic hoses of the main press and check every fitting for leaks afterwards");
    // Thirty records; only the fourth has the long title that must wrap.
    for (int i = 0; i < 30; ++i) {
        table.append();
        table[QStringLiteral("WorkOrderNo")].setValue(9900 + i);
        table[QStringLiteral("WorkOrderTitle")].setValue(i == 3 ? longTitle
                                                                : QStringLiteral("Belt slipping"));
        table[QStringLiteral("RequestNo")].setValue(2600 + i);
        table[QStringLiteral("TypeName")].setValue(QStringLiteral("Corrective"));
        table[QStringLiteral("EquipmentCode")].setValue(QStringLiteral("EQ000993"));
        table[QStringLiteral("Description")].setValue(QStringLiteral("Compressor DR-180"));
        table[QStringLiteral("PlanCode")].setValue(QStringLiteral("MP00010"));
        table[QStringLiteral("PlanName")].setValue(QStringLiteral("Compressor - 365-day service"));
        table[QStringLiteral("ScheduledDate")].setValue(dates::naive(QDate(2026, 12, 16)));
        table[QStringLiteral("ServiceDate")].setValue(dates::naive(QDate(2026, 12, 16), QTime(9, 30)));
        table[QStringLiteral("Status")].setValue(QStringLiteral("Completed"));
        table[QStringLiteral("Priority")].setValue(QStringLiteral("Normal"));
        table[QStringLiteral("DepartmentName")].setValue(QStringLiteral("Maintenance"));
        table[QStringLiteral("LocationName")].setValue(QStringLiteral("Hall 2"));
        table.post();
    }
    table.first();
    exchange::ExportProfile profile;
    profile.format = QStringLiteral("pdf");
    profile.fileName = dir.filePath(QStringLiteral("wo.pdf"));
    // These columns print under the titles given here instead of their field names.
    profile.columnTitles = {{QStringLiteral("WorkOrderNo"), QStringLiteral("WO #")},
                            {QStringLiteral("RequestNo"), QStringLiteral("Request #")},
                            {QStringLiteral("EquipmentCode"), QStringLiteral("Equip.Code")},
                            {QStringLiteral("PlanCode"), QStringLiteral("Plan Code")}};
    ASSERT_EQ(exchange::exportDataSet(table, profile), exchange::ExportResult::Written);

    // Words with their boxes, page by page.
    QProcess p;
    // -bbox writes each word with its box as xMin, yMin, xMax and yMax, page by page.
    p.start(pdftotext, {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                        profile.fileName, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    struct Word {
        int page;
        double xMin, yMin, xMax, yMax;
        QString text;
    };
    std::vector<Word> words;
    int page = 0;
    // Every page tag raises the count, so words on the first page carry page 1.
    static const QRegularExpression pageTag(QStringLiteral("<page "));
    static const QRegularExpression wordTag(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    // Reads one tag per line of pdftotext's output; a line with no word tag adds nothing.
    for (const QString& line : xml.split(QLatin1Char('\n'))) {
        if (line.contains(pageTag))
            ++page;
        const QRegularExpressionMatch m = wordTag.match(line);
        if (m.hasMatch())
            words.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(),
                             m.captured(3).toDouble(), m.captured(4).toDouble(), m.captured(5)});
    }
    ASSERT_FALSE(words.empty());
    QStringList texts;
    for (const Word& w : words)
        texts << w.text;
    // Each text must be one whole word, e.g. 12/16/2026 with its four-digit year, not pieces cut
    // at a cell's edge.
    for (const char* whole : {"WO", "#", "Request", "Equip.Code", "Plan", "Code", "WorkOrderTitle",
                              "ScheduledDate", "DepartmentName", "LocationName", "Completed", "Normal",
                              "12/16/2026", "Corrective", "EQ000993", "MP00010", "365-day", "afterwards"})
        EXPECT_TRUE(texts.contains(QLatin1String(whole))) << whole << " is not a whole word:\n"
                                                          << texts.join(' ').left(2000).toStdString();
    // No word runs into the next one on its line: nothing was cut at a
    // cell's edge and drawn under its neighbour.
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t j = i + 1; j < words.size(); ++j) {
            const Word& a = words[i];
            const Word& b = words[j];
            // Only words on the same page whose vertical ranges overlap stand on one line.
            if (a.page != b.page || a.yMax <= b.yMin || b.yMax <= a.yMin)
                continue;
            // A tolerance of half a point lets neighbouring words touch without counting as an
            // overlap.
            EXPECT_TRUE(a.xMax <= b.xMin + 0.5 || b.xMax <= a.xMin + 0.5)
                << a.text.toStdString() << " overlaps " << b.text.toStdString();
        }
    // The long title wrapped inside its cell: its words stand on several lines.
    std::set<double> lines;
    // Page-1 words of the long title longer than four letters; their distinct yMin values are the
    // lines the title was wrapped onto, e.g. hydraulic and afterwards on different lines give two.
    for (const Word& w : words)
        if (w.page == 1 && longTitle.split(QLatin1Char(' ')).contains(w.text) && w.text.size() > 4)
            lines.insert(w.yMin);
    EXPECT_GE(lines.size(), 2u);
}

} // namespace
} // namespace kelmora::test
