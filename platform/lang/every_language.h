#pragma once

#include <QString>
#include <QStringList>

namespace kelmora::lang {

// Words the program stores in the language in use (rights levels and area
// names, request statuses) stay as they were written; another client, or
// the same one after a language switch, must still know them. These read
// the texts a key has in every language whose constants file
// ("Kelmora.Constants." + language) lies in the program folder.

// The non-empty texts of the key in the given sections (forms) of every
// constants file in the program folder, in the order of the files' names
// and then of the sections, each text once. A file is read again only when
// it changed; one that cannot be read, or is too large, gives nothing.
QStringList textsInLanguageFiles(const QStringList& sections, const QString& key);

// The text of the language in use first, then the built-in English one,
// then those of textsInLanguageFiles(), each once and none empty.
QStringList textsInEveryLanguage(const QString& current, const QString& english, const QStringList& sections,
                                 const QString& key);

} // namespace kelmora::lang
