#include "platform/core/text_width.h"

namespace kelmora::text {

namespace {
// The index after the character that starts at `i`: a surrogate pair is
// one character.
qsizetype nextCharacter(const QString& text, qsizetype i) {
    const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    return i + (pair ? 2 : 1);
}
} // namespace

qsizetype characterCount(const QString& text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); i = nextCharacter(text, i))
        ++n;
    return n;
}

QString leftCharacters(const QString& text, qsizetype count) {
    if (text.size() <= count) // never more characters than UTF-16 units
        return text;
    qsizetype end = 0;
    for (qsizetype n = 0; n < count && end < text.size(); ++n)
        end = nextCharacter(text, end);
    return text.left(end);
}

} // namespace kelmora::text
