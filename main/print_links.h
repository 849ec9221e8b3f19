#pragma once

#include "platform/report/component_printer.h"

#include <QString>

#include <vector>

namespace kelmora::mainwin {

// The seven links of the main window's component printer, in order: the
// grid each prints, the catalogue key of its title and its page.
const std::vector<report::GridPrintLink>& componentPrinterLinks();
// The link by name; nullptr when there is none.
const report::GridPrintLink* findPrintLink(const QString& name);

} // namespace kelmora::mainwin
