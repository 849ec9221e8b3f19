#pragma once

#include <QString>

// Widths of texts as the database columns count them: in characters (code
// points), not in UTF-16 units. An emoji or a rare CJK character is one
// character and two UTF-16 units.
namespace kelmora::text {

// The number of characters of the text; a lone surrogate counts as one.
qsizetype characterCount(const QString& text);
// The first `count` characters of the text, never cutting a character in
// two; the whole text when it has no more than `count`.
QString leftCharacters(const QString& text, qsizetype count);

} // namespace kelmora::text
