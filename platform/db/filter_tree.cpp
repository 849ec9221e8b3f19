/*
 * Converts filters between three forms: a RowFilter of per-column field filters plus a free tree,
 * one FilterNode tree, and an XML filter file. filterTree merges the column filters and the free
 * tree into one tree; rowFilterOf splits a tree back, dropping empty groups and moving the
 * children a column filter can hold into column filters. writeFilterFile and saveFilterFile write
 * a tree under a versioned <filter> root; readFilterFile and loadFilterFile parse it through
 * FileReader, which bounds size, depth and counts, checks attributes, operators and values against
 * each field's type, and throws FilterFileError naming file and line. The typeOf callback gives
 * each field's type and so decides which fields a file may name.
 */
#include "platform/db/filter_tree.h"

#include "platform/core/date_format.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>

namespace kelmora::db {

namespace {

// A leaf for one condition of a column filter, carrying that filter's field and type.
FilterNode conditionOf(const FieldFilter& f, const FilterCondition& c) {
    return FilterNode::makeCondition(f.field, f.type, c.op, c.value);
}

// The tree without its empty groups; nothing when nothing is left.
std::optional<FilterNode> pruned(const FilterNode& node) {
    // A leaf is kept as it stands; a group is rebuilt from the children that survive. Example:
    // and(or(), and()) loses both inner groups, is then empty itself, and yields nothing.
    if (!node.group)
        return node;
    FilterNode out = FilterNode::makeGroup(node.join);
    for (const FilterNode& child : node.children)
        if (std::optional<FilterNode> kept = pruned(child))
            out.children.push_back(std::move(*kept));
    if (out.children.empty())
        return std::nullopt;
    return out;
}

// The field filter a child of an "and" root stands for; nothing when it is
// not one a column filter can hold.
std::optional<FieldFilter> fieldFilterOf(const FilterNode& child) {
    // A single leaf becomes a filter of one condition with orJoined false.
    if (!child.group)
        return FieldFilter{child.field, child.type, {child.condition}, false};
    // Negated joins (notAnd, notOr) have no column-filter form, so such groups stay in the free
    // tree.
    if (child.join != FilterJoin::And && child.join != FilterJoin::Or)
        return std::nullopt;
    FieldFilter f;
    f.orJoined = child.join == FilterJoin::Or;
    // Each child must be a leaf on one field, compared ignoring case; the first leaf fixes the
    // field and its type.
    for (const FilterNode& c : child.children) {
        if (c.group)
            return std::nullopt;
        if (f.conditions.empty()) {
            f.field = c.field;
            f.type = c.type;
        } else if (c.field.compare(f.field, Qt::CaseInsensitive) != 0) {
            return std::nullopt;
        }
        f.conditions.push_back(c.condition);
    }
    return f;
}

// Operator spellings used both when writing and when reading files, so renaming one makes files
// that hold the old name unreadable.
struct OperatorName {
    FilterOperator op;
    const char* name;
};
// Both lookups scan this table in order and take the first match; note that IsNull and IsNotNull
// are spelled "blank" and "notBlank".
const OperatorName kOperatorNames[] = {
    {FilterOperator::Equal, "equal"},
    {FilterOperator::NotEqual, "notEqual"},
    {FilterOperator::Less, "less"},
    {FilterOperator::LessEqual, "lessEqual"},
    {FilterOperator::Greater, "greater"},
    {FilterOperator::GreaterEqual, "greaterEqual"},
    {FilterOperator::Like, "like"},
    {FilterOperator::NotLike, "notLike"},
    {FilterOperator::IsNull, "blank"},
    {FilterOperator::IsNotNull, "notBlank"},
    {FilterOperator::BeginsWith, "beginsWith"},
    {FilterOperator::DoesNotBeginWith, "doesNotBeginWith"},
    {FilterOperator::EndsWith, "endsWith"},
    {FilterOperator::DoesNotEndWith, "doesNotEndWith"},
    {FilterOperator::Contains, "contains"},
    {FilterOperator::DoesNotContain, "doesNotContain"},
    {FilterOperator::Between, "between"},
    {FilterOperator::NotBetween, "notBetween"},
    {FilterOperator::InList, "inList"},
    {FilterOperator::NotInList, "notInList"},
    {FilterOperator::Yesterday, "yesterday"},
    {FilterOperator::Today, "today"},
    {FilterOperator::Tomorrow, "tomorrow"},
    {FilterOperator::LastWeek, "lastWeek"},
    {FilterOperator::LastMonth, "lastMonth"},
    {FilterOperator::LastYear, "lastYear"},
    {FilterOperator::ThisWeek, "thisWeek"},
    {FilterOperator::ThisMonth, "thisMonth"},
    {FilterOperator::ThisYear, "thisYear"},
    {FilterOperator::NextWeek, "nextWeek"},
    {FilterOperator::NextMonth, "nextMonth"},
    {FilterOperator::NextYear, "nextYear"},
};

// Join spellings of the file's join attribute; readGroup matches the text against these four.
const char* joinName(FilterJoin join) {
    switch (join) {
    case FilterJoin::And:
        return "and";
    case FilterJoin::Or:
        return "or";
    case FilterJoin::NotAnd:
        return "notAnd";
    case FilterJoin::NotOr:
        return "notOr";
    }
    return "and";
}

// Relies on the enum order: every operator from Yesterday to NextYear is a period, which takes no
// value and applies to date-time fields only.
bool isPeriodOperator(FilterOperator op) {
    return op >= FilterOperator::Yesterday && op <= FilterOperator::NextYear;
}

// Likewise relies on BeginsWith to DoesNotContain being contiguous in the enum.
bool isPatternOperator(FilterOperator op) {
    return op == FilterOperator::Like || op == FilterOperator::NotLike ||
           (op >= FilterOperator::BeginsWith && op <= FilterOperator::DoesNotContain);
}

// The text of one value in the form readValue parses back: whole numbers in decimal, doubles with
// 17 significant digits so they read back unchanged (0.1 gives "0.10000000000000001"), a QDate
// alone as yyyy-MM-dd, whose ten characters readValue recognises by length, and a date-time as its
// naive reading with seconds.
QString valueText(FieldType type, const QVariant& value) {
    switch (type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
        return QString::number(value.toLongLong());
    case FieldType::Float:
    case FieldType::Currency:
        return QString::number(value.toDouble(), 'g', 17);
    case FieldType::DateTime:
        if (value.metaType().id() == QMetaType::QDate)
            return value.toDate().toString(Qt::ISODate);
        return dates::naive(value.toDateTime()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    case FieldType::Boolean:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return value.toString();
    }
}

// Reads one filter document from memory; every error throws FilterFileError with the reader's
// current line. The callback is held by reference, so a reader must not outlive it; readFilterFile
// uses it as a temporary.
class FileReader {
public:
    FileReader(const QByteArray& data, const QString& fileName,
               const std::function<std::optional<FieldType>(const QString&)>& typeOf)
        : m_xml(data)
        , m_file(fileName)
        , m_typeOf(typeOf) {}

    // The expected shape is <filter version="1"> holding exactly one <group>, with no element
    // after </filter>.
    FilterNode read() {
        nextStart();
        if (m_xml.name() != QLatin1String("filter"))
            fail(QStringLiteral("the file holds no filter"));
        checkAttributes({"version"});
        if (m_xml.attributes().value(QLatin1String("version")) != QLatin1String("1"))
            fail(QStringLiteral("version %1 of filter files is not known")
                     .arg(m_xml.attributes().value(QLatin1String("version"))));
        // readNextStartElement returns false both at </filter> and on an XML error, so checkXml
        // runs first to report a parse error as itself.
        if (!m_xml.readNextStartElement()) {
            checkXml();
            fail(QStringLiteral("the filter holds no group"));
        }
        if (m_xml.name() != QLatin1String("group"))
            fail(QStringLiteral("the filter starts with <%1>, not <group>").arg(m_xml.name()));
        FilterNode root = readGroup(1);
        // readGroup returns at </group>; any further start element inside <filter> would be a
        // second group.
        if (m_xml.readNextStartElement())
            fail(QStringLiteral("a filter holds one group"));
        checkXml();
        // Reads the tokens after the root so that trailing elements or malformed XML are still
        // refused.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                fail(QStringLiteral("unexpected <%1> after </filter>").arg(m_xml.name()));
        }
        checkXml();
        return root;
    }

private:
    [[noreturn]] void fail(const QString& reason) {
        throw FilterFileError(m_file, int(m_xml.lineNumber()), reason);
    }
    void checkXml() {
        if (m_xml.hasError())
            fail(m_xml.errorString());
    }
    // Skips the prolog (declaration, comments, processing instructions) up to the first element; a
    // DTD is refused outright, so no entity declarations take effect.
    void nextStart() {
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType t = m_xml.readNext();
            if (t == QXmlStreamReader::DTD)
                fail(QStringLiteral("a filter file has no document type declaration"));
            if (t == QXmlStreamReader::StartElement)
                return;
        }
        checkXml();
        fail(QStringLiteral("the file holds no filter"));
    }
    // Fails on any attribute not in the list; an empty list, as for <value>, allows none.
    void checkAttributes(std::initializer_list<const char*> known) {
        for (const auto& a : m_xml.attributes()) {
            bool ok = false;
            for (const char* k : known)
                ok = ok || a.name() == QLatin1String(k);
            if (!ok)
                fail(QStringLiteral("<%1> has no attribute \"%2\"").arg(m_xml.name(), a.name()));
        }
    }

    // The root group has depth 1; the depth check comes first and bounds the recursion.
    FilterNode readGroup(int depth) {
        if (depth > kFilterFileMaxDepth)
            fail(QStringLiteral("groups are nested deeper than %1").arg(kFilterFileMaxDepth));
        checkAttributes({"join"});
        const QStringView joinText = m_xml.attributes().value(QLatin1String("join"));
        std::optional<FilterJoin> join;
        // A missing join attribute reads as empty text, which matches no name and fails.
        for (FilterJoin j : {FilterJoin::And, FilterJoin::Or, FilterJoin::NotAnd, FilterJoin::NotOr})
            if (joinText == QLatin1String(joinName(j)))
                join = j;
        if (!join)
            fail(QStringLiteral("unknown join \"%1\"").arg(joinText));
        FilterNode group = FilterNode::makeGroup(*join);
        // Loops to the group's end tag; readGroup and readCondition each return positioned at
        // their own end tag.
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("group"))
                group.children.push_back(readGroup(depth + 1));
            else if (m_xml.name() == QLatin1String("condition"))
                group.children.push_back(readCondition());
            else
                fail(QStringLiteral("unknown element <%1>").arg(m_xml.name()));
        }
        checkXml();
        return group;
    }

    FilterNode readCondition() {
        // The count runs over the whole file, not per group.
        if (++m_conditions > kFilterFileMaxConditions)
            fail(QStringLiteral("more than %1 conditions").arg(kFilterFileMaxConditions));
        checkAttributes({"field", "operator"});
        const QString field = m_xml.attributes().value(QLatin1String("field")).toString();
        const QString opName = m_xml.attributes().value(QLatin1String("operator")).toString();
        // A missing field attribute reaches typeOf as an empty name; a field typeOf does not know
        // fails.
        const std::optional<FieldType> type = m_typeOf(field);
        if (!type)
            fail(QStringLiteral("the list has no field \"%1\" to filter on").arg(field));
        const std::optional<FilterOperator> op = filterOperatorFromName(opName);
        if (!op)
            fail(QStringLiteral("unknown operator \"%1\"").arg(opName));
        if (isPeriodOperator(*op) && *type != FieldType::DateTime)
            fail(QStringLiteral("\"%1\" applies to dates only, not to the field \"%2\"").arg(opName, field));
        // Pattern operators are allowed on integer fields as well as on texts.
        if (isPatternOperator(*op) && *type != FieldType::Text && *type != FieldType::Memo &&
            *type != FieldType::Integer && *type != FieldType::SmallInt)
            fail(QStringLiteral("\"%1\" applies to texts only, not to the field \"%2\"").arg(opName, field));
        // Kept so that a wrong number of values is reported at the condition's start tag rather
        // than at its end.
        const int conditionLine = int(m_xml.lineNumber());
        QVariantList values;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != QLatin1String("value"))
                fail(QStringLiteral("unknown element <%1>").arg(m_xml.name()));
            checkAttributes({});
            // Checked before each value is read, so at most kFilterFileMaxValues values are taken.
            if (values.size() >= kFilterFileMaxValues)
                fail(QStringLiteral("more than %1 values").arg(kFilterFileMaxValues));
            const QString text = m_xml.readElementText();
            checkXml();
            if (text.size() > kFilterFileMaxTextLength)
                fail(QStringLiteral("a value longer than %1 characters").arg(kFilterFileMaxTextLength));
            values << readValue(*type, text, field);
        }
        checkXml();
        // Counts: none for blank, notBlank and periods; exactly two for between and notBetween; at
        // least one for the list operators; else none or one. Example: "between" with three values
        // has wanted 2 and fails.
        qsizetype wanted = -1; // -1: one or none
        if (*op == FilterOperator::IsNull || *op == FilterOperator::IsNotNull || isPeriodOperator(*op))
            wanted = 0;
        else if (*op == FilterOperator::Between || *op == FilterOperator::NotBetween)
            wanted = 2;
        const bool list = *op == FilterOperator::InList || *op == FilterOperator::NotInList;
        if ((wanted >= 0 && values.size() != wanted) || (list && values.isEmpty()) ||
            (wanted < 0 && !list && values.size() > 1))
            throw FilterFileError(
                m_file, conditionLine,
                QStringLiteral("\"%1\" does not take %2 values").arg(opName).arg(values.size()));
        // Between and lists keep a QVariantList, a single value is stored bare and none leaves a
        // null value; writeNode unpacks the same three shapes.
        QVariant value;
        if (wanted == 2 || list)
            value = values;
        else if (values.size() == 1)
            value = values.front();
        return FilterNode::makeCondition(field, *type, *op, value);
    }

    // Parses the forms valueText writes. Text values are kept untrimmed; numbers use the C locale,
    // so the decimal separator is always a point whatever the user's locale.
    QVariant readValue(FieldType type, const QString& text, const QString& field) {
        // fail never returns; the QVariant return type only lets each case write return bad(). The
        // message shows at most 40 characters of the text.
        auto bad = [&]() -> QVariant {
            fail(QStringLiteral("\"%1\" is no value of the field \"%2\"").arg(text.left(40), field));
        };
        bool ok = false;
        switch (type) {
        case FieldType::Text:
        case FieldType::Memo:
            return text;
        case FieldType::Integer:
        case FieldType::SmallInt: {
            const qlonglong n = text.trimmed().toLongLong(&ok);
            const qlonglong low = type == FieldType::SmallInt ? std::numeric_limits<qint16>::min()
                                                              : std::numeric_limits<qint32>::min();
            const qlonglong high = type == FieldType::SmallInt ? std::numeric_limits<qint16>::max()
                                                               : std::numeric_limits<qint32>::max();
            if (!ok || n < low || n > high)
                return bad();
            return int(n);
        }
        case FieldType::Float:
        case FieldType::Currency: {
            const double n = QLocale::c().toDouble(text.trimmed(), &ok);
            if (!ok || !std::isfinite(n))
                return bad();
            return n;
        }
        case FieldType::DateTime: {
            const QString t = text.trimmed();
            // Ten characters means a date alone, kept as a QDate; anything else must match the
            // exact format with seconds and becomes a naive reading.
            if (t.size() == 10) {
                const QDate d = QDate::fromString(t, Qt::ISODate);
                if (d.isValid())
                    return d;
                return bad();
            }
            const QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
            if (!dt.isValid())
                return bad();
            return dates::naive(dt.date(), dt.time());
        }
        case FieldType::Boolean:
            if (text.trimmed() == QLatin1String("true"))
                return true;
            if (text.trimmed() == QLatin1String("false"))
                return false;
            return bad();
        // Blob fields have no file form, so any value for one fails.
        case FieldType::Blob:
            break;
        }
        return bad();
    }

    QXmlStreamReader m_xml;
    QString m_file;
    const std::function<std::optional<FieldType>(const QString&)>& m_typeOf;
    int m_conditions = 0;
};

// Writes a group with its join and children, or a condition whose value becomes zero or more
// <value> elements: a list is unpacked, a null or invalid value writes none.
void writeNode(QXmlStreamWriter& xml, const FilterNode& node) {
    if (node.group) {
        xml.writeStartElement(QStringLiteral("group"));
        xml.writeAttribute(QStringLiteral("join"), QString::fromLatin1(joinName(node.join)));
        for (const FilterNode& child : node.children)
            writeNode(xml, child);
        xml.writeEndElement();
        return;
    }
    xml.writeStartElement(QStringLiteral("condition"));
    xml.writeAttribute(QStringLiteral("field"), node.field);
    xml.writeAttribute(QStringLiteral("operator"), filterOperatorName(node.condition.op));
    const QVariant& v = node.condition.value;
    const QVariantList values = v.metaType().id() == QMetaType::QVariantList
                                    ? v.toList()
                                    : (v.isNull() || !v.isValid() ? QVariantList{} : QVariantList{v});
    for (const QVariant& value : values)
        xml.writeTextElement(QStringLiteral("value"), valueText(node.type, value));
    xml.writeEndElement();
}

} // namespace

// Each column filter becomes a leaf, or an and/or group when it has several conditions, under an
// "and" root. Example: column A = 1 with free tree or(B, C) gives and(A = 1, or(B, C)); an "and"
// free tree has its children spliced into the root instead.
FilterNode filterTree(const RowFilter& filter) {
    const FilterNode& tree = filter.tree();
    // Without column filters the free tree is returned as it stands.
    if (filter.fields().empty())
        return tree;
    FilterNode root = FilterNode::makeGroup(FilterJoin::And);
    for (const FieldFilter& f : filter.fields()) {
        if (f.conditions.size() == 1) {
            root.children.push_back(conditionOf(f, f.conditions.front()));
            continue;
        }
        FilterNode group = FilterNode::makeGroup(f.orJoined ? FilterJoin::Or : FilterJoin::And);
        for (const FilterCondition& c : f.conditions)
            group.children.push_back(conditionOf(f, c));
        root.children.push_back(std::move(group));
    }
    if (tree.isEmpty())
        return root;
    if (tree.join == FilterJoin::And)
        root.children.insert(root.children.end(), tree.children.begin(), tree.children.end());
    else
        root.children.push_back(tree);
    return root;
}

RowFilter rowFilterOf(const FilterNode& root) {
    RowFilter filter;
    std::optional<FilterNode> tree = pruned(root);
    if (!tree)
        return filter;
    if (!tree->group) {
        // A lone leaf always has a field-filter form, so the dereference holds.
        filter.set(*fieldFilterOf(*tree));
        return filter;
    }
    // A root joined other than by "and" cannot be split per column, so the whole tree stays the
    // free tree.
    if (tree->join != FilterJoin::And) {
        filter.setTree(std::move(*tree));
        return filter;
    }
    std::vector<FilterNode> rest;
    for (FilterNode& child : tree->children) {
        std::optional<FieldFilter> f = fieldFilterOf(child);
        // The first child on a field becomes that field's column filter; a later one on a field
        // already set stays in the free tree.
        if (f && !filter.find(f->field))
            filter.set(std::move(*f));
        else
            rest.push_back(std::move(child));
    }
    // One remaining group becomes the free tree itself; a lone leaf or several children are
    // wrapped in an "and" group. Example: and(A = 1, A = 2, or(B, C)) gives column A = 1 and free
    // tree and(A = 2, or(B, C)).
    if (rest.size() == 1 && rest.front().group)
        filter.setTree(std::move(rest.front()));
    else if (!rest.empty())
        filter.setTree(FilterNode::makeGroup(FilterJoin::And, std::move(rest)));
    return filter;
}

// The what() text is "file (line n): reason", or "file: reason" when the line is 0, as for size or
// open errors found before any parsing.
FilterFileError::FilterFileError(QString file, int line, QString reason)
    : std::runtime_error((line > 0 ? QStringLiteral("%1 (line %2): %3").arg(file).arg(line).arg(reason)
                                   : QStringLiteral("%1: %2").arg(file, reason))
                             .toStdString())
    , m_file(std::move(file))
    , m_line(line)
    , m_reason(std::move(reason)) {}

QString filterOperatorName(FilterOperator op) {
    for (const OperatorName& n : kOperatorNames)
        if (n.op == op)
            return QString::fromLatin1(n.name);
    return {};
}

std::optional<FilterOperator> filterOperatorFromName(const QString& name) {
    for (const OperatorName& n : kOperatorNames)
        if (name == QLatin1String(n.name))
            return n.op;
    return std::nullopt;
}

QByteArray writeFilterFile(const FilterNode& root) {
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("filter"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    // A root that is a leaf is wrapped in an "and" group, since the reader requires exactly one
    // group under <filter>.
    writeNode(xml, root.group ? root : FilterNode::makeGroup(FilterJoin::And, {root}));
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

FilterNode readFilterFile(const QByteArray& data, const QString& fileName,
                          const std::function<std::optional<FieldType>(const QString& field)>& typeOf) {
    // The size limit is checked before any parsing.
    if (data.size() > kFilterFileMaxBytes)
        throw FilterFileError(
            fileName, 0, QStringLiteral("the file is larger than %1 KB").arg(kFilterFileMaxBytes / 1024));
    return FileReader(data, fileName, typeOf).read();
}

void saveFilterFile(const FilterNode& root, const QString& path) {
    // QSaveFile writes to a temporary and replaces the target only on commit, so a failed write
    // leaves the existing file as it was.
    QSaveFile file(path);
    const QByteArray data = writeFilterFile(root);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw FilterFileError(path, 0, file.errorString());
}

FilterNode loadFilterFile(const QString& path,
                          const std::function<std::optional<FieldType>(const QString& field)>& typeOf) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FilterFileError(path, 0, file.errorString());
    if (file.size() > kFilterFileMaxBytes)
        throw FilterFileError(
            path, 0, QStringLiteral("the file is larger than %1 KB").arg(kFilterFileMaxBytes / 1024));
    // Reads at most one byte over the limit, so a file that grew after the size check still fails
    // readFilterFile's size limit.
    return readFilterFile(file.read(kFilterFileMaxBytes + 1), path, typeOf);
}

} // namespace kelmora::db
