#pragma once

#include "platform/exchange/import_run.h"
#include "platform/exchange/import_source.h"
#include "platform/exchange/value_format.h"

#include <QJsonObject>
#include <QString>

namespace kelmora::exchange {

// What an import reads and how: the source (never a password), the
// mapping of source columns to fields and the value formats. Saved in a
// profile file of kind "import" (exchange_profile.h).
struct ImportProfile {
    SourceSettings source;
    Mapping mapping;
    ValueFormat values;

    QJsonObject toJson() const;
    // Missing keys keep their defaults; a value of the wrong kind raises
    // ExchangeError.
    static ImportProfile fromJson(const QJsonObject& object);
};

void saveImportProfile(const QString& path, const ImportProfile& profile);
ImportProfile loadImportProfile(const QString& path);

} // namespace kelmora::exchange
