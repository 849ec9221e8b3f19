/*
 * Describes the six query pages as data (band boxes, lists, buttons and grid columns) and builds
 * them. QueryPages puts a TQueryPage on each tab it finds in the main window; it wires the '?'
 * filter buttons to a picker and a double-click on a row to a jump to the matching record page.
 * TQueryPage lays out its filter band, reads the boxes' texts and, on Query, runs the chosen list.
 * When any box holds text and the connection is open, the rows are first read in the background
 * through a copy of the query, and the real query opens only once they arrive. m_shown tracks
 * which list the grid shows.
 */
#include "main/query_page.h"

#include "data/maintenance_dm.h"
#include "data/queries/query_lists.h"
#include "main/lookup_functions.h"
#include "platform/core/date_format.h"
#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/flow_layout.h"
#include "platform/widgets/guarded.h"
#include "platform/widgets/ie_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kelmora::querypages {

namespace {

// `what` is the box's name in messages; it defaults to the label.
BandBox text(const char* label, const char* name, const char* what = nullptr) {
    return {QString::fromUtf8(label),
            QString::fromLatin1(name),
            BoxKind::Text,
            {},
            QString::fromUtf8(what ? what : label)};
}
// The two boxes of a date range under one label.
std::vector<BandBox> dateRange(const char* label, const char* from, const char* to) {
    // Only the first box carries the label; the second has an empty label, so buildBand places it
    // in the same cell. "Request Date" gives the names "Request Date, from" and "Request Date,
    // to".
    const QString l = QString::fromUtf8(label);
    return {{l, QString::fromLatin1(from), BoxKind::Text, {}, l + QStringLiteral(", from")},
            {QString(), QString::fromLatin1(to), BoxKind::Text, {}, l + QStringLiteral(", to")}};
}
BandBox combo(const char* label, const char* name, QStringList items) {
    return {QString::fromUtf8(label), QString::fromLatin1(name), BoxKind::Combo, std::move(items),
            QString::fromUtf8(label)};
}
QStringList priorities() {
    return {QStringLiteral("Low"), QStringLiteral("Normal"), QStringLiteral("High")};
}
QStringList statuses() {
    return {QStringLiteral("Pending"), QStringLiteral("Active"), QStringLiteral("Completed"),
            QStringLiteral("Cancelled")};
}
// Joins band lists in order; `a` is taken by value, so the result is a new list.
std::vector<BandBox> operator+(std::vector<BandBox> a, const std::vector<BandBox>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

ui::GridColumn column(const char* field, const char* title, int width) {
    // A column without a title of its own shows its field name.
    return {QString::fromLatin1(field), QString::fromUtf8(title ? title : field), width};
}

std::vector<QueryPageDef> build() {
    std::vector<QueryPageDef> pages;

    // Request Query is the only page with two lists. The check-box band box (empty label, caption
    // "Preventive") lets the user choose the second list, AutoRequestQuery, instead of
    // RequestQuery.
    pages.push_back({"TabSheet2",
                     "PageControl8",
                     "Request Query",
                     {"RequestQuery", "AutoRequestQuery"},
                     "CheckBox1",
                     std::vector<BandBox>{text("Machine/Equipment", "Edit6")} +
                         dateRange("Request Date", "Edit4", "Edit5") +
                         std::vector<BandBox>{
                             text("Request Type", "Edit12"),
                             combo("Priority", "ComboBox1", priorities()),
                             text("Department", "Edit3"),
                             text("Location", "Edit1"),
                             text("Maintenance Plan", "Edit2"),
                             text("Group Code", "Edit7"),
                             combo("Status", "ComboBox2", statuses()),
                             {QString(), "CheckBox1", BoxKind::Check, {}, "Preventive"},
                         },
                     87,
                     "IEButton19",
                     "IEButton18",
                     "IEButton21",
                     "DBGrid4",
                     "DBGrid4DBTableView1",
                     {column("RequestID", "Request #", 74), column("RequestDate", "Date", 125),
                      column("RequestTitle", "Request Title", 214), column("EquipmentCode", "Equip.Code", 84),
                      column("Description", "Equipment Name", 157), column("TypeName", "Type", 102),
                      column("Priority", "Priorty", 71), column("Status", nullptr, 73),
                      column("DepartmentName", "Department", 142), column("LocationName", "Location", 144),
                      column("FullName", "Employee", 161)}});

    pages.push_back({"TabSheet7",
                     "PageControl1",
                     "Work Order Query",
                     {"WOQuery"},
                     {},
                     std::vector<BandBox>{text("Machine/Equipment", "Edit11")} +
                         dateRange("Service Date", "Edit9", "Edit10") +
                         std::vector<BandBox>{
                             text("Work Order Type", "Edit13"),
                             combo("Priority", "ComboBox3", priorities()),
                             text("Department", "Edit8"),
                             text("Location", "Edit14"),
                             text("Maintenance Plan", "Edit15"),
                             text("Group Code", "Edit16"),
                             combo("Status", "ComboBox4", statuses() << QString()),
                         },
                     87,
                     "IEButton37",
                     "IEButton36",
                     "IEButton38",
                     "DBGrid9",
                     "DBGrid9DBTableView1",
                     {column("WorkOrderNo", "WO #", 58), column("WorkOrderTitle", "Work Order Title", 227),
                      column("RequestNo", "Request #", 75), column("EquipmentCode", "Equip.Code", 80),
                      column("Description", "Equipment Name", 161), column("PlanCode", "Plan Code", 70),
                      column("PlanName", "Plan Name", 158), column("ScheduledDate", "Scheduled", 105),
                      column("ServiceDate", "Service Date", 105), column("DownTime", "Down Time", 105),
                      column("UpTime", "Up Time", 105), column("TypeName", "Type", 96),
                      column("Priority", nullptr, 67), column("Status", nullptr, 69),
                      column("DepartmentName", "Department", 146), column("LocationName", "Location", 166)}});

    pages.push_back({"TabSheet31",
                     "PageControl1",
                     "Parts Query",
                     {"WOPartQuery"},
                     {},
                     std::vector<BandBox>{text("Machine/Equipment", "Edit32")} +
                         dateRange("Service Date", "Edit30", "Edit31") +
                         std::vector<BandBox>{
                             text("Work Order Type", "Edit33"),
                             combo("Priority", "ComboBox7", priorities() << QString()),
                             text("Spare Part", "Edit18"),
                             text("Department", "Edit29"),
                             text("Location", "Edit34"),
                             text("Maintenance Plan", "Edit35"),
                             combo("Status", "ComboBox8", statuses()),
                         },
                     87,
                     "IEButton86",
                     "IEButton83",
                     "IEButton87",
                     "DBGrid14",
                     "DBGrid14DBTableView1",
                     {column("WorkOrderNo", "WO #", 68), column("WorkOrderTitle", "Work Order Title", 173),
                      column("PartCode", "Part Code", 83), column("PartName", "Spare Part Name", 152),
                      column("Quantity", nullptr, 70), column("Cost", nullptr, 54),
                      column("EquipmentCode", "Equip.Code", 81), column("Description", nullptr, 177),
                      column("PlanName", "Plan Name", 173), column("ServiceDate", "Service Date", 87),
                      column("TypeName", "Type", 68), column("DepartmentName", "Department", 182)}});

    pages.push_back(
        {"TabSheet33",
         "PageControl1",
         "Operations Query",
         {"WOOperationQuery"},
         {},
         std::vector<BandBox>{text("Machine/Equipment", "Edit40")} +
             dateRange("Service Date", "Edit38", "Edit39") +
             std::vector<BandBox>{
                 text("Work Order Type", "Edit41"),
                 combo("Priority", "ComboBox9", priorities()),
                 text("Operation", "Edit19"),
                 text("Department", "Edit37"),
                 text("Location", "Edit42"),
                 text("Maintenance Plan", "Edit43"),
                 combo("Status", "ComboBox10", statuses()),
             },
         87,
         "IEButton97",
         "IEButton96",
         "IEButton100",
         "DBGrid15",
         "DBGrid15DBTableView1",
         {column("WorkOrderNo", "WO #", 68), column("WorkOrderTitle", "Work Order Title", 172),
          column("OperationCode", "Operation Code", 100), column("OperationName", "Operation Name", 153),
          column("Duration", nullptr, 64), column("Cost", nullptr, 51),
          column("EquipmentCode", "Equip.Code", 79), column("Description", nullptr, 182),
          column("PlanName", "Plan Name", 189), column("ServiceDate", "Service Date", 84),
          column("TypeName", "Type", 90), column("DepartmentName", "Department", 182)}});

    pages.push_back(
        {"TabSheet20",
         "PageControl5",
         "Equipment Query",
         {"EquipmentQuery"},
         {},
         {text("Machine/Equipment", "Edit22"), text("Equipment Type", "Edit24"), text("Group Code", "Edit27"),
          text("Department", "Edit17"), text("Location", "Edit25"), text("Maintenance Plan", "Edit26"),
          combo("Status", "ComboBox6", {QStringLiteral("Active"), QStringLiteral("Inactive")})},
         87,
         "IEButton68",
         "IEButton67",
         "IEButton69",
         "DBGrid12",
         "DBGrid12DBTableView1",
         {column("EquipmentCode", "Equip. Code", 81), column("Description", "Equipment Name", 173),
          column("LocationName", "Location", 147), column("DepartmentName", "Department", 123),
          column("Model", nullptr, 74), column("ModelYear", "Year", 57),
          column("PurchaseDate", "Purchase", 72), column("ManufacturerName", "Manufacturer", 175),
          column("TypeName", "Type", 135), column("Status", nullptr, 69)}});

    pages.push_back(
        {"TabSheet15",
         "PageControl3",
         "Plan Query",
         {"MPlanQuery"},
         {},
         {text("Machine/Equip.Type", "Edit20"), text("Operation", "Edit23"), text("Spare Part", "Edit21")},
         68,
         "IEButton58",
         "IEButton57",
         "IEButton59",
         "DBGrid8",
         "DBGrid8DBTableView1",
         {column("PlanCode", "Plan Code", 82), column("PlanName", "Plan Name", 298),
          column("TypeName", "Type", 204), column("Period", nullptr, 57), column("Duration", nullptr, 66),
          column("ServicemanCount", "Person", 56)}});
    return pages;
}

// Converts a table row's Latin-1 names into the FilterButton fields.
FilterButton pick(const char* button, const char* box, Picker picker) {
    return {QString::fromLatin1(button), QString::fromLatin1(box), picker};
}

// The hourglass while a list runs; the default cursor again however the
// run ends.
class BusyCursor {
public:
    // RAII: the destructor restores the cursor even when the query body throws, whether by an
    // error or by silentAbort.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

TIEButton* bandButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new TIEButton(parent);
    b->setObjectName(name);
    // Lets the button grow with its caption instead of clipping it.
    b->setWidensToCaption(true); // also for the caption of another language
    b->setCaption(caption);
    // The minimum height is the font's line height plus 8 pixels, so the caption fits at any font
    // size.
    b->setMinimumHeight(b->fontMetrics().height() + 8);
    return b;
}

} // namespace

const std::vector<QueryPageDef>& queryPageDefs() {
    // Built once on first use; TQueryPage keeps a reference to its entry, which this static keeps
    // valid.
    static const std::vector<QueryPageDef> all = build();
    return all;
}

const std::vector<FilterButton>& filterButtons() {
    // Each row names the '?' button, the box it fills and the picker it opens. buildBand places a
    // button beside the box with the same name, and pickFilter finds the box on the page that
    // holds the button.
    static const std::vector<FilterButton> all = {
        // Request Query
        pick("IEButton17", "Edit6", Picker::Equipment),
        pick("IEButton14", "Edit3", Picker::Department),
        pick("IEButton11", "Edit1", Picker::Location),
        pick("IEButton22", "Edit12", Picker::RequestType),
        pick("IEButton12", "Edit2", Picker::MaintenancePlan),
        pick("IEButton15", "Edit4", Picker::Date),
        pick("IEButton16", "Edit5", Picker::Date),
        // Work Order Query
        pick("IEButton40", "Edit11", Picker::Equipment),
        pick("IEButton34", "Edit9", Picker::Date),
        pick("IEButton35", "Edit10", Picker::Date),
        pick("IEButton42", "Edit15", Picker::MaintenancePlan),
        pick("IEButton39", "Edit13", Picker::WorkOrderType),
        pick("IEButton41", "Edit14", Picker::Location),
        pick("IEButton33", "Edit8", Picker::Department),
        // Parts Query
        pick("IEButton90", "Edit32", Picker::Equipment),
        pick("IEButton29", "Edit29", Picker::Department),
        pick("IEButton91", "Edit34", Picker::Location),
        pick("IEButton92", "Edit35", Picker::MaintenancePlan),
        pick("IEButton88", "Edit33", Picker::WorkOrderType),
        pick("IEButton79", "Edit30", Picker::Date),
        pick("IEButton81", "Edit31", Picker::Date),
        pick("IEButton98", "Edit18", Picker::SparePart),
        // Operations Query
        pick("IEButton101", "Edit41", Picker::WorkOrderType),
        pick("IEButton102", "Edit40", Picker::Equipment),
        pick("IEButton94", "Edit38", Picker::Date),
        pick("IEButton95", "Edit39", Picker::Date),
        pick("IEButton93", "Edit37", Picker::Department),
        pick("IEButton105", "Edit42", Picker::Location),
        pick("IEButton106", "Edit43", Picker::MaintenancePlan),
        pick("IEButton108", "Edit19", Picker::Operation),
        // Equipment Query
        pick("IEButton70", "Edit24", Picker::EquipmentType),
        pick("IEButton74", "Edit22", Picker::Equipment),
        pick("IEButton64", "Edit17", Picker::Department),
        pick("IEButton75", "Edit25", Picker::Location),
        pick("IEButton76", "Edit26", Picker::MaintenancePlan),
        // Plan Query
        pick("IEButton61", "Edit20", Picker::EquipmentType),
        pick("IEButton60", "Edit21", Picker::SparePart),
        pick("IEButton63", "Edit23", Picker::Operation),
    };
    return all;
}

const std::vector<RecordJump>& recordJumps() {
    // Each jump gives a list, its key field, whether the key is an integer, the table to locate in
    // and the tab to show. All three work-order lists lead to WOTable on TabSheet3.
    static const std::vector<RecordJump> all = {
        {"RequestQuery", "RequestID", true, "MandatoryTable", "TabSheet23"},
        {"AutoRequestQuery", "RequestID", true, "AutomaticTable", "TabSheet24"},
        {"WOQuery", "WorkOrderNo", true, "WOTable", "TabSheet3"},
        {"WOPartQuery", "WorkOrderNo", true, "WOTable", "TabSheet3"},
        {"WOOperationQuery", "WorkOrderNo", true, "WOTable", "TabSheet3"},
        {"EquipmentQuery", "EquipmentCode", false, "EquipmentTable", "TabSheet13"},
        {"MPlanQuery", "PlanCode", false, "MPlanTable", "TabSheet4"},
    };
    return all;
}

QString pickWithLookupFunctions(Picker picker) {
    switch (picker) {
    case Picker::Equipment:
        return SelectEquipment(QString());
    case Picker::Department:
        return SelectDepartment();
    case Picker::Location:
        return SelectLocation();
    case Picker::RequestType:
        return SelectRequestType();
    case Picker::MaintenancePlan:
        return SelectMaintenancePlan(QString());
    case Picker::Date:
        // The chosen date is turned into text with the program's date format, the form that
        // dateFormatHint describes in runQuery's message.
        return dates::dateToText(SelectDate().date());
    case Picker::WorkOrderType:
        return SelectWOType();
    case Picker::SparePart:
        return SelectSparePart(QString());
    case Picker::Operation:
        return SelectOperation(QString());
    case Picker::EquipmentType:
        return SelectEquipmentType();
    }
    // Reached only for a value outside the enum; gives empty text.
    return QString();
}

// --- TQueryPage -------------------------------------------------------------------------

TQueryPage::TQueryPage(const QueryPageDef& def, data::TMaintenanceDataModule& dm, QWidget* parent)
    : QWidget(parent)
    , m_def(def)
    , m_dm(dm)
    , m_shown(def.lists.value(0)) {
    // m_shown starts as the first list, or empty when the definition has none. The page is named
    // after its tab, so TabSheet2 gives "TabSheet2Page".
    setObjectName(def.tab + QStringLiteral("Page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The band is added to the layout before the grid, so it sits above it.
    buildBand();

    m_grid = new ui::DBGrid(this);
    m_grid->setObjectName(def.grid);
    // Read-only, with whole-row single selection, so a double-click means one row for the record
    // jump.
    m_grid->setEditingEnabled(false);
    m_grid->setRowSelect(true);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setShowGrid(false);
    m_grid->setShowNoDataText(true); // a query without results says so
    // Only horizontal lines; the selection shows while the grid has the focus.
    m_grid->setStyleSheet(QStringLiteral("QTableView::item { border-bottom: 1px solid palette(midlight); }"));
    // The inactive highlight is set to the normal background and text colours, so an unfocused
    // grid draws its selected row like any other row.
    QPalette palette = m_grid->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Inactive, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Inactive, QPalette::Text));
    m_grid->setPalette(palette);
    // listDef gives null for an unknown or empty name; the grid then has no data source until the
    // first query.
    if (const data::queries::ListDef* shown = data::queries::listDef(m_shown))
        m_grid->setDataSource(m_dm.dataSource(shown->dataSource));
    m_grid->setColumns(def.columns);
    m_grid->setColumnFiltering(true);   // the columns' filter boxes and the filter bar
    m_grid->setGroupByBoxVisible(true); // the list groups by a column dragged into the box
    layout->addWidget(m_grid, 1);
    // The page passes itself, so QueryPages knows which page's list to jump from.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { emit rowActivated(this); });
}

void TQueryPage::buildBand() {
    auto* band = new QWidget(this);
    // The Request Query band is named "Panel2"; the others are named after their tab plus "Band".
    band->setObjectName(m_def.tab == QLatin1String("TabSheet2") ? QStringLiteral("Panel2")
                                                                : m_def.tab + QStringLiteral("Band"));
    // The boxes flow over as many rows as the page's width needs, so that
    // every box and the buttons stay in sight at any window size and in
    // any language: a label, then its box (or two) and its '?' button.
    auto* flow = new ui::FlowLayout(band, 12, 4);
    flow->setContentsMargins(4, 4, 4, 4);
    QWidget* cell = nullptr;
    QHBoxLayout* boxes = nullptr;
    for (const BandBox& b : m_def.band) {
        // A new cell starts for a labelled box, for the check box, or when there is no cell yet.
        // An unlabelled text box joins the previous cell, as the "to" date box joins its "from"
        // box.
        if (!b.label.isEmpty() || b.kind == BoxKind::Check || !boxes) {
            cell = new QWidget(band);
            cell->setObjectName(b.name + QStringLiteral("Cell"));
            boxes = new QHBoxLayout(cell);
            boxes->setContentsMargins(0, 0, 0, 0);
            boxes->setSpacing(2);
            // Each cell gets a label named after its first box; an empty one is hidden rather than
            // added.
            auto* label = new QLabel(b.label, cell);
            label->setObjectName(b.name + QStringLiteral("Label"));
            label->setTextFormat(Qt::PlainText);
            if (!b.label.isEmpty())
                boxes->addWidget(label);
            else
                label->hide();
            boxes->addSpacing(2);
            flow->addWidget(cell);
        }
        QWidget* box = nullptr;
        switch (b.kind) {
        case BoxKind::Text: {
            auto* edit = new QLineEdit(cell);
            // At least 100 pixels, or the width of "00/00/0000" plus 16 pixels if that is wider.
            edit->setFixedWidth(
                std::max(100, edit->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000")) + 16));
            box = edit;
            break;
        }
        case BoxKind::Combo: {
            auto* c = new QComboBox(cell);
            // Editable with NoInsert: typed text is read as the filter but never added to the
            // items. Index -1 and empty text make the box start blank, which means no condition.
            c->setEditable(true);
            c->setInsertPolicy(QComboBox::NoInsert);
            c->addItems(b.items);
            c->setCurrentIndex(-1);
            c->setEditText(QString());
            c->setMinimumWidth(100);
            box = c;
            break;
        }
        case BoxKind::Check: {
            auto* check = new QCheckBox(b.what, cell);
            // The check box becomes the page's chooser; with several, the last one built wins.
            m_chooser = check;
            box = check;
            break;
        }
        }
        box->setObjectName(b.name);
        boxes->addWidget(box);
        // Only the box whose name matches the cell's label gets it as buddy, so the "to" box of a
        // date range has none.
        if (auto* l = cell->findChild<QLabel*>(b.name + QStringLiteral("Label")))
            l->setBuddy(box);
        // Each filter button registered for this box gets a '?' button right after it in the same
        // cell.
        for (const FilterButton& f : filterButtons())
            if (f.box == b.name)
                boxes->addWidget(bandButton(cell, f.button, QStringLiteral("?")));
    }

    // Export, Print and Query at the end. Export and Print start disabled;
    // whoever connects them enables them (Print: the component printer's
    // buttons, main/print_buttons.h).
    auto* buttonCell = new QWidget(band);
    buttonCell->setObjectName(band->objectName() + QStringLiteral("Buttons"));
    auto* buttons = new QHBoxLayout(buttonCell);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    for (const auto& [name, caption] : {std::pair{m_def.exportButton, QStringLiteral("Export")},
                                        std::pair{m_def.printButton, QStringLiteral("Print")},
                                        std::pair{m_def.queryButton, QStringLiteral("Query")}}) {
        TIEButton* b = bandButton(buttonCell, name, caption);
        // Only Query starts enabled.
        b->setEnabled(name == m_def.queryButton);
        buttons->addWidget(b);
    }
    flow->addWidget(buttonCell);
    // The band asks for the smaller of the defined height and the height its items need on a
    // single row. For example, 87 against a one-row need of 40 gives 40.
    band->setMinimumHeight(std::min(m_def.bandHeight, flow->heightForWidth(QWIDGETSIZE_MAX)));
    // The constructor's QVBoxLayout; the grid is added to it after this call, below the band.
    static_cast<QVBoxLayout*>(layout())->addWidget(band);
    // The query button is found by name among the buttons just created on the band.
    connect(band->findChild<TIEButton*>(m_def.queryButton), &QAbstractButton::clicked, this,
            [this] { runQuery(); });
}

QString TQueryPage::chosenList() const {
    // The second list is used only when the page defines one and its chooser is checked; Request
    // Query with "Preventive" checked runs AutoRequestQuery.
    if (m_def.lists.size() > 1 && m_chooser && m_chooser->isChecked())
        return m_def.lists.value(1);
    return m_def.lists.value(0);
}

// Only text and combo boxes give filter texts, keyed by box name; the check box gives none, and a
// box that cannot be found leaves its key out.
QHash<QString, QString> TQueryPage::filterTexts() const {
    QHash<QString, QString> texts;
    for (const BandBox& b : m_def.band) {
        if (b.kind == BoxKind::Text) {
            if (auto* e = findChild<QLineEdit*>(b.name))
                texts.insert(b.name, e->text());
        } else if (b.kind == BoxKind::Combo) {
            if (auto* c = findChild<QComboBox*>(b.name))
                texts.insert(b.name, c->currentText());
        }
    }
    return texts;
}

bool TQueryPage::runQuery() {
    // The whole run takes place inside ui::guarded, whose result becomes the return value of
    // runQuery.
    return ui::guarded(this, [&] {
        BusyCursor busy;
        const QString name = chosenList();
        const data::queries::ListDef* list = data::queries::listDef(name);
        db::Query* query = m_dm.query(name);
        // An unknown list name, or a list without a query, ends the run with a DatabaseError.
        if (!list || !query)
            throw db::DatabaseError(QStringLiteral("%1: no such list").arg(name));
        const QHash<QString, QString> texts = filterTexts();
        try {
            // listStatement is called here only to check the filters; its result is not used. A
            // bad date raises FilterError, which carries the box's name and its text.
            data::queries::listStatement(*list, texts);
        } catch (const data::queries::FilterError& e) {
            QString what = e.box();
            // The box's name is replaced by its `what`, for example "Request Date, from", so the
            // message names the box as the user sees it.
            for (const BandBox& b : m_def.band)
                if (b.name == e.box())
                    what = b.what;
            ui::dialogs().message(this, QStringLiteral("The box \"%1\" holds no valid date: \"%2\".\n"
                                                       "Dates are written as %3.")
                                            .arg(what, e.text(), dates::dateFormatHint()));
            // The user has been told, and silentAbort ends the run.
            db::silentAbort();
        }
        // The grid shows the chosen list from now on, whether it opens or not.
        if (name != m_shown) {
            m_shown = name;
            m_grid->setDataSource(m_dm.dataSource(list->dataSource));
        }
        // A list with conditions may take a scan before its first rows:
        // they are read on the background reader while the grid shows its
        // progress with Cancel, and the list changes only once they are
        // there. The statement comes from a copy of the list, so that a
        // cancel leaves the list as it was.
        const bool conditions =
            std::any_of(texts.begin(), texts.end(), [](const QString& t) { return !t.isEmpty(); });
        std::optional<db::ValuesStatement> read;
        if (conditions && query->connection() && query->connection()->isOpen()) {
            // The copy shares the definition and connection, and takes the same window size, row
            // filter and sort order, so its rows match what the real query would read.
            db::Query copy(query->def(), query->connection());
            copy.setWindowSize(query->windowSize());
            data::queries::prepareList(copy, *list, texts);
            copy.setRowFilter(query->rowFilter());
            copy.setSortOrder(query->sortOrder());
            // An empty result from openRead sends the run down the direct path below.
            read = copy.openRead();
        }
        if (!read) {
            // The direct path, taken when there are no conditions, no open connection or no
            // background read.
            data::queries::runList(*query, *list, texts);
            return;
        }
        // The callback runs after runQuery has returned, so it captures the query, the list
        // pointer and the texts by value. It prepares the real query the same way as the copy,
        // then opens it on the rows read.
        if (!m_grid->readInBackground(query, *read, query->name(), [query, list, texts](db::RowsRead rows) {
                data::queries::prepareList(*query, *list, texts);
                query->openWith(std::move(rows));
            }))
            db::silentAbort();
    });
}

db::Query* TQueryPage::shownList() const {
    // Null when m_shown names no query, including when it is empty.
    return m_dm.query(m_shown);
}

// --- QueryPages -------------------------------------------------------------------------

QueryPages::QueryPages(QWidget* mainWindow, data::TMaintenanceDataModule& dm, PickerFunction picker)
    : QObject(mainWindow)
    , m_window(mainWindow)
    , m_dm(dm)
    , m_picker(std::move(picker)) {
    // The name lets other code find this object among the main window's children.
    setObjectName(QStringLiteral("QueryPages"));
    for (const QueryPageDef& def : queryPageDefs()) {
        // A definition whose tab is not in the window gets no page.
        QWidget* tab = mainWindow->findChild<QWidget*>(def.tab);
        if (!tab)
            continue;
        auto* page = new TQueryPage(def, dm, tab);
        // The page is always a child of its tab, but it is added to a layout only when the tab has
        // one.
        if (tab->layout())
            tab->layout()->addWidget(page);
        m_pages << page;
        connect(page, &TQueryPage::rowActivated, this,
                [this](TQueryPage* p) { ui::guarded(p, [&] { jumpToRecord(*p); }); });
        // findChild searches only this page, so each page connects only its own '?' buttons.
        for (const FilterButton& f : filterButtons())
            if (auto* b = page->findChild<QAbstractButton*>(f.button))
                connect(b, &QAbstractButton::clicked, this,
                        [this, page, name = f.button] { ui::guarded(page, [&] { pickFilter(name); }); });
    }
}

TQueryPage* QueryPages::page(const QString& tab) const {
    for (TQueryPage* p : m_pages)
        if (p->def().tab == tab)
            return p;
    return nullptr;
}

// A linear search for the button's row. Whatever the picker returns, even empty text, replaces the
// box's text.
void QueryPages::pickFilter(const QString& button) {
    for (const FilterButton& f : filterButtons()) {
        if (f.button != button)
            continue;
        // The box beside the button, on the button's own page.
        for (TQueryPage* p : m_pages) {
            // The page holding the button is the one whose box is filled; the first such page is
            // used.
            if (!p->findChild<QAbstractButton*>(button))
                continue;
            if (auto* box = p->findChild<QLineEdit*>(f.box))
                box->setText(m_picker(f.picker));
            // Ends after the first page holding the button, whether its box was found or not.
            return;
        }
        return;
    }
}

void QueryPages::jumpToRecord(TQueryPage& page) {
    db::Query* list = page.shownList();
    if (!list)
        return;
    for (const RecordJump& j : recordJumps()) {
        // The first jump whose list matches the shown list is used.
        if (j.list != list->name())
            continue;
        // For a closed or empty list no record is located, but the tab below is still shown.
        if (list->isActive() && !list->isEmpty()) {
            const db::Field& key = (*list)[j.keyField];
            // The key is read as an integer or as text. RequestID 42 of RequestQuery, for example,
            // is looked up as 42 in MandatoryTable.
            const QVariant value = j.integerKey ? QVariant(key.asInteger()) : QVariant(key.asString());
            if (db::DataSet* table = m_dm.dataset(j.table))
                table->findKey({value});
        }
        // The page control comes from the query page's own definition, for example PageControl1
        // for the work-order queries; the tab comes from the jump.
        auto* pageControl = m_window->findChild<QTabWidget*>(page.def().pageControl);
        auto* tab = m_window->findChild<QWidget*>(j.tab);
        if (pageControl && tab)
            pageControl->setCurrentWidget(tab);
        return;
    }
}

} // namespace kelmora::querypages
