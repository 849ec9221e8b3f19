/*
 * Tests the work-order and equipment reports from template choice to printed text. The
 * TemplateChoice tests write template files under a temporary KELMORA_HOME. They check which
 * header a loaded design shows and which message a missing or malformed file gives. The
 * ReportForms fixture is instantiated per engine by KELMORA_INSTANTIATE_ENGINES and seeds one
 * database with equipment, plans, a calibration and two work orders. It then prepares reports
 * through the report forms and reads them back as page texts or as PDF text. Dialogs go to a
 * ScriptedDialogs, so messages, errors and modal previews are recorded, and modal answers inspect
 * the preview and reject it.
 */
#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "data/session.h"
#include "main/maintenance_main.h"
#include "main/web_browser.h"
#include "platform/core/date_format.h"
#include "platform/lang/lang_component.h"
#include "platform/report/report_export.h"
#include "platform/report/report_preview.h"
#include "platform/report/report_template.h"
#include "platform/widgets/scripted_dialogs.h"
#include "reports/equipment_rep_form.h"
#include "reports/maintenance_rep_form.h"
#include "reports/report_template_choice.h"
#include "tests/main/no_browser.h"
#include "tests/platform/report/report_test_support.h"
#include "tests/support/test_database.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kelmora::test {
namespace {

using report::PreparedReport;
using ui::ScriptedDialogs;

// A translator as the main window holds it: on or off, with a file name.
class FakeTranslator : public lang::LangComponent {
public:
    // Only the file name and the on/off state are used here; load() does nothing and returns a
    // default LoadResult.
    explicit FakeTranslator(const QString& fileName)
        : LangComponent(fileName) {}
    lang::LoadResult load() override { return {}; }
};

// Exports to out.pdf in the given folder, overwriting any earlier one, and returns what pdftotext
// -layout prints to standard output. If the program cannot start or takes longer than 60 s, the
// text comes back empty or partial, so the callers' contains() checks fail.
QString pdfText(const PreparedReport& prepared, const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("out.pdf"));
    report::exportPdf(prepared, path);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The source tree: the folder above the working directory that holds this
// file (tests run in the build tree, which may name sources relatively).
QDir sourceTree() {
    // Climbs at most five folders: from build/tests it tries build/tests, then build, then the
    // folder above, where this file is found. At the root, or after five tries, it falls back to
    // two levels above the folder __FILE__ names.
    QDir d = QDir::current();
    for (int i = 0; i < 5; ++i) {
        if (d.exists(QStringLiteral("tests/reports/report_forms_test.cpp")))
            return d;
        if (!d.cdUp())
            break;
    }
    return QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../.."));
}

// The texts of every page, page after page, each page in the order pageTexts gives. The tests read
// neighbouring cells with mid() and indexOf() on this list.
QStringList allTexts(const PreparedReport& p) {
    QStringList out;
    for (const auto& page : p.pages)
        out += pageTexts(page);
    return out;
}

// --- the template choice -------------------------------------------------------------

class TemplateChoice : public ::testing::Test {
protected:
    // Each test gets its own empty home with a Reports folder. KELMORA_HOME points there, so only
    // templates the test writes can be found; TearDown unsets it.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("KELMORA_HOME", home.path().toUtf8());
        QDir(home.path()).mkpath(QStringLiteral("Reports"));
    }
    void TearDown() override { qunsetenv("KELMORA_HOME"); }
    // Copies the built-in MaintenanceEvent design and replaces every MAINTENANCE EVENT with the
    // given header, so the header band shows which file was loaded. The copy is written as
    // Reports/MaintenanceEvent.<language>.fr3.
    void writeTemplate(const QString& language, const QString& header) {
        QByteArray text = reports::builtInTemplate(QStringLiteral("MaintenanceEvent"));
        text.replace("MAINTENANCE EVENT", header.toUtf8());
        QFile f(QDir(home.path()).filePath(QStringLiteral("Reports/MaintenanceEvent.%1.fr3").arg(language)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // use is declared after script, so it is destroyed first and puts the previous dialog service
    // back before script goes.
    QTemporaryDir home;
    ScriptedDialogs script;
    ui::ScopedDialogs use{script};
};

TEST_F(TemplateChoice, LanguageOfTheTranslatorChoosesTheTemplate) {
    writeTemplate(QStringLiteral("English"), QStringLiteral("EVENT IN ENGLISH"));
    writeTemplate(QStringLiteral("Spanish"), QStringLiteral("EVENTO"));
    writeTemplate(QStringLiteral("Russian"), QStringLiteral("RUSSIAN EVENT"));
    // Each case gives the translator's state and file name, the expected header, and the text a
    // message must contain. That text is empty when no message is expected.
    const struct {
        bool active;
        const char* file;
        const char* header; // what the report's header band shows
        const char* message;
    } cases[] = {
        {false, "", "EVENT IN ENGLISH", ""},
        {false, "Kelmora.Forms.Spanish", "EVENT IN ENGLISH", ""}, // off: English whatever the file
        {true, "Kelmora.Forms.Spanish", "EVENTO", ""},
        {true, "Kelmora.Forms.Russian", "RUSSIAN EVENT", ""},
        {true, "Kelmora.Forms.spanish", "MAINTENANCE EVENT", ""}, // letter case counts: built-in
        {true, "Kelmora.Forms.Klingon", "MAINTENANCE EVENT", ""}, // not a listed language: built-in
        {true, "Kelmora.Forms.English", "MAINTENANCE EVENT", ""}, // English is not among the six
        {true, "Kelmora.Forms.German", "MAINTENANCE EVENT", "Reports/MaintenanceEvent.German.fr3"}, // missing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Forgets the previous case's calls, so each case counts only its own messages.
        script.clear();
        // Only an active translator's file name chooses the language. Inactive means the English
        // file. Spanish and Russian files exist and load. German is a listed language with no
        // file, so the built-in design loads and a message names the missing path.
        FakeTranslator translator(QString::fromLatin1(c.file));
        if (c.active)
            translator.activate();
        report::Report r;
        // The callback is how loadReportTemplate reports problems; routing it to message() makes
        // them show up as Message calls.
        reports::loadReportTemplate(r, QStringLiteral("MaintenanceEvent"),
                                    reports::chooseTemplate(QStringLiteral("MaintenanceEvent"), &translator),
                                    [&](const QString& text) { ui::dialogs().message(nullptr, text); });
        const report::Band* header = r.design.band(QStringLiteral("Header1"));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->objects[0].text, QLatin1String(c.header));
        const auto messages = script.calls(ScriptedDialogs::Kind::Message);
        // The first character is non-zero exactly when a message is expected for this case.
        if (*c.message) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].text.contains(QLatin1String(c.message)))
                << messages[0].text.toStdString();
            // templatePath keeps the chosen path even though that file was missing.
            EXPECT_TRUE(r.templatePath.endsWith(QLatin1String(c.message)));
        } else {
            EXPECT_TRUE(messages.isEmpty());
        }
    }
    // No main window: English.
    EXPECT_EQ(reports::chooseTemplate(QStringLiteral("Equipment"), nullptr).language, "English");
    // Without a translator the English path under Reports is chosen.
    EXPECT_TRUE(reports::chooseTemplate(QStringLiteral("Equipment"), nullptr)
                    .path.endsWith(QLatin1String("Reports/Equipment.English.fr3")));
}

TEST_F(TemplateChoice, MalformedTemplateIsNamedWithItsLineAndTheBuiltInDesignShown) {
    QFile f(QDir(home.path()).filePath(QStringLiteral("Reports/Equipment.English.fr3")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<report name=\"Equipment\">\n  <page paper=\"Letter\"/>\n  <band kind=\"masterData\" "
            "height=\"x\"/>\n</report>\n");
    // Closed so the bytes are on disk before loadReportTemplate reads the file.
    f.close();
    report::Report r;
    reports::loadReportTemplate(r, QStringLiteral("Equipment"),
                                reports::chooseTemplate(QStringLiteral("Equipment"), nullptr),
                                [&](const QString& text) { ui::dialogs().message(nullptr, text); });
    const auto messages = script.calls(ScriptedDialogs::Kind::Message);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.contains(f.fileName())) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains(QLatin1String("line 3")));
    // After the error the built-in Equipment design is loaded, whose header reads
    // MACHINE/EQUIPMENT INFO.
    ASSERT_TRUE(r.design.band(QStringLiteral("Header1")));
    EXPECT_EQ(r.design.band(QStringLiteral("Header1"))->objects[0].text, "MACHINE/EQUIPMENT INFO");
}

// The English files shipped in reports/Reports must equal builtInTemplate byte for byte, so a
// design change has to go into both.
TEST(BuiltInDesigns, ShippedEnglishFilesAreTheBuiltInDesigns) {
    for (const char* base : {"MaintenanceEvent", "Equipment"}) {
        // The files shipped with the program, in the source tree.
        QFile shipped(
            sourceTree().filePath(QStringLiteral("reports/Reports/%1.English.fr3").arg(QLatin1String(base))));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << base;
        EXPECT_EQ(shipped.readAll(), reports::builtInTemplate(QLatin1String(base)));
    }
}

// A value of a detail line stands under its column title: each field of a
// detail band is aligned as the header's title that starts where it does
// (the work order's Cost values right, like "Cost"), in the built-in
// designs and in the translated designs the pictures are made with.
TEST(BuiltInDesigns, DetailValuesAlignWithTheirColumnTitles) {
    const QDir source = sourceTree();
    // An empty xml means the design is read from docs/screenshots/languages/Reports in the source
    // tree.
    const struct {
        const char* name;
        QByteArray xml;
    } designs[] = {
        {"MaintenanceEvent (built in)", reports::builtInTemplate(QStringLiteral("MaintenanceEvent"))},
        {"Equipment (built in)", reports::builtInTemplate(QStringLiteral("Equipment"))},
        {"MaintenanceEvent.German", {}},
        {"MaintenanceEvent.Russian", {}},
    };
    for (const auto& d : designs) {
        QByteArray xml = d.xml;
        if (xml.isEmpty()) {
            QFile f(source.filePath(
                QStringLiteral("docs/screenshots/languages/Reports/%1.fr3").arg(QLatin1String(d.name))));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << d.name;
            xml = f.readAll();
        }
        const report::ReportDesign design = report::readTemplate(xml, QLatin1String(d.name));
        int compared = 0;
        // header is the last DetailHeader seen. A DetailData band is compared with the header
        // above it, and data bands before any header are skipped.
        const report::Band* header = nullptr;
        for (const report::Band& band : design.bands) {
            if (band.kind == report::Band::Kind::DetailHeader) {
                header = &band;
                continue;
            }
            if (band.kind != report::Band::Kind::DetailData || !header)
                continue;
            for (const report::ReportObject& value : band.objects) {
                for (const report::ReportObject& title : header->objects) {
                    // Only Text titles count, and a title pairs with a value when their left edges
                    // differ by at most 0.01, so small rounding in stored positions still matches.
                    if (title.kind != report::ReportObject::Kind::Text ||
                        std::abs(title.left - value.left) > 0.01)
                        continue;
                    ++compared;
                    EXPECT_EQ(int(value.hAlign), int(title.hAlign))
                        << d.name << ": " << band.name.toStdString() << "." << value.name.toStdString()
                        << " under \"" << title.text.toStdString() << "\"";
                }
            }
        }
        // At least four pairs per design, so a design whose columns match nowhere cannot pass by
        // comparing nothing.
        EXPECT_GE(compared, 4) << d.name << ": the design's detail columns were found";
    }
}

// --- the reports on a database ------------------------------------------------------

class ReportForms : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // If EngineTest::SetUp skipped the test or failed fatally, nothing else is set up, and the
        // test body does not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        // US English puts dates in month/day/year order without leading zeros, which is the form
        // the PDF tests look for.
        dates::setDateFormatFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        database->installAsMainAlias();
        qputenv("KELMORA_HOME", home.path().toUtf8());
        // The settings file, the session user and the environment are all in place before the data
        // module is made, which happens next.
        writeSettings(database->user());
        data::session().clear();
        data::session().CurrentUserName = QStringLiteral("Admin");
        dm = std::make_unique<data::TMaintenanceDataModule>(data::maintenanceDatasetDefs());
        seed();
    }
    void TearDown() override {
        // The data module goes first, while the database EngineTest holds still exists.
        dm.reset();
        data::session().clear();
        qunsetenv("KELMORA_HOME");
        EngineTest::TearDown();
    }
    void writeSettings(const QString& user) {
        QFile f(QDir(home.path()).filePath(QStringLiteral("localsettings.dat")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A [SQLServer] section with CRLF line ends and only a loginName.
        f.write("[SQLServer]\r\nloginName=" + user.toUtf8() + "\r\n");
    }
    static QString day(int d) {
        // day(5) pads to "05" and returns a timestamp string at midnight in a fixed year and
        // month.
        return QStringLiteral("2026-03-%1 00:00:00.000").arg(d, 2, 10, QLatin1Char('0'));
    }

    // PRESS-01 gets full details, two plans and one calibration. Work order 41 has two checklist
    // lines and three part lines. Work order 42 has no lines. The other tests rely on exactly
    // these rows.
    void seed() {
        exec(db,
             "INSERT INTO dbo.MaintenanceWorkOrderType (TypeCode, TypeName) VALUES ('CORR', 'Corrective')");
        exec(db, "INSERT INTO dbo.Department (DepartmentNo, DepartmentName) VALUES ('D1', 'Press Shop')");
        exec(db, "INSERT INTO dbo.MaintenanceLocation (LocationCode, LocationName) VALUES ('L1', 'Hall 2')");
        exec(db, "INSERT INTO dbo.EquipmentType (TypeCode, TypeName) VALUES ('PR', 'Hydraulic press')");
        exec(db, "INSERT INTO dbo.EquipmentManufacturer (ManufacturerCode, ManufacturerName) VALUES ('M1', "
                 "'Acme Works')");
        exec(db,
             "INSERT INTO dbo.ProductionCapacityResourceGroup (ResourceGroupCode, ResourceGroupDescription) "
             "VALUES ('RG1', 'Presses group')");
        exec(db, "INSERT INTO dbo.ProductionWorkCenter (WorkCenterCode, WorkCenterName) VALUES ('WC1', 'Cell "
                 "one')");
        exec(db,
             "INSERT INTO dbo.Equipment (EquipmentCode, Description, EquipmentTypeCode, Status, "
             "ManufaturerCode, "
             "DepartmentCode, LocationCode, Model, SerialNo, GeneralNotes, WarrantyStartDate, "
             "ResourceGroupCode, "
             "WorkCenterCode) VALUES ('PRESS-01', 'Press 250 t', 'PR', 'Active', 'M1', 'D1', 'L1', 'HP-250', "
             "'SN-778', 'Oil every week', ?, 'RG1', 'WC1')",
             {day(2)});
        // LATHE-7 names a resource group and work center that no row has, and it has no plans or
        // calibrations.
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description, ResourceGroupCode, WorkCenterCode) "
                 "VALUES ('LATHE-7', 'Old lathe', 'RG-GONE', 'WC-GONE')");
        exec(db, "INSERT INTO dbo.MaintenancePlan (PlanCode, PlanName) VALUES ('P-OIL', 'Oil change')");
        exec(db, "INSERT INTO dbo.MaintenancePlan (PlanCode, PlanName) VALUES ('P-OLD', 'Retired plan')");
        exec(
            db,
            "INSERT INTO dbo.EquipmentMaintenancePlan (EquipmentCode, PlanCode, Period, LastMaintenanceDate) "
            "VALUES ('PRESS-01', 'P-OIL', 30, ?)",
            {day(1)});
        // A second plan line with Period 0 and no last maintenance date.
        exec(db, "INSERT INTO dbo.EquipmentMaintenancePlan (EquipmentCode, PlanCode, Period) VALUES "
                 "('PRESS-01', 'P-OLD', 0)");
        exec(db,
             "INSERT INTO dbo.EquipmentCalibration (EquipmentCode, CalibrationDate, CalibrationTitle, "
             "CalibrationNo, "
             "CalibrationBy) VALUES ('PRESS-01', ?, 'Pressure gauge', 'C-12', 'Metrology Ltd')",
             {day(4)});
        exec(db, "INSERT INTO dbo.MaintenanceOperation (OperationCode, OperationName) VALUES ('OP1', 'Drain "
                 "old oil')");
        exec(db,
             "INSERT INTO dbo.MaintenanceOperation (OperationCode, OperationName) VALUES ('OP2', 'Refill')");
        exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName) VALUES ('OIL-5L', 'Hydraulic oil "
                 "5 l')");
        exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName) VALUES ('FLT-2', 'Oil filter')");
        exec(db,
             "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle, TypeCode, "
             "MaintenancePlanCode, "
             "EquipmentCode, DepartmentCode, LocationCode, Status, Priority, Instructions, ResultNotes, "
             "ScheduledDate) "
             "VALUES (41, 'Oil change press', 'CORR', 'P-OIL', 'PRESS-01', 'D1', 'L1', 'Pending', 'Normal', "
             "'Lock out first', 'Done without findings', ?)",
             {day(5)});
        // One checklist line has a zero cost, the other a zero duration; the reports must print
        // those zeros as blanks.
        exec(db, "INSERT INTO dbo.MaintenanceWorkorderChecklist (WorkOrderNo, ItemNo, OperationCode, "
                 "Duration, Cost) "
                 "VALUES (41, 1, 'OP1', 0.5, 0)");
        exec(db, "INSERT INTO dbo.MaintenanceWorkorderChecklist (WorkOrderNo, ItemNo, OperationCode, "
                 "Duration, Cost) "
                 "VALUES (41, 2, 'OP2', 0, 12.5)");
        // Two equal part lines and another one.
        for (int i = 0; i < 2; ++i)
            exec(db, "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode, Quantity, Cost) "
                     "VALUES (41, 'OIL-5L', 2, 30)");
        // Together with the two equal OIL-5L lines, these are the part lines whose duplicates must
        // print once.
        exec(db, "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode, Quantity, Cost) "
                 "VALUES (41, 'FLT-2', 1, 0)");
        // A work order without checklist or parts.
        exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle, ResultNotes) "
                 "VALUES (42, 'Inspection only', 'Nothing to report')");
    }

    // Prepares the work-order report with no translator, so the English template is chosen; this
    // home has no such file, so the built-in design loads. The form is destroyed on return, and
    // only the PreparedReport goes back to the caller.
    PreparedReport workOrder(int number) {
        TMaintenanceReportForm form;
        form.translator = nullptr;
        form.ReportWorkOrderNo = number;
        form.loadTemplate();
        form.openQueries();
        return form.frxReport1.prepare();
    }
    PreparedReport equipment(const QString& code) {
        TEquipmentReportForm form;
        form.translator = nullptr;
        form.ReportEquipmentCode = code;
        form.loadTemplate();
        form.openQueries();
        return form.frxReport1.prepare();
    }

    QTemporaryDir home;
    ScriptedDialogs script;
    ui::ScopedDialogs use{script};
    std::unique_ptr<data::TMaintenanceDataModule> dm;
};

// All texts must fit on one page. The header values come from the tables the work order names:
// type, plan, department, equipment and location. The scheduled day prints as 3/5/2026 because of
// SetUp's locale.
TEST_P(ReportForms, WorkOrderPdfShowsTheLabelsAndTheData) {
    const PreparedReport p = workOrder(41);
    ASSERT_EQ(p.pageCount(), 1);
    const QString text = pdfText(p, home.path());
    for (const char* expected : {"MAINTENANCE EVENT",
                                 "MAINTENANCE WORK ORDER",
                                 "41",
                                 "Work Order Title",
                                 "Oil change press",
                                 "Type",
                                 "Corrective",
                                 "Plan Code",
                                 "P-OIL",
                                 "Plan Name",
                                 "Oil change",
                                 "Department",
                                 "Press Shop",
                                 "Eq. Code",
                                 "PRESS-01",
                                 "Equipment Description",
                                 "Press 250 t",
                                 "Location",
                                 "Hall 2",
                                 "Scheduled Start",
                                 "3/5/2026",
                                 "Service Date",
                                 "Down Time",
                                 "Up Time",
                                 "Status",
                                 "Pending",
                                 "Instructions",
                                 "Lock out first",
                                 "Operations",
                                 "Operation Description",
                                 "Duration",
                                 "Cost",
                                 "Drain old oil",
                                 "Refill",
                                 "12.5",
                                 "0.5",
                                 "Spare Parts",
                                 "Part Code",
                                 "Part Description",
                                 "Quantity",
                                 "Hydraulic oil 5 l",
                                 "Oil filter",
                                 "30",
                                 "Result Notes",
                                 "Done without findings"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
    // The missing template was named.
    ASSERT_EQ(script.calls(ScriptedDialogs::Kind::Message).size(), 1);
    // No English template file exists in home/Reports, so exactly one message names the missing
    // file.
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Message)[0].text.contains(
        QLatin1String("Reports/MaintenanceEvent.English.fr3")));
}

TEST_P(ReportForms, EqualPartLinesPrintOnceAndZerosPrintBlank) {
    // The two equal OIL-5L lines must leave one part line, so the part name appears once.
    const QStringList texts = allTexts(workOrder(41));
    EXPECT_EQ(texts.count("Hydraulic oil 5 l"), 1);
    EXPECT_EQ(texts.count("Oil filter"), 1);
    // Part lines: code, name, quantity, cost; the filter's zero cost is blank.
    const qsizetype filter = texts.indexOf("FLT-2");
    ASSERT_GE(filter, 0);
    // Cells follow as code, name, quantity, cost, so the four texts from FLT-2 form its line, and
    // its cost of 0 is an empty text.
    EXPECT_EQ(texts.mid(filter, 4), QStringList({"FLT-2", "Oil filter", "1", ""}));
    // Checklist lines: item, code, name, duration, cost.
    const qsizetype refill = texts.indexOf("OP2");
    ASSERT_GE(refill, 1);
    // The item number comes one text before the operation code. OP2's zero duration is empty, and
    // its cost 12.5 is printed.
    EXPECT_EQ(texts.mid(refill - 1, 5), QStringList({"2", "OP2", "Refill", "", "12.5"}));
}

TEST_P(ReportForms, WorkOrderWithoutChecklistOrPartsPrintsHeaderAndNotesOnly) {
    const QStringList texts = allTexts(workOrder(42));
    EXPECT_TRUE(texts.contains("Inspection only"));
    EXPECT_TRUE(texts.contains("Nothing to report"));
    EXPECT_TRUE(texts.contains("Result Notes"));
    // A section with no lines leaves out its title as well.
    EXPECT_FALSE(texts.contains("Operations"));
    EXPECT_FALSE(texts.contains("Spare Parts"));
    // A number that matches no work order: no work-order data at all.
    const QStringList none = allTexts(workOrder(0));
    EXPECT_FALSE(none.contains("MAINTENANCE WORK ORDER"));
    EXPECT_FALSE(none.contains("Inspection only"));
}

TEST_P(ReportForms, OutlinesNameTheRecordAndItsSectionsWithTheirPages) {
    struct Case {
        const char* what;
        std::function<PreparedReport()> prepare;
        QStringList entries; // level 0 first, then its sections
    };
    // The first entry names the record; a section appears only when it has lines, so LATHE-7 has
    // just its own entry.
    const std::vector<Case> cases = {
        {"work order",
         [this] { return workOrder(41); },
         {"Work Order 41", "Operations", "Spare Parts", "Result Notes"}},
        {"work order without lines", [this] { return workOrder(42); }, {"Work Order 42", "Result Notes"}},
        {"equipment",
         [this] { return equipment(QStringLiteral("PRESS-01")); },
         {"PRESS-01 Press 250 t", "Maintenance Plans", "Calibration Records"}},
        {"equipment without plans",
         [this] { return equipment(QStringLiteral("LATHE-7")); },
         {"LATHE-7 Old lathe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PreparedReport p = c.prepare();
        QStringList entries;
        for (const report::OutlineEntry& e : p.outline) {
            entries << e.text;
            // entries.size() is 1 just after the first entry is added, so the first entry must be
            // level 0 and all later ones level 1.
            EXPECT_EQ(e.level, entries.size() == 1 ? 0 : 1) << e.text.toStdString();
            EXPECT_EQ(e.page, 1);
        }
        EXPECT_EQ(entries, c.entries);
        // Each entry points at the band it names, top to bottom.
        for (qsizetype i = 1; i < p.outline.size(); ++i)
            EXPECT_GT(p.outline[i].y, p.outline[i - 1].y);
    }
}

TEST_P(ReportForms, ChecklistLongerThanTheQueryWindowPrintsEveryLineOnce) {
    // Adds 25 lines, W01 to W25, to work order 42, which had none.
    for (int i = 1; i <= 25; ++i)
        exec(db,
             "INSERT INTO dbo.MaintenanceWorkorderChecklist (WorkOrderNo, ItemNo, OperationCode, Duration) "
             "VALUES (42, ?, ?, 1)",
             {i, QStringLiteral("W%1").arg(i, 2, 10, QLatin1Char('0'))});
    TMaintenanceReportForm form;
    form.translator = nullptr;
    form.ReportWorkOrderNo = 42;
    // A window of 4 rows: the checklist is walked, never held whole.
    form._MaintenanceOperationQuery->setWindowSize(4);
    form.loadTemplate();
    form.openQueries();
    const QStringList texts = allTexts(form.frxReport1.prepare());
    EXPECT_LE(form._MaintenanceOperationQuery->rowsHeld(), 4);
    QStringList codes;
    for (const QString& t : texts)
        if (t.size() == 3 && t.startsWith(QLatin1Char('W')))
            codes << t;
    QStringList expected;
    for (int i = 1; i <= 25; ++i)
        expected << QStringLiteral("W%1").arg(i, 2, 10, QLatin1Char('0'));
    // No order is asked of the server: compare as sets, each line once.
    codes.sort();
    EXPECT_EQ(codes, expected);
}

TEST_P(ReportForms, EquipmentPdfShowsTheLabelsAndTheData) {
    // The equipment's details, its plan with period and last date, and its calibration must all
    // fit on one page.
    const PreparedReport p = equipment(QStringLiteral("PRESS-01"));
    ASSERT_EQ(p.pageCount(), 1);
    const QString text = pdfText(p, home.path());
    for (const char* expected : {"MACHINE/EQUIPMENT INFO",
                                 "MACHINE/EQUIPMENT CODE",
                                 "PRESS-01",
                                 "Description",
                                 "Press 250 t",
                                 "Type",
                                 "Hydraulic press",
                                 "Serial No",
                                 "SN-778",
                                 "Model",
                                 "HP-250",
                                 "Department",
                                 "Press Shop",
                                 "Capacity Resource Group",
                                 "Presses group",
                                 "Work Center",
                                 "WC1",
                                 "Location",
                                 "Hall 2",
                                 "Warranty Start",
                                 "3/2/2026",
                                 "Warranty End",
                                 "Purchase Date",
                                 "Manufacturer",
                                 "Acme Works",
                                 "Status",
                                 "Active",
                                 "Oil every week",
                                 "Maintenance Plans",
                                 "Plan Code",
                                 "Period",
                                 "Last Maint.",
                                 "P-OIL",
                                 "Oil change",
                                 "30",
                                 "3/1/2026",
                                 "Calibration Records",
                                 "Date",
                                 "Calibration Title",
                                 "Calib. No",
                                 "Calibration by",
                                 "3/4/2026",
                                 "Pressure gauge",
                                 "C-12",
                                 "Metrology Ltd"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
    // Two blanks in this title (the PDF's text reader joins them).
    EXPECT_TRUE(allTexts(p).contains("Maintenance Plan  Description"));
}

TEST_P(ReportForms, DeletedPlanIsLeftOutAndMissingProductionRowsGiveEmptyCells) {
    // The EquipmentMaintenancePlan line for P-OLD remains, but with its plan row gone the line is
    // not printed.
    exec(db, "DELETE FROM dbo.MaintenancePlan WHERE PlanCode = 'P-OLD'");
    QStringList texts = allTexts(equipment(QStringLiteral("PRESS-01")));
    EXPECT_TRUE(texts.contains("P-OIL"));
    EXPECT_FALSE(texts.contains("P-OLD"));

    // Opened without a template to look at the queries themselves.
    TEquipmentReportForm form;
    form.ReportEquipmentCode = QStringLiteral("LATHE-7");
    form.openQueries();
    ASSERT_FALSE(form.EquipmentQuery->isEmpty());
    // The equipment row is found even though its group and work center codes match no rows; those
    // joined fields are null.
    EXPECT_TRUE(form.EquipmentQuery->fieldByName(QStringLiteral("ResourceGroupDescription")).isNull());
    EXPECT_TRUE(form.EquipmentQuery->fieldByName(QStringLiteral("WorkCenterName")).isNull());
    EXPECT_TRUE(form.MaintenancePlanQuery->isEmpty());
    EXPECT_TRUE(form.CalibrationQuery->isEmpty());
    form.translator = nullptr;
    form.loadTemplate();
    texts = allTexts(form.frxReport1.prepare());
    // The cell under "Capacity Resource Group" is empty; no plan or calibration lines.
    const qsizetype label = texts.indexOf("Capacity Resource Group");
    ASSERT_GE(label, 0);
    // The text after the label is the cell under it, here empty.
    EXPECT_EQ(texts.value(label + 1), "");
    EXPECT_FALSE(texts.contains("Maintenance Plans"));
    EXPECT_FALSE(texts.contains("Calibration Records"));
}

TEST_P(ReportForms, WorkOrderReportLogsInAsTheDataModuleDid) {
    // The login the data module connected with during SetUp.
    const QString login = dm->MaintenanceDatabase.param(QStringLiteral("USER NAME"));
    // Settings changed after the data module connected do not count.
    writeSettings(QStringLiteral("someone-else"));
    TMaintenanceReportForm form;
    EXPECT_TRUE(form.MaintenanceDatabase.isOpen());
    // The report form's connection is open on construction and takes the data module's login, not
    // the rewritten settings.
    EXPECT_EQ(form.MaintenanceDatabase.param(QStringLiteral("USER NAME")), login);
    EXPECT_EQ(form.MaintenanceDatabase.databaseName(), "Kelmora for SQL Server");
}

TEST_P(ReportForms, ShowButtonOpensThePreviewModally) {
    QString shownTitle;
    int shownPages = 0;
    // The preview comes through showModal. The answer reads the prepared report off the dialog and
    // rejects it, so nothing stays open.
    script.answerModal([&](QDialog& dialog) {
        auto* preview = qobject_cast<report::ReportPreview*>(&dialog);
        EXPECT_TRUE(preview);
        if (preview) {
            shownPages = preview->prepared().pageCount();
            shownTitle = allTexts(preview->prepared()).value(0);
        }
        return int(QDialog::Rejected);
    });
    reports::printWorkOrder(nullptr, nullptr, 41);
    EXPECT_EQ(shownPages, 1);
    EXPECT_EQ(shownTitle, "MAINTENANCE EVENT");

    script.answerModal([&](QDialog& dialog) {
        auto* preview = qobject_cast<report::ReportPreview*>(&dialog);
        shownTitle = preview ? allTexts(preview->prepared()).value(0) : QString();
        return int(QDialog::Rejected);
    });
    reports::printEquipment(nullptr, nullptr, QStringLiteral("PRESS-01"));
    EXPECT_EQ(shownTitle, "MACHINE/EQUIPMENT INFO");
    // One answer per print call, both used.
    EXPECT_EQ(script.pendingAnswers(), 0);
}

TEST_P(ReportForms, QueryErrorIsShownAndNoPreviewOpens) {
    QSqlQuery drop(db);
    // Without this table the equipment query fails when it opens.
    ASSERT_TRUE(drop.exec(QStringLiteral("DROP TABLE dbo.ProductionWorkCenter")))
        << drop.lastError().text().toStdString();
    reports::printEquipment(nullptr, nullptr, QStringLiteral("PRESS-01"));
    // A failed query shows one error naming EquipmentQuery, in any letter case, and no preview is
    // opened.
    EXPECT_EQ(script.calls(ScriptedDialogs::Kind::Modal).size(), 0);
    ASSERT_EQ(script.calls(ScriptedDialogs::Kind::Error).size(), 1);
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Error)[0].text.contains(QLatin1String("EquipmentQuery"),
                                                                            Qt::CaseInsensitive))
        << script.calls(ScriptedDialogs::Kind::Error)[0].text.toStdString();
}

TEST_P(ReportForms, PrintButtonsOfTheRecordPagesShowTheCurrentRecordsReport) {
    // Browser engines made during this scope are NoBrowser, so building the main window opens no
    // real browser.
    web::ScopedBrowserEngines browsers{[] { return std::make_unique<NoBrowser>(); }};
    TMainForm window(*dm);
    // The report forms the buttons make (over the window, alive while the
    // preview shows) follow the main window's translator.
    QList<const lang::LangComponent*> translators;
    auto shownTexts = [&](const char* button) {
        QStringList texts;
        // Runs while the preview shows. It records the translator of every report form then alive
        // under the window.
        script.answerModal([&](QDialog& dialog) {
            if (auto* preview = qobject_cast<report::ReportPreview*>(&dialog))
                texts = allTexts(preview->prepared());
            for (auto* form : window.findChildren<TEquipmentReportForm*>())
                translators << form->translator;
            for (auto* form : window.findChildren<TMaintenanceReportForm*>())
                translators << form->translator;
            return int(QDialog::Rejected);
        });
        auto* print = window.findChild<QAbstractButton*>(QLatin1String(button));
        EXPECT_TRUE(print && print->isEnabled()) << button;
        if (print)
            print->click();
        return texts;
    };
    // findKey makes work order 41 the current record, whose report the button then prints.
    ASSERT_TRUE((*dm)[QStringLiteral("WOTable")].findKey({41}));
    EXPECT_TRUE(shownTexts("IEButton31").contains("Oil change press"));
    ASSERT_TRUE((*dm)[QStringLiteral("WOTable")].findKey({42}));
    EXPECT_TRUE(shownTexts("IEButton31").contains("Inspection only"));
    ASSERT_TRUE((*dm)[QStringLiteral("EquipmentTable")].findKey({QStringLiteral("LATHE-7")}));
    EXPECT_TRUE(shownTexts("IEButton48").contains("Old lathe"));
    EXPECT_EQ(script.calls(ScriptedDialogs::Kind::Error).size(), 0);
    // Exactly three translators over three clicks means each click's form is the only one under
    // the window while its preview shows. Each one is the window's smlFormLangRes1.
    ASSERT_EQ(translators.size(), 3);
    for (const lang::LangComponent* translator : translators)
        EXPECT_EQ(translator, &window.smlFormLangRes1);
}

KELMORA_INSTANTIATE_ENGINES(ReportForms);

} // namespace
} // namespace kelmora::test
