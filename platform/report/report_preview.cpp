/*
 * A dialog that shows a PreparedReport one page at a time in a PageView inside a scroll area, with
 * buttons for printing, export, saving, opening, search, page setup and template editing.
 * m_prepared is the document on show. m_report is set only when the dialog was built from a
 * Report, and only then can page setup and template edits lay the report out again. After each
 * replacement of m_prepared, showPrepared resets the search and refreshes the outline, page
 * controls and view. File dialogs and URL opening go through process-wide replaceable functions.
 * Template edits are watched on disk and reloaded after a short quiet time.
 */
#include "platform/report/report_preview.h"

#include "platform/report/report.h"
#include "platform/report/report_export.h"
#include "platform/report/report_template.h"
#include "platform/report/report_texts.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/guarded.h"

#include "ui_report_preview.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

namespace kelmora::report {

// The page on show, drawn at the preview's zoom.
class PageView : public QWidget {
public:
    explicit PageView(ReportPreview& preview)
        : m_preview(preview) {
        // paintEvent fills its whole rectangle itself, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Draws the current page (1-based, hence minus one) at the preview's scale. If there is no
    // page, it leaves a blank white area. The found text's rectangle is passed only when a search
    // hit is shown.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const auto& pages = m_preview.prepared().pages;
        const int index = m_preview.currentPage() - 1;
        if (index < 0 || index >= pages.size())
            return;
        const QRectF found = m_preview.foundRect();
        renderPage(pages[index], painter, m_preview.pixelsPerMm(), found.isEmpty() ? nullptr : &found);
    }

private:
    // The view holds no data of its own: it reads the page, scale and hit from the preview on
    // every paint.
    ReportPreview& m_preview;
};

namespace {

// A function-local static holding the default, which uses QFileDialog. setFileAsker replaces it
// for every preview. save chooses the save dialog over the open dialog, and an empty result means
// cancelled.
ReportPreview::FileAsker& fileAsker() {
    static ReportPreview::FileAsker asker = [](QWidget* parent, bool save, const QString& filter) {
        return save ? QFileDialog::getSaveFileName(parent, QString(), QString(), filter)
                    : QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
    };
    return asker;
}

// Same scheme as fileAsker, for opening the template in an outside application.
ReportPreview::UrlOpener& urlOpener() {
    static ReportPreview::UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

// format is an Export* bit. name is both the text key of the menu entry and the action's object
// name. filter is the text key of the file dialog's filter. suffix is added when the chosen file
// has none.
struct FormatInfo {
    int format;
    const char* name;
    const char* filter;
    const char* suffix;
};
// The order here is the order of the export menu.
const FormatInfo kFormats[] = {
    {ExportPdf, "PDFexport", "PDFexportFilter", ".pdf"},
    {ExportRtf, "RTFexport", "RTFexportFilter", ".rtf"},
    {ExportXlsx, "XlsxExport", "XlsxExportFilter", ".xlsx"},
};

} // namespace

void ReportPreview::setFileAsker(FileAsker asker) {
    fileAsker() = std::move(asker);
}

void ReportPreview::setUrlOpener(UrlOpener opener) {
    urlOpener() = std::move(opener);
}

// Prepares the report at once, so an error from prepare() leaves the constructor before the dialog
// exists.
ReportPreview::ReportPreview(Report& report, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TfrxPreviewForm>())
    , m_report(&report)
    , m_prepared(report.prepare()) {
    init(report.exportFormats);
}

// m_report is not set here, so page setup and the designer button are disabled for this dialog.
ReportPreview::ReportPreview(PreparedReport prepared, QWidget* parent, int exportFormats)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TfrxPreviewForm>())
    , m_prepared(std::move(prepared)) {
    init(exportFormats);
}

ReportPreview::~ReportPreview() = default;

// setupUi must run first, since everything below uses ui. showPrepared comes last, because it
// needs the view, the menu and the texts.
void ReportPreview::init(int exportFormats) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    m_exportFormats = exportFormats;
    m_view = new PageView(*this);
    ui->PageArea->setWidget(m_view);
    ui->PageArea->setBackgroundRole(QPalette::Dark);

    auto* exportMenu = new QMenu(ui->ExportB);
    for (const FormatInfo& f : kFormats) {
        // Only formats whose bit is in exportFormats get a menu entry. With none, the export
        // button is disabled.
        if (!(exportFormats & f.format))
            continue;
        QAction* action = exportMenu->addAction(reportText(QString::fromLatin1(f.name)));
        action->setObjectName(QString::fromLatin1(f.name));
        const int format = f.format;
        // format is copied into the lambda, since f is only a loop reference.
        connect(action, &QAction::triggered, this, [this, format] { askExport(format); });
    }
    ui->ExportB->setMenu(exportMenu);
    ui->ExportB->setPopupMode(QToolButton::InstantPopup);
    ui->ExportB->setEnabled(!exportMenu->isEmpty());

    // Print and page setup run inside guardedRun, so an exception from them ends in an error
    // message, not in the event loop.
    connect(ui->PrintB, &QToolButton::clicked, this, [this] { guardedRun([this] { print(); }); });
    connect(ui->OpenB, &QToolButton::clicked, this, [this] { askOpen(); });
    connect(ui->SaveB, &QToolButton::clicked, this, [this] { askSave(); });
    connect(ui->FindB, &QToolButton::clicked, this, [this] { findClicked(false); });
    connect(ui->FindNextB, &QToolButton::clicked, this, [this] { findClicked(true); });
    connect(ui->FindEdit, &QLineEdit::returnPressed, this, [this] { findClicked(true); });
    connect(ui->PageSettingsB, &QToolButton::clicked, this, [this] { guardedRun([this] { pageSetup(); }); });
    connect(ui->DesignerB, &QToolButton::clicked, this, [this] { editTemplate(); });
    connect(ui->OutlineB, &QToolButton::toggled, this, [this](bool on) { setOutlineVisible(on); });
    connect(ui->OutlineTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { gotoOutlineEntry(item->data(0, Qt::UserRole).toInt()); });
    connect(ui->OutlineTree, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { gotoOutlineEntry(item->data(0, Qt::UserRole).toInt()); });
    // The outline keeps its width and the page area takes all extra space.
    ui->PreviewSplitter->setStretchFactor(0, 0);
    ui->PreviewSplitter->setStretchFactor(1, 1);
    ui->PreviewSplitter->setSizes({220, 760});
    connect(ui->FirstB, &QToolButton::clicked, this, [this] { gotoPage(1); });
    connect(ui->PriorB, &QToolButton::clicked, this, [this] { gotoPage(m_page - 1); });
    connect(ui->NextB, &QToolButton::clicked, this, [this] { gotoPage(m_page + 1); });
    connect(ui->LastB, &QToolButton::clicked, this, [this] { gotoPage(m_prepared.pageCount()); });
    // updatePageControls sets the spin box under a signal blocker. The check also skips a change
    // that is already the current page.
    connect(ui->PageSpin, &QSpinBox::valueChanged, this, [this](int page) {
        if (page != m_page)
            gotoPage(page);
    });
    // The combo's index is cast straight to Zoom, so its items must follow Zoom's order;
    // updatePageControls sets it back the same way.
    connect(ui->ZoomCombo, &QComboBox::activated, this, [this](int index) { setZoom(Zoom(index)); });
    connect(ui->CloseB, &QPushButton::clicked, this, &QDialog::reject);

    // Single-shot and restarted by each change notice, so a burst of saves triggers one reload,
    // 300 ms after the last.
    m_reloadTimer = new QTimer(this);
    m_reloadTimer->setSingleShot(true);
    m_reloadTimer->setInterval(300);
    connect(m_reloadTimer, &QTimer::timeout, this, [this] { reloadTemplate(); });

    applyTexts();
    showPrepared();
}

void ReportPreview::applyTexts() {
    setWindowTitle(reportText(QStringLiteral("TfrxPreviewForm")));
    setButtonTexts({
        {ui->PrintB, "TfrxPreviewForm.PrintB.Hint", true},
        {ui->OpenB, "TfrxPreviewForm.OpenB.Hint", true},
        {ui->SaveB, "TfrxPreviewForm.SaveB.Hint", true},
        {ui->ExportB, "TfrxPreviewForm.ExportB.Hint", true},
        {ui->FindB, "TfrxPreviewForm.FindB.Hint", true},
        {ui->FindNextB, "TfrxPreviewForm.FindNextB.Hint", true},
        {ui->PageSettingsB, "TfrxPreviewForm.PageSettingsB.Hint", true},
        {ui->DesignerB, "TfrxPreviewForm.DesignerB.Hint", true},
        {ui->OutlineB, "TfrxPreviewForm.OutlineB.Hint", true},
        {ui->FirstB, "TfrxPreviewForm.FirstB.Hint", false},
        {ui->PriorB, "TfrxPreviewForm.PriorB.Hint", false},
        {ui->NextB, "TfrxPreviewForm.NextB.Hint", false},
        {ui->LastB, "TfrxPreviewForm.LastB.Hint", false},
        {ui->CloseB, "TfrxPreviewForm.CloseB.Caption", true},
    });
    setZoomTexts(*ui->ZoomCombo);
    ui->FindEdit->setPlaceholderText(reportText(QStringLiteral("TfrxSearchDialog")));
}

// Page setup needs a live report, and the designer also needs a template path; && keeps m_report
// from being read when it is null. The page is clamped to the new count: for example, page 9
// becomes 7 after a reload to 7 pages, and an empty report keeps page 1.
void ReportPreview::showPrepared() {
    const bool live = m_report != nullptr;
    ui->PageSettingsB->setEnabled(live);
    ui->DesignerB->setEnabled(live && !m_report->templatePath.isEmpty());
    m_findPage = 0;
    m_findItem = -1;
    m_foundRect = QRectF();
    m_page = std::clamp(m_page, 1, std::max(1, m_prepared.pageCount()));
    fillOutline();
    updatePageControls();
    updateView();
}

// open[k] holds the last item made at level k. A level is capped at open.size(), so an entry is at
// most one level below the one before it: levels 0 then 2 make the second a child of the first.
// Truncating open after each item stops later entries from going under an older branch. UserRole
// keeps the entry's index into m_prepared.outline.
void ReportPreview::fillOutline() {
    QTreeWidget* tree = ui->OutlineTree;
    tree->clear();
    // The last item of each level: an entry goes under the one a level up.
    QVector<QTreeWidgetItem*> open;
    for (int i = 0; i < m_prepared.outline.size(); ++i) {
        const OutlineEntry& entry = m_prepared.outline[i];
        const int level = std::min<int>(entry.level, int(open.size()));
        auto* item = level == 0 ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(open[level - 1]);
        item->setText(0, entry.text);
        item->setToolTip(0, reportText(QStringLiteral("clPageOf"), {entry.page, m_prepared.pageCount()}));
        item->setData(0, Qt::UserRole, i);
        open.resize(level);
        open.push_back(item);
    }
    tree->expandAll();
    ui->OutlineB->setEnabled(!m_prepared.outline.isEmpty());
    if (m_prepared.outline.isEmpty())
        setOutlineVisible(false);
}

// The tree is forced hidden when there is no outline. The blocker keeps setChecked from firing
// toggled and calling back here.
void ReportPreview::setOutlineVisible(bool visible) {
    visible = visible && !m_prepared.outline.isEmpty();
    const QSignalBlocker quiet(ui->OutlineB);
    ui->OutlineB->setChecked(visible);
    ui->OutlineTree->setVisible(visible);
}

// isHidden reports the tree's own state, even while the dialog itself is not shown.
bool ReportPreview::outlineVisible() const {
    return !ui->OutlineTree->isHidden();
}

// Changes page first, so pixelsPerMm uses the new page's size and zoom. The entry's y in mm is
// scaled to pixels: for example, 50 mm at 4 px/mm scrolls to 200.
void ReportPreview::gotoOutlineEntry(int index) {
    if (index < 0 || index >= m_prepared.outline.size())
        return;
    const OutlineEntry& entry = m_prepared.outline[index];
    gotoPage(entry.page);
    const double k = pixelsPerMm();
    // The entry's place at the top of the view.
    const int y = int(entry.y * k);
    ui->PageArea->verticalScrollBar()->setValue(y);
}

// Signals are blocked so that setting the spin box and combo does not call gotoPage or setZoom
// again. With no pages the label reads page 0 of 0, and all navigation and printing is disabled.
void ReportPreview::updatePageControls() {
    const int count = m_prepared.pageCount();
    const QSignalBlocker block(ui->PageSpin);
    ui->PageSpin->setMaximum(std::max(1, count));
    ui->PageSpin->setValue(m_page);
    ui->PageSpin->setEnabled(count > 1);
    ui->PageLabel->setText(reportText(QStringLiteral("clPageOf"), {count ? m_page : 0, count}));
    ui->FirstB->setEnabled(m_page > 1);
    ui->PriorB->setEnabled(m_page > 1);
    ui->NextB->setEnabled(m_page < count);
    ui->LastB->setEnabled(m_page < count);
    ui->PrintB->setEnabled(count > 0);
    const QSignalBlocker blockZoom(ui->ZoomCombo);
    ui->ZoomCombo->setCurrentIndex(int(m_zoom));
}

// The base is screen pixels per mm (96 dpi gives about 3.78). The zoom may scale it to the current
// page's size and the scroll area, so the result changes with page, zoom and window size. The
// clamp keeps the page index in range.
double ReportPreview::pixelsPerMm() const {
    const double base = m_view->logicalDpiX() / 25.4;
    if (m_prepared.pages.isEmpty())
        return base;
    const PageSetup& page = m_prepared.pages[std::clamp(m_page, 1, m_prepared.pageCount()) - 1].setup;
    return previewScale(m_zoom, base, QSizeF(page.width, page.height), *ui->PageArea, 0.2);
}

// Sizes the view to the page in pixels, rounded: 210 mm at 3.78 px/mm gives 794 px. m_page is
// taken to be in range, which showPrepared and gotoPage ensure.
void ReportPreview::updateView() {
    if (m_prepared.pages.isEmpty()) {
        m_view->resize(0, 0);
        m_view->update();
        return;
    }
    const PageSetup& page = m_prepared.pages[m_page - 1].setup;
    const double k = pixelsPerMm();
    m_view->resize(int(page.width * k + 0.5), int(page.height * k + 0.5));
    m_view->update();
}

void ReportPreview::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Other zooms depend on the size of the page area, so they are recomputed; 100% stays as it
    // is.
    if (m_zoom != Zoom::Percent100)
        updateView();
}

// Out-of-range pages are clamped, and nothing happens with no pages. The hit is cleared only when
// the page really changes, which is why find sets m_foundRect after calling this.
void ReportPreview::gotoPage(int page) {
    const int count = m_prepared.pageCount();
    if (count == 0)
        return;
    page = std::clamp(page, 1, count);
    if (page != m_page)
        m_foundRect = QRectF();
    m_page = page;
    updatePageControls();
    updateView();
}

void ReportPreview::setZoom(Zoom zoom) {
    m_zoom = zoom;
    updatePageControls();
    updateView();
}

// Continues after the last hit when the text is the same, ignoring case; a different text starts
// again at page 0. For example, after a hit at item 3 of page 2, the next call starts at item 4 of
// page 2. Only Text items are searched. An empty text returns false without a message.
bool ReportPreview::find(const QString& text) {
    if (text.isEmpty())
        return false;
    if (text.compare(m_findText, Qt::CaseInsensitive) != 0) {
        m_findText = text;
        m_findPage = 0;
        m_findItem = -1;
    }
    for (int p = m_findPage; p < m_prepared.pageCount(); ++p) {
        const auto& items = m_prepared.pages[p].items;
        for (int i = p == m_findPage ? m_findItem + 1 : 0; i < items.size(); ++i) {
            if (items[i].kind == ReportObject::Kind::Text &&
                items[i].text.contains(text, Qt::CaseInsensitive)) {
                m_findPage = p;
                m_findItem = i;
                gotoPage(p + 1);
                m_foundRect = items[i].rect;
                const double k = pixelsPerMm();
                // Scrolls so the centre of the hit, in pixels at the new page's scale, is in view.
                ui->PageArea->ensureVisible(int(m_foundRect.center().x() * k),
                                            int(m_foundRect.center().y() * k));
                m_view->update();
                return true;
            }
        }
    }
    // Not (or no more) found: the next search starts at the beginning.
    m_findPage = 0;
    m_findItem = -1;
    ui::dialogs().message(this, reportText(QStringLiteral("dsTextNotFound"), {text}));
    return false;
}

// The Find button clears the remembered text, so even the same text is searched from the start.
// Find next and Return continue from the last hit.
void ReportPreview::findClicked(bool again) {
    const QString text = ui->FindEdit->text();
    if (!again)
        m_findText.clear();
    guardedRun([&] { find(text); });
}

// Runs fn and shows any exception as an error message; the text is empty when the exception is not
// a std::exception. Returns whether fn finished.
bool ReportPreview::guardedRun(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& error) {
        ui::reportError(this, ui::errorText(error));
    } catch (...) {
        ui::reportError(this, QString());
    }
    return false;
}

// An unknown format throws inside the guard, so it ends in the same error message as a failed
// write.
bool ReportPreview::exportTo(int format, const QString& path) {
    return guardedRun([&] {
        switch (format) {
        case ExportPdf:
            exportPdf(m_prepared, path);
            break;
        case ExportRtf:
            exportRtf(m_prepared, path);
            break;
        case ExportXlsx:
            exportXlsx(m_prepared, path);
            break;
        default:
            throw ReportError(reportText(QStringLiteral("clCantWrite"), {path, QString()}));
        }
    });
}

bool ReportPreview::saveTo(const QString& path) {
    return guardedRun([&] { m_prepared.saveToFile(path); });
}

// Loads into a local first, so a failed load leaves the report on show untouched. The opened
// report has no Report behind it, so watching the template stops and page setup and the designer
// are disabled.
bool ReportPreview::openFrom(const QString& path) {
    return guardedRun([&] {
        PreparedReport loaded = PreparedReport::loadFromFile(path);
        m_prepared = std::move(loaded);
        // An opened report is shown as it was saved: nothing to lay out again.
        m_report = nullptr;
        if (m_watcher)
            m_watcher->removePaths(m_watcher->files());
        m_page = 1;
        showPrepared();
    });
}

// Sets the new page on the design and lays the report out again. If that fails, the old setup is
// restored and m_prepared is kept, since it is assigned only on success. The dialog is refreshed
// either way.
bool ReportPreview::applyPageSetup(const PageSetup& setup) {
    if (!m_report)
        return false;
    const PageSetup before = m_report->design.page;
    m_report->design.page = setup;
    const bool ok = guardedRun([&] { m_prepared = m_report->prepare(); });
    if (!ok)
        m_report->design.page = before;
    showPrepared();
    return ok;
}

bool ReportPreview::editTemplate() {
    if (!m_report || m_report->templatePath.isEmpty()) {
        ui::dialogs().message(this, reportText(QStringLiteral("tplNoFile")));
        return false;
    }
    const QString path = m_report->templatePath;
    // A missing file is created from the built-in design. NewOnly fails if the file appeared in
    // the meantime, and an empty built-in design also counts as a failure.
    if (!QFileInfo::exists(path)) {
        // The built-in design becomes the file the user edits.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (m_report->builtInTemplate.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            file.write(m_report->builtInTemplate) != m_report->builtInTemplate.size()) {
            ui::reportError(this, reportText(QStringLiteral("tplCantWrite"), {path}));
            return false;
        }
    }
    // The watcher and its handlers are made only once; later calls just add paths.
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this](const QString& changed) {
            // Editors often save by replacing the file: watch the new one.
            if (!m_watcher->files().contains(changed) && QFileInfo::exists(changed))
                m_watcher->addPath(changed);
            m_reloadTimer->start();
        });
        // The directory is watched so that a template removed and written anew is picked up again
        // and reloaded.
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString&) {
            if (m_report && QFileInfo::exists(m_report->templatePath) &&
                !m_watcher->files().contains(m_report->templatePath)) {
                m_watcher->addPath(m_report->templatePath);
                m_reloadTimer->start();
            }
        });
    }
    m_watcher->addPath(path);
    m_watcher->addPath(QFileInfo(path).absolutePath());
    // Returns whether the opener could open the file; the reload does not depend on it.
    return urlOpener()(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

// If the template cannot be read, the design is untouched. If the new design fails to prepare, the
// old one is put back and the error is rethrown for guardedRun to show. m_prepared changes only on
// success.
bool ReportPreview::reloadTemplate() {
    if (!m_report || m_report->templatePath.isEmpty())
        return false;
    return guardedRun([&] {
        ReportDesign design = readTemplateFile(m_report->templatePath);
        ReportDesign before = std::move(m_report->design);
        m_report->design = std::move(design);
        try {
            m_prepared = m_report->prepare();
        } catch (...) {
            m_report->design = std::move(before);
            throw;
        }
        showPrepared();
    });
}

// Full-page mode puts the painter's origin at the paper's corner, so the report's own margins
// place the content. The dialog offers a page range limited to the report's pages.
void ReportPreview::print() {
    if (m_prepared.pages.isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(m_prepared.name);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, m_prepared.pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (ui::dialogs().showModal(dialog) != QDialog::Accepted)
        return;
    printReport(m_prepared, printer);
}

void ReportPreview::pageSetup() {
    if (!m_report)
        return;
    const PageSetup& current = m_report->design.page;
    QPrinter printer(QPrinter::HighResolution);
    // PageSetup stores sizes after orientation, but QPageSize wants the portrait size plus an
    // orientation. A landscape 297×210 design becomes 210×297 with Landscape.
    const QSizeF portrait(std::min(current.width, current.height), std::max(current.width, current.height));
    printer.setPageLayout(QPageLayout(
        QPageSize(portrait, QPageSize::Millimeter),
        current.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(current.leftMargin, current.topMargin, current.rightMargin, current.bottomMargin),
        QPageLayout::Millimeter));
    QPageSetupDialog dialog(&printer, this);
    if (ui::dialogs().showModal(dialog) != QDialog::Accepted)
        return;
    // fullRect is again after orientation, which matches PageSetup's convention for width and
    // height.
    const QPageLayout layout = printer.pageLayout();
    const QRectF full = layout.fullRect(QPageLayout::Millimeter);
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    PageSetup setup;
    setup.width = full.width();
    setup.height = full.height();
    setup.landscape = layout.orientation() == QPageLayout::Landscape;
    setup.leftMargin = margins.left();
    setup.topMargin = margins.top();
    setup.rightMargin = margins.right();
    setup.bottomMargin = margins.bottom();
    applyPageSetup(setup);
}

// Nothing happens when the dialog is cancelled. The suffix is added only when the name has none:
// "report" becomes "report.pdf", but "report.v2" is kept as it is.
void ReportPreview::askExport(int format) {
    for (const FormatInfo& f : kFormats) {
        if (f.format != format)
            continue;
        QString path = fileAsker()(this, true, reportText(QString::fromLatin1(f.filter)));
        if (path.isEmpty())
            return;
        if (QFileInfo(path).suffix().isEmpty())
            path += QLatin1String(f.suffix);
        exportTo(format, path);
    }
}

// Same rule as export: a name without a suffix gets ".kpr".
void ReportPreview::askSave() {
    QString path = fileAsker()(this, true, preparedReportFilter());
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".kpr");
    saveTo(path);
}

// A cancelled dialog returns an empty path and opens nothing.
void ReportPreview::askOpen() {
    const QString path = fileAsker()(this, false, preparedReportFilter());
    if (!path.isEmpty())
        openFrom(path);
}

} // namespace kelmora::report
