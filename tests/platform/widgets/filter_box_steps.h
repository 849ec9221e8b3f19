#pragma once

// A user's steps with a grid column's filter box.

#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/filter_controls.h"

#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmora::test {

// The box opens at once and reads its values on another thread: waits
// (20 s at most) until they are shown.
inline void waitForValues(const ui::FilterBox& box) {
    ASSERT_TRUE(QTest::qWaitFor([&box] { return box.valuesShown(); }, 20000));
}

// The box's entries once its values are shown.
inline QStringList entries(const ui::FilterBox& box) {
    waitForValues(box);
    QStringList out;
    for (int row = 0; row < box.count(); ++row)
        out << box.text(row);
    return out;
}

// Opens the column's box and picks the entry with that text.
inline void pick(ui::DBGrid& grid, int column, const QString& text) {
    ui::FilterBox* box = grid.openFilterBox(column);
    ASSERT_NE(box, nullptr);
    const QStringList all = entries(*box);
    ASSERT_TRUE(all.contains(text)) << text.toStdString() << " not in " << all.join('|').toStdString();
    box->pick(int(all.indexOf(text)));
}

// A filter no index serves is read on the background reader: until its rows
// are there the grid shows "Filtering..." (20 s at most).
inline void waitForRows(const ui::DBGrid& grid) {
    ASSERT_TRUE(QTest::qWaitFor([&grid] { return !grid.isFiltering(); }, 20000));
}

} // namespace kelmora::test
