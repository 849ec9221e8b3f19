#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace kelmora::data {

// Rights levels and request statuses are stored as the main window's
// catalogue texts of the language in use when they were written. Stored
// words are never rewritten; they are recognised in English and in every
// language whose constants file lies in the program folder, so that a
// language switch or a second client in another language reads them as
// meant.

// Every text of a key of the main window's catalogue: the language in use
// (none without a main window), English, then the language files.
QStringList storedWordTexts(const char* key);

// The key among `keys` that a stored word stands for: a text of the
// language in use first, then English, then the language files. Empty
// when it stands for none (an empty word stands for none).
QString storedWordKey(const QString& stored, std::initializer_list<const char*> keys);

} // namespace kelmora::data
