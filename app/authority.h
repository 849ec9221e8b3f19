#pragma once

#include "platform/db/connection.h"
#include "platform/db/data_source.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/widgets/form_translator.h"

#include <QDialog>
#include <QString>

#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;

namespace kelmora::lang {
class LangComponent;
}

namespace kelmora::ui {
class DataSetAction;
class DBEdit;
class DBGrid;
} // namespace kelmora::ui

namespace Ui {
class TAuthorityForm;
}

// The user-rights dialog: the users of dbo.User and the rights rows of the
// current user, on tables of its own on the connection `MaintenanceDM`
// (the data module's when it exists, else a connection of the dialog's
// own with the login of the local settings).
//
// Rules of its tables:
//   - a new user is stored together with its six default rights rows
//     (nothing is written when the insert begins; a post that fails
//     leaves no row);
//   - a renamed user's rights rows are renamed with it;
//   - a deleted user's rights rows are deleted with it; "Admin" (exactly)
//     is never deleted and never renamed;
//   - a user moved to without any rights rows gets the six default rows;
//   - user names must be non-blank, at most 25 characters and unique
//     regardless of letter case (full Unicode case folding, the stored
//     name key).
// The password is never shown: DBEdit23 is a masked box for a new
// password, which is stored as a hash when the user row is posted; left
// empty, the stored password stays as it is. A new user needs one.
//
// Captions are English; with a main translator given, the dialog follows
// its language on every showing.
class TAuthorityForm : public QDialog {
    Q_OBJECT
public:
    explicit TAuthorityForm(QWidget* owner = nullptr,
                            const kelmora::lang::LangComponent* mainTranslator = nullptr);
    ~TAuthorityForm() override;

    // Controls, named as on the form.
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QFrame* Panel1 = nullptr;
    kelmora::ui::DBGrid* DBGrid1 = nullptr;
    kelmora::ui::DBGrid* DBGrid2 = nullptr;
    kelmora::ui::DBEdit* DBEdit1 = nullptr;
    QLineEdit* DBEdit23 = nullptr; // the new password, masked; never filled from the table
    QToolButton* dbSBtnNew1 = nullptr;
    QToolButton* dbSBtnDelete1 = nullptr;
    QToolButton* dbSBtnEdit3 = nullptr;
    QToolButton* dbSBtnSave3 = nullptr;
    QToolButton* dbSBtnCancel3 = nullptr;
    QPushButton* Button1 = nullptr;

    // The actions the speed buttons run on AuthorityTable.
    kelmora::ui::DataSetAction* InsertAction = nullptr;
    kelmora::ui::DataSetAction* DeleteAction = nullptr;
    kelmora::ui::DataSetAction* EditAction = nullptr;
    kelmora::ui::DataSetAction* PostAction = nullptr;
    kelmora::ui::DataSetAction* CancelAction = nullptr;

    // The connection the tables are on, and the tables.
    kelmora::db::Connection& connection() const { return *m_connection; }
    std::unique_ptr<kelmora::db::Table> AuthorityTable;
    std::unique_ptr<kelmora::db::DataSource> AuthorityDS;
    std::unique_ptr<kelmora::db::Table> AuthorityDetailTable;
    std::unique_ptr<kelmora::db::DataSource> AuthorityDetailDS;

    kelmora::widgets::FormTranslator& translator() { return smlFormLangRes1; }

    // Handlers.
    void FormShow();
    void AuthorityTableBeforePost(kelmora::db::DataSet& users);
    void AuthorityTableBeforeDelete(kelmora::db::DataSet& users);
    void AuthorityTableAfterScroll(kelmora::db::DataSet& users);
    void Button1Click();
    // The delete speed button: asks "Delete record?" (OK/Cancel), then
    // deletes on OK.
    void dbSBtnDelete1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createTables();
    void setUpControls();
    void updateSpeedButtons();
    void passwordEdited();
    void clearPasswordBox();
    [[noreturn]] void refuse(const QString& message);
    bool nameTaken(const QString& name, const QString& exceptName);

    std::unique_ptr<Ui::TAuthorityForm> ui;
    const kelmora::lang::LangComponent* m_mainTranslator;
    kelmora::widgets::FormTranslator smlFormLangRes1;
    std::unique_ptr<kelmora::db::Connection> m_ownConnection;
    std::unique_ptr<kelmora::db::MemTable> m_localSettings;
    kelmora::db::Connection* m_connection = nullptr;
};

namespace kelmora::app {

// Constructs the dialog, shows it modally (through the dialogs service)
// and frees it. Nothing is passed in or read back. What the sign-in
// dialog's "Authority" item opens (SignInHooks::openAuthorityForm), with
// neither owner nor translator: English, centred on the screen.
void openAuthorityForm(QWidget* owner = nullptr, const lang::LangComponent* mainTranslator = nullptr);

} // namespace kelmora::app
