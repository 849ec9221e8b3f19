/*
 * Saves and loads export profiles as JSON files. writeProfileFile stamps a body with its kind and
 * version and writes it through QSaveFile. readProfileFile checks size, JSON syntax, kind and
 * version before handing the object back. ExportProfile::fromJson starts from the struct's
 * defaults and, through a ProfileValueReader, replaces each key the file holds, failing with an
 * ExchangeError that names the first bad key. saveExportProfile and loadExportProfile tie the two
 * halves together under the kind "export".
 */
#include "platform/exchange/exchange_profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace kelmora::exchange {

QString profileFileSuffix() {
    return QStringLiteral("kxs");
}

void writeProfileFile(const QString& path, const QString& kind, const QJsonObject& body) {
    // Kind and version are inserted after copying the body, so they replace any keys of the same
    // names the body holds.
    QJsonObject o = body;
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("version"), kProfileFileVersion);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ExchangeError(QStringLiteral("Cannot write the profile file \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    file.write(QJsonDocument(o).toJson(QJsonDocument::Indented));
    // QSaveFile puts the file in place only on commit, so a failed write leaves any earlier file
    // at the path as it was.
    if (!file.commit())
        throw ExchangeError(QStringLiteral("Cannot write the profile file \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
}

QJsonObject readProfileFile(const QString& path, const QString& kind) {
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ExchangeError(
            QStringLiteral("Cannot read the profile file \"%1\": %2").arg(shown, file.errorString()));
    // The size is checked once up front and again after reading at most one byte past the limit. A
    // file that grows between the two checks is still refused.
    if (file.size() > kMaxProfileFileSize)
        throw ExchangeError(QStringLiteral("The file \"%1\" is too large for a profile.").arg(shown));
    const QByteArray data = file.read(kMaxProfileFileSize + 1);
    if (data.size() > kMaxProfileFileSize)
        throw ExchangeError(QStringLiteral("The file \"%1\" is too large for a profile.").arg(shown));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw ExchangeError(QStringLiteral("The file \"%1\" is not a profile file.").arg(shown));
    const QJsonObject o = doc.object();
    // A missing or non-text kind reads as a text that differs from any kind asked for, so such a
    // file is refused here.
    if (o.value(QStringLiteral("kind")).toString() != kind)
        throw ExchangeError(QStringLiteral("The file \"%1\" is not an %2 profile.").arg(shown, kind));
    const QJsonValue version = o.value(QStringLiteral("version"));
    // The version must be a JSON number from 1 to kProfileFileVersion. Any other value, including
    // a missing one, gets the "later version" message.
    if (!version.isDouble() || version.toInt() < 1 || version.toInt() > kProfileFileVersion)
        throw ExchangeError(
            QStringLiteral("The profile file \"%1\" was written by a later version of the program.")
                .arg(shown));
    return o;
}

void deleteProfileFile(const QString& path) {
    // A file that does not exist counts as deleted, and no error is raised.
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.remove())
        throw ExchangeError(QStringLiteral("Cannot delete the profile file \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
}

QString textDelimiterProblem(QChar delimiter, QChar quote) {
    // Besides LF and CR, the Unicode line and paragraph separators and NEL count as line breaks.
    const auto lineBreak = [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029) ||
               c == QChar(0x85);
    };
    // Checks run in this order and the first problem found is returned. With a null quote, only
    // the delimiter checks apply; for example, delimiter ',' with quote '"' returns empty.
    if (delimiter.isNull())
        return QStringLiteral("The delimiter is missing.");
    if (lineBreak(delimiter))
        return QStringLiteral("The delimiter cannot be a line break.");
    if (!quote.isNull() && delimiter == quote)
        return QStringLiteral("The delimiter cannot be the quote character (%1).").arg(quote);
    if (!quote.isNull() && lineBreak(quote))
        return QStringLiteral("The quote character cannot be a line break.");
    return QString();
}

QJsonObject ExportProfile::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("format"), format);
    o.insert(QStringLiteral("fileName"), fileName);
    o.insert(QStringLiteral("fields"), QJsonArray::fromStringList(fields));
    o.insert(QStringLiteral("titleRow"), titleRow);
    // A null character is stored as an empty text, which oneChar reads back as the null character,
    // so the value survives a save and load.
    o.insert(QStringLiteral("delimiter"), delimiter.isNull() ? QString() : QString(delimiter));
    o.insert(QStringLiteral("quote"), quote.isNull() ? QString() : QString(quote));
    o.insert(QStringLiteral("openAfterExport"), openAfterExport);
    o.insert(QStringLiteral("values"), values.toJson());
    // columnTitles and listTitle are never written.
    return o;
}

void ProfileValueReader::bad(const char* key) const {
    // The key replaces the "%1" in m_wrongValue. This always throws, which is why callers need no
    // return after it.
    throw ExchangeError(m_wrongValue.arg(QLatin1String(key)));
}

QString ProfileValueReader::text(const QJsonObject& o, const char* key, const QString& fallback) const {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    if (!v.isString())
        bad(key);
    return v.toString();
}

QChar ProfileValueReader::oneChar(const QJsonObject& o, const char* key, QChar fallback) const {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    // size() counts UTF-16 units, so a character outside the Basic Multilingual Plane, which takes
    // two, is refused like any longer text.
    if (!v.isString() || v.toString().size() > 1)
        bad(key);
    return v.toString().isEmpty() ? QChar() : v.toString().front();
}

bool ProfileValueReader::flag(const QJsonObject& o, const char* key, bool fallback) const {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    if (!v.isBool())
        bad(key);
    return v.toBool();
}

int ProfileValueReader::number(const QJsonObject& o, const char* key, int fallback) const {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    // No int converts back to 2.5 or to 1e10, so fractions and numbers beyond int range fail the
    // comparison. For example, 3.0 passes and -1 fails the sign test.
    if (!v.isDouble() || v.toDouble() != double(v.toInt()) || v.toInt() < 0)
        bad(key);
    return v.toInt();
}

namespace {

// Its "%1" gets the name of the key that failed, as in: The value "quote" of the profile is not
// valid.
const ProfileValueReader exportProfileValues(QStringLiteral("The value \"%1\" of the profile is not valid."));

} // namespace

ExportProfile ExportProfile::fromJson(const QJsonObject& o) {
    // Every key is optional: s starts with the member defaults, and each reader call keeps the
    // default when the key is absent.
    ExportProfile s;
    s.format = exportProfileValues.text(o, "format", s.format);
    s.fileName = exportProfileValues.text(o, "fileName", s.fileName);
    const QJsonValue fields = o.value(QStringLiteral("fields"));
    if (!fields.isUndefined()) {
        if (!fields.isArray())
            exportProfileValues.bad("fields");
        for (const QJsonValue& f : fields.toArray()) {
            // The array may be empty, but each entry must be a non-empty text; one bad entry
            // rejects the whole profile.
            if (!f.isString() || f.toString().isEmpty())
                exportProfileValues.bad("fields");
            s.fields << f.toString();
        }
    }
    s.titleRow = exportProfileValues.flag(o, "titleRow", s.titleRow);
    s.delimiter = exportProfileValues.oneChar(o, "delimiter", s.delimiter);
    s.quote = exportProfileValues.oneChar(o, "quote", s.quote);
    s.openAfterExport = exportProfileValues.flag(o, "openAfterExport", s.openAfterExport);
    const QJsonValue values = o.value(QStringLiteral("values"));
    if (!values.isUndefined()) {
        if (!values.isObject())
            exportProfileValues.bad("values");
        s.values = ValueFormat::fromJson(values.toObject());
    }
    // An explicit empty "delimiter" ends up here as the null character and is refused by name,
    // before textDelimiterProblem gives its own message.
    if (s.delimiter.isNull())
        exportProfileValues.bad("delimiter");
    const QString problem = textDelimiterProblem(s.delimiter, s.quote);
    if (!problem.isEmpty())
        throw ExchangeError(problem);
    return s;
}

void saveExportProfile(const QString& path, const ExportProfile& profile) {
    writeProfileFile(path, QStringLiteral("export"), profile.toJson());
}

ExportProfile loadExportProfile(const QString& path) {
    return ExportProfile::fromJson(readProfileFile(path, QStringLiteral("export")));
}

} // namespace kelmora::exchange
