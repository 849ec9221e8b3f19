#pragma once

#include "platform/db/dataset_def.h"

#include <QString>
#include <vector>

namespace kelmora::data {

// Every dataset of the maintenance data module, in creation order: the
// local-settings record, the lookup tables, then each master before its
// details, then the queries. The module opens the ones declared open in
// this order, so a lookup table is open before any field looks into it.
const std::vector<db::DatasetDef>& maintenanceDatasetDefs();

// The declaration named `name` (exact spelling), or nullptr.
const db::DatasetDef* maintenanceDatasetDef(const QString& name);

// The user table and its rights rows as the sign-in dialog and the
// user-rights dialog open them on their own: the data module's
// declarations ("AuthorityTable", "AuthorityDetailTable") under the
// dialog's data-source names, the user name as wide as the dialog shows it.
db::DatasetDef userTableDef(const QString& dataSource, int userNameWidth);
db::DatasetDef rightsRowsDef(const QString& dataSource, const QString& masterSource);

} // namespace kelmora::data
