#pragma once

#include "platform/db/sort_order.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace kelmora::db {

class DataSet;

// How a grid groups its list, for what shows the list beyond the grid (its
// printout, its exports).
struct Grouping {
    QStringList fields;       // nested in this order
    QStringList titles;       // per field, its column's title (empty: the field's name)
    QList<Summary> summaries; // what a group footer shows
    bool footers = false;     // whether every group ends with a footer line
    bool isEmpty() const { return fields.isEmpty(); }
};

// One line of a grouped list.
struct GroupedLine {
    enum class Kind { Record, Group, GroupFooter };
    Kind kind = Kind::Record;
    int level = 0;       // of a group or footer, from 0 (outermost)
    QVariantList values; // a record's values; a footer's summaries, in the order asked
    QString text;        // a group's "Title: value (count)"
};

// The lines of a grouped list as its grid shows it with every group
// expanded: before the records of a group its heading, and the headings of
// the groups it opens; after them, when footers are wanted, the footers of
// the groups it closes, innermost first. The dataset must be sorted by the
// grouped fields first (a grouped grid sorts it so): the records of a group
// are then the `count` records after those of the groups before it.
//
// The groups of every level are read once, by the engine (one GROUP BY per
// level); the records are read in blocks by key, as asked for, from a
// cursor that any reader may keep and take up again, so a list of any
// length is read in flat memory (the groups aside).
class GroupedRows {
public:
    // Reads the groups; `fields` are the record fields each record line
    // holds, in that order.
    GroupedRows(DataSet& dataSet, Grouping grouping, QStringList fields);

    // Where reading stands: a group of the innermost level, the line within
    // its lines, and the last record read before.
    struct Cursor {
        size_t leaf = 0;
        qint64 step = 0;
        QVariantList after; // bookmark; empty: from the first record
    };
    // Up to `count` lines from the cursor, which moves past them.
    std::vector<GroupedLine> read(Cursor& cursor, int count);
    bool atEnd(const Cursor& cursor) const { return cursor.leaf >= m_leaves.size(); }
    // Lines of the whole list.
    qint64 lineCount() const { return m_lineCount; }
    const Grouping& grouping() const { return m_grouping; }

private:
    struct Leaf {
        std::vector<int> groups; // per level, its group in m_levels
        int opens = 0;           // the outermost level whose group begins here
        int closes = 0;          // the outermost level whose group ends here
        qint64 lines = 0;
    };
    GroupedLine groupLine(int level, int group) const;
    void normalize(Cursor& cursor) const;

    DataSet& m_dataSet;
    Grouping m_grouping;
    QStringList m_fields;
    std::vector<std::vector<GroupRow>> m_levels;
    std::vector<Leaf> m_leaves;
    qint64 m_lineCount = 0;
};

} // namespace kelmora::db
