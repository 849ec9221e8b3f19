/*
 * Keeps a record page's edits from being left unstored. The constructor records each page
 * control's current page and listens for page changes and for panels being hidden. On either
 * event, settlePage finishes open grid cells and brings each editing dataset of the page's data
 * source back to browse mode, details before their master. When that fails, the guard returns to
 * the page or raises its panel, and m_reverting keeps the signal this raises from being handled
 * again. settleAll does the same for every page and stops at the first page that cannot be
 * settled.
 */
#include "main/page_leave.h"

#include "data/maintenance_dm.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/guarded.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QTabWidget>

namespace kelmora::mainwin {

namespace {

// The dataset and the datasets that follow it as details (at any depth),
// the deepest first.
std::vector<db::DataSet*> withDetails(data::TMaintenanceDataModule& dm, db::DataSet* master) {
    // Post-order recursion: each dataset whose master is `master` adds its own subtree before the
    // master is appended. For a plan with a checklist detail the result is [checklist, plan], so
    // the master always comes last.
    std::vector<db::DataSet*> out;
    for (const auto& d : dm.datasets())
        if (d->master() == master)
            for (db::DataSet* detail : withDetails(dm, d.get()))
                out.push_back(detail);
    out.push_back(master);
    return out;
}

} // namespace

PageLeaveGuard::PageLeaveGuard(QMainWindow* window, data::TMaintenanceDataModule& dm,
                               std::function<QString(const QWidget* page)> pageDataSource)
    : QObject(window)
    , m_window(window)
    , m_dm(dm)
    , m_pageDataSource(std::move(pageDataSource)) {
    const QList<QTabWidget*> pageControls = window->findChildren<QTabWidget*>();
    // The vector is filled completely before any connection is made, because each lambda below
    // keeps a reference to its element; growing the vector afterwards would move the elements away
    // from those references.
    m_pageControls.reserve(size_t(pageControls.size()));
    for (QTabWidget* pageControl : pageControls)
        m_pageControls.push_back({pageControl, pageControl->currentIndex()});
    for (Watched& watched : m_pageControls)
        connect(watched.pageControl, &QTabWidget::currentChanged, this,
                [this, &watched](int index) { pageChanged(watched, index); });
    for (QDockWidget* panel : window->findChildren<QDockWidget*>())
        connect(panel, &QDockWidget::visibilityChanged, this, [this, panel](bool visible) {
            // Only hiding matters: a panel that becomes visible has nothing to settle.
            if (!visible)
                panelHidden(panel);
        });
}

bool PageLeaveGuard::settlePage(QWidget* page) {
    // A null page, a guard without a page-to-source function, an empty source name or a name that
    // resolves to no dataset all count as settled.
    if (!page || !m_pageDataSource)
        return true;
    const QString sourceName = m_pageDataSource(page);
    db::DataSource* source = sourceName.isEmpty() ? nullptr : m_dm.dataSource(sourceName);
    db::DataSet* dataSet = source ? source->dataSet() : nullptr;
    if (!dataSet)
        return true;
    // A cell still being edited reaches its row first.
    for (ui::DBGrid* grid : page->findChildren<ui::DBGrid*>())
        grid->finishEditing();
    bool stored = true;
    for (db::DataSet* d : withDetails(m_dm, dataSet)) {
        if (!d->isActive() || !d->isEditing())
            continue;
        // checkBrowseMode ends the edit. The dataset counts as stored only when the guarded call
        // succeeds and the dataset has really left editing, since a record rule may refuse without
        // throwing. The loop stops at the first failure, so a master is never posted after one of
        // its details failed.
        stored = ui::guarded(page, [d] { d->checkBrowseMode(); }) && !d->isEditing();
        if (!stored)
            break;
    }
    return stored;
}

bool PageLeaveGuard::settleAll() {
    for (const Watched& watched : m_pageControls) {
        QTabWidget* pageControl = watched.pageControl;
        if (!pageControl)
            continue;
        for (int i = 0; i < pageControl->count(); ++i) {
            if (settlePage(pageControl->widget(i)))
                continue;
            // Shows the failing page and raises every dock panel in its parent chain, so the user
            // sees the pending edits before the window closes.
            pageControl->setCurrentIndex(i);
            for (QWidget* w = pageControl; w; w = w->parentWidget())
                if (auto* panel = qobject_cast<QDockWidget*>(w))
                    panel->raise();
            return false;
        }
    }
    return true;
}

void PageLeaveGuard::pageChanged(Watched& watched, int index) {
    QTabWidget* pageControl = watched.pageControl;
    // `current` is updated before the early returns, so it follows the shown index even for
    // changes that are ignored or that are this guard's own reverts.
    const int left = watched.current;
    watched.current = index;
    // left < 0 means no page was shown before. left >= count means the page left has since been
    // removed. In both cases there is nothing to settle.
    if (m_reverting || !m_watching || !pageControl || left < 0 || left == index ||
        left >= pageControl->count())
        return;
    if (settlePage(pageControl->widget(left)))
        return;
    // Back to the page whose edits are still pending.
    m_reverting = true;
    pageControl->setCurrentIndex(left);
    m_reverting = false;
}

void PageLeaveGuard::panelHidden(QDockWidget* panel) {
    // Only another panel chosen in the shown window; a window that is
    // hidden or closing settles through settleAll().
    if (m_reverting || !m_watching || !m_window->isVisible() || m_window->isMinimized())
        return;
    auto* pageControl = panel->findChild<QTabWidget*>();
    // Only the first page control found inside the panel is checked, and only its current page.
    if (!pageControl || settlePage(pageControl->currentWidget()))
        return;
    m_reverting = true;
    // Raising the panel hides the panel that was chosen instead, and m_reverting makes that
    // panel's own visibilityChanged be ignored.
    panel->raise();
    m_reverting = false;
}

} // namespace kelmora::mainwin
