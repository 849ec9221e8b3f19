// Word documents (.docx): a table in a zip package made with libzip. The
// document part is written to a temporary file row by row and packed at
// the end, so no list is held in memory.

#include "platform/exchange/writers_internal.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <zip.h>

namespace kelmora::exchange::detail {

namespace {

using db::FieldType;

// Text for a w:t element: & < > escaped, characters XML cannot hold left
// out.
QString wordEscape(const QString& text) {
    // Only &, < and > are replaced, since the result goes between w:t tags and never into an
    // attribute.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // All controls below 0x20 are dropped, tab and line breaks included. runs() turns those
        // into w:tab and w:br before text gets here. U+FFFE and U+FFFF are dropped because XML
        // cannot hold them.
        if (u == '&')
            out += QLatin1String("&amp;");
        else if (u == '<')
            out += QLatin1String("&lt;");
        else if (u == '>')
            out += QLatin1String("&gt;");
        else if (u < 0x20 || u == 0xFFFE || u == 0xFFFF)
            continue;
        else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // A surrogate pair is copied only when whole, and i skips its low half. A lone
            // surrogate falls to the next branch and is dropped.
            out += c;
            out += text[++i];
        } else if (c.isSurrogate())
            continue;
        else
            out += c;
    }
    return out;
}

// The runs of a cell's paragraph: line breaks become w:br, tabs w:tab.
QString runs(const QString& text, bool bold) {
    const QString props = bold ? QStringLiteral("<w:rPr><w:b/></w:rPr>") : QString();
    QString out = QStringLiteral("<w:r>") + props;
    // pending gathers text until a break or tab ends it. flush writes it as one w:t, with
    // xml:space preserve keeping edge spaces, and writes nothing when it is empty.
    QString pending;
    const auto flush = [&] {
        if (!pending.isEmpty())
            out += QStringLiteral("<w:t xml:space=\"preserve\">") + wordEscape(pending) +
                   QStringLiteral("</w:t>");
        pending.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // A \r\n pair is one break. For example, "a\r\nb\tc" gives w:t a, w:br, w:t b, w:tab,
            // w:t c in one run, while empty text gives an empty run.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            flush();
            out += QStringLiteral("<w:br/>");
        } else if (c == QLatin1Char('\t')) {
            flush();
            out += QStringLiteral("<w:tab/>");
        } else {
            pending += c;
        }
    }
    flush();
    return out + QStringLiteral("</w:r>");
}

// zip_source_buffer takes these with freep 0, so libzip never frees them. As string literals, they
// outlast zip_close, when libzip writes them.
const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";

const char* kRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>";

// The call order is begin, rows, then finish, or abort on failure. begin starts the temporary
// document part beside the target, and each row call appends one w:tr. finish closes the XML and
// packs it with the two fixed parts.
class DocxWriter : public Writer {
public:
    void begin(const QString& path, const std::vector<ExportColumn>& columns, const ExportProfile& profile,
               qint64) override {
        m_columns = columns;
        m_profile = profile;
        m_path = path;
        // The qint64 argument is unused. QTemporaryFile only provides a unique name in the
        // target's folder; it is closed at once and the part is written through m_out.
        m_body.setFileTemplate(QFileInfo(path).absolutePath() + QStringLiteral("/.document.XXXXXX.xml"));
        if (!m_body.open())
            throw ExchangeError(
                QStringLiteral("Cannot write in the folder \"%1\": %2")
                    .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()), m_body.errorString()));
        m_bodyPath = m_body.fileName();
        m_body.close();
        m_out.open(m_bodyPath);
        m_out.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                    "<w:body><w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>"
                    "<w:top w:val=\"single\" w:sz=\"4\"/><w:left w:val=\"single\" w:sz=\"4\"/>"
                    "<w:bottom w:val=\"single\" w:sz=\"4\"/><w:right w:val=\"single\" w:sz=\"4\"/>"
                    "<w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV w:val=\"single\" w:sz=\"4\"/>"
                    "</w:tblBorders></w:tblPr><w:tblGrid>");
        for (size_t i = 0; i < columns.size(); ++i)
            m_out.write("<w:gridCol/>");
        m_out.write("</w:tblGrid>");
        // The title row holds the column headings in bold and carries w:tblHeader, which marks it
        // as the table's header row.
        if (profile.titleRow) {
            QStringList titles;
            for (const ExportColumn& c : columns)
                titles << c.heading();
            row(titles, true);
        }
    }

    void writeRow(const QVariantList& values) override {
        // formattedRow turns the values into cell texts with the profile's value formats.
        row(formattedRow(m_profile.values, m_columns, values), false);
    }
    // A group's heading in one cell across the table, indented by its level.
    void writeGroupRow(int level, const QString& text) override {
        // gridSpan is the column count, so the one cell spans the table. The indent is 360 per
        // level: level 2 gives w:left="720".
        m_out.write(QStringLiteral("<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"%1\"/></w:tcPr><w:p><w:pPr>"
                                   "<w:ind w:left=\"%2\"/></w:pPr>")
                        .arg(m_columns.size())
                        .arg(360 * level) +
                    runs(text, true) + QStringLiteral("</w:p></w:tc></w:tr>"));
    }
    // The level is ignored, and the texts are written like a data row, with numeric columns
    // right-aligned.
    void writeSummaryRow(int, const QStringList& texts) override { row(texts, false); }

    void finish() override {
        m_out.write("</w:tbl><w:p/><w:sectPr><w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>"
                    "<w:pgMar w:top=\"720\" w:right=\"720\" w:bottom=\"720\" w:left=\"720\"/></w:sectPr>"
                    "</w:body></w:document>");
        m_out.close();
        int error = 0;
        // Nothing reaches the target path before zip_close. ZIP_TRUNCATE starts the archive empty
        // even when the file exists.
        zip_t* zip = zip_open(QFile::encodeName(m_path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!zip)
            throw ExchangeError(
                QStringLiteral("Cannot write the file \"%1\".").arg(QDir::toNativeSeparators(m_path)));
        const auto add = [&](const char* name, zip_source_t* source) {
            // zip_file_add leaves a refused source with the caller, so it is freed here. The
            // archive is then discarded unwritten.
            if (!source || zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8) < 0) {
                const QString why = QString::fromUtf8(zip_strerror(zip));
                if (source)
                    zip_source_free(source);
                zip_discard(zip);
                throw ExchangeError(QStringLiteral("Cannot write the file \"%1\": %2")
                                        .arg(QDir::toNativeSeparators(m_path), why));
            }
        };
        add("[Content_Types].xml", zip_source_buffer(zip, kContentTypes, strlen(kContentTypes), 0));
        add("_rels/.rels", zip_source_buffer(zip, kRelationships, strlen(kRelationships), 0));
        // zip_source_file reads the temporary part only while the archive is written, so the part
        // is removed after zip_close succeeds.
        add("word/document.xml", zip_source_file(zip, QFile::encodeName(m_bodyPath).constData(), 0, -1));
        // A failed zip_close leaves the archive open, so zip_discard must still release it.
        if (zip_close(zip) < 0) {
            const QString why = QString::fromUtf8(zip_strerror(zip));
            zip_discard(zip);
            throw ExchangeError(QStringLiteral("Cannot write the file \"%1\": %2")
                                    .arg(QDir::toNativeSeparators(m_path), why));
        }
        // If anything above throws, the temporary part stays until abort or the destructor removes
        // it.
        QFile::remove(m_bodyPath);
    }

    void abort() override {
        m_out.discard();
        // m_bodyPath stays empty when begin failed before naming the part.
        if (!m_bodyPath.isEmpty())
            QFile::remove(m_bodyPath);
    }

    ~DocxWriter() override {
        if (!m_bodyPath.isEmpty())
            QFile::remove(m_bodyPath);
    }

private:
    void row(const QStringList& cells, bool title) {
        QString out =
            title ? QStringLiteral("<w:tr><w:trPr><w:tblHeader/></w:trPr>") : QStringLiteral("<w:tr>");
        for (int i = 0; i < cells.size(); ++i) {
            // Cell i takes column i's type. Title cells are never right-aligned.
            const bool right = !title && isNumeric(m_columns[size_t(i)].type);
            out += QStringLiteral("<w:tc><w:p>") +
                   (right ? QStringLiteral("<w:pPr><w:jc w:val=\"right\"/></w:pPr>") : QString()) +
                   runs(cells[i], title) + QStringLiteral("</w:p></w:tc>");
        }
        // Each row is built in memory and written in one call, so memory holds one row at a time.
        m_out.write(out + QStringLiteral("</w:tr>"));
    }

    std::vector<ExportColumn> m_columns;
    ExportProfile m_profile;
    QString m_path;
    QTemporaryFile m_body;
    QString m_bodyPath;
    OutFile m_out;
};

} // namespace

// The new writer does nothing until begin is called.
std::unique_ptr<Writer> makeDocxWriter() {
    return std::make_unique<DocxWriter>();
}

} // namespace kelmora::exchange::detail
