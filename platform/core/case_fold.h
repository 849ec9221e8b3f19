#pragma once

#include <QString>

namespace kelmora {

// The form under which two texts are equal when they differ only in letter
// case or in how their accented letters are encoded: full Unicode case
// folding ("Straße" and "STRASSE", "Ñandú" and "ñandú") of the canonically
// decomposed text, composed again (NFC). The same on every database engine,
// because the program computes it and the engines compare it exactly.
// Blanks and punctuation are kept as they are.
QString caseFoldKey(const QString& text);

} // namespace kelmora
