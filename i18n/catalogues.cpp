/*
 * Loads the main window's and the sign-in dialog's built-in message lines from compiled-in
 * resources, each file parsed once and cached, and wraps them as MsgLangRes catalogues. The main
 * window's lines are split by position: its own keys first, then one line per grid text, then the
 * dataset-layer messages. The identifier lists are rebuilt from those slices of keys. A missing
 * resource ends the program.
 */
#include "i18n/catalogues.h"

#include "platform/lang/interface_texts.h"

#include <QFile>

#include <algorithm>

// Resources of a static library are registered by hand, outside any namespace.
static void initMessageResources() {
    Q_INIT_RESOURCE(kelmora_messages);
}

namespace kelmora::i18n {

namespace {

// The main window's own lines fill indices 0 to 36, so the grid texts start at index 37.
constexpr int ownMainWindowKeys = 37;

QVector<lang::KeyText> readResource(const QString& name) {
    // The static initialiser registers the resources exactly once, on the first read, before any
    // file is opened.
    static const bool registered = (initMessageResources(), true);
    Q_UNUSED(registered);
    QFile file(QStringLiteral(":/i18n/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("message resource %s is missing", qPrintable(name));
    return lang::parseCatalogueLines(file.readAll());
}

} // namespace

QString mainFormName() {
    return QStringLiteral("MainForm");
}

QString signInFormName() {
    return QStringLiteral("SplashForm");
}

QVector<lang::KeyText> mainWindowMessages() {
    // Parsed on the first call only; later calls return the cached lines.
    static const QVector<lang::KeyText> lines = readResource(QStringLiteral("main_window_messages.txt"));
    return lines;
}

QVector<lang::KeyText> signInMessages() {
    static const QVector<lang::KeyText> lines = readResource(QStringLiteral("sign_in_messages.txt"));
    return lines;
}

namespace {
// The identifiers of the catalogue lines [from, to), "Str" taken off.
QStringList identifiersOfLines(qsizetype from, qsizetype to) {
    QStringList ids;
    const QVector<lang::KeyText> lines = mainWindowMessages();
    // std::min clamps the range to the catalogue's length, so a short catalogue gives fewer
    // identifiers instead of reading past its end; mid(3) drops "Str".
    for (qsizetype i = from; i < std::min(to, lines.size()); ++i)
        ids.push_back(lines[i].key.mid(3));
    return ids;
}
} // namespace

QStringList gridTextIdentifiers() {
    return identifiersOfLines(ownMainWindowKeys, ownMainWindowKeys + lang::gridTexts().identifiers().size());
}

QStringList messageTextIdentifiers() {
    return identifiersOfLines(ownMainWindowKeys + lang::gridTexts().identifiers().size(),
                              mainWindowMessages().size());
}

lang::MsgLangRes makeMainWindowCatalogue() {
    return lang::MsgLangRes(mainFormName(), mainWindowMessages(),
                            QStringLiteral("Kelmora.Constants.English"));
}

lang::MsgLangRes makeSignInCatalogue() {
    return lang::MsgLangRes(signInFormName(), signInMessages());
}

} // namespace kelmora::i18n
