// Delimited text: records separated by CR LF, LF or CR; a field between
// quote characters may hold delimiters, line breaks and doubled quotes.
// The file is decoded chunk by chunk, so only the record being read is
// held, and a record is refused as soon as it passes the limits of a value
// and of a record (an unclosed quote runs into them).

#include "platform/exchange/import_source.h"
#include "platform/exchange/read_limits.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <optional>

namespace kelmora::exchange {

namespace {

// Bytes read per refill. Only one decoded chunk and the record being built are held in memory at a
// time.
constexpr qint64 kChunkBytes = 64 * 1024;

class TextSource : public ImportSource {
public:
    TextSource(const QString& path, const TextOptions& options)
        : m_file(path)
        , m_options(options) {
        // A blank or all-space encoding falls back to UTF-8. Any other name goes to
        // QStringDecoder, and an unknown one leaves the decoder invalid, which the next check
        // turns into an error.
        const QByteArray name = options.encoding.trimmed().isEmpty() ? QByteArray("UTF-8")
                                                                     : options.encoding.trimmed().toLatin1();
        m_decoder = QStringDecoder(name.constData());
        if (!m_decoder.isValid())
            throw SourceError(QStringLiteral("The character set \"%1\" is not known.").arg(options.encoding));
        if (!m_file.open(QIODevice::ReadOnly))
            throw SourceError(QStringLiteral("The file \"%1\" cannot be opened: %2")
                                  .arg(QFileInfo(path).fileName(), m_file.errorString()));
        // The size is taken once, after opening, for progress(). A zero size makes progress()
        // report -1.
        m_size = m_file.size();
        // The first record is read in both modes. With a header row it supplies the names and is
        // consumed; otherwise it waits in m_pending so next() returns it first. An empty file
        // gives no record and so zero columns.
        std::optional<QStringList> first = readRecord();
        if (options.headerRow) {
            const QStringList header = first.value_or(QStringList());
            // Every header cell first gets a name from numberedColumns. A non-blank header text
            // then replaces the name at its position, so a blank cell keeps the generated one.
            m_columns = numberedColumns(int(header.size()));
            for (int i = 0; i < header.size(); ++i) {
                if (!header[i].trimmed().isEmpty())
                    m_columns[i] = header[i];
            }
        } else {
            m_pending = first;
            // Without a header, the column count is the first record's field count.
            m_columns = numberedColumns(first ? int(first->size()) : 0);
        }
    }

    QStringList columns() const override { return m_columns; }

    bool next(QVariantList& row) override {
        std::optional<QStringList> record;
        // A record held back by the constructor is handed out once. reset() leaves m_pending
        // empty, so later calls read from the file.
        if (m_pending) {
            record = std::move(m_pending);
            m_pending.reset();
        } else {
            record = readRecord();
        }
        if (!record)
            return false;
        row.clear();
        row.reserve(m_columns.size());
        for (const QString& value : *record)
            row.append(value);
        // Each value enters the row as a QString variant. fitRow is passed the column count fixed
        // by the header or first record, since later records may hold more or fewer fields.
        fitRow(row, int(m_columns.size()));
        return true;
    }

    // m_file.pos() counts bytes already handed to the decoder, so the fraction can run ahead of
    // the record being read by up to one chunk.
    double progress() const override { return m_size > 0 ? double(m_file.pos()) / double(m_size) : -1.0; }

private:
    bool nextChar(QChar& c) {
        if (m_at >= m_chunk.size()) {
            if (!refill())
                return false;
        }
        c = m_chunk.at(m_at++);
        return true;
    }
    // Unlike nextChar, this leaves m_at in place; a caller that takes the character advances m_at
    // itself. That stays correct after a refill, because refill() sets m_at to 0.
    bool peekChar(QChar& c) {
        if (m_at >= m_chunk.size() && !refill())
            return false;
        c = m_chunk.at(m_at);
        return true;
    }
    bool refill() {
        m_chunk.clear();
        m_at = 0;
        // A read can decode to no characters, for instance when the bytes stop inside a multi-byte
        // sequence. Reading therefore goes on until some text arrives or the file ends.
        while (m_chunk.isEmpty()) {
            if (m_file.atEnd()) {
                // At the end of the file, the decoder's error state is checked once more before
                // the end is reported.
                if (m_decoder.hasError())
                    throw SourceError(
                        QStringLiteral("The file \"%1\" is not valid text in the character set %2.")
                            .arg(QFileInfo(m_file.fileName()).fileName(), m_options.encoding));
                return false;
            }
            const QByteArray bytes = m_file.read(kChunkBytes);
            if (bytes.isEmpty() && m_file.error() != QFileDevice::NoError)
                throw SourceError(QStringLiteral("The file \"%1\" cannot be read: %2")
                                      .arg(QFileInfo(m_file.fileName()).fileName(), m_file.errorString()));
            m_chunk = m_decoder.decode(bytes);
            // Bytes that are invalid in the chosen character set stop the import rather than being
            // replaced.
            if (m_decoder.hasError())
                throw SourceError(QStringLiteral("The file \"%1\" is not valid text in the character set %2.")
                                      .arg(QFileInfo(m_file.fileName()).fileName(), m_options.encoding));
        }
        return true;
    }

    SourceError refused(const QString& why) const {
        return SourceError(QStringLiteral("The file \"%1\" cannot be read: %2")
                               .arg(QFileInfo(m_file.fileName()).fileName(), why));
    }
    // Names a column for messages: its quoted name when known, otherwise its 1-based number. For
    // example, the sixth value of a record with five columns is named 6.
    QString columnName(int column) const {
        return column < m_columns.size() ? QStringLiteral("\"%1\"").arg(m_columns[column])
                                         : QString::number(column + 1);
    }

    // One record; nullopt at the end. Blank lines are skipped.
    std::optional<QStringList> readRecord() {
        for (;;) {
            QStringList fields;
            QString field;
            bool any = false;    // a character of this record was read
            bool quoted = false; // inside quotes
            // wasQuoted marks a field that opened with a quote. It keeps a later quote in that
            // field literal, and it makes a line holding only "" count as a record.
            bool wasQuoted = false;
            QChar c;
            bool ended = false;
            // Counts every character of the record, including delimiters, quotes and the line
            // break, against kRecordChars.
            qsizetype recordChars = 0;
            while (!ended) {
                if (!nextChar(c)) {
                    // For example, if three records were returned before the file ends inside
                    // quotes, the message names record 4.
                    if (quoted)
                        throw SourceError(
                            QStringLiteral("The file \"%1\" ends inside a quoted value (record %2).")
                                .arg(QFileInfo(m_file.fileName()).fileName())
                                .arg(m_records + 1));
                    // End of file with nothing read gives nullopt. Otherwise a last record that
                    // lacks a final line break is still returned.
                    if (!any)
                        return std::nullopt;
                    break;
                }
                any = true;
                // Checked before the character is handled, so it measures the field built so far.
                // An unclosed quote feeds every later line into one field, and this limit is what
                // stops it.
                if (field.size() >= kValueChars)
                    throw refused(
                        QStringLiteral("the value in column %1 is longer than %2 characters%3")
                            .arg(columnName(int(fields.size())))
                            .arg(kValueChars)
                            .arg(quoted ? QStringLiteral(" (a quote that is never closed?)") : QString()));
                if (++recordChars > kRecordChars)
                    throw refused(QStringLiteral("a record holds more than %1 characters").arg(kRecordChars));
                if (quoted) {
                    // Inside quotes, a quote either starts a doubled pair (a""b gives a"b, and the
                    // second quote is skipped through m_at) or closes the field. Characters after
                    // the closing quote are appended as plain text.
                    if (c == m_options.quote) {
                        QChar n;
                        if (peekChar(n) && n == m_options.quote) {
                            ++m_at;
                            field.append(c);
                        } else {
                            quoted = false;
                        }
                    } else {
                        field.append(c);
                    }
                } else if (c == m_options.delimiter) {
                    // Compares the field count after this field is appended with kMaxColumns.
                    if (fields.size() + 1 >= kMaxColumns)
                        throw refused(QStringLiteral("a record holds more than %1 values").arg(kMaxColumns));
                    fields.append(field);
                    field.clear();
                    wasQuoted = false;
                } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                    // CR LF counts as one break; a lone CR or LF also ends the record.
                    if (c == QLatin1Char('\r')) {
                        QChar n;
                        if (peekChar(n) && n == QLatin1Char('\n'))
                            ++m_at;
                    }
                    ended = true;
                } else if (!m_options.quote.isNull() && c == m_options.quote && field.isEmpty() &&
                           !wasQuoted) {
                    // Quoting starts only at the first character of a field. A quote mid-field, as
                    // in 12"x, falls through to the plain append, and a null quote option turns
                    // quoting off.
                    quoted = true;
                    wasQuoted = true;
                } else {
                    field.append(c);
                }
            }
            fields.append(field);
            // A line with no characters and no delimiter is skipped.
            if (fields.size() == 1 && fields.front().isEmpty() && !wasQuoted)
                continue; // blank line
            ++m_records;
            return fields;
        }
    }

    QFile m_file;
    TextOptions m_options;
    QStringDecoder m_decoder;
    // The decoded text of the current chunk, and in m_at the index of the next character to read.
    QString m_chunk;
    qsizetype m_at = 0;
    qint64 m_size = 0;
    qint64 m_records = 0;
    QStringList m_columns;
    std::optional<QStringList> m_pending;
};

} // namespace

std::unique_ptr<ImportSource> openTextSource(const QString& path, const TextOptions& options) {
    return std::make_unique<TextSource>(path, options);
}

} // namespace kelmora::exchange
