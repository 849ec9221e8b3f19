#pragma once

#include "platform/exchange/value_format.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <utility>

namespace kelmora::exchange {

// Profile files: what the user chose in an export or import wizard,
// saved so that the same exchange can be run again. One JSON object:
//   { "kind": "export" | "import", "version": 1, "values": {value formats},
//     ...the kind's own keys }
// Files are written whole or not at all (a temporary file renamed), and
// read only up to kMaxProfileFileSize.
constexpr qint64 kMaxProfileFileSize = 1024 * 1024;
constexpr int kProfileFileVersion = 1;
// The file-name suffix of profile files, without the dot.
QString profileFileSuffix();

// Writes `body` with its kind and version. Throws ExchangeError.
void writeProfileFile(const QString& path, const QString& kind, const QJsonObject& body);
// Reads a profile file of the kind. Throws ExchangeError when the
// file cannot be read, is too large, is no profile, is of another
// kind or of a later version.
QJsonObject readProfileFile(const QString& path, const QString& kind);
// Deletes a profile file. Throws ExchangeError when it exists and
// cannot be removed.
void deleteProfileFile(const QString& path);

// Reads the values of a profile's JSON object: a missing key gives the
// fallback, a value of the wrong type an ExchangeError whose text names the
// key (`wrongValue` holds one "%1" for it).
class ProfileValueReader {
public:
    explicit ProfileValueReader(QString wrongValue)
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

// Why a delimiter and a quote character cannot separate the fields of a
// text file, fit to show; empty when they can. A null quote is no
// quoting. The delimiter may be neither the quote nor a line break, the
// quote no line break.
QString textDelimiterProblem(QChar delimiter, QChar quote);

// What an export writes: the format (a writer's id, see writer.h), the
// file, the fields in their order (every field of the dataset when empty),
// whether a first row of field names is written, the text-file options
// and the value formats.
struct ExportProfile {
    QString format = QStringLiteral("html");
    QString fileName;
    QStringList fields;
    bool titleRow = true;
    QChar delimiter = QLatin1Char(',');
    QChar quote = QLatin1Char('"');
    bool openAfterExport = true;
    ValueFormat values;
    // What the list shows, given by whoever starts the export and never
    // saved in a profile file: the column titles by field name (fields
    // without one are titled by their name) and the list's name, which
    // titles an HTML page or a PDF document.
    QHash<QString, QString> columnTitles;
    QString listTitle;

    bool operator==(const ExportProfile&) const = default;

    QJsonObject toJson() const;
    static ExportProfile fromJson(const QJsonObject& object);
};

void saveExportProfile(const QString& path, const ExportProfile& profile);
ExportProfile loadExportProfile(const QString& path);

} // namespace kelmora::exchange
