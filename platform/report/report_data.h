#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace kelmora::db {
class DataSet;
}

namespace kelmora::report {

// A named dataset a report runs over. The engine walks it from first() to
// eof() with next(); it never asks for a row by position, so a long query
// is read in its window as it goes.
class ReportDataSet {
public:
    explicit ReportDataSet(const QString& name)
        : m_name(name) {}
    virtual ~ReportDataSet() = default;

    const QString& name() const { return m_name; }

    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    // Whether it has rows at all.
    virtual bool isEmpty() const = 0;
    // Whether it is open and knows its fields (a closed one gives no rows
    // and its fields are not checked).
    virtual bool isOpen() const = 0;
    virtual bool hasField(const QString& field) const = 0;
    // The current row's value: dates as naive date-times, empty as null.
    virtual QVariant value(const QString& field) const = 0;

private:
    QString m_name;
};

// A report dataset over a dataset of the dataset layer (a query or table).
class DbReportDataSet : public ReportDataSet {
public:
    DbReportDataSet(const QString& name, db::DataSet& dataSet)
        : ReportDataSet(name)
        , m_set(dataSet) {}

    void first() override;
    void next() override;
    bool eof() const override;
    bool isEmpty() const override;
    bool isOpen() const override;
    bool hasField(const QString& field) const override;
    QVariant value(const QString& field) const override;

    db::DataSet& dataSet() const { return m_set; }

private:
    db::DataSet& m_set;
};

// A report dataset of rows held in memory (small sets: tests, lists built
// for printing).
class MemoryReportDataSet : public ReportDataSet {
public:
    MemoryReportDataSet(const QString& name, const QStringList& fields, QVector<QVariantList> rows = {})
        : ReportDataSet(name)
        , m_fields(fields)
        , m_rows(std::move(rows)) {}

    void addRow(const QVariantList& row) { m_rows.push_back(row); }

    // As a dataset of the dataset layer: next() at the last row sets eof
    // and stays on that row.
    void first() override {
        m_pos = 0;
        m_eof = m_rows.isEmpty();
    }
    void next() override {
        if (m_pos + 1 < m_rows.size())
            ++m_pos;
        else
            m_eof = true;
    }
    bool eof() const override { return m_eof; }
    bool isEmpty() const override { return m_rows.isEmpty(); }
    bool isOpen() const override { return true; }
    bool hasField(const QString& field) const override {
        return m_fields.contains(field, Qt::CaseInsensitive);
    }
    QVariant value(const QString& field) const override;

private:
    QStringList m_fields;
    QVector<QVariantList> m_rows;
    qsizetype m_pos = 0;
    bool m_eof = true;
};

} // namespace kelmora::report
