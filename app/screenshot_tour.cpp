/*
 * Plays a scripted tour of the running program for screenshots. parseTour turns the script into
 * steps, and startScreenshotTour runs them one by one on single-shot timers against the main
 * window. All steps share one Tour through a shared pointer captured by each timer; it holds the
 * index of the next step. A step that opens a modal dialog schedules the next step before it opens
 * the dialog, so the following steps run inside that dialog's event loop. The tour ends by closing
 * the main window, after the last step or at the first failure, which is reported on standard
 * error.
 */
#include "app/screenshot_tour.h"

#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/filter_builder_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace kelmora::app {

// Each line that is not blank and does not start with '#' holds a verb and a target. For type,
// filterbox and grid it also holds an argument made of the rest of the line. Example: "type
// UserEdit Jo Smith" gives target "UserEdit" and argument "Jo Smith".
QList<TourStep> parseTour(const QString& text, QString* error) {
    static const QStringList verbs = {QStringLiteral("show"),      QStringLiteral("click"),
                                      QStringLiteral("type"),      QStringLiteral("wait"),
                                      QStringLiteral("shot"),      QStringLiteral("close"),
                                      QStringLiteral("filterbox"), QStringLiteral("grid"),
                                      QStringLiteral("customize"), QStringLiteral("filterfile")};
    QList<TourStep> steps;
    int lineNo = 0;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        ++lineNo;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        TourStep step;
        const int first = line.indexOf(QLatin1Char(' '));
        step.verb = first < 0 ? line : line.left(first);
        const QString rest = first < 0 ? QString() : line.mid(first + 1).trimmed();
        // An unknown verb stops parsing. The error names the line, counting from 1 and including
        // skipped lines, and the list returned is empty.
        if (!verbs.contains(step.verb)) {
            if (error)
                *error = QStringLiteral("line %1: unknown step \"%2\"").arg(lineNo).arg(step.verb);
            return {};
        }
        if (step.verb == QLatin1String("type") || step.verb == QLatin1String("filterbox") ||
            step.verb == QLatin1String("grid")) {
            const int second = rest.indexOf(QLatin1Char(' '));
            step.target = second < 0 ? rest : rest.left(second);
            step.argument = second < 0 ? QString() : rest.mid(second + 1);
        } else {
            step.target = rest;
        }
        steps << step;
    }
    return steps;
}

namespace {

// The widget of that name in the main window or in the dialog on top.
QWidget* findNamed(QWidget& mainWindow, const QString& name) {
    // The dialog on top is searched first, so a name found in both places resolves to the dialog's
    // widget.
    if (QWidget* modal = QApplication::activeModalWidget())
        if (auto* found = modal->findChild<QWidget*>(name))
            return found;
    return mainWindow.findChild<QWidget*>(name);
}

// Makes every tab and panel around the widget current.
void showPageOf(QWidget* widget) {
    // Walks from the widget up to the top. When a tab widget sits two levels up and the child is
    // one of its pages, that page is made current.
    for (QWidget* child = widget; child && child->parentWidget(); child = child->parentWidget()) {
        QWidget* parent = child->parentWidget();
        // A tab widget's pages sit in its stacked widget.
        if (auto* tabs = qobject_cast<QTabWidget*>(parent->parentWidget()))
            if (tabs->indexOf(child) >= 0)
                tabs->setCurrentWidget(child);
        if (auto* dock = qobject_cast<QDockWidget*>(parent)) {
            dock->show();
            dock->raise();
        }
    }
}

// The grid's column on the field; -1 when none.
int columnOf(const ui::DBGrid& grid, const QString& field) {
    // Names are matched without regard to case; the first matching column wins.
    const QList<ui::GridColumn>& columns = grid.dataSetModel()->columns();
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].fieldName.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

struct Tour {
    QWidget* mainWindow;
    QDir folder;
    QList<TourStep> steps;
    // Index of the step to run; runNext advances it before running that step.
    int next = 0;
};

void fail(const QString& text) {
    std::fprintf(stderr, "kelmora tour: %s\n", qPrintable(text));
}

void runNext(const std::shared_ptr<Tour>& tour) {
    if (tour->next >= tour->steps.size()) {
        tour->mainWindow->close();
        return;
    }
    const TourStep step = tour->steps[tour->next++];
    // The pause before the next step, in milliseconds. A "wait" step replaces it; a number that
    // does not parse gives 0.
    int pause = 300;
    if (step.verb == QLatin1String("wait")) {
        pause = step.target.toInt();
    } else if (step.verb == QLatin1String("shot")) {
        // Relative names are taken from the folder of the tour file.
        const QString path = tour->folder.absoluteFilePath(step.target);
        QScreen* screen = QGuiApplication::primaryScreen();
        // grabWindow(0) captures the whole screen, not only the program's windows.
        if (!screen || !screen->grabWindow(0).save(path)) {
            fail(QStringLiteral("the picture could not be saved to %1").arg(path));
            tour->mainWindow->close();
            return;
        }
    } else if (step.verb == QLatin1String("filterfile")) {
        // Needs a filter builder dialog on top; the named filter file is opened in it.
        auto* builder = qobject_cast<ui::FilterBuilderDialog*>(QApplication::activeModalWidget());
        if (!builder || !builder->openFrom(tour->folder.absoluteFilePath(step.target))) {
            fail(QStringLiteral("the filter file %1 could not be opened").arg(step.target));
            tour->mainWindow->close();
            return;
        }
    } else if (step.verb == QLatin1String("close")) {
        // A popup is closed before a modal dialog. With neither, the step only waits.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        else if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    } else {
        // The remaining verbs (show, type, filterbox, grid, customize and click) all need a named
        // widget.
        QWidget* widget = findNamed(*tour->mainWindow, step.target);
        if (!widget) {
            fail(QStringLiteral("no widget \"%1\"").arg(step.target));
            tour->mainWindow->close();
            return;
        }
        if (step.verb == QLatin1String("show")) {
            showPageOf(widget);
        } else if (step.verb == QLatin1String("type")) {
            // type fills only a line edit; any other widget is passed by without an error.
            if (auto* edit = qobject_cast<QLineEdit*>(widget))
                edit->setText(step.argument);
        } else if (step.verb == QLatin1String("filterbox")) {
            auto* grid = qobject_cast<ui::DBGrid*>(widget);
            const int column = grid ? columnOf(*grid, step.argument) : -1;
            if (column < 0 || !grid->openFilterBox(column)) {
                fail(QStringLiteral("no filter box for \"%1\" in \"%2\"").arg(step.argument, step.target));
                tour->mainWindow->close();
                return;
            }
        } else if (step.verb == QLatin1String("grid")) {
            auto* grid = qobject_cast<ui::DBGrid*>(widget);
            // Example: "grid Grid1 sort Name desc" gives op "sort", field "Name" and descending
            // order. "expand 3" reads its second word as a number rather than as a field.
            const QStringList words = step.argument.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const QString op = words.value(0);
            const int column = grid ? columnOf(*grid, words.value(1)) : -1;
            bool done = false;
            if (column >= 0 && op == QLatin1String("custom")) {
                // The column's Custom Filter dialog, modal as a click that
                // opens a dialog.
                QTimer::singleShot(pause, tour->mainWindow, [tour] { runNext(tour); });
                grid->customFilter(column);
                return;
            }
            if (grid && op == QLatin1String("expand")) {
                grid->dataSetModel()->setExpanded(words.value(1).toInt(), true);
                done = true;
            } else if (column >= 0 && op == QLatin1String("sort")) {
                done = grid->sortByColumn(column, words.value(2) == QLatin1String("desc"), true);
            } else if (column >= 0 && op == QLatin1String("group")) {
                grid->setGroupByBoxVisible(true);
                done = grid->groupByColumn(column);
            } else if (column >= 0 && op == QLatin1String("bestfit")) {
                grid->bestFit(column);
                done = true;
            } else if (column >= 0 && op == QLatin1String("contains")) {
                // A filter that scans: the grid shows its progress while it reads.
                db::FieldFilter filter{grid->dataSetModel()->columns()[column].fieldName,
                                       db::FieldType::Text,
                                       {{db::FilterOperator::Contains, words.mid(2).join(QLatin1Char(' '))}},
                                       false};
                // The filter value is every word after the field, joined by single spaces.
                done = grid->setColumnFilter(column, filter);
            } else if (column >= 0 && op == QLatin1String("sum")) {
                grid->setFooterVisible(true);
                grid->setGroupFootersVisible(true);
                done = grid->setColumnSummary(column, db::SummaryKind::Sum);
            }
            // An unknown op, or a grid call that reports failure, ends the tour.
            if (!done) {
                fail(QStringLiteral("grid step \"%1\" failed in \"%2\"").arg(step.argument, step.target));
                tour->mainWindow->close();
                return;
            }
        } else if (step.verb == QLatin1String("customize")) {
            auto* grid = qobject_cast<ui::DBGrid*>(widget);
            if (!grid || !grid->columnFiltering()) {
                fail(QStringLiteral("no filter builder in \"%1\"").arg(step.target));
                tour->mainWindow->close();
                return;
            }
            // Modal, as a click that opens a dialog.
            QTimer::singleShot(pause, tour->mainWindow, [tour] { runNext(tour); });
            grid->customizeFilter();
            return;
        } else if (auto* date = qobject_cast<QDateTimeEdit*>(widget)) {
            // A press on the date box's arrow opens its calendar popup.
            const QPointF arrow(date->width() - 6, date->height() / 2.0);
            QMouseEvent press(QEvent::MouseButtonPress, arrow, date->mapToGlobal(arrow), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(date, &press);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // A click that opens a modal dialog returns only when it closes:
            // the next steps run inside its event loop.
            QTimer::singleShot(pause, tour->mainWindow, [tour] { runNext(tour); });
            button->click();
            return;
        }
    }
    // Every step that did not return above schedules the next one after its pause. A click on a
    // widget that is neither a date box nor a button only waits.
    QTimer::singleShot(pause, tour->mainWindow, [tour] { runNext(tour); });
}

} // namespace

void startScreenshotTour(QWidget& mainWindow, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fail(QStringLiteral("the tour %1 cannot be read").arg(path));
        return;
    }
    QString error;
    auto tour = std::make_shared<Tour>();
    tour->mainWindow = &mainWindow;
    tour->folder = QFileInfo(path).absoluteDir();
    tour->steps = parseTour(QString::fromUtf8(file.readAll()), &error);
    // Only a parse error stops the tour. A script with no steps still starts, and its first run
    // closes the main window.
    if (!error.isEmpty()) {
        fail(QStringLiteral("%1: %2").arg(path, error));
        return;
    }
    // The first step runs 1.5 seconds after the tour is read.
    QTimer::singleShot(1500, &mainWindow, [tour] { runNext(tour); });
}

} // namespace kelmora::app
