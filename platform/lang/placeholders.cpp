/*
 * substitutePlaceholders walks the text once, copying characters and replacing each %d or %s in
 * turn with the next argument's text.
 */
#include "platform/lang/placeholders.h"

namespace kelmora::lang {

QString substitutePlaceholders(const QString& text, std::initializer_list<MessageArg> args) {
    QString out;
    out.reserve(text.size() + 16);
    auto next = args.begin();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A '%' at the very end has no kind after it and is copied as it is, so "50%" stays "50%".
        if (c != QLatin1Char('%') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar kind = text.at(i + 1);
        if (kind == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
        } else if ((kind == QLatin1Char('d') || kind == QLatin1Char('s')) && next != args.end()) {
            out += next->text();
            ++next;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace kelmora::lang
