/*
 * Fits a dataset of the dataset layer, and rows held in memory, to the walk from first() to eof()
 * that the report engine uses, with values read from the current row.
 */
#include "platform/report/report_data.h"

#include "platform/db/dataset.h"

namespace kelmora::report {

void DbReportDataSet::first() {
    // Moving an inactive dataset does nothing; eof and isEmpty then report no rows.
    if (m_set.isActive())
        m_set.first();
}

void DbReportDataSet::next() {
    if (m_set.isActive())
        m_set.next();
}

bool DbReportDataSet::eof() const {
    // An inactive or empty dataset is at its end at once, so the engine's row loops run zero
    // times.
    return !m_set.isActive() || m_set.eof() || m_set.isEmpty();
}

bool DbReportDataSet::isEmpty() const {
    return !m_set.isActive() || m_set.isEmpty();
}

bool DbReportDataSet::isOpen() const {
    return m_set.isActive();
}

bool DbReportDataSet::hasField(const QString& field) const {
    return m_set.findField(field) != nullptr;
}

QVariant DbReportDataSet::value(const QString& field) const {
    // Without a current row the value is null, which formatValue shows as empty.
    if (!m_set.isActive() || m_set.isEmpty())
        return {};
    const db::Field* f = m_set.findField(field);
    return f ? f->value() : QVariant();
}

QVariant MemoryReportDataSet::value(const QString& field) const {
    // A position past the rows happens only when there are none, since next() never moves past the
    // last row.
    if (m_pos >= m_rows.size())
        return {};
    // (the last row stays current after the end)
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return m_rows[m_pos].value(i);
    return {};
}

} // namespace kelmora::report
