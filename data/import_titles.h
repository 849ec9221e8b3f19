#pragma once

#include "platform/exchange/import_run.h"

#include <QString>

namespace kelmora::data {

// The names the import shows the fields of a dataset under ("PartCode" of
// SparePartTable is "Part Code"): those the record pages and the
// spare-part list show. Fields it does not name, and every field of
// another dataset, go by their own names.
exchange::FieldTitles importFieldTitles(const QString& datasetName);

} // namespace kelmora::data
