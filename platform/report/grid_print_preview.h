#pragma once

#include "platform/report/grid_print.h"
#include "platform/report/preview_zoom.h"

#include <QDialog>

#include <memory>

class QTimer;

namespace Ui {
class GridPrintPreview;
}

namespace kelmora::report {

class GridPageView;

// The modal preview of a printed grid. It shows the first page at once and
// lays the further pages out on the event loop, a page per slice, while the
// page count reads "N+"; moving to a page not laid out yet reads up to it.
// Page setup (paper, orientation, margins; the margins may also be dragged
// on the page), zoom, printing through the system's printers and PDF.
class GridPrintPreview : public QDialog {
    Q_OBJECT
public:
    using Zoom = PreviewZoom;

    // `pages` is not owned and must outlive the preview.
    explicit GridPrintPreview(GridPages& pages, QWidget* parent = nullptr);
    ~GridPrintPreview() override;

    GridPages& pages() { return m_pages; }
    // Pages from 1.
    int currentPage() const { return m_page; }
    void gotoPage(int page);
    void setZoom(Zoom zoom);
    // Device pixels per point at the zoom in use.
    double pixelsPerPoint() const;
    // Whether laying the pages out in the background is still under way.
    bool layingOut() const;

    bool exportPdf(const QString& path);
    void applyFormat(const GridPageFormat& format);

protected:
    // A zoom to the page's width or to the whole page follows the size of
    // the page area (known only once the dialog's layout has placed it).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTexts();
    void layOutSlice();
    void updateView();
    void updatePageControls();
    void print();
    void pageSetup();
    void askPdf();

    std::unique_ptr<Ui::GridPrintPreview> ui;
    GridPages& m_pages;
    GridPageView* m_view = nullptr;
    QTimer* m_layout = nullptr;
    int m_page = 1;
    Zoom m_zoom = Zoom::WholePage;
};

} // namespace kelmora::report
