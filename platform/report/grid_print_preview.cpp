/*
 * A modal dialog previews a GridPages document one page at a time, with a GridPageView child
 * inside the PageArea scroll area painting the current page and its draggable margins. A
 * zero-interval timer calls layOutSlice, which lays further pages out in bursts of about kSliceMs
 * milliseconds until readAhead reports no more. Each change to the page count or current page goes
 * through updatePageControls, which refreshes the spin box, count label and navigation buttons.
 * Page setup and margin drags both end in applyFormat, which returns to page 1 and restarts
 * background layout. Printing and PDF export stop that layout once they have run.
 */
#include "platform/report/grid_print_preview.h"

#include "platform/report/report_texts.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/guarded.h"

#include "ui_grid_print_preview.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kelmora::report {

namespace {

// Time given to one slice of background layout before the event loop runs.
constexpr int kSliceMs = 15;
// How near (pixels) a press must be to a margin's line to drag it.
constexpr int kGrip = 4;

} // namespace

// One page at the preview's zoom; the four margins show as dotted lines
// that the mouse drags.
class GridPageView : public QWidget {
public:
    explicit GridPageView(GridPrintPreview& preview)
        : m_preview(preview) {
        // Declared opaque because paintEvent fills the whole rect with white first, so Qt need not
        // erase the background.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Move events then arrive with no button held, which lets mouseMoveEvent change the cursor
        // over a margin line.
        setMouseTracking(true);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const double k = m_preview.pixelsPerPoint();
        // Pages are numbered from 1 in the preview but indexed from 0 in GridPages.
        m_preview.pages().paintPage(m_preview.currentPage() - 1, painter, k);
        painter.setPen(QPen(Qt::gray, 1, Qt::DotLine));
        // While a drag is under way this returns the dragged margins, so the lines follow the
        // mouse before anything is applied.
        const QMarginsF m = margins();
        const QSizeF size = m_preview.pages().format().pageSize() * k;
        painter.drawLine(QPointF(m.left() * k, 0), QPointF(m.left() * k, size.height()));
        painter.drawLine(QPointF(size.width() - m.right() * k, 0),
                         QPointF(size.width() - m.right() * k, size.height()));
        painter.drawLine(QPointF(0, m.top() * k), QPointF(size.width(), m.top() * k));
        painter.drawLine(QPointF(0, size.height() - m.bottom() * k),
                         QPointF(size.width(), size.height() - m.bottom() * k));
    }

    void mousePressEvent(QMouseEvent* event) override {
        // Any button starts a drag when the press lands within kGrip pixels of a margin line;
        // otherwise m_edge stays -1 and the release does nothing.
        m_edge = edgeAt(event->position());
        m_dragged = m_preview.pages().format().margins;
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (m_edge < 0) {
            const int edge = edgeAt(event->position());
            // Even edges (left, right) are vertical lines and get the horizontal resize cursor;
            // odd edges (top, bottom) get the vertical one.
            setCursor(edge < 0 ? Qt::ArrowCursor : edge % 2 == 0 ? Qt::SizeHorCursor : Qt::SizeVerCursor);
            return;
        }
        const double k = m_preview.pixelsPerPoint();
        const QSizeF size = m_preview.pages().format().pageSize();
        // Converts the widget's pixel position into page points, the unit the margins are kept in.
        const QPointF p = event->position() / k;
        // A margin keeps at least a third of the page between its sides.
        switch (m_edge) {
        case 0:
            // Example on a 595-point-wide page whose right margin is 50: the left margin is
            // clamped to 0 … 595*2/3 - 50 ≈ 346.7, so left plus right never exceeds two thirds of
            // the width.
            m_dragged.setLeft(std::clamp(p.x(), 0.0, size.width() * 2 / 3 - m_dragged.right()));
            break;
        case 1:
            m_dragged.setTop(std::clamp(p.y(), 0.0, size.height() * 2 / 3 - m_dragged.bottom()));
            break;
        case 2:
            m_dragged.setRight(
                std::clamp(size.width() - p.x(), 0.0, size.width() * 2 / 3 - m_dragged.left()));
            break;
        case 3:
            m_dragged.setBottom(
                std::clamp(size.height() - p.y(), 0.0, size.height() * 2 / 3 - m_dragged.top()));
            break;
        }
        update();
    }

    void mouseReleaseEvent(QMouseEvent*) override {
        if (m_edge < 0)
            return;
        m_edge = -1;
        GridPageFormat format = m_preview.pages().format();
        // An unchanged drag is not applied, because applyFormat lays the pages out again and jumps
        // back to page 1.
        if (format.margins == m_dragged)
            return;
        format.margins = m_dragged;
        m_preview.applyFormat(format);
    }

private:
    // Returns the live drag values while m_edge marks a drag, and the stored format's margins
    // otherwise.
    QMarginsF margins() const { return m_edge >= 0 ? m_dragged : m_preview.pages().format().margins; }

    // 0 left, 1 top, 2 right, 3 bottom; -1 none.
    int edgeAt(QPointF pos) const {
        const double k = m_preview.pixelsPerPoint();
        const QMarginsF m = m_preview.pages().format().margins;
        const QSizeF size = m_preview.pages().format().pageSize() * k;
        // Distances are in pixels at the current zoom. With a left margin of 36 points and k =
        // 1.5, the line sits at x = 54, and a press at x = 57 (distance 3) picks edge 0.
        const double distance[] = {std::abs(pos.x() - m.left() * k), std::abs(pos.y() - m.top() * k),
                                   std::abs(pos.x() - (size.width() - m.right() * k)),
                                   std::abs(pos.y() - (size.height() - m.bottom() * k))};
        // The first edge within reach wins in the order left, top, right, bottom, so near a corner
        // a side margin beats a top or bottom one.
        for (int edge = 0; edge < 4; ++edge)
            if (distance[edge] <= kGrip)
                return edge;
        return -1;
    }

    GridPrintPreview& m_preview;
    // -1 when no drag is under way; otherwise the edge being dragged.
    int m_edge = -1;
    // Meaningful only while m_edge >= 0; it is copied from the format on each press.
    QMarginsF m_dragged;
};

GridPrintPreview::GridPrintPreview(GridPages& pages, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::GridPrintPreview>())
    , m_pages(pages) {
    ui->setupUi(this);
    setModal(true);
    m_view = new GridPageView(*this);
    ui->PageArea->setWidget(m_view);
    // Resizes of the viewport reach eventFilter, which refits the page for the zooms that depend
    // on the area's size.
    ui->PageArea->viewport()->installEventFilter(this);
    ui->PageArea->setBackgroundRole(QPalette::Dark);
    ui->MessageL->setVisible(m_pages.isNotRun());
    if (m_pages.isNotRun())
        ui->MessageL->setText(m_pages.notRunText());
    // The combo's entries are in the same order as the Zoom values, so the index and the enum are
    // cast into each other directly.
    ui->ZoomCombo->setCurrentIndex(int(m_zoom));

    connect(ui->PrintB, &QToolButton::clicked, this, [this] { ui::guarded(this, [this] { print(); }); });
    connect(ui->PageSetupB, &QToolButton::clicked, this,
            [this] { ui::guarded(this, [this] { pageSetup(); }); });
    connect(ui->PdfB, &QToolButton::clicked, this, [this] { askPdf(); });
    connect(ui->FirstB, &QToolButton::clicked, this, [this] { gotoPage(1); });
    connect(ui->PriorB, &QToolButton::clicked, this, [this] { gotoPage(m_page - 1); });
    connect(ui->NextB, &QToolButton::clicked, this, [this] { gotoPage(m_page + 1); });
    connect(ui->LastB, &QToolButton::clicked, this, [this] {
        ui::guarded(this, [this] {
            // Lays out every remaining page first, so knownPages is the final count when the view
            // jumps there.
            m_pages.readAll();
            gotoPage(m_pages.knownPages());
        });
    });
    connect(ui->PageSpin, &QSpinBox::valueChanged, this, [this](int page) {
        // Guards against re-entering gotoPage for the page already shown.
        if (page != m_page)
            gotoPage(page);
    });
    connect(ui->ZoomCombo, &QComboBox::currentIndexChanged, this,
            [this](int index) { setZoom(Zoom(index)); });
    connect(ui->CloseB, &QToolButton::clicked, this, &QDialog::reject);

    m_layout = new QTimer(this);
    // An interval of 0 makes the timer fire on each pass of the event loop, so the dialog stays
    // responsive between slices.
    m_layout->setInterval(0);
    connect(m_layout, &QTimer::timeout, this, [this] { ui::guarded(this, [this] { layOutSlice(); }); });

    applyTexts();
    // Lays out the first page before the dialog is shown; background layout is started only when
    // more pages may follow.
    ui::guarded(this, [this] { m_pages.hasPage(0); });
    if (!m_pages.complete())
        m_layout->start();
    updatePageControls();
    updateView();
}

GridPrintPreview::~GridPrintPreview() = default;

void GridPrintPreview::applyTexts() {
    // The report's title is appended after " - " only when it is not empty.
    setWindowTitle(m_pages.title().isEmpty() ? reportText(QStringLiteral("TfrxPreviewForm"))
                                             : reportText(QStringLiteral("TfrxPreviewForm")) +
                                                   QStringLiteral(" - ") + m_pages.title());
    setButtonTexts({
        {ui->PrintB, "TfrxPreviewForm.PrintB.Hint", true},
        {ui->PageSetupB, "TfrxPreviewForm.PageSettingsB.Hint", true},
        {ui->PdfB, "PDFexport", true},
        {ui->FirstB, "TfrxPreviewForm.FirstB.Hint", false},
        {ui->PriorB, "TfrxPreviewForm.PriorB.Hint", false},
        {ui->NextB, "TfrxPreviewForm.NextB.Hint", false},
        {ui->LastB, "TfrxPreviewForm.LastB.Hint", false},
        {ui->CloseB, "TfrxPreviewForm.CloseB.Caption", true},
    });
    setZoomTexts(*ui->ZoomCombo);
}

bool GridPrintPreview::layingOut() const {
    return m_layout->isActive();
}

void GridPrintPreview::layOutSlice() {
    QElapsedTimer clock;
    clock.start();
    bool more = true;
    // The clock starts near zero, so each slice calls readAhead at least once.
    while (more && clock.elapsed() < kSliceMs)
        more = m_pages.readAhead();
    if (!more)
        m_layout->stop();
    updatePageControls();
    // The footer counts the pages found.
    m_view->update();
}

double GridPrintPreview::pixelsPerPoint() const {
    // logicalDpiX / 72 is the number of pixels per point at 100%; for example, 96 dpi gives about
    // 1.333.
    return previewScale(m_zoom, m_view->logicalDpiX() / 72.0, m_pages.format().pageSize(), *ui->PageArea,
                        0.1);
}

void GridPrintPreview::setZoom(Zoom zoom) {
    m_zoom = zoom;
    if (ui->ZoomCombo->currentIndex() != int(zoom))
        ui->ZoomCombo->setCurrentIndex(int(zoom));
    updateView();
}

void GridPrintPreview::updateView() {
    const QSizeF page = m_pages.format().pageSize();
    const double k = pixelsPerPoint();
    // Rounded to the nearest pixel. A 595 × 842-point page at k ≈ 1.333 gives 793 × 1123.
    m_view->resize(int(page.width() * k + 0.5), int(page.height() * k + 0.5));
    m_view->update();
}

bool GridPrintPreview::eventFilter(QObject* watched, QEvent* event) {
    // At 100% the scale does not depend on the viewport, so its resizes are ignored.
    if (watched == ui->PageArea->viewport() && event->type() == QEvent::Resize && m_zoom != Zoom::Percent100)
        updateView();
    return QDialog::eventFilter(watched, event);
}

void GridPrintPreview::gotoPage(int page) {
    ui::guarded(this, [&] {
        // hasPage may lay pages out up to the one asked for. When the page cannot be found, m_page
        // and the controls are left as they were.
        if (page < 1 || !m_pages.hasPage(page - 1))
            return;
        m_page = page;
        updatePageControls();
        m_view->update();
    });
}

void GridPrintPreview::updatePageControls() {
    const int count = m_pages.knownPages();
    const bool more = !m_pages.complete();
    // Stops setValue below from emitting valueChanged, which would call gotoPage again.
    const QSignalBlocker block(ui->PageSpin);
    // While pages are still being found, the box lets the user ask for the
    // next one: going there reads up to it.
    ui->PageSpin->setMaximum(more ? count + 1 : count);
    ui->PageSpin->setValue(m_page);
    ui->PageCountL->setText(QStringLiteral("/ ") + m_pages.pageCountText());
    ui->FirstB->setEnabled(m_page > 1);
    ui->PriorB->setEnabled(m_page > 1);
    // Next and Last stay enabled while layout is incomplete, since more pages may follow even on
    // the last known one.
    ui->NextB->setEnabled(more || m_page < count);
    ui->LastB->setEnabled(more || m_page < count);
}

void GridPrintPreview::applyFormat(const GridPageFormat& format) {
    ui::guarded(this, [&] {
        m_pages.setFormat(format);
        // The page breaks change with the format, so the old page number no longer points at the
        // same content.
        m_page = 1;
        // Lays out the first page at once so the view has something to paint before the background
        // slices run.
        m_pages.hasPage(0);
        if (!m_pages.complete())
            m_layout->start();
        updatePageControls();
        updateView();
    });
}

void GridPrintPreview::print() {
    QPrinter printer(QPrinter::HighResolution);
    // Full-page mode puts the painter's origin at the paper's corner, so the grid's own margins
    // decide where the content sits.
    printer.setFullPage(true);
    printer.setDocName(m_pages.title());
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (ui::dialogs().showModal(dialog) != QDialog::Accepted)
        return;
    const bool range = printer.printRange() == QPrinter::PageRange;
    // When the user chose no page range, 0 is passed for both ends.
    m_pages.printAll(printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
    // Background layout is stopped and the controls refreshed after the pages have been printed.
    m_layout->stop();
    updatePageControls();
}

void GridPrintPreview::pageSetup() {
    const GridPageFormat& current = m_pages.format();
    QPrinter printer(QPrinter::HighResolution);
    // Seeds the dialog with the current paper, orientation and margins, all in points.
    printer.setPageLayout(QPageLayout(QPageSize(current.paper, QPageSize::Point),
                                      current.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      current.margins, QPageLayout::Point));
    QPageSetupDialog dialog(&printer, this);
    if (ui::dialogs().showModal(dialog) != QDialog::Accepted)
        return;
    const QPageLayout layout = printer.pageLayout();
    // Starts from the current format so that fields the dialog does not edit keep their values.
    GridPageFormat format = current;
    format.paper = layout.pageSize().size(QPageSize::Point);
    format.landscape = layout.orientation() == QPageLayout::Landscape;
    format.margins = layout.margins(QPageLayout::Point);
    applyFormat(format);
}

bool GridPrintPreview::exportPdf(const QString& path) {
    return ui::guarded(this, [&] {
        // Written beside the file and put in its place when complete: a
        // failed export leaves no half-written file under the name.
        QSaveFile file(path);
        // Raising the error ends the export at the first failure, before commit; the uncommitted
        // QSaveFile is then dropped.
        const auto fail = [&](const QString& why) {
            throw std::runtime_error(reportText(QStringLiteral("clCantWrite"), {path, why}).toStdString());
        };
        if (!file.open(QIODevice::WriteOnly))
            fail(file.errorString());
        {
            // The writer lives in its own scope so it is destroyed before the file is committed.
            QPdfWriter writer(&file);
            writer.setTitle(m_pages.title());
            writer.setResolution(300);
            if (!m_pages.printAll(writer))
                fail(file.errorString());
        }
        if (!file.commit())
            fail(file.errorString());
        m_layout->stop();
        updatePageControls();
    });
}

void GridPrintPreview::askPdf() {
    QString path = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                reportText(QStringLiteral("PDFexportFilter")));
    if (path.isEmpty())
        return;
    // Adds ".pdf" only when the name has no suffix: "report" becomes "report.pdf", while
    // "report.txt" is kept as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    exportPdf(path);
}

} // namespace kelmora::report
