#pragma once

#include "platform/report/prepared_report.h"
#include "platform/report/preview_zoom.h"

#include <QDialog>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

class QFileSystemWatcher;
class QTimer;
class QUrl;

namespace Ui {
class TfrxPreviewForm;
}

namespace kelmora::report {

class Report;
class PageView;

// The modal preview of a report: page navigation, zoom (100 %, page width,
// whole page), find, page setup, print, export (PDF, RTF and, where the
// report offers it, Excel), saving and opening prepared reports, and
// "Edit", which opens the report's template file in the desktop's editor
// and shows the report again whenever the file changes.
//
// It shows a report it prepares itself (and prepares again after a page
// setup or an edit) or an already prepared one.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    using Zoom = PreviewZoom;

    // Prepares `report` (not owned; it must outlive the preview). Throws
    // ReportError when it cannot be prepared.
    explicit ReportPreview(Report& report, QWidget* parent = nullptr);
    // Shows a prepared report; page setup and edit are not offered.
    explicit ReportPreview(PreparedReport prepared, QWidget* parent = nullptr, int exportFormats = 3);
    ~ReportPreview() override;

    const PreparedReport& prepared() const { return m_prepared; }

    // Pages from 1.
    int currentPage() const { return m_page; }
    void gotoPage(int page);
    void setZoom(Zoom zoom);
    Zoom zoom() const { return m_zoom; }
    // Device pixels per millimetre at the zoom in use.
    double pixelsPerMm() const;

    // Finds `text` (ignoring letter case) after the last text found, from
    // the first page at the start or after a new text; goes to its page and
    // marks it. False, with a message, when it is not there.
    bool find(const QString& text);
    // The place of the text found last on its page (mm); empty when none.
    QRectF foundRect() const { return m_foundRect; }

    // The outline panel beside the pages (the Outline button): the
    // report's outline entries as a tree, each naming the page it starts
    // on; choosing one goes to its page and shows its place.
    void setOutlineVisible(bool visible);
    bool outlineVisible() const;
    // Goes to the page and place of an outline entry (from 0).
    void gotoOutlineEntry(int index);

    // What the toolbar's commands do once their file or settings are
    // chosen. Errors are shown in the error dialog; false then.
    bool exportTo(int format, const QString& path);
    bool saveTo(const QString& path);
    bool openFrom(const QString& path);
    // Lays the report out again on another paper or margins.
    bool applyPageSetup(const PageSetup& setup);
    // Edit: the template file (written from the built-in design when it
    // does not exist yet) is opened with the desktop's editor; the preview
    // follows the file's changes until it closes.
    bool editTemplate();
    // Reads the template file again and shows the report anew (what a
    // change of the file starts). False, with the template's message, when
    // it cannot be read; the report shown stays then.
    bool reloadTemplate();

    // How the preview asks for a file name and opens files in the desktop;
    // tests replace them. The asker returns an empty text when cancelled.
    using FileAsker = std::function<QString(QWidget* parent, bool save, const QString& filter)>;
    static void setFileAsker(FileAsker asker);
    using UrlOpener = std::function<bool(const QUrl& url)>;
    static void setUrlOpener(UrlOpener opener);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void init(int exportFormats);
    void applyTexts();
    void showPrepared();
    void updateView();
    void updatePageControls();
    void fillOutline();
    void print();
    void pageSetup();
    void askExport(int format);
    void askSave();
    void askOpen();
    void findClicked(bool again);
    bool guardedRun(const std::function<void()>& fn);

    std::unique_ptr<Ui::TfrxPreviewForm> ui;
    Report* m_report = nullptr;
    PreparedReport m_prepared;
    PageView* m_view = nullptr;
    int m_page = 1;
    Zoom m_zoom = Zoom::Percent100;
    int m_exportFormats = 0;
    // Find.
    QString m_findText;
    int m_findPage = 0;
    int m_findItem = -1;
    QRectF m_foundRect;
    // Edit.
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_reloadTimer = nullptr;
};

} // namespace kelmora::report
