#pragma once

#include "data/database_alias.h"
#include "data/session.h"
#include "platform/db/connection.h"
#include "platform/db/data_source.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/lang/msg_lang_res.h"
#include "platform/widgets/form_translator.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class TIEButton;

namespace Ui {
class TSplashForm;
}

// What the sign-in dialog starts but does not own: the connection wizard
// and the user-rights dialog. The program points them at the real forms;
// tests replace them.
struct SignInHooks {
    // Runs when the dialog's connection cannot be opened at creation; all
    // of its work (repair, retry, showing itself) happens inside the call.
    std::function<void()> runConnectionWizard;
    // Opens the user-rights dialog modally (no owner) and returns when it
    // has closed. Until it is set, "Authority" opens nothing.
    std::function<void()> openAuthorityForm;
};
SignInHooks& signInHooks();

// The sign-in's own settings, in localsettings.dat:
//
//   [SignIn]
//   Password=          ; the text the password box starts with (empty)
//   TablePassword=     ; the rights tables' password, handed to the
//                      ; database engine's password list (empty)
//
// Neither has a built-in value.
struct SignInSettings {
    QString prefilledPassword;
    QString tablePassword;

    static SignInSettings read();
};

// The six rights areas in the order a rights row is compared with them:
// the catalogue key of the area's name and the session member it sets.
struct RightsAreaTarget {
    const char* key;
    QString kelmora::data::Session::*level;
};
const std::vector<RightsAreaTarget>& rightsAreaTargets();

// One rights row of a user: the area name and the level.
using RightsRow = std::pair<QString, QString>;

// Writes the levels of a user's rights rows into the session: each row is
// compared (exactly) with the catalogue text of each of the six areas and
// its level written to every area it names; a name that is no area's text
// in the language in use is compared with the English texts, then with
// those of the language files (rows keep the language they were written
// in). The later of two rows for one area wins; rows naming no area are
// ignored; areas without a row keep what they held.
void assignAreaLevels(const std::vector<RightsRow>& rows, const kelmora::lang::MsgLangRes& catalogue,
                      kelmora::data::Session& session);

// The sign-in dialog. Constructing it connects its own database connection
// "MDM" (running the connection wizard when that fails), brings a database
// of an earlier version up to date (schema::upgradeDatabase) and opens the
// user table and the user's rights rows. Shown modally once: a user name
// (found regardless of letter case) and its password write the user's area
// levels and the name as typed into the session and accept the dialog;
// quitting (the quit button, Esc in the password box, closing the window)
// rejects it. The program goes on only when signedIn() is true.
class TSplashForm : public QDialog {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* parent = nullptr);
    ~TSplashForm() override;

    // True once a sign-in succeeded.
    bool signedIn() const { return m_signedIn; }
    // True once the user asked to quit.
    bool quitRequested() const { return m_quitRequested; }

    // Controls, named as on the form.
    QLabel* Image1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QComboBox* UserEdit = nullptr;
    QLineEdit* Edit2 = nullptr;
    TIEButton* IEButton1 = nullptr;
    TIEButton* IEButton2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* TranslatorLabel = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Author1 = nullptr;

    // The dialog's own connection and datasets.
    kelmora::db::Connection MDatabase{QStringLiteral("MDM"), kelmora::data::kMainAlias};
    std::unique_ptr<kelmora::db::Table> AuthorityTable;
    std::unique_ptr<kelmora::db::DataSource> DataSource1;
    std::unique_ptr<kelmora::db::Table> AuthorityDetailTable;
    std::unique_ptr<kelmora::db::MemTable> LocalSettingsTable;

    kelmora::widgets::FormTranslator smlFormLangRes1;
    kelmora::lang::MsgLangRes MsgLangRes;

    // Handlers. Those run by the user interface are guarded: the silent
    // abort ends them quietly, other errors show in the default error
    // dialog.
    void FormCreate();
    void MDatabaseBeforeConnect(kelmora::db::Connection& sender);
    void AuthorityTableBeforeOpen(kelmora::db::DataSet& dataSet);
    void FormShow();
    void IEButton1Click();
    void IEButton2Click();
    // Esc quits, Enter signs in, Ctrl+A opens "Authority"; other keys
    // edit the box.
    void Edit2KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void Author1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Checks the typed user name and password against the user table: the
    // stored name of the user they sign in as (the user table is then on
    // that user), found regardless of letter case. A legacy plain password
    // that matches is replaced by its hash. Shows the sign-in failure alert
    // and returns nothing otherwise.
    std::optional<QString> checkLogin(const QString& userName, const QString& password);
    void upgradeStoredPassword(const QString& password);
    void showPopupMenu(QWidget* from, const QPoint& pos);

    std::unique_ptr<Ui::TSplashForm> ui;
    bool m_signedIn = false;
    bool m_quitRequested = false;
    bool m_shown = false;
};

// The sign-in dialog of the run, set while one exists.
extern TSplashForm* SplashForm;
