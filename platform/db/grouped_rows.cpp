/*
 * Lays out a dataset sorted by its grouped fields as the lines of a fully expanded grouped list.
 * The constructor reads each level's groups once and lines them up against the innermost level's
 * groups (leaves). For each leaf it works out which headings the leaf opens, which footers it
 * closes and how many lines it makes. read() then moves a Cursor through the leaves: headings and
 * footers come from the held groups, and records are fetched in blocks after a bookmark.
 */
#include "platform/db/grouped_rows.h"

#include "platform/db/cell_text.h"
#include "platform/db/dataset.h"

#include <algorithm>

namespace kelmora::db {

GroupedRows::GroupedRows(DataSet& dataSet, Grouping grouping, QStringList fields)
    : m_dataSet(dataSet)
    , m_grouping(std::move(grouping))
    , m_fields(std::move(fields)) {
    const int levels = int(m_grouping.fields.size());
    if (levels == 0 || !m_dataSet.isActive())
        return;
    // Summaries are only asked for when footers will show them; otherwise each level only needs
    // its groups' counts.
    const QList<Summary> summaries = m_grouping.footers ? m_grouping.summaries : QList<Summary>();
    for (int level = 0; level < levels; ++level)
        m_levels.push_back(m_dataSet.groups(m_grouping.fields.mid(0, level + 1), {}, summaries));

    // Every level lists its groups in the list's order, so the groups of an
    // outer level follow one another as their records are used up by those
    // of the innermost one.
    const std::vector<GroupRow>& inner = m_levels.back();
    // Per level, the group now open and how many of its records no leaf has covered yet; they
    // start used up, so the first leaf opens a group at every level.
    std::vector<int> at(size_t(levels), -1);
    std::vector<qint64> left(size_t(levels), 0);
    m_leaves.reserve(inner.size());
    bool agree = true;
    for (size_t i = 0; i < inner.size() && agree; ++i) {
        Leaf leaf;
        leaf.opens = levels;
        for (int level = 0; level < levels && agree; ++level) {
            if (left[size_t(level)] <= 0) {
                const int next = at[size_t(level)] + 1;
                // The counts disagree when rows changed between the reads:
                // the list ends there.
                agree = next < int(m_levels[size_t(level)].size());
                if (!agree)
                    break;
                at[size_t(level)] = next;
                left[size_t(level)] = m_levels[size_t(level)][size_t(next)].count;
                // Example: outer group A (5 records) holding inner groups A1 (2) and A2 (3). A1
                // opens levels 0 and 1, while A2 opens only level 1.
                leaf.opens = std::min(leaf.opens, level);
            }
            left[size_t(level)] -= inner[i].count;
        }
        if (!agree)
            break;
        leaf.groups = at;
        leaf.closes = levels;
        // The outermost level whose records run out with this leaf; every level inside it closes
        // too. In the example A1 closes level 1 and A2 closes level 0.
        for (int level = 0; level < levels; ++level)
            if (left[size_t(level)] <= 0) {
                leaf.closes = level;
                break;
            }
        // In the example A1 makes 2 headings plus 2 records (plus 1 footer), and A2 makes 1
        // heading plus 3 records (plus 2 footers).
        leaf.lines = (levels - leaf.opens) + inner[i].count + (m_grouping.footers ? levels - leaf.closes : 0);
        m_lineCount += leaf.lines;
        m_leaves.push_back(std::move(leaf));
    }
}

GroupedLine GroupedRows::groupLine(int level, int group) const {
    const GroupRow& g = m_levels[size_t(level)][size_t(group)];
    const QString& field = m_grouping.fields[level];
    // With no title the field's name is used; a field the dataset does not have is formatted as
    // text.
    const QString title = m_grouping.titles.value(level).isEmpty() ? field : m_grouping.titles[level];
    const Field* f = m_dataSet.findField(field);
    GroupedLine line;
    line.kind = GroupedLine::Kind::Group;
    line.level = level;
    line.text = groupRowText(title, f ? f->type() : FieldType::Text, g.values.value(level), g.count);
    return line;
}

void GroupedRows::normalize(Cursor& c) const {
    // Steps past leaves whose lines are all read, so the cursor never rests at the end of a leaf.
    while (c.leaf < m_leaves.size() && c.step >= m_leaves[c.leaf].lines) {
        ++c.leaf;
        c.step = 0;
    }
}

std::vector<GroupedLine> GroupedRows::read(Cursor& c, int count) {
    std::vector<GroupedLine> out;
    const int levels = int(m_levels.size());
    normalize(c);
    while (int(out.size()) < count && c.leaf < m_leaves.size()) {
        const Leaf& leaf = m_leaves[c.leaf];
        const qint64 headings = levels - leaf.opens;
        const qint64 records = m_levels.back()[c.leaf].count;
        if (c.step < headings) {
            // Headings come outermost first, starting at the first level this leaf opens.
            const int level = leaf.opens + int(c.step);
            out.push_back(groupLine(level, leaf.groups[size_t(level)]));
            ++c.step;
        } else if (c.step < headings + records) {
            // A block stops at the leaf's last record so its footers and the next headings fall in
            // place. Records follow the bookmark in dataset order, or start at the first record
            // when there is none.
            const int wanted = int(std::min<qint64>(count - int(out.size()), headings + records - c.step));
            DataSet::RowBlock block = c.after.isEmpty() ? m_dataSet.rowsAt(1, wanted, m_fields)
                                                        : m_dataSet.rowsAfter(c.after, wanted, m_fields);
            if (block.size() == 0) {
                // Fewer records than counted (deleted meanwhile): the list ends.
                c.leaf = m_leaves.size();
                break;
            }
            for (QVariantList& values : block.values) {
                GroupedLine line;
                line.values = std::move(values);
                out.push_back(std::move(line));
            }
            c.after = block.bookmarks.back();
            c.step += block.size();
        } else {
            // Footers come innermost first: the count of steps past the records climbs from the
            // last level out towards the level the leaf closes.
            const int level = levels - 1 - int(c.step - headings - records);
            const GroupRow& g = m_levels[size_t(level)][size_t(leaf.groups[size_t(level)])];
            GroupedLine line;
            line.kind = GroupedLine::Kind::GroupFooter;
            line.level = level;
            line.values = g.summaries;
            out.push_back(std::move(line));
            ++c.step;
        }
        normalize(c);
    }
    return out;
}

} // namespace kelmora::db
