// Access databases (.mdb, .accdb) through mdbtools' library: one table,
// row by row. The library hands every value over as text; dates in the
// ISO form, which the import understands.

#include "platform/exchange/import_source.h"

#include <QFile>
#include <QFileInfo>

#include <mdbtools.h>

#include <vector>

namespace kelmora::exchange {

namespace {

// Each bound column gets a buffer of this many bytes, the library is told the same size, and a
// value read is cut to it.
constexpr size_t kBindSize = 256 * 1024;

// Names starting with "MSys" in any letter case are left out of the table list.
bool isSystemTable(const QString& name) {
    return name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive);
}

// Owns the library handle: it is opened and its catalog read in the constructor and closed in the
// destructor. Copying is deleted so that the handle is closed once.
class Database {
public:
    explicit Database(const QString& path)
        : m_path(path) {
        QFileInfo info(path);
        // Checked first so that a missing or unreadable file gets its own message.
        if (!info.isFile() || !info.isReadable())
            throw SourceError(QStringLiteral("The file \"%1\" cannot be opened.").arg(info.fileName()));
        m_mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
        if (!m_mdb)
            throw SourceError(QStringLiteral("The file \"%1\" is no Access database that can be read.")
                                  .arg(fileName(path)));
        // Closed here because the destructor does not run when the constructor throws.
        if (!mdb_read_catalog(m_mdb, MDB_TABLE)) {
            mdb_close(m_mdb);
            m_mdb = nullptr;
            throw SourceError(QStringLiteral("The file \"%1\" is no Access database that can be read.")
                                  .arg(fileName(path)));
        }
        // Dates come over as text in the year-month-day hours:minutes:seconds form.
        mdb_set_date_fmt(m_mdb, "%Y-%m-%d %H:%M:%S");
        mdb_set_bind_size(m_mdb, kBindSize);
    }
    ~Database() {
        if (m_mdb)
            mdb_close(m_mdb);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    MdbHandle* handle() const { return m_mdb; }
    const QString& path() const { return m_path; }

    // Walks the catalog in its order and keeps the table entries that are not system tables.
    QStringList tables() const {
        QStringList names;
        for (unsigned int i = 0; i < m_mdb->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(m_mdb->catalog, i));
            const QString name = QString::fromUtf8(entry->object_name);
            if (entry->object_type == MDB_TABLE && !isSystemTable(name))
                names << name;
        }
        return names;
    }

private:
    QString m_path;
    MdbHandle* m_mdb = nullptr;
};

// Reads one table: each column is bound to a buffer of its own, and next() fetches a row into
// those buffers and copies them out as text.
class AccessSource : public ImportSource {
public:
    AccessSource(const QString& path, const QString& table)
        : m_db(path) {
        const QStringList tables = m_db.tables();
        // An empty name picks the first table listed. The name must then match a listed one
        // exactly, letter case included; an empty result means the database has no table at all.
        const QString name = table.isEmpty() ? (tables.isEmpty() ? QString() : tables.front()) : table;
        if (name.isEmpty() || !tables.contains(name))
            throw SourceError(
                name.isEmpty()
                    ? QStringLiteral("The database \"%1\" has no table.").arg(fileName(path))
                    : QStringLiteral("The database \"%1\" has no table \"%2\".").arg(fileName(path), name));
        QByteArray utf8 = name.toUtf8();
        m_table = mdb_read_table_by_name(m_db.handle(), utf8.data(), MDB_TABLE);
        if (!m_table || !mdb_read_columns(m_table))
            throw SourceError(
                QStringLiteral("The table \"%1\" of \"%2\" cannot be read.").arg(name, fileName(path)));
        const unsigned int count = m_table->num_cols;
        // m_values is sized once, before any buffer address is bound, so the inner buffers never
        // move afterwards.
        m_values.resize(count);
        m_lengths.resize(count, 0);
        for (unsigned int i = 0; i < count; ++i) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(m_table->columns, i));
            m_columns << QString::fromUtf8(col->name);
            m_values[i].resize(kBindSize, '\0');
            // Library column numbers start at 1.
            mdb_bind_column(m_table, int(i) + 1, m_values[i].data(), &m_lengths[i]);
        }
        // Starts at the first row; the table's row count is kept for progress().
        mdb_rewind_table(m_table);
        m_rows = m_table->num_rows;
    }
    ~AccessSource() override {
        if (m_table)
            mdb_free_tabledef(m_table);
    }

    QStringList columns() const override { return m_columns; }
    bool next(QVariantList& row) override {
        // Lengths are cleared first, so a column the fetch leaves unset reads as null.
        for (int& length : m_lengths)
            length = 0;
        if (!mdb_fetch_row(m_table))
            return false;
        ++m_read;
        row.clear();
        for (size_t i = 0; i < m_values.size(); ++i) {
            // A length of zero or less gives null; otherwise the bytes, at most kBindSize of them,
            // are read as UTF-8.
            if (m_lengths[i] <= 0)
                row.append(QVariant());
            else
                row.append(QString::fromUtf8(m_values[i].data(),
                                             qMin<qsizetype>(m_lengths[i], qsizetype(kBindSize))));
        }
        return true;
    }
    // For example, 250 rows read of 1000 gives 0.25; a table that reports no rows gives -1,
    // meaning unknown.
    double progress() const override { return m_rows > 0 ? double(m_read) / double(m_rows) : -1.0; }

private:
    // Declared first, so the database is opened before the constructor uses its handle.
    Database m_db;
    MdbTableDef* m_table = nullptr;
    std::vector<std::vector<char>> m_values;
    std::vector<int> m_lengths;
    QStringList m_columns;
    unsigned int m_rows = 0;
    unsigned int m_read = 0;
};

} // namespace

std::unique_ptr<ImportSource> openAccessSource(const QString& path, const QString& table) {
    return std::make_unique<AccessSource>(path, table);
}

// Opens the file just to list its tables and closes it on return.
QStringList accessTables(const QString& path) {
    return Database(path).tables();
}

} // namespace kelmora::exchange
