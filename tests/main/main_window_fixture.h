#pragma once

// The main window's tests: a fresh database of either engine as the
// program's main alias, a program folder of its own whose settings log in
// as the database's user, and "Admin" signed in with every rights level
// empty. A test fills the database and sets the levels it needs, then
// makes the window with openMainWindow().

#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "data/record_rules.h"
#include "data/session.h"
#include "main/maintenance_main.h"
#include "tests/support/test_database.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>

namespace kelmora::test {

// Keys typed at the end of a box's text.
inline void typeText(QLineEdit* box, const QString& text) {
    box->end(false);
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
    }
}

class MainWindowTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        database->installAsMainAlias();
        qputenv("KELMORA_HOME", home.path().toUtf8());
        writeSettings();
        data::session().clear();
        data::session().CurrentUserName = QStringLiteral("Admin");
    }
    void TearDown() override {
        form.reset();
        dm.reset();
        data::session().clear();
        qunsetenv("KELMORA_HOME");
        EngineTest::TearDown();
    }

    // localsettings.dat with the database's user as login and, when given,
    // the program's language.
    void writeSettings(const QString& language = QString()) {
        QByteArray text = "[SQLServer]\r\nloginName=" + database->user().toUtf8() + "\r\n";
        if (!language.isEmpty())
            text += "[ProgramSettings]\r\nLanguage=" + language.toUtf8() + "\r\n";
        writeFile(QStringLiteral("localsettings.dat"), text);
    }
    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile f(QDir(home.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(name);
        f.write(bytes);
    }
    // The data module, with the record rules unless `withRules` is false,
    // and the main window on it.
    TMainForm& openMainWindow(bool withRules = true) {
        dm = withRules ? std::make_unique<data::TMaintenanceDataModule>(data::maintenanceDatasetDefs(),
                                                                        &data::bindRecordRules)
                       : std::make_unique<data::TMaintenanceDataModule>(data::maintenanceDatasetDefs());
        form = std::make_unique<TMainForm>(*dm);
        return *form;
    }

    QTemporaryDir home;
    std::unique_ptr<data::TMaintenanceDataModule> dm;
    std::unique_ptr<TMainForm> form;
};

} // namespace kelmora::test
