#pragma once

#include <QDialog>

#include <memory>

class QListWidget;
class QTabWidget;

namespace Ui {
class FieldChooser;
}

namespace kelmora::ui {

class DBGrid;

// The customization form of a grid: its columns page lists the columns
// removed from the grid; a double-click on one puts it back. A tool window
// that stays open beside the grid and follows its columns.
class FieldChooser : public QDialog {
    Q_OBJECT
public:
    explicit FieldChooser(DBGrid* grid);
    ~FieldChooser() override;

    QListWidget* columnList() const;
    QTabWidget* pages() const;
    // Lists the grid's removed columns again, with the grid texts.
    void refresh();

private:
    std::unique_ptr<Ui::FieldChooser> m_ui;
    DBGrid* m_grid;
};

} // namespace kelmora::ui
