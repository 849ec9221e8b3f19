/*
 * Maps stored rights and status words to catalogue keys and back, across the language in use,
 * English and the language files. currentText asks the main window link and gives empty text when
 * there is none. englishText reads the main window's built-in catalogue once into a table keyed in
 * lower case.
 */
#include "data/stored_words.h"

#include "data/main_form_link.h"
#include "i18n/catalogues.h"
#include "platform/lang/every_language.h"

#include <QHash>

namespace kelmora::data {

namespace {

QString currentText(const QString& key) {
    MainFormLink* link = mainFormLink();
    return link ? link->text(key) : QString();
}

// The main window's built-in (English) text of a key.
QString englishText(const QString& key) {
    // Built on first use. Keys are lower-cased, so lookups ignore the key's case, and for a
    // repeated key the first text is kept.
    static const QHash<QString, QString> texts = [] {
        QHash<QString, QString> byKey;
        for (const lang::KeyText& line : i18n::mainWindowMessages())
            if (!byKey.contains(line.key.toLower()))
                byKey.insert(line.key.toLower(), line.text);
        return byKey;
    }();
    return texts.value(key.toLower());
}

} // namespace

QStringList storedWordTexts(const char* key) {
    const QString name = QString::fromLatin1(key);
    return lang::textsInEveryLanguage(currentText(name), englishText(name), {i18n::mainFormName()}, name);
}

QString storedWordKey(const QString& stored, std::initializer_list<const char*> keys) {
    if (stored.isEmpty())
        return {};
    // The language in use decides first, then English: the language files
    // are read only for a word neither knows.
    for (const char* key : keys)
        if (stored == currentText(QString::fromLatin1(key)))
            return QString::fromLatin1(key);
    for (const char* key : keys)
        if (stored == englishText(QString::fromLatin1(key)))
            return QString::fromLatin1(key);
    // Last resort: each key's texts in the language files, one key after another; the first key
    // whose texts contain the word wins.
    for (const char* key : keys) {
        const QString name = QString::fromLatin1(key);
        if (lang::textsInLanguageFiles({i18n::mainFormName()}, name).contains(stored))
            return name;
    }
    return {};
}

} // namespace kelmora::data
