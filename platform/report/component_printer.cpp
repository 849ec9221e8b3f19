/*
 * Turns a GridPrintLink into a print preview. format converts the link's inch sizes and font
 * choice into a GridPageFormat, and printTitle picks the title. previewLink builds GridPages from
 * these and shows them in a modal preview. previewGrid only takes the dataset, columns and
 * grouping from a grid's model and passes them to previewLink.
 */
#include "platform/report/component_printer.h"

#include "platform/db/dataset.h"
#include "platform/report/grid_print_preview.h"
#include "platform/report/report_texts.h"
#include "platform/widgets/dialogs_service.h"

#include <QGuiApplication>

namespace kelmora::report {

namespace {

constexpr double kPointsPerInch = 72;
// The serif face the links name, as installed here.
const char kSerifFamily[] = "Liberation Serif";

QFont serif(double points, bool bold) {
    QFont font(QString::fromLatin1(kSerifFamily));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

GridPageFormat GridPrintLink::format() const {
    GridPageFormat f;
    // Inches times 72 give points: the default 8.5 by 11 inch paper becomes 612 by 792.
    f.paper = QSizeF(paperWidthInches, paperHeightInches) * kPointsPerInch;
    f.landscape = landscape;
    const double margin = 0.5 * kPointsPerInch;
    f.margins = QMarginsF(margin, margin, margin, margin);
    f.headerHeight = f.footerHeight = 0.2 * kPointsPerInch;
    if (serifFonts) {
        f.titleFont = serif(14, true);
        f.gridFont = serif(8, false);
    } else {
        // Without serif fonts, both fonts start from the application's default font, and the title
        // differs only in weight.
        f.gridFont = QGuiApplication::font();
        f.titleFont = f.gridFont;
        f.titleFont.setBold(true);
    }
    return f;
}

QString queryNotRunText() {
    return reportText(QStringLiteral("gpQueryNotRun"));
}

QString printTitle(const GridPrintLink& link, const std::function<QString(const QString& key)>& catalogue) {
    // A link without a title key, or a call without a catalogue, falls back to the fixed title.
    if (link.titleKey.isEmpty() || !catalogue)
        return link.fixedTitle;
    return catalogue(link.titleKey);
}

void previewLink(QWidget* parent, const GridPrintLink& link, db::DataSet* dataSet,
                 const QList<ui::GridColumn>& columns,
                 const std::function<QString(const QString& key)>& catalogue, const db::Grouping& grouping) {
    GridPages pages(dataSet, columns, printTitle(link, catalogue), link.format(), queryNotRunText());
    // setGrouping restarts the page reading, so grouped lists are counted and read in group order.
    if (!grouping.isEmpty())
        pages.setGrouping(grouping);
    GridPrintPreview preview(pages, parent);
    ui::dialogs().showModal(preview);
}

} // namespace kelmora::report

namespace kelmora::report {

void previewGrid(QWidget* parent, const GridPrintLink& link, const ui::DBGrid& grid,
                 const std::function<QString(const QString& key)>& catalogue) {
    previewLink(parent, link, grid.dataSetModel()->dataSet(), grid.dataSetModel()->columns(), catalogue,
                grid.dataSetModel()->outputGrouping());
}

} // namespace kelmora::report
