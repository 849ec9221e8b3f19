#include "app/splash.h"

#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "data/password.h"
#include "data/record_rules.h"
#include "data/schema/schema.h"
#include "i18n/catalogues.h"
#include "platform/core/case_fold.h"
#include "platform/core/ini_file.h"
#include "platform/core/program_folder.h"
#include "platform/db/errors.h"
#include "platform/lang/every_language.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/guarded.h"
#include "platform/widgets/ie_button.h"

#include "ui_splash.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QScreen>

TSplashForm* SplashForm = nullptr;

// The pictures live in the library's resources, which a static library
// registers only when asked.
static void initSignInResources() {
    Q_INIT_RESOURCE(splash);
}

using kelmora::data::Session;
namespace db = kelmora::db;
namespace ui = kelmora::ui;

namespace {

const QString kUserName = QStringLiteral("UserName");
const QString kPassword = QStringLiteral("Password");

// The password box masks with '*' whatever the style would use.
class AsteriskMaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The database engine's list of table passwords. The SQL engines the
// program runs on have no table passwords, so the value is dropped here
// (and never logged).
void addTablePassword(const QString& password) {
    Q_UNUSED(password);
}

bool isAdministrator(const QString& userName) {
    return userName == QLatin1String("Admin") || userName == QLatin1String("admin");
}

// The name a sign-in records: the name as typed, unless that spelling
// would make an administrator of a user who is not one (a user "ADMIN"
// typed as "admin"); that user is recorded as stored.
QString signedInName(const QString& typed, const QString& stored) {
    return isAdministrator(typed) && !isAdministrator(stored) ? stored : typed;
}

db::DatasetDef statementDef(const char* name) {
    db::DatasetDef d;
    d.name = QString::fromLatin1(name);
    d.kind = db::DatasetKind::Query;
    d.openAtCreation = false;
    return d;
}

bool isCtrlA(int key, Qt::KeyboardModifiers modifiers) {
    return key == Qt::Key_A && (modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

// The keys the password box hands to the dialog instead of editing.
bool isDialogKey(int key, Qt::KeyboardModifiers modifiers) {
    return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || isCtrlA(key, modifiers);
}

} // namespace

SignInHooks& signInHooks() {
    static SignInHooks hooks;
    return hooks;
}

SignInSettings SignInSettings::read() {
    const kelmora::IniFile ini(kelmora::programFile(QStringLiteral("localsettings.dat")));
    SignInSettings s;
    s.prefilledPassword = ini.readString(QStringLiteral("SignIn"), QStringLiteral("Password"), QString());
    s.tablePassword = ini.readString(QStringLiteral("SignIn"), QStringLiteral("TablePassword"), QString());
    return s;
}

const std::vector<RightsAreaTarget>& rightsAreaTargets() {
    static const std::vector<RightsAreaTarget> targets = {
        {"StrAuthRequests", &Session::AuthRequests},
        {"StrAuthWorkOrders", &Session::AuthWorkOrders},
        {"StrAuthEquipments", &Session::AuthEquipments},
        {"StrAuthMaintenancePlans", &Session::AuthMaintenancePlans},
        {"StrAuthCalendar", &Session::AuthCalendar},
        {"StrAuthDescriptions", &Session::AuthDescriptions},
    };
    return targets;
}

namespace {

// The areas a stored area name stands for: those whose text in the
// language in use it is; else those whose English text it is; else those
// whose text in a language file it is. Rights rows keep the language they
// were written in.
std::vector<const RightsAreaTarget*> areasNamed(const QString& name,
                                                const kelmora::lang::MsgLangRes& catalogue) {
    std::vector<const RightsAreaTarget*> areas;
    if (name.isEmpty())
        return areas;
    const auto collect = [&](const std::function<bool(const QString& key)>& names) {
        for (const RightsAreaTarget& area : rightsAreaTargets())
            if (names(QString::fromLatin1(area.key)))
                areas.push_back(&area);
        return !areas.empty();
    };
    const auto english = [](const QString& key) {
        for (const kelmora::lang::KeyText& line : kelmora::i18n::signInMessages())
            if (line.key.compare(key, Qt::CaseInsensitive) == 0)
                return line.text;
        return QString();
    };
    const QStringList sections = {kelmora::i18n::signInFormName(), kelmora::i18n::mainFormName()};
    collect([&](const QString& key) { return name == catalogue.getMsg(key); }) ||
        collect([&](const QString& key) { return name == english(key); }) || collect([&](const QString& key) {
            return kelmora::lang::textsInLanguageFiles(sections, key).contains(name);
        });
    return areas;
}

} // namespace

void assignAreaLevels(const std::vector<RightsRow>& rows, const kelmora::lang::MsgLangRes& catalogue,
                      Session& session) {
    for (const RightsRow& row : rows)
        for (const RightsAreaTarget* area : areasNamed(row.first, catalogue))
            session.*area->level = row.second;
}

TSplashForm::TSplashForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , smlFormLangRes1(this, kelmora::widgets::signInIgnoredControls())
    , MsgLangRes(kelmora::i18n::makeSignInCatalogue())
    , ui(std::make_unique<Ui::TSplashForm>()) {
    initSignInResources();
    ui->setupUi(this);
    Image1 = ui->Image1;
    Bevel1 = ui->Bevel1;
    UserEdit = ui->UserEdit;
    Edit2 = ui->Edit2;
    IEButton1 = ui->IEButton1;
    IEButton2 = ui->IEButton2;
    Label1 = ui->Label1;
    Label3 = ui->Label3;
    TranslatorLabel = ui->TranslatorLabel;
    Author1 = ui->Author1;

    setFixedSize(344, 344);
    // The bevel only draws the raised edge; the picture under it gets the
    // mouse (its pop-up menu).
    Bevel1->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* mask = new AsteriskMaskStyle;
    mask->setParent(this);
    Edit2->setStyle(mask);
    Edit2->setText(SignInSettings::read().prefilledPassword);
    Edit2->installEventFilter(this);
    setFocusProxy(Edit2);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(Author1);
    connect(Image1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showPopupMenu(Image1, pos); });
    connect(Edit2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showPopupMenu(Edit2, pos); });

    ui::connectGuarded(IEButton1, &QAbstractButton::clicked, this, &TSplashForm::IEButton1Click);
    ui::connectGuarded(IEButton2, &QAbstractButton::clicked, this, &TSplashForm::IEButton2Click);
    ui::connectGuarded(Author1, &QAction::triggered, this, &TSplashForm::Author1Click);

    // Centred on the screen: no main window exists yet.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    kelmora::data::installSchemaTableInfo();
    LocalSettingsTable = std::make_unique<db::MemTable>(kelmora::data::localSettingsDef());
    // The user name as wide as its column: the list shows every stored name whole.
    AuthorityTable = std::make_unique<db::Table>(
        kelmora::data::userTableDef(QStringLiteral("DataSource1"), 60), &MDatabase);
    DataSource1 = std::make_unique<db::DataSource>(QStringLiteral("DataSource1"), AuthorityTable.get());
    db::DatasetDef rightsRows = kelmora::data::rightsRowsDef(QString(), QStringLiteral("DataSource1"));
    rightsRows.readOnly = true; // the sign-in only reads the rights rows
    AuthorityDetailTable = std::make_unique<db::Table>(rightsRows, &MDatabase);
    AuthorityDetailTable->setMaster(AuthorityTable.get(), kUserName);
    MDatabase.setParams({QStringLiteral("password="), QStringLiteral("user name=vorsal")});
    MDatabase.beforeConnect = [this](db::Connection& c) { MDatabaseBeforeConnect(c); };
    AuthorityTable->beforeOpen = [this](db::DataSet& d) { AuthorityTableBeforeOpen(d); };

    SplashForm = this;
    ui::guarded(this, [this] { FormCreate(); });
}

TSplashForm::~TSplashForm() {
    try {
        AuthorityDetailTable->close();
        AuthorityTable->close();
    } catch (...) {
        // The end of the run: nothing is left to report to.
    }
    MDatabase.close();
    if (SplashForm == this)
        SplashForm = nullptr;
}

void TSplashForm::FormCreate() {
    try {
        MDatabase.open();
    } catch (...) {
        // Not shown: the wizard repairs what it can and reports the rest.
        if (signInHooks().runConnectionWizard)
            signInHooks().runConnectionWizard();
    }
    MDatabase.open(); // connects again when the first attempt failed
    // A database made by an earlier version of the program is brought up
    // to date before its tables open.
    QString error;
    if (!kelmora::schema::upgradeDatabase(MDatabase.database(), MDatabase.dialect(), &error))
        throw db::DatabaseError(
            QStringLiteral("The database could not be brought up to date for this version of the program: %1")
                .arg(error));
    AuthorityTable->open();
    AuthorityDetailTable->open();
}

void TSplashForm::MDatabaseBeforeConnect(db::Connection& sender) {
    kelmora::data::readLocalSettings(*LocalSettingsTable, sender);
}

void TSplashForm::AuthorityTableBeforeOpen(db::DataSet&) {
    addTablePassword(SignInSettings::read().tablePassword);
}

void TSplashForm::FormShow() {
    const QString language = LocalSettingsTable->isActive() && !LocalSettingsTable->isEmpty()
                                 ? (*LocalSettingsTable)[QStringLiteral("Language")].asString()
                                 : QStringLiteral("English");
    kelmora::lang::switchSignInLanguage(language, smlFormLangRes1, MsgLangRes,
                                        kelmora::widgets::messageBoxSink(this));

    // The list gets every user, in the table's order, read in one
    // statement (walking the user table would read each user's rights rows
    // too); the box keeps the name it shows.
    const QString shown = UserEdit->currentText();
    db::Query names(statementDef("UserNames"), &MDatabase);
    names.setSql(QStringLiteral("SELECT UserName FROM dbo.User ORDER BY UserName"));
    names.open();
    for (names.first(); !names.eof(); names.next())
        UserEdit->addItem(names.fields().front()->asString());
    names.close();
    UserEdit->setEditText(shown);
}

std::optional<QString> TSplashForm::checkLogin(const QString& userName, const QString& password) {
    // The user is found regardless of letter case (names are unique that
    // way). A name that is found and one that is not cost the same: one
    // statement and one password check; the user's rights rows are read
    // only once the password matched.
    QString storedName;
    QString storedPassword;
    bool found = false;
    if (!userName.isEmpty()) {
        db::Query user(statementDef("SignInUser"), &MDatabase);
        user.setSql(QStringLiteral("SELECT UserName, Password FROM dbo.User WHERE %1 = :key")
                        .arg(kelmora::data::kUserNameKey));
        user.bindValue(QStringLiteral("key"), kelmora::caseFoldKey(userName));
        user.open();
        found = !user.isEmpty();
        if (found) {
            storedName = user[kUserName].asString();
            storedPassword = user[kPassword].asString();
        }
        user.close();
    }
    bool upgrade = false;
    const bool matches = kelmora::password::verify(storedPassword, password, &upgrade);
    if (!found || !matches || !AuthorityTable->findKey({storedName})) {
        ui::dialogs().desktopAlert(MsgLangRes.getMsg(QStringLiteral("StrTitle")),
                                   MsgLangRes.getMsg(QStringLiteral("StrPasswordWrong")));
        return std::nullopt;
    }
    if (upgrade)
        upgradeStoredPassword(password);
    return storedName;
}

void TSplashForm::upgradeStoredPassword(const QString& password) {
    // The user is signed in either way; a value that cannot be replaced
    // now stays as it is until the next sign-in.
    try {
        const QString hash = kelmora::password::hash(password);
        AuthorityTable->edit();
        (*AuthorityTable)[kPassword].setAsString(hash);
        AuthorityTable->post();
    } catch (const std::exception& error) {
        if (AuthorityTable->isEditing())
            AuthorityTable->cancel();
        qWarning("kelmora: a stored password could not be replaced by its hash: %s", error.what());
    }
}

void TSplashForm::IEButton1Click() {
    const QString userName = UserEdit->currentText();
    const std::optional<QString> storedName = checkLogin(userName, Edit2->text());
    if (!storedName)
        db::silentAbort();

    std::vector<RightsRow> rows;
    AuthorityDetailTable->first();
    while (!AuthorityDetailTable->eof()) {
        rows.emplace_back((*AuthorityDetailTable)[QStringLiteral("ScreenName")].asString(),
                          (*AuthorityDetailTable)[QStringLiteral("Authority")].asString());
        AuthorityDetailTable->next();
    }
    Session& session = kelmora::data::session();
    assignAreaLevels(rows, MsgLangRes, session);
    session.CurrentUserName = signedInName(userName, *storedName);
    // The password is not kept once it has been checked.
    session.CurrentUserPassword.clear();
    Edit2->clear();
    m_signedIn = true;
    accept();
}

void TSplashForm::IEButton2Click() {
    m_quitRequested = true;
    reject();
}

void TSplashForm::Edit2KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_Escape)
        IEButton2Click();
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        IEButton1Click();
    else if (isCtrlA(key, modifiers))
        Author1->trigger();
}

void TSplashForm::Author1Click() {
    // Only the administrator, with the password, reaches the user rights.
    const QString userName = UserEdit->currentText();
    const std::optional<QString> storedName = checkLogin(userName, Edit2->text());
    if (!storedName)
        db::silentAbort();
    if (!isAdministrator(signedInName(userName, *storedName))) {
        ui::dialogs().desktopAlert(MsgLangRes.getMsg(QStringLiteral("StrTitle")),
                                   MsgLangRes.getMsg(QStringLiteral("StrPasswordWrong")));
        db::silentAbort();
    }
    if (signInHooks().openAuthorityForm)
        signInHooks().openAuthorityForm();
    // Users may have been added, renamed or removed meanwhile.
    AuthorityTable->refresh();
}

void TSplashForm::showPopupMenu(QWidget* from, const QPoint& pos) {
    PopupMenu1->popup(from->mapToGlobal(pos));
}

void TSplashForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    ui::guarded(this, [this] { FormShow(); });
    Edit2->setFocus();
}

void TSplashForm::keyPressEvent(QKeyEvent* event) {
    // Neither Enter nor Esc does anything outside the password box (no
    // default button, no closing by Esc).
    QWidget::keyPressEvent(event);
}

bool TSplashForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit2) {
        if (event->type() == QEvent::ShortcutOverride) {
            // Ctrl+A opens "Authority" instead of selecting the text.
            auto* key = static_cast<QKeyEvent*>(event);
            if (isCtrlA(key->key(), key->modifiers())) {
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (isDialogKey(key->key(), key->modifiers())) {
                const int code = key->key();
                const Qt::KeyboardModifiers modifiers = key->modifiers();
                ui::guarded(this, [&] { Edit2KeyDown(code, modifiers); });
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
