#pragma once

#include "platform/exchange/value_format.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <utility>

namespace kelmora::exchange {

// Specification files: what the user chose in an export or import wizard,
// saved so that the same exchange can be run again. One JSON object:
//   { "kind": "export" | "import", "version": 1, "values": {value formats},
//     ...the kind's own keys }
// Files are written whole or not at all (a temporary file renamed), and
// read only up to kMaxSpecFileSize.
constexpr qint64 kMaxSpecFileSize = 1024 * 1024;
constexpr int kSpecFileVersion = 1;
// The file-name suffix of specification files, without the dot.
QString specFileSuffix();

// Writes `body` with its kind and version. Throws ExchangeError.
void writeSpecFile(const QString& path, const QString& kind, const QJsonObject& body);
// Reads a specification file of the kind. Throws ExchangeError when the
// file cannot be read, is too large, is no specification, is of another
// kind or of a later version.
QJsonObject readSpecFile(const QString& path, const QString& kind);
// Deletes a specification file. Throws ExchangeError when it exists and
// cannot be removed.
void deleteSpecFile(const QString& path);

// Reads the values of a specification's JSON object: a missing key gives the
// fallback, a value of the wrong type an ExchangeError whose text names the
// key (`wrongValue` holds one "%1" for it).
class SpecValueReader {
public:
    explicit SpecValueReader(QString wrongValue)
        : m_wrongValue(std::move(wrongValue)) {}

    [[noreturn]] void bad(const char* key) const;
    QString text(const QJsonObject& o, const char* key, const QString& fallback) const;
    // One character; an empty text gives the null character.
    QChar oneChar(const QJsonObject& o, const char* key, QChar fallback) const;
    bool flag(const QJsonObject& o, const char* key, bool fallback) const;
    // A whole number of 0 or more.
    int number(const QJsonObject& o, const char* key, int fallback) const;

private:
    QString m_wrongValue;
};

// What an export writes: the format (a writer's id, see writer.h), the
// file, the fields in their order (every field of the dataset when empty),
// whether a first row of field names is written, the text-file options
// and the value formats.
struct ExportSpec {
    QString format = QStringLiteral("html");
    QString fileName;
    QStringList fields;
    bool titleRow = true;
    QChar delimiter = QLatin1Char(',');
    QChar quote = QLatin1Char('"');
    bool openAfterExport = true;
    ValueFormat values;

    bool operator==(const ExportSpec&) const = default;

    QJsonObject toJson() const;
    static ExportSpec fromJson(const QJsonObject& object);
};

void saveExportSpec(const QString& path, const ExportSpec& spec);
ExportSpec loadExportSpec(const QString& path);

} // namespace kelmora::exchange
