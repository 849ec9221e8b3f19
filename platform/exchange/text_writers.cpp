// The writers of text formats: delimited text, HTML, XML, SQL, SYLK, DIF,
// LDIF and RTF. All write UTF-8 (RTF writes ASCII with Unicode escapes).

#include "platform/exchange/writers_internal.h"

#include <QRegularExpression>
#include <QXmlStreamWriter>

#include <array>

namespace kelmora::exchange::detail {

namespace {

using db::FieldType;

// The common part: the file, the columns and the formats.
class TextWriter : public Writer {
public:
    void begin(const QString& path, const std::vector<ExportColumn>& columns, const ExportProfile& profile,
               qint64 /*rowCount*/) override {
        // The columns and profile are stored before header() runs, so every subclass header can
        // use them. The row count is not used here.
        m_columns = columns;
        m_profile = profile;
        // The profile's record separator is written after every line(), so the line ending of all
        // formats built on this class follows that setting.
        m_eol = profile.values.recordSeparator.toUtf8();
        m_out.open(path);
        header();
    }
    void finish() override {
        footer();
        m_out.close();
    }
    // Discards the partly written output instead of closing it.
    void abort() override { m_out.discard(); }

protected:
    virtual void header() {}
    virtual void footer() {}
    // column indexes the export columns, so a row must hold no more values than there are columns.
    QString text(const QVariant& value, int column) const {
        return m_profile.values.format(value, m_columns[size_t(column)].type);
    }
    void line(const QString& text) {
        m_out.write(text);
        m_out.write(m_eol);
    }

    std::vector<ExportColumn> m_columns;
    ExportProfile m_profile;
    QByteArray m_eol;
    OutFile m_out;
};

// --- delimited text ---------------------------------------------------

class CsvWriter : public TextWriter {
protected:
    void header() override {
        // A null quote in the profile falls back to the double quote, so m_quote is never null.
        m_quote = m_profile.quote.isNull() ? QLatin1Char('"') : m_profile.quote;
        // A non-empty message from textDelimiterProblem stops the export before anything is
        // written.
        const QString problem = textDelimiterProblem(m_profile.delimiter, m_quote);
        if (!problem.isEmpty())
            throw ExchangeError(problem);
        m_eolText = m_profile.values.recordSeparator;
        // With a delimiter and a quote of one byte each (the usual case),
        // records are put together in UTF-8 directly; otherwise as text.
        m_bytewise = m_profile.delimiter.unicode() < 0x80 && m_quote.unicode() < 0x80;
        m_delimiterByte = char(m_profile.delimiter.unicode());
        m_quoteByte = char(m_quote.unicode());
        // Marks the five bytes that force quoting on the byte path.
        m_special.fill(false);
        for (const char c : {m_delimiterByte, m_quoteByte, '\r', '\n', '\t'})
            m_special[uchar(c)] = true;
        if (!m_profile.titleRow)
            return;
        // The title row always goes through the text path, even when data rows use bytes.
        m_line.resize(0);
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (i > 0)
                m_line += m_profile.delimiter;
            appendField(m_columns[i].heading());
        }
        endLine();
    }

public:
    void writeRow(const QVariantList& values) override {
        // Text path: the whole record is built in m_line, quoted field by field, and converted
        // once in endLine.
        if (!m_bytewise) {
            m_line.resize(0);
            for (int i = 0; i < values.size(); ++i) {
                if (i > 0)
                    m_line += m_profile.delimiter;
                appendField(text(values[i], i));
            }
            endLine();
            return;
        }
        m_bytes.resize(0);
        for (int i = 0; i < values.size(); ++i) {
            if (i > 0)
                appendByte(m_delimiterByte);
            // Each value is appended as UTF-8 straight into m_bytes, then quoted in place from its
            // start offset. The delimiter before it lies outside that range.
            const qsizetype start = m_bytes.size();
            m_profile.values.appendUtf8(m_bytes, values[i], m_columns[size_t(i)].type);
            quoteFrom(start);
        }
        // m_eol holds the same separator as m_eolText, already in UTF-8.
        m_bytes.append(m_eol);
        m_out.write(m_bytes);
    }

private:
    // A field is quoted when it holds the delimiter, the quote, a line
    // break or a tab, or begins or ends with a blank; quotes inside are
    // doubled.
    void appendField(const QString& f) {
        // For example, a value " x" is written as " x" in quotes, and say "hi" becomes "say
        // ""hi""".
        bool needs = !f.isEmpty() && (f.front().isSpace() || f.back().isSpace());
        for (qsizetype i = 0; !needs && i < f.size(); ++i) {
            const QChar c = f[i];
            needs = c == m_profile.delimiter || c == m_quote || c == QLatin1Char('\r') ||
                    c == QLatin1Char('\n') || c == QLatin1Char('\t');
        }
        if (!needs) {
            m_line += f;
            return;
        }
        m_line += m_quote;
        for (const QChar c : f) {
            if (c == m_quote)
                m_line += m_quote;
            m_line += c;
        }
        m_line += m_quote;
    }
    // One conversion and one write per record; the line's memory is kept.
    void endLine() {
        m_line += m_eolText;
        m_out.write(m_line.toUtf8());
    }

    // The same rule on the UTF-8 bytes of the field from `start` to the
    // end of the record so far. A delimiter or quote of one byte never
    // occurs inside the bytes of another character.
    void quoteFrom(qsizetype start) {
        const char* p = m_bytes.constData() + start;
        const qsizetype n = m_bytes.size() - start;
        // An empty value stays unquoted, as in appendField.
        if (n == 0)
            return;
        bool needs = isSpace(firstChar(p, n)) || isSpace(lastChar(p, n));
        for (qsizetype i = 0; !needs && i < n; ++i)
            needs = m_special[uchar(p[i])];
        if (!needs)
            return;
        // The field is copied out first, because resizing and appending to m_bytes overwrites, and
        // may move, the bytes p points to.
        m_field = QByteArray(p, n);
        m_bytes.resize(start);
        appendByte(m_quoteByte);
        for (const char c : std::as_const(m_field)) {
            if (c == m_quoteByte)
                appendByte(m_quoteByte);
            appendByte(c);
        }
        appendByte(m_quoteByte);
    }
    // QByteArray's append of one byte costs several times this.
    void appendByte(char c) {
        const qsizetype at = m_bytes.size();
        m_bytes.resize(at + 1);
        m_bytes.data()[at] = c;
    }
    // The first and the last character of UTF-8 bytes, as the UTF-16 unit
    // a text would hold there: a character beyond 16 bits is a surrogate,
    // which is no blank.
    static char32_t firstChar(const char* p, qsizetype n) {
        // Bytes past n read as 0, so a sequence cut off at the end is never read out of range.
        const auto b = [&](qsizetype i) { return i < n ? char32_t(uchar(p[i])) : char32_t(0); };
        const char32_t c = b(0);
        if (c < 0x80)
            return c;
        // For example, C2 A0 gives 0xA0, a no-break space, and E3 80 80 gives 0x3000. A four-byte
        // lead or a stray continuation byte yields the marker 0xD800.
        if (c >= 0xC0 && c < 0xE0)
            return ((c & 0x1F) << 6) | (b(1) & 0x3F);
        if (c >= 0xE0 && c < 0xF0)
            return ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        return 0xD800;
    }
    static char32_t lastChar(const char* p, qsizetype n) {
        qsizetype i = n - 1;
        // Steps back over at most three continuation bytes to the lead byte of the last character,
        // then decodes from there.
        while (i > 0 && n - i < 4 && (uchar(p[i]) & 0xC0) == 0x80)
            --i;
        return firstChar(p + i, n - i);
    }
    // 0xD800 and above, including firstChar's marker, never count as blanks.
    static bool isSpace(char32_t c) { return c < 0xD800 && QChar::isSpace(c); }

    QChar m_quote;
    QString m_eolText;
    // m_line, m_bytes and m_field are emptied with resize(0) on each use, so their capacity
    // carries over between rows.
    QString m_line;
    bool m_bytewise = false;
    char m_delimiterByte = ',';
    char m_quoteByte = '"';
    std::array<bool, 256> m_special{}; // the bytes that make a field quoted
    QByteArray m_bytes;
    QByteArray m_field;
};

// --- HTML ---------------------------------------------------------------

QString htmlEscape(const QString& text) {
    QString out = text.toHtmlEscaped(); // & < > "
    // toHtmlEscaped leaves the apostrophe alone, so it is replaced by its numeric reference here.
    out.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    // Line breaks and tabs stay as they are: the cells keep white space
    // (pre-wrap), and a spreadsheet reading the table keeps each record on
    // one row (a <br> would start a new one).
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return out;
}

class HtmlWriter : public TextWriter {
protected:
    void header() override {
        line(QStringLiteral("<!DOCTYPE html>"));
        // Titled by the list's name when the export was given one.
        line(QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title>")
                 .arg(htmlEscape(m_profile.listTitle.isEmpty() ? m_profile.values.tableName
                                                               : m_profile.listTitle)));
        // The style gives meaning to the classes used below: n right-aligns numeric cells, g makes
        // group rows bold and f sets summary rows in italics. pre-wrap keeps line breaks and tabs
        // visible.
        line(QStringLiteral(
            "<style>table{border-collapse:collapse}td,th{border:1px solid #999;padding:2px 4px;"
            "white-space:pre-wrap}td.n{text-align:right}tr.g td{font-weight:bold}"
            "tr.f td{font-style:italic}</style></head><body>"));
        line(QStringLiteral("<table>"));
        if (m_profile.titleRow) {
            QString row = QStringLiteral("<thead><tr>");
            for (const ExportColumn& c : m_columns)
                row += QStringLiteral("<th>") + htmlEscape(c.heading()) + QStringLiteral("</th>");
            line(row + QStringLiteral("</tr></thead>"));
        }
        // tbody is opened here and closed in footer(), so data, group and summary rows all land
        // inside it.
        line(QStringLiteral("<tbody>"));
    }
    void footer() override {
        line(QStringLiteral("</tbody>"));
        line(QStringLiteral("</table></body></html>"));
    }

public:
    void writeRow(const QVariantList& values) override {
        QString row = QStringLiteral("<tr>");
        for (int i = 0; i < values.size(); ++i) {
            row += isNumeric(m_columns[size_t(i)].type) ? QStringLiteral("<td class=\"n\">")
                                                        : QStringLiteral("<td>");
            row += htmlEscape(text(values[i], i)) + QStringLiteral("</td>");
        }
        line(row + QStringLiteral("</tr>"));
    }
    // A group's heading across the row, indented by its level.
    void writeGroupRow(int level, const QString& text) override {
        // The heading spans every column, and its indent is 0.3 + 1.5 × level em. For example,
        // level 2 gives 3.3em.
        line(QStringLiteral("<tr class=\"g\"><td colspan=\"%1\" style=\"padding-left:%2em\">")
                 .arg(m_columns.size())
                 .arg(0.3 + 1.5 * level) +
             htmlEscape(text) + QStringLiteral("</td></tr>"));
    }
    // The first argument is not used. Texts are placed by position and aligned like the data cell
    // of the same column.
    void writeSummaryRow(int, const QStringList& texts) override {
        QString row = QStringLiteral("<tr class=\"f\">");
        for (int i = 0; i < texts.size(); ++i)
            row += (isNumeric(m_columns[size_t(i)].type) ? QStringLiteral("<td class=\"n\">")
                                                         : QStringLiteral("<td>")) +
                   htmlEscape(texts[i]) + QStringLiteral("</td>");
        line(row + QStringLiteral("</tr>"));
    }
};

// --- XML ----------------------------------------------------------------
// <dataset table="dbo">
//   <fields><field name="PartCode" type="Text" size="20"/>...</fields>
//   <records><record><value field="PartCode">A-1</value>...</record></records>
// </dataset>
// A null value is an element without text and with null="true".

QString typeName(FieldType type) {
    // Text, and any value not listed, reaches the return after the switch and gives "Text".
    switch (type) {
    case FieldType::Integer:
        return QStringLiteral("Integer");
    case FieldType::SmallInt:
        return QStringLiteral("SmallInt");
    case FieldType::Float:
        return QStringLiteral("Float");
    case FieldType::Currency:
        return QStringLiteral("Currency");
    case FieldType::DateTime:
        return QStringLiteral("DateTime");
    case FieldType::Boolean:
        return QStringLiteral("Boolean");
    case FieldType::Memo:
        return QStringLiteral("Memo");
    case FieldType::Blob:
        return QStringLiteral("Blob");
    case FieldType::Text:
        break;
    }
    return QStringLiteral("Text");
}

// Characters XML 1.0 cannot hold at all (controls other than tab and line
// breaks, lone surrogates) are left out.
QString xmlSafe(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // For example, "a\x01b" becomes "ab", while tab, LF and CR are kept.
        if (u < 0x20 && u != 0x9 && u != 0xA && u != 0xD)
            continue;
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        // A high surrogate followed by a low one is a valid pair and is copied as two units. A
        // unit standing alone is dropped by the next check.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c.isSurrogate())
            continue;
        out += c;
    }
    return out;
}

// Element text with its carriage returns as character references: a reader
// turns a literal CR LF into LF, so the value would not come back whole.
void writeXmlText(QXmlStreamWriter& xml, const QString& text) {
    // For example, "a\r\nb" is written as the text a, the reference &#13;, then the text \nb. A
    // text without CR skips the loop and is written in one call.
    qsizetype from = 0;
    for (qsizetype cr = text.indexOf(QLatin1Char('\r')); cr >= 0;
         cr = text.indexOf(QLatin1Char('\r'), from)) {
        xml.writeCharacters(text.mid(from, cr - from));
        xml.writeEntityReference(QStringLiteral("#13"));
        from = cr + 1;
    }
    xml.writeCharacters(text.mid(from));
}

// Writes through its own QFile and QXmlStreamWriter, so the profile's record separator plays no
// part.
class XmlWriter : public Writer {
public:
    void begin(const QString& path, const std::vector<ExportColumn>& columns, const ExportProfile& profile,
               qint64) override {
        m_columns = columns;
        m_profile = profile;
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw ExchangeError(
                QStringLiteral("Cannot write the file \"%1\": %2").arg(path, m_file.errorString()));
        m_xml.setDevice(&m_file);
        m_xml.setAutoFormatting(true);
        m_xml.writeStartDocument();
        m_xml.writeStartElement(QStringLiteral("dataset"));
        m_xml.writeAttribute(QStringLiteral("table"), xmlSafe(profile.values.tableName));
        // fields is opened and closed here, and records is left open. finish() closes records and
        // then dataset.
        m_xml.writeStartElement(QStringLiteral("fields"));
        for (const ExportColumn& c : columns) {
            m_xml.writeEmptyElement(QStringLiteral("field"));
            m_xml.writeAttribute(QStringLiteral("name"), xmlSafe(c.name));
            m_xml.writeAttribute(QStringLiteral("type"), typeName(c.type));
            if (c.size > 0)
                m_xml.writeAttribute(QStringLiteral("size"), QString::number(c.size));
        }
        m_xml.writeEndElement();
        m_xml.writeStartElement(QStringLiteral("records"));
    }
    void writeRow(const QVariantList& values) override {
        m_xml.writeStartElement(QStringLiteral("record"));
        for (int i = 0; i < values.size(); ++i) {
            const ExportColumn& c = m_columns[size_t(i)];
            m_xml.writeStartElement(QStringLiteral("value"));
            m_xml.writeAttribute(QStringLiteral("field"), xmlSafe(c.name));
            // A null value gets null="true" and no text, which keeps it distinct from an empty
            // text.
            if (values[i].isNull())
                m_xml.writeAttribute(QStringLiteral("null"), QStringLiteral("true"));
            else
                writeXmlText(m_xml, xmlSafe(m_profile.values.format(values[i], c.type)));
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
        // Checked after each record, so a write error stops the export at the record where it
        // happened.
        check();
    }
    void finish() override {
        m_xml.writeEndElement();
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
        check();
        m_file.close();
    }
    // Closes the file without ending the open elements.
    void abort() override { m_file.close(); }

private:
    void check() {
        if (m_xml.hasError())
            throw ExchangeError(QStringLiteral("Cannot write the file \"%1\": %2")
                                    .arg(m_file.fileName(), m_file.errorString()));
    }
    std::vector<ExportColumn> m_columns;
    ExportProfile m_profile;
    QFile m_file;
    QXmlStreamWriter m_xml;
};

// --- SQL ----------------------------------------------------------------
// INSERT INTO dbo (PartCode, Price) VALUES ('A''1', 12.5);
// Texts between single quotes (quotes doubled, line breaks kept), numbers
// as plain decimals, flags as True/False, dates as ISO texts every engine
// reads; NULL for empty values.

QString sqlIdentifier(const QString& name) {
    // Compiled once. Names made of letters, digits and underscores that do not start with a digit
    // go out bare.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(name).hasMatch())
        return name;
    // Any other name is put in double quotes with inner double quotes doubled, so Part Code
    // becomes "Part Code".
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString sqlTableName(const QString& name) {
    // Each dot-separated part is handled on its own, so dbo.Part List becomes dbo."Part List".
    QStringList parts = name.split(QLatin1Char('.'));
    for (QString& p : parts)
        p = sqlIdentifier(p);
    return parts.join(QLatin1Char('.'));
}

class SqlWriter : public TextWriter {
protected:
    void header() override {
        QStringList names;
        for (const ExportColumn& c : m_columns)
            names << sqlIdentifier(c.name);
        // The statement text up to "VALUES (" is built once and reused for every row. An empty
        // table name becomes dbo.
        m_prefix = QStringLiteral("INSERT INTO %1 (%2) VALUES (")
                       .arg(sqlTableName(m_profile.values.tableName.isEmpty() ? QStringLiteral("dbo")
                                                                              : m_profile.values.tableName),
                            names.join(QStringLiteral(", ")));
    }

public:
    void writeRow(const QVariantList& values) override {
        QString out = m_prefix;
        for (int i = 0; i < values.size(); ++i) {
            if (i > 0)
                out += QStringLiteral(", ");
            out += literal(values[i], m_columns[size_t(i)].type);
        }
        line(out + QStringLiteral(");"));
    }

private:
    QString literal(const QVariant& v, FieldType type) const {
        // A null value of any type gives NULL before the type is looked at.
        if (v.isNull())
            return QStringLiteral("NULL");
        switch (type) {
        case FieldType::Integer:
        case FieldType::SmallInt:
            return QString::number(v.toLongLong());
        case FieldType::Float:
        case FieldType::Currency: {
            const QString n = ValueFormat().formatNumber(v.toDouble(), false);
            // An empty formatted number is written as NULL.
            return n.isEmpty() ? QStringLiteral("NULL") : n;
        }
        case FieldType::Boolean: // the SQL keywords, as the program writes flags
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case FieldType::DateTime: {
            const QDateTime d = v.toDateTime();
            // The value is written in the yyyy-MM-dd HH:mm:ss form between single quotes, with no
            // fraction of a second and no time zone.
            return QLatin1Char('\'') + d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\'');
        }
        case FieldType::Blob:
            // Binary values become an X'...' literal with two lowercase hex digits per byte.
            return QStringLiteral("X'") + QString::fromLatin1(v.toByteArray().toHex()) + QLatin1Char('\'');
        case FieldType::Memo:
        case FieldType::Text:
            break;
        }
        QString t = v.toString();
        t.remove(QChar(0)); // no engine keeps a NUL inside a text
        // For example, O'Brien is written as 'O''Brien'.
        t.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1Char('\'') + t + QLatin1Char('\'');
    }
    QString m_prefix;
};

// --- SYLK ---------------------------------------------------------------
// ID;PKelmora / C;Y1;X1;K"text" / C;Y2;X3;K12.5 / E
// Inside a text ';' is doubled; line breaks and tabs become spaces (SYLK
// has no way to hold them).

class SylkWriter : public TextWriter {
protected:
    void header() override {
        line(QStringLiteral("ID;PKelmora;N;E"));
        if (m_profile.titleRow) {
            // With a title row, titles take row 1 and data rows start at 2; without one, data
            // starts at 1.
            ++m_row;
            for (int i = 0; i < int(m_columns.size()); ++i)
                cell(i, quoted(m_columns[size_t(i)].heading()));
        }
    }
    void footer() override { line(QStringLiteral("E")); }

public:
    void writeRow(const QVariantList& values) override {
        ++m_row;
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            // A null value writes no cell at all.
            if (v.isNull())
                continue;
            const FieldType type = m_columns[size_t(i)].type;
            // Numeric types are written as bare numbers, and everything else as a quoted text.
            if (isNumeric(type))
                cell(i, ValueFormat().formatNumber(v.toDouble(), false));
            else
                cell(i, quoted(text(v, i)));
        }
    }

private:
    static QString quoted(const QString& t) {
        QString s = singleLine(t);
        // The text is passed through singleLine first, then each ';' is doubled: a;b becomes
        // "a;;b".
        s.replace(QLatin1Char(';'), QLatin1String(";;"));
        return QLatin1Char('"') + s + QLatin1Char('"');
    }
    void cell(int column, const QString& value) {
        // For example, the second column of the first data row after a title row gives C;Y2;X2;K
        // followed by its value.
        line(QStringLiteral("C;Y%1;X%2;K%3").arg(m_row).arg(column + 1).arg(value));
    }
    int m_row = 0;
};

// --- DIF ----------------------------------------------------------------

class DifWriter : public TextWriter {
public:
    void begin(const QString& path, const std::vector<ExportColumn>& columns, const ExportProfile& profile,
               qint64 rowCount) override {
        // The tuple count must be known before TextWriter::begin calls header(), which writes it.
        // A negative rowCount gives 0, and a title row adds one, so 10 rows with a title give 11.
        m_rows = rowCount < 0 ? 0 : rowCount + (profile.titleRow ? 1 : 0);
        TextWriter::begin(path, columns, profile, rowCount);
    }

protected:
    void header() override {
        // Each header item takes three lines: the topic, then the vector and value numbers, then a
        // string.
        item(QStringLiteral("TABLE"), 0, 1, quoted(m_profile.values.tableName));
        item(QStringLiteral("VECTORS"), 0, int(m_columns.size()), QStringLiteral("\"\""));
        item(QStringLiteral("TUPLES"), 0, int(m_rows), QStringLiteral("\"\""));
        item(QStringLiteral("DATA"), 0, 0, QStringLiteral("\"\""));
        if (m_profile.titleRow) {
            // The title row is a tuple like any data row, opened by -1,0 and BOT.
            line(QStringLiteral("-1,0"));
            line(QStringLiteral("BOT"));
            for (const ExportColumn& c : m_columns)
                string(c.heading());
        }
    }
    void footer() override {
        line(QStringLiteral("-1,0"));
        line(QStringLiteral("EOD"));
    }

public:
    void writeRow(const QVariantList& values) override {
        line(QStringLiteral("-1,0"));
        line(QStringLiteral("BOT"));
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            const FieldType type = m_columns[size_t(i)].type;
            // Each cell takes two lines: a type and number line, then a value line. Null cells are
            // written as empty strings.
            if (v.isNull()) {
                line(QStringLiteral("1,0"));
                line(QStringLiteral("\"\""));
            } else if (isNumeric(type)) {
                // A number puts its value on the first line and V on the second.
                line(QStringLiteral("0,") + ValueFormat().formatNumber(v.toDouble(), false));
                line(QStringLiteral("V"));
            } else if (type == FieldType::Boolean) {
                // A flag carries 1 or 0 as its number and TRUE or FALSE as its value.
                line(QStringLiteral("0,%1").arg(v.toBool() ? 1 : 0));
                line(v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            } else {
                string(text(v, i));
            }
        }
    }

private:
    static QString quoted(const QString& t) {
        QString s = singleLine(t);
        // Inside a DIF string, a double quote is doubled.
        s.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    }
    void string(const QString& t) {
        line(QStringLiteral("1,0"));
        line(quoted(t));
    }
    void item(const QString& topic, int vector, int value, const QString& text) {
        line(topic);
        line(QStringLiteral("%1,%2").arg(vector).arg(value));
        line(text);
    }
    qint64 m_rows = 0;
};

// --- LDIF ---------------------------------------------------------------
// One entry per record: "dn: <first field>=<value>,cn=<table>", then one
// line per field with a value. Values that are not safe strings (non-ASCII,
// line breaks, a leading blank, ':' or '<', a trailing blank) are base64
// ("name:: ..."); long lines are folded.

bool ldifSafe(const QString& value) {
    // An empty value counts as safe and is written without base64.
    if (value.isEmpty())
        return true;
    const QChar first = value.front();
    if (first == QLatin1Char(' ') || first == QLatin1Char(':') || first == QLatin1Char('<'))
        return false;
    if (value.back() == QLatin1Char(' '))
        return false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        // Any NUL, CR, LF or character above 127 forces base64.
        if (u == 0 || u == '\r' || u == '\n' || u > 127)
            return false;
    }
    return true;
}

QString ldifAttributeName(const QString& name) {
    QString out;
    for (const QChar c : name)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') ? c : QLatin1Char('-');
    if (out.isEmpty() || !out.front().isLetter())
        out.prepend(QLatin1Char('x'));
    return out;
}

// A distinguished-name value with , + " \ < > ; = and a leading # or
// blank escaped.
QString dnEscape(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // For example, Smith, J becomes Smith\, J. A leading # or blank and a trailing blank get a
        // backslash as well.
        if (QStringLiteral(",+\"\\<>;=").contains(c) ||
            (i == 0 && (c == QLatin1Char('#') || c == QLatin1Char(' '))) ||
            (i == value.size() - 1 && c == QLatin1Char(' ')))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

class LdifWriter : public TextWriter {
protected:
    void header() override { line(QStringLiteral("version: 1")); }

public:
    void writeRow(const QVariantList& values) override {
        ++m_record;
        // A blank line before each entry separates it from the previous entry and from the version
        // line.
        line(QString());
        const QString firstValue = values.isEmpty() ? QString() : text(values[0], 0);
        // For example, a first column PartCode holding A-1 in table Parts gives
        // PartCode=A-1,cn=Parts. An empty first value gives record=N, where N is the 1-based
        // record count.
        const QString rdn = firstValue.isEmpty() ? QStringLiteral("record=%1").arg(m_record)
                                                 : ldifAttributeName(m_columns[0].name) + QLatin1Char('=') +
                                                       dnEscape(firstValue);
        attribute(QStringLiteral("dn"), rdn + QStringLiteral(",cn=") + dnEscape(m_profile.values.tableName));
        for (int i = 0; i < values.size(); ++i) {
            // A null value gets no line, while an empty non-null value still gets one.
            if (values[i].isNull())
                continue;
            attribute(ldifAttributeName(m_columns[size_t(i)].name), text(values[i], i));
        }
    }

private:
    void attribute(const QString& name, const QString& value) {
        // The dn goes through the same test, so a dn with non-ASCII text is also written in base64
        // as dn::.
        const QString l = ldifSafe(value)
                              ? name + QStringLiteral(": ") + value
                              : name + QStringLiteral(":: ") + QString::fromLatin1(value.toUtf8().toBase64());
        // Lines longer than 76 characters go on in lines beginning with a blank.
        if (l.size() <= 76) {
            line(l);
            return;
        }
        // For example, a 200-character line is written as 76 characters, then a blank plus 75,
        // then a blank plus the last 49.
        line(l.left(76));
        for (qsizetype at = 76; at < l.size(); at += 75)
            line(QLatin1Char(' ') + l.mid(at, 75));
    }
    int m_record = 0;
};

// --- RTF ----------------------------------------------------------------
// A table: one \trowd ... \row per record; \ { } escaped, characters
// outside ASCII as \uN? escapes, line breaks as \line, tabs as \tab.

QString rtfEscape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += QLatin1Char('\\');
            out += QChar(u);
        } else if (u == '\r') {
            // CR LF gives a single \line.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("\\line ");
        } else if (u == '\n') {
            out += QLatin1String("\\line ");
        } else if (u == '\t') {
            out += QLatin1String("\\tab ");
        } else if (u < 0x20) {
            // Other control characters are dropped.
            continue;
        } else if (u < 0x80) {
            out += QChar(u);
        } else {
            // RTF's \u takes a signed 16-bit number; each UTF-16 unit of a
            // surrogate pair is written on its own.
            out += QStringLiteral("\\u%1?").arg(int(qint16(u)));
        }
    }
    return out;
}

class RtfWriter : public TextWriter {
protected:
    void header() override {
        line(QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Liberation Sans;}}"));
        line(QStringLiteral("\\paperw16838\\paperh11906\\landscape\\margl720\\margr720\\fs18"));
        QString def = QStringLiteral("\\trowd\\trgaph60");
        // Widths are in twips: 15000 split evenly, with at least 600 per column. Four columns give
        // right edges 3750, 7500, 11250 and 15000, while 40 columns get 600 each and the table
        // runs to 24000.
        const int width = std::max(600, 15000 / std::max<int>(1, int(m_columns.size())));
        for (int i = 0; i < int(m_columns.size()); ++i)
            def += QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx%1")
                       .arg(width * (i + 1));
        // The row definition is built once and written before the cells of every row, the title
        // row included.
        m_rowDef = def;
        if (m_profile.titleRow) {
            QStringList titles;
            for (const ExportColumn& c : m_columns)
                titles << c.heading();
            row(titles, true);
        }
    }
    // } closes the group opened by {\rtf1 in header().
    void footer() override { line(QStringLiteral("\\pard}")); }

public:
    void writeRow(const QVariantList& values) override {
        QStringList cells;
        for (int i = 0; i < values.size(); ++i)
            cells << text(values[i], i);
        row(cells, false);
    }

private:
    void row(const QStringList& cells, bool bold) {
        // Each cell is its own brace group, so the \b of a title cell ends at that cell's closing
        // brace.
        QString out = m_rowDef;
        for (const QString& c : cells)
            out += QStringLiteral("\\pard\\intbl{") + (bold ? QStringLiteral("\\b ") : QString()) +
                   rtfEscape(c) + QStringLiteral("}\\cell");
        line(out + QStringLiteral("\\row"));
    }
    QString m_rowDef;
};

} // namespace

// Each factory returns a new writer. It expects begin(), then writeRow() for each record, then
// finish() or abort().
std::unique_ptr<Writer> makeCsvWriter() {
    return std::make_unique<CsvWriter>();
}
std::unique_ptr<Writer> makeHtmlWriter() {
    return std::make_unique<HtmlWriter>();
}
std::unique_ptr<Writer> makeXmlWriter() {
    return std::make_unique<XmlWriter>();
}
std::unique_ptr<Writer> makeSqlWriter() {
    return std::make_unique<SqlWriter>();
}
std::unique_ptr<Writer> makeSylkWriter() {
    return std::make_unique<SylkWriter>();
}
std::unique_ptr<Writer> makeDifWriter() {
    return std::make_unique<DifWriter>();
}
std::unique_ptr<Writer> makeLdifWriter() {
    return std::make_unique<LdifWriter>();
}
std::unique_ptr<Writer> makeRtfWriter() {
    return std::make_unique<RtfWriter>();
}

} // namespace kelmora::exchange::detail
