#pragma once

#include "platform/db/row_filter.h"

#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QVariant>
#include <QVariantList>

#include <optional>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace kelmora::ui {

class DBGrid;

// The column header of a grid with column filtering: a section whose
// column can be filtered shows a small drop-down button at its right end,
// drawn highlighted while the column is filtered. A click on the button
// opens the column's filter box; elsewhere the header behaves as usual. A
// grid that wants a header of its own (other title alignments) derives it
// from this one.
class FilterHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit FilterHeader(DBGrid* grid);

    // The button of a section in the header's coordinates; empty when the
    // section shows none.
    QRect buttonRect(int logicalIndex) const;
    static int buttonWidth();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool hasButton(int logicalIndex) const;

    DBGrid* m_grid;
    // The measured size of each title (with or without the sort arrow):
    // a detail grid's rows are reset on every record its master moves to,
    // and the header measures every title again after a reset.
    mutable QHash<QString, QSize> m_titleSizes;
};

// The drop-down filter box of a column: "(All)", "(Custom...)",
// "(Blanks)", "(NonBlanks)", then the column's values as the grid shows
// them. A popup; picking an entry closes it and reports the choice. The
// entry matching the column's filter is marked. The box opens at once; its
// values may follow (showValues), read meanwhile on another thread, and
// when they were taken from the first rows of a longer list, "(More...)"
// asks for them from more rows without closing the box.
class FilterBox : public QFrame {
    Q_OBJECT
public:
    enum class Entry { All, Custom, Blanks, NonBlanks, Value, More, Reading };

    FilterBox(int column, db::FieldType type, const QVariantList& values, const db::FieldFilter* current,
              QWidget* parent);

    // The values are being read: a line says so until showValues().
    void showReading();
    // The column's values (replacing those shown); `more`: they come from
    // the first rows of the list, and "(More...)" follows them.
    void showValues(const QVariantList& values, bool more);
    // Whether the box shows its values (not reading them).
    bool valuesShown() const { return !m_reading; }

    int column() const { return m_column; }
    int count() const;
    QString text(int row) const;
    Entry entry(int row) const;
    QVariant value(int row) const;
    // The entry marked as the column's filter now; -1 when none.
    int currentRow() const;
    QListWidget* list() const { return m_list; }

    // Picks an entry as a click on it does.
    void pick(int row);

signals:
    void picked(int column, kelmora::ui::FilterBox::Entry entry, const QVariant& value);
    // "(More...)" was picked: the box stays open.
    void moreRequested(int column);

protected:
    // Escape closes the box without a choice.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void add(const QString& text, Entry entry, const QVariant& value = QVariant());
    void markCurrent();
    void fitSize();

    int m_column;
    db::FieldType m_type;
    std::optional<db::FieldFilter> m_current;
    QListWidget* m_list;
    bool m_picked = false;
    bool m_reading = false;
};

// The bar under a filtered grid: a check box that switches the filter off
// and on, the filter as text, a button that removes it and "Customize..."
// (the filter builder).
class FilterBar : public QWidget {
    Q_OBJECT
public:
    explicit FilterBar(QWidget* parent);

    // Shows the filter's text; `active`: whether it is in force now.
    void showFilter(const QString& text, bool active);

    QCheckBox* activeBox() const { return m_active; }
    QLabel* textLabel() const { return m_text; }
    QToolButton* clearButton() const { return m_clear; }
    QPushButton* customizeButton() const { return m_customize; }

signals:
    void clearClicked();
    void customizeClicked();
    void activeToggled(bool active);

private:
    QToolButton* m_clear;
    QCheckBox* m_active;
    QLabel* m_text;
    QPushButton* m_customize;
};

} // namespace kelmora::ui
