#pragma once

#include "data/database_alias.h"
#include "data/database_setup.h"
#include "platform/db/connection.h"

#include <QDialog>

#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace Ui {
class TDBConnectionForm;
}

// The connection wizard: repairs a database that the sign-in dialog cannot
// reach. All of its work happens while it is constructed:
//
//   { TDBConnectionForm wizard(qApp-owned parent); } // tries, repairs, retries
//
// It opens `ConnectionDB` with the login of the local settings table; when
// that fails it sets the database up the way the configured engine allows
// (DatabaseSetup), then tries once more. Only when the second attempt fails
// too does it show itself modally, with the heading "Database Connection
// Error" and what was run in `ScriptMemo`, until "CLOSE" is pressed.
// Whether the repair worked the caller finds out by opening its own tables.
class TDBConnectionForm : public QDialog {
    Q_OBJECT
public:
    // `questions` asks for the passwords a new database needs; by default
    // the user is asked through the dialogs service.
    explicit TDBConnectionForm(QWidget* parent = nullptr, kelmora::data::SetupQuestions* questions = nullptr);
    ~TDBConnectionForm() override;

    QLabel* Image1 = nullptr;
    QLabel* Label4 = nullptr;
    QPlainTextEdit* ScriptMemo = nullptr;
    QPushButton* Button1 = nullptr;

    // Only serves to find out whether a connection can be opened.
    kelmora::db::Connection ConnectionDB{QStringLiteral("ConnectionDB"), kelmora::data::kMainAlias};
    // The first record of the local settings table once one was found;
    // it stays for the life of the wizard.
    std::optional<kelmora::data::Login> LocalSettingsTable;

    void FormCreate();
    void ConnectionDBBeforeConnect(kelmora::db::Connection& sender);
    void Button1Click();

    // What the repair step did (empty when it was not needed).
    const kelmora::data::SetupResult& setupResult() const { return m_setup; }

private:
    bool openConnectionDB();

    std::unique_ptr<Ui::TDBConnectionForm> ui;
    std::unique_ptr<kelmora::data::SetupQuestions> m_ownQuestions;
    kelmora::data::SetupQuestions* m_questions = nullptr;
    kelmora::data::SetupResult m_setup;
};

// The wizard while it exists.
extern TDBConnectionForm* DBConnectionForm;

// The folder below which the installation's local settings table lives
// ("ProgramFilesDir" of the settings file's section "ConnectionWizard").
QString GetProgramFilesDir();

// Asks the set-up's questions through the dialogs service: masked boxes,
// the new administrator password typed twice.
class DialogSetupQuestions : public kelmora::data::SetupQuestions {
public:
    explicit DialogSetupQuestions(QWidget* parent)
        : m_parent(parent) {}
    std::optional<QString> newAdminPassword() override;
    std::optional<QString> serverAdminPassword(const QString& user) override;

private:
    QWidget* m_parent;
};
