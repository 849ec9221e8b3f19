// XML data files as the export writes them:
//
//   <dataset table="dbo"><fields><field name="PartCode" type="Text"/>...</fields>
//   <records><record><value field="PartCode">P-1</value><value field="Price" null="true"/>
//   ...</record>...</records></dataset>
//
// and plain ones with one child element per value, named after its column:
//
//   <Data><Row><PartCode>P-1</PartCode><PartName>Belt</PartName></Row>...</Data>
//
// The row element is found, not named: the first element whose children
// hold only text is a row, and so is every later element at its depth.
// The columns are the declared fields, else the children of the first row
// in their order; a row's values are matched by name. Read as a stream,
// chunk by chunk, with the limits of a value and a record kept while it
// is read.

#include "platform/exchange/import_source.h"
#include "platform/exchange/read_limits.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <optional>

namespace kelmora::exchange {

namespace {

class XmlSource : public ImportSource {
public:
    explicit XmlSource(const QString& path)
        : m_file(path) {
        if (!m_file.open(QIODevice::ReadOnly))
            throw SourceError(QStringLiteral("The file \"%1\" cannot be opened: %2")
                                  .arg(QFileInfo(path).fileName(), m_file.errorString()));
        m_size = m_file.size();
        m_first = readRow();
        if (!m_declared.isEmpty()) {
            m_columns = m_declared;
        } else if (m_first) {
            for (const auto& [name, value] : *m_first) {
                if (!m_columns.contains(name))
                    m_columns << name;
            }
        }
    }

    QStringList columns() const override { return m_columns; }

    bool next(QVariantList& row) override {
        std::optional<Pairs> pairs;
        if (m_first) {
            pairs = std::move(m_first);
            m_first.reset();
        } else {
            pairs = readRow();
        }
        if (!pairs)
            return false;
        row.clear();
        for (int i = 0; i < m_columns.size(); ++i)
            row.append(QVariant());
        for (const auto& [name, value] : *pairs) {
            const qsizetype i = m_columns.indexOf(name);
            if (i >= 0)
                row[i] = value;
        }
        return true;
    }

    double progress() const override { return m_size > 0 ? double(m_file.pos()) / double(m_size) : -1.0; }

private:
    using Pairs = std::vector<std::pair<QString, QVariant>>;

    struct Open {
        QString name; // the "field" attribute, else the element's name
        QString text;
        bool null = false;
        bool hasChildren = false;
        Pairs children;           // leaf children: name and value
        qsizetype chars = 0;      // of the children's values
        bool declaration = false; // a <field> of <fields>: read, not a value
    };

    SourceError refused(const QString& why) const {
        return SourceError(QStringLiteral("The file \"%1\" cannot be read (line %2): %3")
                               .arg(QFileInfo(m_file.fileName()).fileName())
                               .arg(m_xml.lineNumber())
                               .arg(why));
    }

    // Hands the next chunk to the parser; false at the end of the file.
    bool feed() {
        char buffer[65536];
        const qint64 n = m_file.read(buffer, sizeof buffer);
        if (n < 0)
            throw SourceError(QStringLiteral("The file \"%1\" cannot be read: %2")
                                  .arg(QFileInfo(m_file.fileName()).fileName(), m_file.errorString()));
        if (n == 0)
            return false;
        // No text or tag runs on without markup for longer than a value
        // may: the parser would hold all of it before handing it over.
        for (qint64 i = 0; i < n; ++i) {
            if (buffer[i] == '<' || buffer[i] == '>')
                m_run = 0;
            else if (++m_run > kMarkupRunBytes)
                throw refused(QStringLiteral("a text or tag is longer than %1 bytes").arg(kMarkupRunBytes));
        }
        m_xml.addData(QByteArray(buffer, qsizetype(n)));
        return true;
    }

    std::optional<Pairs> readRow() {
        for (;;) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token == QXmlStreamReader::Invalid &&
                m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_ended) {
                if (!feed())
                    m_ended = true;
                continue;
            }
            if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
                break;
            switch (token) {
            case QXmlStreamReader::StartElement: {
                if (m_stack.size() >= 64)
                    throw refused(QStringLiteral("the elements are nested more than 64 deep"));
                const QXmlStreamAttributes attributes = m_xml.attributes();
                if (m_xml.name() == QLatin1String("field") && !m_stack.empty() &&
                    m_stack.back().name == QLatin1String("fields") &&
                    attributes.hasAttribute(QStringLiteral("name"))) {
                    if (m_declared.size() >= kMaxColumns)
                        throw refused(QStringLiteral("more than %1 fields are declared").arg(kMaxColumns));
                    m_declared << attributes.value(QStringLiteral("name")).toString();
                    Open declaration;
                    declaration.declaration = true;
                    m_stack.push_back(std::move(declaration));
                    break;
                }
                if (!m_stack.empty())
                    m_stack.back().hasChildren = true;
                Open open;
                open.name = attributes.hasAttribute(QStringLiteral("field"))
                                ? attributes.value(QStringLiteral("field")).toString()
                                : m_xml.name().toString();
                open.null = attributes.value(QStringLiteral("null")) == QLatin1String("true");
                m_stack.push_back(std::move(open));
                break;
            }
            case QXmlStreamReader::Characters:
                if (!m_stack.empty() && !m_stack.back().declaration) {
                    Open& open = m_stack.back();
                    if (open.text.size() + m_xml.text().size() > kValueChars)
                        throw refused(QStringLiteral("the value of \"%1\" is longer than %2 characters")
                                          .arg(open.name.left(40))
                                          .arg(kValueChars));
                    open.text += m_xml.text();
                }
                break;
            case QXmlStreamReader::EndElement: {
                if (m_stack.empty())
                    break;
                Open done = std::move(m_stack.back());
                m_stack.pop_back();
                if (done.declaration)
                    break;
                const int depth = int(m_stack.size()); // of the element just ended, from 0
                if (!done.hasChildren) {
                    if (!m_stack.empty()) {
                        Open& parent = m_stack.back();
                        parent.chars += done.text.size();
                        if (parent.children.size() >= size_t(kMaxColumns) || parent.chars > kRecordChars)
                            throw refused(
                                QStringLiteral("a record holds more than %1 values or %2 characters")
                                    .arg(kMaxColumns)
                                    .arg(kRecordChars));
                        parent.children.emplace_back(done.name, done.null ? QVariant() : QVariant(done.text));
                    }
                    break;
                }
                if (depth > 0 && !done.children.empty() && (m_rowDepth < 0 || depth == m_rowDepth)) {
                    m_rowDepth = depth;
                    return std::move(done.children);
                }
                break;
            }
            default:
                break;
            }
        }
        if (m_xml.hasError())
            throw SourceError(QStringLiteral("The file \"%1\" is no XML that can be read (line %2): %3")
                                  .arg(QFileInfo(m_file.fileName()).fileName())
                                  .arg(m_xml.lineNumber())
                                  .arg(m_xml.errorString()));
        return std::nullopt;
    }

    QFile m_file;
    QXmlStreamReader m_xml;
    qint64 m_size = 0;
    std::vector<Open> m_stack;
    qint64 m_run = 0;
    bool m_ended = false;
    int m_rowDepth = -1;
    std::optional<Pairs> m_first;
    QStringList m_declared;
    QStringList m_columns;
};

} // namespace

std::unique_ptr<ImportSource> openXmlSource(const QString& path) {
    return std::make_unique<XmlSource>(path);
}

} // namespace kelmora::exchange
