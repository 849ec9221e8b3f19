#pragma once

#include <QString>

namespace kelmora {

// The program folder: where the settings file, the language files, the
// report templates and the local pages live. It is the folder of the
// program file unless the environment variable KELMORA_HOME names another.
// The result ends with a path separator.
QString programFolder();

// A path inside the program folder.
QString programFile(const QString& name);

} // namespace kelmora
