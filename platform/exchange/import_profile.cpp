/*
 * Converts an ImportProfile to and from the JSON object of an "import" profile file, and saves or
 * loads it through writeProfileFile and readProfileFile. toJson writes every key: the source
 * format by name, the path, table and query, a "text" object, a "database" object, the mapping as
 * an array of field/column pairs, and the value formats. fromJson starts from a default profile
 * and keeps the defaults for missing keys. It rejects any value of the wrong type through one
 * shared reader, and it finally checks the delimiter against the quote.
 */
#include "platform/exchange/import_profile.h"

#include "platform/exchange/exchange_profile.h"

#include <QJsonArray>

namespace kelmora::exchange {

namespace {

// The same kind is passed when saving and when loading, so a file written by saveImportProfile
// passes the kind check in loadImportProfile.
const QString kKind = QStringLiteral("import");

// One reader is shared by every fromJson call; its "%1" receives the key name, so a number stored
// under "path" gives a message naming "path".
const ProfileValueReader
    importProfileValues(QStringLiteral("The import profile has a wrong value for \"%1\"."));

} // namespace

QJsonObject ImportProfile::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("format"), sourceFormatName(source.format));
    o.insert(QStringLiteral("path"), source.path);
    o.insert(QStringLiteral("table"), source.table);
    o.insert(QStringLiteral("query"), source.query);
    QJsonObject text;
    text.insert(QStringLiteral("delimiter"), QString(source.text.delimiter));
    // A null quote is stored as an empty text instead of a one-character string holding the null
    // character.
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
    o.insert(QStringLiteral("values"), values.toJson());
    return o;
}

ImportProfile ImportProfile::fromJson(const QJsonObject& o) {
    ImportProfile s;
    // The fallback is the default format's own name, so a missing "format" keeps the default,
    // while an unknown name is refused as a wrong value.
    const QString format = importProfileValues.text(o, "format", sourceFormatName(s.source.format));
    if (!sourceFormatFromName(format, &s.source.format))
        importProfileValues.bad("format");
    s.source.path = importProfileValues.text(o, "path", QString());
    s.source.table = importProfileValues.text(o, "table", QString());
    s.source.query = importProfileValues.text(o, "query", QString());
    const QJsonValue textValue = o.value(QStringLiteral("text"));
    // When the "text" object is absent, all text defaults stay; inside it, each key falls back to
    // its own default.
    if (!textValue.isUndefined()) {
        if (!textValue.isObject())
            importProfileValues.bad("text");
        const QJsonObject t = textValue.toObject();
        s.source.text.delimiter = importProfileValues.oneChar(t, "delimiter", s.source.text.delimiter);
        // Unlike the quote, the delimiter may not be the null character, so a delimiter that reads
        // back as null is refused.
        if (s.source.text.delimiter.isNull())
            importProfileValues.bad("delimiter");
        s.source.text.quote = importProfileValues.oneChar(t, "quote", s.source.text.quote);
        s.source.text.headerRow = importProfileValues.flag(t, "headerRow", s.source.text.headerRow);
        s.source.text.encoding = importProfileValues.text(t, "encoding", s.source.text.encoding);
    }
    const QJsonValue dbValue = o.value(QStringLiteral("database"));
    if (!dbValue.isUndefined()) {
        if (!dbValue.isObject())
            importProfileValues.bad("database");
        const QJsonObject d = dbValue.toObject();
        // Inside a present "database" object, missing keys fall back to empty texts and port 0,
        // not to the defaults of s.source.database.
        s.source.database.driver = importProfileValues.text(d, "driver", QString());
        s.source.database.databaseName = importProfileValues.text(d, "databaseName", QString());
        s.source.database.host = importProfileValues.text(d, "host", QString());
        s.source.database.port = importProfileValues.number(d, "port", 0);
        s.source.database.user = importProfileValues.text(d, "user", QString());
    }
    const QJsonValue mappingValue = o.value(QStringLiteral("mapping"));
    if (!mappingValue.isUndefined()) {
        if (!mappingValue.isArray())
            importProfileValues.bad("mapping");
        // Each entry must be an object with a non-empty "field". A missing "column" gives an empty
        // column, and entries keep their order, duplicates included.
        for (const QJsonValue& v : mappingValue.toArray()) {
            if (!v.isObject())
                importProfileValues.bad("mapping");
            const QJsonObject pair = v.toObject();
            FieldMapping m{importProfileValues.text(pair, "field", QString()),
                           importProfileValues.text(pair, "column", QString())};
            if (m.field.isEmpty())
                importProfileValues.bad("mapping");
            s.mapping.push_back(m);
        }
    }
    const QJsonValue valuesValue = o.value(QStringLiteral("values"));
    // Only a missing "values" key falls back to programDates; a present but empty object goes
    // through ValueFormat::fromJson.
    if (valuesValue.isUndefined()) {
        s.values = ValueFormat::programDates(); // a profile without formats reads the program's dates
    } else {
        if (!valuesValue.isObject())
            importProfileValues.bad("values");
        s.values = ValueFormat::fromJson(valuesValue.toObject());
    }
    // This check runs after every key is read, because a delimiter and a quote that are each valid
    // alone can still clash.
    const QString problem = textDelimiterProblem(s.source.text.delimiter, s.source.text.quote);
    if (!problem.isEmpty())
        throw ExchangeError(problem);
    return s;
}

void saveImportProfile(const QString& path, const ImportProfile& profile) {
    writeProfileFile(path, kKind, profile.toJson());
}

ImportProfile loadImportProfile(const QString& path) {
    // readProfileFile checks the file and its kind before fromJson reads any key.
    return ImportProfile::fromJson(readProfileFile(path, kKind));
}

} // namespace kelmora::exchange
