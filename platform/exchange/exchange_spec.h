#pragma once

#include "platform/exchange/value_format.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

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
