/*
 * Lays items out in rows that wrap at the layout's width. The items sit in m_items in the order
 * they were added. arrange() is the single placement routine: setGeometry() calls it to place the
 * items, and heightForWidth() calls it only to measure, so the height reported for a width is the
 * height that placing at that width uses. sizeHint() asks for everything on one row, and
 * minimumSize() for the widest single item.
 */
#include "platform/widgets/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace kelmora::ui {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , m_hSpacing(horizontalSpacing)
    , m_vSpacing(verticalSpacing) {}

// The layout owns the items handed to addItem(); taking index 0 until takeAt() returns null
// empties the list and deletes each item once.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

int FlowLayout::count() const {
    return int(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// No direction: the layout asks for no more space than its items' hints.
Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    // As narrow as the widest item: everything else wraps.
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // All items on one row.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        width += (width > 0 ? m_hSpacing : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    // The items of the row under way, placed once its height is known so
    // that they are centred on it.
    QList<QPair<QLayoutItem*, QRect>> row;
    const auto placeRow = [&] {
        if (apply)
            for (auto& [item, r] : row)
                item->setGeometry(QRect(QPoint(r.x(), y + (rowHeight - r.height()) / 2), r.size()));
        row.clear();
    };
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        // An item wider than the area is shrunk to the area's width, and the width is at least 1
        // so a zero-width area still gives a usable size.
        const QSize hint = item->sizeHint().boundedTo(QSize(std::max(area.width(), 1), QWIDGETSIZE_MAX));
        // A row wraps only once it already holds an item, so a lone item that is too wide still
        // gets a row. With the area at 0 and 100 wide, spacing 6, and items 60 and 50 wide, x
        // becomes 66 after the first, and 66 + 50 > 100 starts a new row.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            placeRow();
            x = area.x();
            y += rowHeight + m_vSpacing;
            rowHeight = 0;
        }
        row.append({item, QRect(QPoint(x, 0), hint)});
        x += hint.width() + m_hSpacing;
        rowHeight = std::max(rowHeight, hint.height());
    }
    placeRow();
    const QMargins m = contentsMargins();
    // y already includes the top margin through area.y(), so only the bottom margin is added; with
    // no visible items the result is the two margins.
    return y + rowHeight - rect.y() + m.bottom();
}

} // namespace kelmora::ui
