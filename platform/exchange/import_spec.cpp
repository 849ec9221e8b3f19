/*
 * Turns an ImportSpec into a JSON object and back, and saves or loads it as a spec file of the
 * kind "import". toJson writes every setting of the source, the mapping and the value formats.
 * fromJson starts from a default ImportSpec and overwrites only the keys the object has, passing
 * each key it finds of the wrong kind to specValues.bad. The JSON carries no password, since
 * DatabaseConnection holds none.
 */
#include "platform/exchange/import_spec.h"

#include "platform/exchange/exchange_spec.h"

#include <QJsonArray>

namespace kelmora::exchange {

namespace {

// The same kind is passed to writeSpecFile and to readSpecFile.
const QString kKind = QStringLiteral("import");

// Reads typed values with defaults; the message's %1 is filled with the key that bad() is given.
const SpecValueReader specValues(QStringLiteral("The import specification has a wrong value for \"%1\"."));

} // namespace

QJsonObject ImportSpec::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("format"), sourceFormatName(source.format));
    o.insert(QStringLiteral("path"), source.path);
    o.insert(QStringLiteral("table"), source.table);
    o.insert(QStringLiteral("query"), source.query);
    QJsonObject text;
    text.insert(QStringLiteral("delimiter"), QString(source.text.delimiter));
    // A null quote, meaning no quoting, is written as an empty string.
    text.insert(QStringLiteral("quote"), source.text.quote.isNull() ? QString() : QString(source.text.quote));
    text.insert(QStringLiteral("headerRow"), source.text.headerRow);
    text.insert(QStringLiteral("encoding"), source.text.encoding);
    o.insert(QStringLiteral("text"), text);
    QJsonObject database;
    database.insert(QStringLiteral("driver"), source.database.driver);
    database.insert(QStringLiteral("databaseName"), source.database.databaseName);
    database.insert(QStringLiteral("host"), source.database.host);
    database.insert(QStringLiteral("port"), source.database.port);
    database.insert(QStringLiteral("user"), source.database.user);
    o.insert(QStringLiteral("database"), database);
    QJsonArray pairs;
    for (const FieldMapping& m : mapping) {
        QJsonObject pair;
        pair.insert(QStringLiteral("field"), m.field);
        pair.insert(QStringLiteral("column"), m.column);
        pairs.append(pair);
    }
    o.insert(QStringLiteral("mapping"), pairs);
    // The value formats are written by ValueFormat itself, as a nested object.
    o.insert(QStringLiteral("values"), values.toJson());
    return o;
}

ImportSpec ImportSpec::fromJson(const QJsonObject& o) {
    ImportSpec s;
    // An object without "format" reads as the default source's format; a name that
    // sourceFormatFromName does not know goes to bad.
    const QString format = specValues.text(o, "format", sourceFormatName(s.source.format));
    if (!sourceFormatFromName(format, &s.source.format))
        specValues.bad("format");
    s.source.path = specValues.text(o, "path", QString());
    s.source.table = specValues.text(o, "table", QString());
    s.source.query = specValues.text(o, "query", QString());
    // A missing "text" object keeps every TextOptions default; each key inside it also falls back
    // to the current default when absent.
    const QJsonValue textValue = o.value(QStringLiteral("text"));
    if (!textValue.isUndefined()) {
        if (!textValue.isObject())
            specValues.bad("text");
        const QJsonObject t = textValue.toObject();
        s.source.text.delimiter = specValues.oneChar(t, "delimiter", s.source.text.delimiter);
        // The delimiter may not be null, while a null quote is allowed.
        if (s.source.text.delimiter.isNull())
            specValues.bad("delimiter");
        s.source.text.quote = specValues.oneChar(t, "quote", s.source.text.quote);
        s.source.text.headerRow = specValues.flag(t, "headerRow", s.source.text.headerRow);
        s.source.text.encoding = specValues.text(t, "encoding", s.source.text.encoding);
    }
    const QJsonValue dbValue = o.value(QStringLiteral("database"));
    if (!dbValue.isUndefined()) {
        if (!dbValue.isObject())
            specValues.bad("database");
        const QJsonObject d = dbValue.toObject();
        // Missing database keys give empty texts and port 0.
        s.source.database.driver = specValues.text(d, "driver", QString());
        s.source.database.databaseName = specValues.text(d, "databaseName", QString());
        s.source.database.host = specValues.text(d, "host", QString());
        s.source.database.port = specValues.number(d, "port", 0);
        s.source.database.user = specValues.text(d, "user", QString());
    }
    const QJsonValue mappingValue = o.value(QStringLiteral("mapping"));
    if (!mappingValue.isUndefined()) {
        if (!mappingValue.isArray())
            specValues.bad("mapping");
        // Each entry must be an object with a non-empty field; the column may be empty. Entries
        // keep their order, and duplicates are kept.
        for (const QJsonValue& v : mappingValue.toArray()) {
            if (!v.isObject())
                specValues.bad("mapping");
            const QJsonObject pair = v.toObject();
            FieldMapping m{specValues.text(pair, "field", QString()),
                           specValues.text(pair, "column", QString())};
            if (m.field.isEmpty())
                specValues.bad("mapping");
            s.mapping.push_back(m);
        }
    }
    const QJsonValue valuesValue = o.value(QStringLiteral("values"));
    if (!valuesValue.isUndefined()) {
        if (!valuesValue.isObject())
            specValues.bad("values");
        // The value formats are replaced as a whole by what ValueFormat::fromJson reads.
        s.values = ValueFormat::fromJson(valuesValue.toObject());
    }
    return s;
}

void saveImportSpec(const QString& path, const ImportSpec& spec) {
    writeSpecFile(path, kKind, spec.toJson());
}

ImportSpec loadImportSpec(const QString& path) {
    return ImportSpec::fromJson(readSpecFile(path, kKind));
}

} // namespace kelmora::exchange
