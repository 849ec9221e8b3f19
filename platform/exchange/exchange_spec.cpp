/*
 * Saves and loads export specifications as JSON files, with their own kind check, size limit and
 * version limit. writeSpecFile adds kind and version and writes the file whole through QSaveFile.
 * readSpecFile refuses files that cannot be read or are too large, are not a JSON object, or are
 * of another kind or an out-of-range version. ExportSpec::fromJson starts from the struct's
 * defaults and lets a SpecValueReader replace each key that is present, throwing ExchangeError on
 * the first bad value. saveExportSpec and loadExportSpec join these under the kind "export".
 */
#include "platform/exchange/exchange_spec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace kelmora::exchange {

QString specFileSuffix() {
    return QStringLiteral("kxs");
}

void writeSpecFile(const QString& path, const QString& kind, const QJsonObject& body) {
    // The copy gets kind and version last, so they override the same keys in the body.
    QJsonObject o = body;
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("version"), kSpecFileVersion);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ExchangeError(QStringLiteral("Cannot write the specification file \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    file.write(QJsonDocument(o).toJson(QJsonDocument::Indented));
    // The target is replaced only when commit succeeds; before that, an existing file at the path
    // is untouched.
    if (!file.commit())
        throw ExchangeError(QStringLiteral("Cannot write the specification file \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
}

QJsonObject readSpecFile(const QString& path, const QString& kind) {
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ExchangeError(
            QStringLiteral("Cannot read the specification file \"%1\": %2").arg(shown, file.errorString()));
    // The size is tested before reading and again on the data. Reading kMaxSpecFileSize + 1 bytes
    // shows whether the file grew past the limit after the first test.
    if (file.size() > kMaxSpecFileSize)
        throw ExchangeError(QStringLiteral("The file \"%1\" is too large for a specification.").arg(shown));
    const QByteArray data = file.read(kMaxSpecFileSize + 1);
    if (data.size() > kMaxSpecFileSize)
        throw ExchangeError(QStringLiteral("The file \"%1\" is too large for a specification.").arg(shown));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw ExchangeError(QStringLiteral("The file \"%1\" is not a specification file.").arg(shown));
    const QJsonObject o = doc.object();
    // A file whose kind is missing or not a text never matches, so it is refused as being of
    // another kind.
    if (o.value(QStringLiteral("kind")).toString() != kind)
        throw ExchangeError(QStringLiteral("The file \"%1\" is not an %2 specification.").arg(shown, kind));
    const QJsonValue version = o.value(QStringLiteral("version"));
    // Only a JSON number from 1 through kSpecFileVersion is accepted. Anything else gets the
    // "later version" message.
    if (!version.isDouble() || version.toInt() < 1 || version.toInt() > kSpecFileVersion)
        throw ExchangeError(
            QStringLiteral("The specification file \"%1\" was written by a later version of the program.")
                .arg(shown));
    return o;
}

void deleteSpecFile(const QString& path) {
    // A missing file is treated as already deleted.
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.remove())
        throw ExchangeError(QStringLiteral("Cannot delete the specification file \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
}

QJsonObject ExportSpec::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("format"), format);
    o.insert(QStringLiteral("fileName"), fileName);
    o.insert(QStringLiteral("fields"), QJsonArray::fromStringList(fields));
    o.insert(QStringLiteral("titleRow"), titleRow);
    // A null delimiter or quote is written as an empty text, which oneChar turns back into the
    // null character.
    o.insert(QStringLiteral("delimiter"), delimiter.isNull() ? QString() : QString(delimiter));
    o.insert(QStringLiteral("quote"), quote.isNull() ? QString() : QString(quote));
    o.insert(QStringLiteral("openAfterExport"), openAfterExport);
    o.insert(QStringLiteral("values"), values.toJson());
    return o;
}

void SpecValueReader::bad(const char* key) const {
    // Puts the key into the "%1" of m_wrongValue and throws, so it never returns.
    throw ExchangeError(m_wrongValue.arg(QLatin1String(key)));
}

QString SpecValueReader::text(const QJsonObject& o, const char* key, const QString& fallback) const {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    if (!v.isString())
        bad(key);
    return v.toString();
}

QChar SpecValueReader::oneChar(const QJsonObject& o, const char* key, QChar fallback) const {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    // A text of more than one UTF-16 unit is refused, so a character made of a surrogate pair
    // cannot be used.
    if (!v.isString() || v.toString().size() > 1)
        bad(key);
    return v.toString().isEmpty() ? QChar() : v.toString().front();
}

bool SpecValueReader::flag(const QJsonObject& o, const char* key, bool fallback) const {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    if (!v.isBool())
        bad(key);
    return v.toBool();
}

int SpecValueReader::number(const QJsonObject& o, const char* key, int fallback) const {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    // The comparison fails for any fraction, and for numbers past int range, since no int converts
    // to them. For example, 7 passes, while 7.5 and -2 are refused.
    if (!v.isDouble() || v.toDouble() != double(v.toInt()) || v.toInt() < 0)
        bad(key);
    return v.toInt();
}

namespace {

// The key that failed fills the "%1", for example: The value "titleRow" of the specification is
// not valid.
const SpecValueReader specValues(QStringLiteral("The value \"%1\" of the specification is not valid."));

} // namespace

ExportSpec ExportSpec::fromJson(const QJsonObject& o) {
    // Keys absent from the file keep the defaults s starts with.
    ExportSpec s;
    s.format = specValues.text(o, "format", s.format);
    s.fileName = specValues.text(o, "fileName", s.fileName);
    const QJsonValue fields = o.value(QStringLiteral("fields"));
    if (!fields.isUndefined()) {
        if (!fields.isArray())
            specValues.bad("fields");
        for (const QJsonValue& f : fields.toArray()) {
            // An empty fields array is accepted, but every entry must be a non-empty text.
            if (!f.isString() || f.toString().isEmpty())
                specValues.bad("fields");
            s.fields << f.toString();
        }
    }
    s.titleRow = specValues.flag(o, "titleRow", s.titleRow);
    s.delimiter = specValues.oneChar(o, "delimiter", s.delimiter);
    s.quote = specValues.oneChar(o, "quote", s.quote);
    s.openAfterExport = specValues.flag(o, "openAfterExport", s.openAfterExport);
    const QJsonValue values = o.value(QStringLiteral("values"));
    if (!values.isUndefined()) {
        if (!values.isObject())
            specValues.bad("values");
        s.values = ValueFormat::fromJson(values.toObject());
    }
    // A delimiter given as an empty text arrives here as the null character and is refused by
    // name.
    if (s.delimiter.isNull())
        specValues.bad("delimiter");
    return s;
}

void saveExportSpec(const QString& path, const ExportSpec& spec) {
    writeSpecFile(path, QStringLiteral("export"), spec.toJson());
}

ExportSpec loadExportSpec(const QString& path) {
    return ExportSpec::fromJson(readSpecFile(path, QStringLiteral("export")));
}

} // namespace kelmora::exchange
