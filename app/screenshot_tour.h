#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kelmora::app {

// A scripted walk through the running program that saves pictures of the
// screen: how the pictures in docs/screenshots are made (scripts/screenshots).
// One step per line; blank lines and lines starting with '#' are skipped:
//   show <objectName>     shows the page (tab and panel) holding the widget
//   click <objectName>    clicks the button of that name (a modal dialog it
//                         opens keeps running; the following steps act in it);
//                         on a date box, its arrow: the calendar pops up
//   type <objectName> <text>  puts the text into the line edit of that name
//   wait <milliseconds>   lets the program work (lists fill, pages lay out)
//   filterbox <grid> <field>  opens the filter box of the grid's column on
//                         that field, as a click on its header button does
//   grid <grid> sort <field> [desc] | group <field> | sum <field> | expand <row>
//                         | custom <field> | bestfit <field> | contains <field> <text>
//                         adds the column to the grid's sort, groups by it,
//                         sums it in the footers, opens a group's row, opens
//                         the column's Custom Filter dialog (modal: the
//                         following steps act in it), fits the column to its
//                         contents and summary, or filters the column by
//                         "contains" (on a big list the grid shows
//                         "Filtering..." while it reads)
//   customize <grid>      opens the grid's filter builder (modal: the
//                         following steps act in it)
//   filterfile <file>     opens the filter file (relative to the tour file)
//                         in the filter builder on top
//   shot <file>           saves the whole screen; relative to the tour file
//   close                 closes the open popup (a filter box), else the
//                         active modal dialog
// After the last step the main window is closed, which ends the program.
struct TourStep {
    QString verb;
    QString target;
    QString argument;
};

// The steps of a tour text; a line of another verb is an error naming it.
QList<TourStep> parseTour(const QString& text, QString* error);

// Runs the tour of the file `path` over the main window, one step every
// moment, after the window has shown. Problems are written to standard error
// and end the tour (the program then ends too).
void startScreenshotTour(QWidget& mainWindow, const QString& path);

} // namespace kelmora::app
