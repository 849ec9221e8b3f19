/*
 * Builds, on first use, the table of seven component-printer links. Six print query grids, titled
 * from catalogue keys, each in its own orientation. The seventh prints the spare-parts grid with a
 * fixed title, its own paper size and fonts without serifs.
 */
#include "main/print_links.h"

namespace kelmora::mainwin {

namespace {

using report::GridPrintLink;

std::vector<GridPrintLink> makeLinks() {
    // Sets only the name, grid, title key and orientation; every other field keeps the
    // GridPrintLink default.
    auto queryLink = [](const char* name, const char* grid, const char* key, bool landscape) {
        GridPrintLink link;
        link.name = QString::fromLatin1(name);
        link.grid = QString::fromLatin1(grid);
        link.titleKey = QString::fromLatin1(key);
        link.landscape = landscape;
        return link;
    };
    // Only the plan query grid prints in portrait; the other five query links are landscape.
    std::vector<GridPrintLink> links = {
        queryLink("dxComponentPrinter1Link1", "DBGrid4", "StrMaintenanceRequests", true),
        queryLink("dxComponentPrinter1Link2", "DBGrid9", "StrMaintenanceWorkOrders", true),
        queryLink("dxComponentPrinter1Link3", "DBGrid14", "StrSparePartsQuery", true),
        queryLink("dxComponentPrinter1Link4", "DBGrid15", "StrOperationsQuery", true),
        queryLink("dxComponentPrinter1Link5", "DBGrid12", "StrEquipmentsQuery", true),
        queryLink("dxComponentPrinter1Link6", "DBGrid8", "StrMaintenancePlans", false),
    };
    GridPrintLink parts;
    parts.name = QStringLiteral("dxComponentPrinter1Link7");
    parts.grid = QStringLiteral("cxGrid1");
    parts.fixedTitle = QStringLiteral("Spare Parts");
    parts.paperWidthInches = 11.7;
    parts.paperHeightInches = 16.5;
    parts.serifFonts = false;
    links.push_back(parts);
    return links;
}

} // namespace

const std::vector<GridPrintLink>& componentPrinterLinks() {
    // A function-local static, built once on the first call; pointers returned by findPrintLink
    // stay valid for the rest of the program.
    static const std::vector<GridPrintLink> links = makeLinks();
    return links;
}

const GridPrintLink* findPrintLink(const QString& name) {
    // A linear search that returns the first link with the name; nullptr for an unknown name.
    for (const GridPrintLink& link : componentPrinterLinks())
        if (link.name == name)
            return &link;
    return nullptr;
}

} // namespace kelmora::mainwin
