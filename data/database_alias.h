#pragma once

#include <QString>

namespace kelmora::data {

// The alias the program finds its database under: a section of
// "aliases.ini" in the program folder (db::loadAlias).
inline const QString kMainAlias = QStringLiteral("TavrinSQL");

} // namespace kelmora::data
