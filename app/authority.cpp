/*
 * Builds two linked tables, on the data module's connection or on one of the dialog's own, and
 * binds the grids, edit boxes and speed buttons to them. Hooks on the user table check each user
 * row and queue write steps that keep the rights rows in step with it. The constructor runs
 * createTables, then setUpControls, then opens the tables and sets the first button state. A typed
 * password lives only in the masked box until the row is posted, and is dropped when the row is
 * left.
 */
#include "app/authority.h"

#include "data/database_alias.h"
#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "data/password.h"
#include "data/record_rules.h"
#include "platform/db/errors.h"
#include "platform/lang/language_switch.h"
#include "platform/widgets/dataset_actions.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/db_controls.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/guarded.h"

#include "ui_authority.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>

namespace db = kelmora::db;
namespace ui = kelmora::ui;

namespace {

const QString kUserName = QStringLiteral("UserName");
const QString kPassword = QStringLiteral("Password");

// Each helper builds a fresh query from this definition. It is not opened at creation, so nothing
// runs until the data helper issues its own statement.
db::DatasetDef statementDef() {
    db::DatasetDef d;
    d.name = QStringLiteral("AuthorityQuery");
    d.kind = db::DatasetKind::Query;
    d.openAtCreation = false;
    return d;
}

// The dialog's default rights rows: fixed English texts whatever language
// is in use.
const kelmora::data::RightsRowTexts& englishRightsTexts() {
    // Built once, on first use, and shared by every write of default rows.
    static const kelmora::data::RightsRowTexts texts = {
        {QStringLiteral("Requests"), QStringLiteral("Work Orders"), QStringLiteral("Equipments"),
         QStringLiteral("Maintenance Plans"), QStringLiteral("Calendar"), QStringLiteral("Descriptions")},
        QStringLiteral("Read only")};
    return texts;
}

// Opens a fresh query on the given connection for each call, so it can run from a queued write
// step as well as from the after-scroll hook.
void writeEnglishRightsRows(db::Connection& connection, const QString& userName) {
    db::Query query(statementDef(), &connection);
    kelmora::data::writeDefaultRightsRows(query, userName, englishRightsTexts());
}

// Grid colours: light yellow cells, white titles on a greyish blue.
const char* const kGridStyle = "QTableView { background-color: #ffffe8; }"
                               "QHeaderView::section { color: white; background-color: #8080c0; }";

} // namespace

TAuthorityForm::TAuthorityForm(QWidget* owner, const kelmora::lang::LangComponent* mainTranslator)
    : QDialog(owner)
    , ui(std::make_unique<Ui::TAuthorityForm>())
    , m_mainTranslator(mainTranslator)
    , smlFormLangRes1(this, {}, QStringLiteral("English.Lang")) {
    // setupUi must come first, because the member pointers below copy widgets it creates.
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFixedSize(621, 435);
    PageControl1 = ui->PageControl1;
    TabSheet3 = ui->TabSheet3;
    Panel1 = ui->Panel1;
    DBGrid1 = ui->DBGrid1;
    DBGrid2 = ui->DBGrid2;
    DBEdit1 = ui->DBEdit1;
    DBEdit23 = ui->DBEdit23;
    dbSBtnNew1 = ui->dbSBtnNew1;
    dbSBtnDelete1 = ui->dbSBtnDelete1;
    dbSBtnEdit3 = ui->dbSBtnEdit3;
    dbSBtnSave3 = ui->dbSBtnSave3;
    dbSBtnCancel3 = ui->dbSBtnCancel3;
    Button1 = ui->Button1;

    // Tables must exist before controls, because setUpControls binds each grid and box to a data
    // source created here.
    createTables();
    setUpControls();
    // Declared open: both tables open while the dialog is created.
    AuthorityTable->open();
    AuthorityDetailTable->open();
    // Sets the first enabled state of the buttons and of the password box from the table that is
    // now open.
    updateSpeedButtons();
}

TAuthorityForm::~TAuthorityForm() {
    // A row still being edited is dropped with the tables.
    AuthorityDetailTable->close();
    AuthorityTable->close();
    // Data sources are released before the tables they watch. A connection of the dialog's own is
    // released only after both tables, which were built on it.
    AuthorityDetailDS.reset();
    AuthorityDetailTable.reset();
    AuthorityDS.reset();
    AuthorityTable.reset();
    m_ownConnection.reset();
}

void TAuthorityForm::createTables() {
    kelmora::data::installSchemaTableInfo();
    // The data module's connection is reused when one is registered under this name. Only
    // otherwise does the dialog make one.
    m_connection = db::Connection::find(QStringLiteral("MaintenanceDM"));
    if (!m_connection) {
        // Opened from the sign-in screen: the data module does not exist
        // yet, so the dialog logs in the way the module would.
        m_localSettings = std::make_unique<db::MemTable>(kelmora::data::localSettingsDef());
        m_ownConnection =
            std::make_unique<db::Connection>(QStringLiteral("MaintenanceDM"), kelmora::data::kMainAlias);
        // Before each connect, reads the login of the local settings into m_localSettings, as the
        // data module would.
        m_ownConnection->beforeConnect = [this](db::Connection& c) {
            kelmora::data::readLocalSettings(*m_localSettings, c);
        };
        m_connection = m_ownConnection.get();
    }
    AuthorityTable = std::make_unique<db::Table>(
        kelmora::data::userTableDef(QStringLiteral("AuthorityDS"), 50), m_connection);
    // Set so that the user row and the write steps the hooks queue are stored as one write. This
    // is how a post that fails leaves no rights rows behind.
    AuthorityTable->setAtomicWrites(true);
    AuthorityDS = std::make_unique<db::DataSource>(QStringLiteral("AuthorityDS"), AuthorityTable.get());
    AuthorityDetailTable = std::make_unique<db::Table>(
        kelmora::data::rightsRowsDef(QStringLiteral("AuthorityDetailDS"), QStringLiteral("AuthorityDS")),
        m_connection);
    // Links each rights row to the current user through the UserName field, so moving in the user
    // grid changes the rights shown.
    AuthorityDetailTable->setMaster(AuthorityTable.get(), kUserName);
    AuthorityDetailDS =
        std::make_unique<db::DataSource>(QStringLiteral("AuthorityDetailDS"), AuthorityDetailTable.get());

    // The hooks are set after both tables exist, because the after-scroll hook reads the detail
    // table.
    AuthorityTable->beforePost = [this](db::DataSet& d) { AuthorityTableBeforePost(d); };
    AuthorityTable->beforeDelete = [this](db::DataSet& d) { AuthorityTableBeforeDelete(d); };
    AuthorityTable->afterScroll = [this](db::DataSet& d) { AuthorityTableAfterScroll(d); };
}

void TAuthorityForm::setUpControls() {
    using Verb = ui::DataSetAction::Verb;
    DBGrid1->setDataSource(AuthorityDS.get());
    // The password is never shown: the grid has the user name only.
    DBGrid1->setColumns({ui::GridColumn(kUserName, QStringLiteral("User Name"), 130)});
    // The user grid is read-only and selects whole rows; the name itself is edited in DBEdit1.
    DBGrid1->setEditingEnabled(false);
    DBGrid1->setRowSelect(true);
    DBGrid1->setRowIndicator(true);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    ui::GridColumn area(QStringLiteral("ScreenName"), QStringLiteral("Screen Name"), 173);
    ui::GridColumn level(QStringLiteral("Authority"), QStringLiteral("Authority"), 115);
    // The five levels offered in the Authority column's drop-down. "Read only", used by the
    // default rows, is one of them.
    level.pickList = {QStringLiteral("None"), QStringLiteral("Read only"), QStringLiteral("Insert"),
                      QStringLiteral("Update"), QStringLiteral("Insert/Delete")};
    DBGrid2->setDataSource(AuthorityDetailDS.get());
    DBGrid2->setColumns({area, level});
    DBGrid2->setRowIndicator(false);
    for (ui::DBGrid* grid : {DBGrid1, DBGrid2})
        grid->setStyleSheet(QString::fromLatin1(kGridStyle));

    DBEdit1->bind(AuthorityDS.get(), kUserName);
    // Never bound to a field, so the stored hash is never read back into it. It holds at most 64
    // characters.
    DBEdit23->setEchoMode(QLineEdit::Password);
    DBEdit23->setMaxLength(64);
    // textEdited fires only when the user types, not on the clear() calls below, so clearing the
    // box never starts an edit.
    connect(DBEdit23, &QLineEdit::textEdited, this, [this] { passwordEdited(); });

    // One row per speed button: the verb its action runs, the standard icon, and the member that
    // keeps the action.
    struct Speed {
        QToolButton* button;
        Verb verb;
        QStyle::StandardPixmap glyph;
        ui::DataSetAction** action;
    };
    const Speed speeds[] = {
        {dbSBtnNew1, Verb::Insert, QStyle::SP_FileDialogNewFolder, &InsertAction},
        {dbSBtnDelete1, Verb::Delete, QStyle::SP_TrashIcon, &DeleteAction},
        {dbSBtnEdit3, Verb::Edit, QStyle::SP_FileDialogDetailedView, &EditAction},
        {dbSBtnSave3, Verb::Post, QStyle::SP_DialogApplyButton, &PostAction},
        {dbSBtnCancel3, Verb::Cancel, QStyle::SP_DialogCancelButton, &CancelAction},
    };
    QPalette purple = dbSBtnNew1->palette();
    purple.setColor(QPalette::ButtonText, QColor(128, 0, 128));
    // For each row, creates the action on AuthorityDS, stores it in its member through the
    // pointer, and gives the button a purple caption and a 16-pixel icon.
    for (const Speed& s : speeds) {
        auto* action = new ui::DataSetAction(s.verb, AuthorityDS.get(), this);
        action->setObjectName(QStringLiteral("DataSet") + ui::DataSetAction::verbName(s.verb) +
                              QStringLiteral("Authority"));
        *s.action = action;
        // The icon gives the glyph's second (disabled) image.
        s.button->setIcon(style()->standardIcon(s.glyph));
        s.button->setIconSize(QSize(16, 16));
        s.button->setPalette(purple);
        // Delete alone is not wired straight to its action. Its click goes through
        // dbSBtnDelete1Click for the confirmation.
        if (s.verb != Verb::Delete)
            connect(s.button, &QToolButton::clicked, action, &QAction::trigger);
    }
    ui::connectGuarded(dbSBtnDelete1, &QToolButton::clicked, this, &TAuthorityForm::dbSBtnDelete1Click);
    ui::connectGuarded(Button1, &QPushButton::clicked, this, &TAuthorityForm::Button1Click);

    // Any change of state, data, record or position in the user source refreshes the buttons.
    for (auto signal : {&db::DataSource::stateChanged, &db::DataSource::dataChanged,
                        &db::DataSource::recordChanged, &db::DataSource::scrolled})
        ui::connectDataSignal(AuthorityDS.get(), signal, this, [this] {
            updateSpeedButtons();
            // A new password is typed for the row being edited only.
            if (!AuthorityTable->isEditing())
                clearPasswordBox();
        });
}

// The speed buttons' own rule: Insert, Delete and Edit wait while a row is
// being edited or inserted; Post and Cancel need one.
void TAuthorityForm::updateSpeedButtons() {
    db::DataSet* users = AuthorityTable.get();
    const bool editing = users->isEditing();
    const std::pair<QToolButton*, ui::DataSetAction*> pairs[] = {{dbSBtnNew1, InsertAction},
                                                                 {dbSBtnDelete1, DeleteAction},
                                                                 {dbSBtnEdit3, EditAction},
                                                                 {dbSBtnSave3, PostAction},
                                                                 {dbSBtnCancel3, CancelAction}};
    // Example: while a user row is in Edit state, Insert, Delete and Edit are forced off whatever
    // enabledFor says. Post and Cancel keep the action's own rule.
    for (const auto& [button, action] : pairs) {
        bool enabled = ui::DataSetAction::enabledFor(action->verb(), users);
        if (action->verb() == ui::DataSetAction::Verb::Insert ||
            action->verb() == ui::DataSetAction::Verb::Delete ||
            action->verb() == ui::DataSetAction::Verb::Edit)
            enabled = enabled && !editing;
        button->setEnabled(enabled);
    }
    // The password box is usable only while the user table is open and can be modified.
    DBEdit23->setEnabled(users->isActive() && users->canModify());
}

void TAuthorityForm::passwordEdited() {
    // Typing a new password begins an edit of the user row, as typing into
    // a data-aware box does.
    if (AuthorityTable->isActive() && !AuthorityTable->isEditing()) {
        const bool started = ui::guarded(this, [this] { AuthorityTable->edit(); });
        // If the edit could not start, or the table still is not editing, the typed text is
        // dropped so that a later edit cannot post it.
        if (!started || !AuthorityTable->isEditing())
            clearPasswordBox();
    }
}

// Called on every data-source signal; an already empty box is left untouched.
void TAuthorityForm::clearPasswordBox() {
    if (!DBEdit23->text().isEmpty())
        DBEdit23->clear();
}

// Shows the message, then aborts without a second message. The function is declared [[noreturn]],
// so code after a call to it runs only when the refused case did not hold.
void TAuthorityForm::refuse(const QString& message) {
    ui::dialogs().message(this, message);
    db::silentAbort();
}

// exceptName lets an edited user keep its own name without finding itself.
bool TAuthorityForm::nameTaken(const QString& name, const QString& exceptName) {
    db::Query query(statementDef(), m_connection);
    return kelmora::data::userNameTaken(query, name, exceptName);
}

void TAuthorityForm::FormShow() {
    // The dialog's language changes only when a main translator is given; without one it keeps its
    // English captions.
    if (m_mainTranslator)
        kelmora::lang::followMainTranslator(
            *m_mainTranslator, smlFormLangRes1,
            [this](const QString& message) { ui::dialogs().message(this, message); });
    // Both are normally open from the creation; errors here are ignored.
    for (db::DataSet* table : {static_cast<db::DataSet*>(AuthorityTable.get()),
                               static_cast<db::DataSet*>(AuthorityDetailTable.get())}) {
        // Both tables are normally open already. An exception from either is swallowed so that the
        // showing goes on.
        try {
            table->open();
        } catch (const std::exception&) {
        }
    }
}

void TAuthorityForm::AuthorityTableBeforePost(db::DataSet& users) {
    const bool inserting = users.state() == db::DataSetState::Insert;
    const QString name = users[kUserName].asString();
    // Each check below refuses and never returns. The checks therefore run in order, and the row
    // is changed only once all of them pass.
    if (name.trimmed().isEmpty())
        refuse(QStringLiteral("A user name is required."));
    if (kelmora::data::userNameTooLong(name))
        refuse(QStringLiteral("A user name can have at most %1 characters.")
                   .arg(kelmora::data::kMaxUserNameLength));
    // On insert there is no stored name, so oldName stays empty.
    const QString oldName = inserting ? QString() : users.oldValue(kUserName).toString();
    // Renamed, the administrator could no longer reach this dialog.
    if (!inserting && oldName == kelmora::data::kAdministratorUser && name != oldName)
        refuse(QStringLiteral("The user \"%1\" cannot be renamed.").arg(oldName));
    // An edit that keeps the name skips the lookup. Example: renaming "Bob" to "Robert" asks
    // nameTaken("Robert", "Bob") and refuses if another user already has that name.
    if ((inserting || name != oldName) && nameTaken(name, oldName))
        refuse(QStringLiteral("The user \"%1\" already exists.").arg(name));
    const QString typed = DBEdit23->text();
    // Only a new user must have a password. On edit, an empty box keeps the stored hash as it is.
    if (inserting && typed.isEmpty())
        refuse(QStringLiteral("A new user needs a password."));
    if (!typed.isEmpty())
        users[kPassword].setAsString(kelmora::password::hash(typed));
    // Set once the name is final, so the stored name key follows the name being posted.
    kelmora::data::setUserNameKey(users);

    db::Connection& connection = *m_connection;
    // The steps are queued, not written here. They run when the table writes the row, so a refused
    // post writes nothing.
    if (inserting) {
        // Stored together with the user: a user that is not stored gets no
        // rows.
        users.addWriteStep([&connection, name] { writeEnglishRightsRows(connection, name); },
                           db::WriteStage::AfterRow);
    } else if (name != oldName) {
        // A rename queues a step that moves the rights rows from the old name to the new one. Both
        // names are captured by value when the post begins.
        users.addWriteStep([&connection, oldName, name] {
            db::Query query(statementDef(), &connection);
            kelmora::data::renameRightsRows(query, oldName, name);
        });
    }
}

void TAuthorityForm::AuthorityTableBeforeDelete(db::DataSet& users) {
    const QString name = users[kUserName].asString();
    // "Admin" is never deleted: the delete is aborted without a message.
    if (name == kelmora::data::kAdministratorUser)
        db::silentAbort();
    db::Connection& connection = *m_connection;
    // The rights rows go with the user in the same write. The name is read here, while the row
    // still exists.
    users.addWriteStep([&connection, name] {
        db::Query query(statementDef(), &connection);
        kelmora::data::deleteRightsRows(query, name);
    });
}

void TAuthorityForm::AuthorityTableAfterScroll(db::DataSet& users) {
    // A user being inserted gets its rows when it is posted.
    if (users.state() != db::DataSetState::Browse || users.isEmpty())
        return;
    db::DataSet& rights = *AuthorityDetailTable;
    // Only a user whose open rights table is empty gets rows; a user that already has any keeps
    // them as they are.
    if (!rights.isActive() || !rights.isEmpty())
        return;
    const QString name = users[kUserName].asString();
    // A name the rights rows cannot carry gets none.
    if (name.isEmpty() || kelmora::data::userNameTooLong(name))
        return;
    // Writes the default rows, then refreshes the detail table so its grid shows them. Any error
    // is handled by ui::guarded rather than leaving the scroll hook.
    ui::guarded(this, [&] {
        writeEnglishRightsRows(*m_connection, name);
        rights.refresh();
    });
}

void TAuthorityForm::Button1Click() {
    close();
}

void TAuthorityForm::dbSBtnDelete1Click() {
    // Both the action and the button are checked, so a click while a row is being edited, when
    // updateSpeedButtons has disabled the button, does nothing.
    if (!DeleteAction->isEnabled() || !dbSBtnDelete1->isEnabled())
        return;
    if (!ui::dialogs().confirmOkCancel(this, QStringLiteral("Delete record?")))
        return;
    DeleteAction->trigger();
}

void TAuthorityForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only showings the program asks for run FormShow; spontaneous ones that come from the window
    // system do not.
    if (!event->spontaneous())
        ui::guarded(this, [this] { FormShow(); });
}

namespace kelmora::app {

void openAuthorityForm(QWidget* owner, const lang::LangComponent* mainTranslator) {
    // Without an owner and translator (from the sign-in screen, before
    // the main window exists) the dialog stays English and is centred on
    // the screen.
    TAuthorityForm form(owner, mainTranslator);
    ui::dialogs().showModal(form);
}

} // namespace kelmora::app
