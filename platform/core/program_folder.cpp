/*
 * Finds the program folder, from KELMORA_HOME or else the executable's folder, as a cleaned
 * absolute path.
 */
#include "platform/core/program_folder.h"

#include <QCoreApplication>
#include <QDir>

namespace kelmora {

QString programFolder() {
    QString folder = qEnvironmentVariable("KELMORA_HOME");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    // cleanPath keeps a trailing slash only for the root "/", so it is never doubled.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString programFile(const QString& name) {
    return programFolder() + name;
}

} // namespace kelmora
