#pragma once

#include "platform/report/prepared_report.h"

#include <QStringList>

namespace kelmora::test {

// The texts of a page in the order they were laid out.
inline QStringList pageTexts(const report::PreparedPage& page) {
    QStringList out;
    for (const auto& item : page.items)
        if (item.kind == report::ReportObject::Kind::Text)
            out << item.text;
    return out;
}

// The first text item whose text equals `text`; null when none.
inline const report::PreparedItem* findItem(const report::PreparedPage& page, const QString& text) {
    for (const auto& item : page.items)
        if (item.kind == report::ReportObject::Kind::Text && item.text == text)
            return &item;
    return nullptr;
}

} // namespace kelmora::test
