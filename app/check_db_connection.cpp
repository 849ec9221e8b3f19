/*
 * Tries to reach the main database and repairs it when it cannot. The constructor installs the
 * connection's login hook and runs FormCreate at once. FormCreate tries the connection with the
 * login from the local settings, runs DatabaseSetup when that fails, and tries once more; the
 * set-up asks for passwords through a SetupQuestions object. The dialog shows itself only for
 * errors in the settings files or a second failure. DBConnectionForm points to the wizard from its
 * construction until its destruction.
 */
#include "app/check_db_connection.h"

#include "data/schema/schema.h"
#include "platform/core/program_folder.h"
#include "platform/db/errors.h"
#include "platform/widgets/dialogs_service.h"

#include "ui_check_db_connection.h"

#include <QDir>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <exception>

using kelmora::data::Login;

// Set in the constructor before FormCreate runs. The destructor clears it only if it still points
// to that wizard.
TDBConnectionForm* DBConnectionForm = nullptr;

namespace {

QString settingsFile() {
    return kelmora::programFile(QStringLiteral("localsettings.dat"));
}

// The wizard's picture: a database drum on a blue band.
QPixmap wizardPicture() {
    // Drawn at the image's size: a blue gradient band, a drum made of a rectangle and three
    // ellipses 45 pixels apart, and a yellow plus sign below it.
    QPixmap pixmap(169, 289);
    QPainter p(&pixmap);
    QLinearGradient band(0, 0, 0, 289);
    band.setColorAt(0, QColor(24, 60, 120));
    band.setColorAt(1, QColor(90, 140, 200));
    p.fillRect(pixmap.rect(), band);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(QColor(255, 255, 255, 40));
    const QRectF body(39, 80, 90, 110);
    p.drawRect(body.adjusted(0, 10, 0, -10));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QRectF(body.left(), body.top() + i * 45, body.width(), 20));
    p.setPen(QPen(QColor(255, 200, 60), 6));
    p.drawLine(QPointF(60, 230), QPointF(108, 230));
    p.drawLine(QPointF(84, 206), QPointF(84, 254));
    return pixmap;
}

// Returns nothing when the box is cancelled. An empty typed text comes back as an empty string,
// not as nothing.
std::optional<QString> askMasked(QWidget* parent, const QString& objectName, const QString& title,
                                 const QString& label) {
    QInputDialog box(parent);
    box.setObjectName(objectName);
    box.setWindowTitle(title);
    box.setLabelText(label);
    box.setInputMode(QInputDialog::TextInput);
    box.setTextEchoMode(QLineEdit::Password);
    kelmora::ui::keepDesignedSize(box);
    if (kelmora::ui::dialogs().showModal(box) != QDialog::Accepted)
        return std::nullopt;
    QString typed = box.textValue();
    // The box's own copy of the text is blanked once it has been read.
    box.setTextValue(QString());
    return typed;
}

} // namespace

QString GetProgramFilesDir() {
    return kelmora::data::WizardSettings::load(settingsFile()).programFilesDir;
}

std::optional<QString> DialogSetupQuestions::newAdminPassword() {
    const QString title = QStringLiteral("New Database");
    // Loops until two equal, non-empty passwords are typed or either box is cancelled. Example:
    // typing "a1" and then "a2" shows the mismatch message and starts over from the first box.
    for (;;) {
        std::optional<QString> first =
            askMasked(m_parent, QStringLiteral("AdminPasswordDialog"), title,
                      QStringLiteral("The database is new. Choose the password of the user Admin:"));
        if (!first)
            return std::nullopt;
        if (first->isEmpty()) {
            kelmora::ui::dialogs().message(m_parent, QStringLiteral("The password must not be empty."));
            continue;
        }
        std::optional<QString> second =
            askMasked(m_parent, QStringLiteral("ConfirmPasswordDialog"), title,
                      QStringLiteral("Type the password of the user Admin once more:"));
        if (!second)
            return std::nullopt;
        if (*first == *second)
            return first;
        kelmora::ui::dialogs().message(m_parent,
                                       QStringLiteral("The two passwords differ. Please type them again."));
    }
}

std::optional<QString> DialogSetupQuestions::serverAdminPassword(const QString& user) {
    return askMasked(m_parent, QStringLiteral("ServerAdminPasswordDialog"),
                     QStringLiteral("Database Administrator"),
                     QStringLiteral("Password of the database administrator %1:").arg(user));
}

TDBConnectionForm::TDBConnectionForm(QWidget* parent, kelmora::data::SetupQuestions* questions)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TDBConnectionForm>())
    , m_questions(questions) {
    ui->setupUi(this);
    Image1 = ui->Image1;
    Label4 = ui->Label4;
    ScriptMemo = ui->ScriptMemo;
    Button1 = ui->Button1;
    QFont heading = Label4->font();
    heading.setPixelSize(16);
    Label4->setFont(heading);
    Image1->setPixmap(wizardPicture());
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(677, 287);
    // Centred on the screen, also while hidden: the password prompts and
    // messages of the repair open centred over it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    connect(Button1, &QPushButton::clicked, this, &TDBConnectionForm::Button1Click);

    if (!m_questions) {
        m_ownQuestions = std::make_unique<DialogSetupQuestions>(this);
        m_questions = m_ownQuestions.get();
    }
    // These values do not last: beforeConnect sets both parameters again before each connect.
    ConnectionDB.setParams({QStringLiteral("USER NAME=vorsal"), QStringLiteral("Password=")});
    ConnectionDB.beforeConnect = [this](kelmora::db::Connection& sender) {
        ConnectionDBBeforeConnect(sender);
    };

    // Published before FormCreate, so code run during the repair can find the wizard.
    DBConnectionForm = this;
    FormCreate();
}

TDBConnectionForm::~TDBConnectionForm() {
    ConnectionDB.close();
    if (LocalSettingsTable)
        LocalSettingsTable->password.fill(QLatin1Char(' '));
    if (DBConnectionForm == this)
        DBConnectionForm = nullptr;
}

bool TDBConnectionForm::openConnectionDB() {
    try {
        ConnectionDB.open();
        // Opening is not enough: the attempt counts only when the schema exists in the database. A
        // DatabaseError leaves the connection closed, while other exceptions pass to the caller.
        if (kelmora::schema::schemaExists(ConnectionDB.database(), ConnectionDB.dialect()))
            return true;
    } catch (const kelmora::db::DatabaseError&) {
        // Not shown: the repair step (or the wizard) follows.
    }
    ConnectionDB.close();
    return false;
}

void TDBConnectionForm::FormCreate() {
    // Stays hidden; the wizard shows itself further down only when there is something to report.
    hide();
    // A settings file refused for its size is said at once; nothing is
    // tried with the defaults that would stand in for it.
    if (!LocalSettingsTable)
        LocalSettingsTable = kelmora::data::readLocalSettingsLogin(GetProgramFilesDir(), QDir::currentPath());
    // The wizard settings and the local settings may each report an error. Each non-empty one
    // becomes a line of ScriptMemo.
    QStringList refused;
    for (const QString& error : {kelmora::data::WizardSettings::load(settingsFile()).error,
                                 LocalSettingsTable ? LocalSettingsTable->error : QString()})
        if (!error.isEmpty())
            refused << error;
    if (!refused.isEmpty()) {
        ScriptMemo->setPlainText(refused.join(QLatin1Char('\n')));
        kelmora::ui::dialogs().showModal(*this);
        return;
    }
    if (openConnectionDB())
        return;
    try {
        const kelmora::db::AliasConfig alias = kelmora::db::loadAlias(ConnectionDB.aliasName());
        Login login;
        // The first attempt ran beforeConnect, so these parameters hold the login it chose.
        login.user = ConnectionDB.param(QStringLiteral("USER NAME"));
        login.password = ConnectionDB.param(QStringLiteral("Password"));
        kelmora::data::DatabaseSetup setup(alias, login, kelmora::data::WizardSettings::load(settingsFile()),
                                           *m_questions);
        m_setup = setup.run();
        login.password.fill(QLatin1Char(' '));
        ScriptMemo->setPlainText(m_setup.script.join(QLatin1Char('\n')));
    } catch (const std::exception& e) {
        // As an error of the creation step: reported, and neither the
        // second attempt nor the wizard follows.
        kelmora::ui::dialogs().error(this, QString::fromUtf8(e.what()));
        return;
    }
    // The retry after the set-up. If it fails, the wizard shows what was run.
    if (openConnectionDB())
        return;
    kelmora::ui::dialogs().showModal(*this);
}

void TDBConnectionForm::ConnectionDBBeforeConnect(kelmora::db::Connection& sender) {
    // Read at most once successfully; a login that was found is kept for the wizard's life.
    if (!LocalSettingsTable) {
        LocalSettingsTable = kelmora::data::readLocalSettingsLogin(GetProgramFilesDir(), QDir::currentPath());
    }
    // Without an installation's table the program's own login stands in:
    // it is the login the sign-in and the data module use.
    const Login login =
        LocalSettingsTable ? *LocalSettingsTable : kelmora::data::programLogin(settingsFile());
    sender.setParam(QStringLiteral("USER NAME"), login.user);
    sender.setParam(QStringLiteral("Password"), login.password);
}

void TDBConnectionForm::Button1Click() {
    close();
}
