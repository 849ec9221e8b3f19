/*
 * Opens the program's HTML help file at a topic and wires the main window's Help and About buttons
 * to it. The help file name and the URL opener live in function-local statics, so setHelpFileName
 * and ScopedUrlOpener change them for the whole process, and helpJump reads both afresh on each
 * call. connectHelpButtons looks each button up by objectName among the form's descendants and
 * connects it guarded, with the form as context. Names the form lacks are skipped silently.
 */
#include "main/help.h"

#include "dialogs/about.h"
#include "platform/core/program_folder.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/guarded.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFileInfo>
#include <QWidget>

#include <memory>
#include <utility>

namespace kelmora::help {

namespace {

// A function-local static, so the name is initialised on first use; setHelpFileName assigns
// through the returned reference.
QString& currentHelpFileName() {
    static QString name = QStringLiteral("Kelmora.Help.html");
    return name;
}

UrlOpener& currentOpener() {
    // The default opener; a ScopedUrlOpener replaces it while it lives.
    static UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

template <class Handler> void connectButton(QWidget* form, const QString& name, Handler handler) {
    // findChild searches all descendants. No match means no connection and no warning.
    if (auto* button = form->findChild<QAbstractButton*>(name))
        ui::connectGuarded(button, &QAbstractButton::clicked, form, std::move(handler));
}

} // namespace

QString overviewTopic() {
    return QStringLiteral("Hlp_Overview");
}

QString helpFileName() {
    return currentHelpFileName();
}

void setHelpFileName(const QString& name) {
    currentHelpFileName() = name;
}

// std::exchange installs the new opener and keeps the old one in a single step. Nested scopes
// restore correctly only when they are destroyed in reverse order.
ScopedUrlOpener::ScopedUrlOpener(UrlOpener opener)
    : m_previous(std::exchange(currentOpener(), std::move(opener))) {}

ScopedUrlOpener::~ScopedUrlOpener() {
    currentOpener() = std::move(m_previous);
}

void helpJump(const QString& topic) {
    const QString path = programFile(helpFileName());
    // A missing file returns before the opener is called.
    if (!QFileInfo(path).isFile())
        return;
    QUrl url = QUrl::fromLocalFile(path);
    // With the overview topic the URL ends in "#Hlp_Overview".
    url.setFragment(topic);
    currentOpener()(url);
}

QStringList requestHelpButtons() {
    return {QStringLiteral("IEButton73"), QStringLiteral("TeThemeSpeedButton106"),
            QStringLiteral("TeThemeSpeedButton130")};
}

QStringList descriptionHelpButtons() {
    return {QStringLiteral("IEButton45"), QStringLiteral("TeThemeSpeedButton74"),
            QStringLiteral("TeThemeSpeedButton86"), QStringLiteral("TeThemeSpeedButton98"),
            QStringLiteral("TeThemeSpeedButton122")};
}

void IEButton73Click() {
    helpJump(overviewTopic());
}

void IEButton45Click() {
    helpJump(overviewTopic());
}

void IEButton170Click(QWidget* mainForm, const lang::LangComponent& mainTranslator) {
    // One box per showing, freed when it closes.
    const auto box = std::make_unique<TAboutBox>(mainTranslator, mainForm);
    // The unique_ptr deletes the box once showModal returns.
    ui::dialogs().showModal(*box);
}

void connectHelpButtons(QWidget* mainForm, const lang::LangComponent& mainTranslator) {
    for (const QString& name : requestHelpButtons())
        connectButton(mainForm, name, [] { IEButton73Click(); });
    for (const QString& name : descriptionHelpButtons())
        connectButton(mainForm, name, [] { IEButton45Click(); });
    // The lambda keeps the translator's address, not a copy.
    const lang::LangComponent* translator = &mainTranslator;
    connectButton(mainForm, QStringLiteral("IEButton170"),
                  [mainForm, translator] { IEButton170Click(mainForm, *translator); });
}

} // namespace kelmora::help
