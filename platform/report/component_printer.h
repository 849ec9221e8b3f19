#pragma once

#include "platform/report/grid_print.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace kelmora::db {
class DataSet;
}

namespace kelmora::report {

// One grid report link of a component printer: the grid it prints, its
// title and the page it prints it on. The program declares its links.
struct GridPrintLink {
    QString name;
    QString grid;
    // The catalogue key of the title set at print time; when empty the
    // fixed title is printed.
    QString titleKey;
    QString fixedTitle;
    bool landscape = false;
    double paperWidthInches = 8.5;
    double paperHeightInches = 11;
    // Title bold 14 and grid 8 point in the serif face; otherwise the
    // printer's default fonts.
    bool serifFonts = true;

    GridPageFormat format() const;
};

// The text a preview shows for a list whose query has not been run yet.
QString queryNotRunText();

// The title a link prints: the catalogue's text of its key (read now, so
// it follows the language), or its fixed title.
QString printTitle(const GridPrintLink& link, const std::function<QString(const QString& key)>& catalogue);

// A link's print button: lays the dataset's rows out under the title with
// the given columns and shows the preview modally; returns when it is
// closed. A dataset that is missing or closed previews as an empty list
// with the not-run message. A grouped list prints in its groups.
void previewLink(QWidget* parent, const GridPrintLink& link, db::DataSet* dataSet,
                 const QList<ui::GridColumn>& columns,
                 const std::function<QString(const QString& key)>& catalogue,
                 const db::Grouping& grouping = {});
// The same for the grid the link prints: its dataset, its columns as they
// stand (shown or not), its groups. The grid's view is not touched.
void previewGrid(QWidget* parent, const GridPrintLink& link, const ui::DBGrid& grid,
                 const std::function<QString(const QString& key)>& catalogue);

} // namespace kelmora::report
