#pragma once

#include "platform/lang/lang_component.h"

#include <QStringList>
#include <QVector>

namespace kelmora::test {

// The keys of catalogue lines, in their order.
inline QStringList keysOf(const QVector<lang::KeyText>& lines) {
    QStringList keys;
    for (const lang::KeyText& line : lines)
        keys << line.key;
    return keys;
}

} // namespace kelmora::test
