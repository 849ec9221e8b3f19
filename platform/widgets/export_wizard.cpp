/*
 * Lets the user export a dataset's records to a file in one of the exchange formats, or to the
 * clipboard. The constructor fills the format list with exchange::formats() plus a clipboard
 * entry, fills the delimiter combo, and builds a checkable field list. It then applies a default
 * profile and proposes an HTML file in the documents folder. profile() reads the controls into an
 * ExportProfile and setProfile() writes one back. runExport() checks the profile, disables the
 * controls and calls the exchange writer with progress() as its callback. Cancel, Escape and
 * closing the window during an export only set m_cancelRequested, which progress() hands back to
 * the writer after processing events.
 */
#include "platform/widgets/export_wizard.h"

#include "platform/db/dataset.h"
#include "platform/exchange/writer.h"
#include "platform/lang/interface_texts.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/guarded.h"
#include "ui_export_wizard.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace kelmora::ui {

namespace {

// Whether the desktop names a program for files of the MIME type or of a
// type it derives from (a CSV file opens where text opens). Unknown when
// the desktop's tool cannot be asked: the opening itself decides then.
bool desktopHasProgramFor(const QMimeType& type) {
    // The type itself comes first, then everything it derives from (for example text/csv, then
    // text/plain), so the search can succeed on a parent type.
    QStringList names{type.name()};
    names += type.allAncestors();
    for (const QString& name : names) {
        QProcess query;
        query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), name});
        // If xdg-mime cannot be started, the answer is unknown, and true leaves the decision to
        // openUrl.
        if (!query.waitForStarted(3000))
            return true;
        // A hanging query is killed and also counts as unknown.
        if (!query.waitForFinished(5000)) {
            query.kill();
            query.waitForFinished(1000);
            return true;
        }
        // Any non-empty output names a default program.
        if (!query.readAllStandardOutput().trimmed().isEmpty())
            return true;
    }
    // Reached only when every query ran and printed nothing.
    return false;
}

ExportWizard::FileOpener& opener() {
    // A function-local static, created on first use, so that setFileOpener() can replace it for
    // the whole process, not per wizard.
    static ExportWizard::FileOpener open = [](const QString& path) {
        const QString platform = QGuiApplication::platformName();
        // Platforms such as offscreen or minimal have no desktop to open the file on.
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return false; // no desktop to open it on
        if (!desktopHasProgramFor(QMimeDatabase().mimeTypeForFile(path)))
            return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return open;
}

struct Delimiter {
    const char* title;
    char delimiter;
};
const Delimiter kDelimiters[] = {{"Comma", ','}, {"Semicolon", ';'}, {"Tab", '\t'}};

} // namespace

// Returns the opener it replaces so that the caller can put it back later.
ExportWizard::FileOpener ExportWizard::setFileOpener(FileOpener open) {
    FileOpener previous = opener();
    opener() = std::move(open);
    return previous;
}

ExportWizard::ExportWizard(db::DataSet& dataSet, QWidget* parent, const QStringList& fieldOrder,
                           ListTitles titles)
    : QDialog(parent)
    , m_dataSet(dataSet)
    , m_titles(std::move(titles))
    , ui(std::make_unique<Ui::SMEWizardDlg1>()) {
    ui->setupUi(this);
    registerPdfExport();

    for (const exchange::FormatInfo& f : exchange::formats()) {
        auto* item = new QListWidgetItem(f.title, ui->formatList);
        // The format id is kept in Qt::UserRole, and currentFormat() and setProfile() match on it
        // rather than on the shown title.
        item->setData(Qt::UserRole, f.id);
    }
    auto* clipboard = new QListWidgetItem(tr("Clipboard (text and HTML)"), ui->formatList);
    // The clipboard entry's id is what every later check uses to tell the clipboard apart from
    // file formats.
    clipboard->setData(Qt::UserRole, clipboardFormat());

    for (const Delimiter& d : kDelimiters)
        ui->delimiterCombo->addItem(tr(d.title), QChar(QLatin1Char(d.delimiter)));

    // Every field of the dataset, also those a grid hides; the order asked
    // for first.
    std::vector<exchange::ExportColumn> columns = exchange::exportColumns(dataSet);
    // Names from fieldOrder match columns case-insensitively and keep the column's own spelling.
    // Duplicates and unknown names are dropped. For example, the order {"NAME", "city"} with
    // columns Id, Name, City, Zip gives Name, City, Id, Zip.
    QStringList names;
    for (const QString& name : fieldOrder)
        for (const auto& c : columns)
            if (c.name.compare(name, Qt::CaseInsensitive) == 0 && !names.contains(c.name))
                names << c.name;
    for (const auto& c : columns)
        if (!names.contains(c.name))
            names << c.name;
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, ui->fieldList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }

    // The browse, save-profile and load-profile actions all ask for files through this member
    // function object.
    chooseFile = [this](FileQuestion question, const QString& proposed) {
        switch (question) {
        case FileQuestion::ExportFile:
            return QFileDialog::getSaveFileName(this, exportFileTitle(currentFormat()), proposed);
        case FileQuestion::SaveProfile:
            return QFileDialog::getSaveFileName(
                this, tr("Save Profile"), proposed,
                tr("Export profiles (*.%1)").arg(exchange::profileFileSuffix()));
        // Load falls through to the open-file dialog after the switch.
        case FileQuestion::LoadProfile:
            break;
        }
        return QFileDialog::getOpenFileName(this, tr("Load Profile"), proposed,
                                            tr("Export profiles (*.%1)").arg(exchange::profileFileSuffix()));
    };

    connectGuarded(ui->formatList, &QListWidget::currentRowChanged, this, [this] { formatChanged(); });
    connectGuarded(ui->browseButton, &QAbstractButton::clicked, this, [this] { browse(); });
    connectGuarded(ui->upButton, &QAbstractButton::clicked, this, [this] { moveField(-1); });
    connectGuarded(ui->downButton, &QAbstractButton::clicked, this, [this] { moveField(1); });
    connectGuarded(ui->allButton, &QAbstractButton::clicked, this, [this] {
        for (int i = 0; i < ui->fieldList->count(); ++i)
            ui->fieldList->item(i)->setCheckState(Qt::Checked);
    });
    connectGuarded(ui->saveProfileButton, &QAbstractButton::clicked, this, [this] { saveProfile(); });
    connectGuarded(ui->loadProfileButton, &QAbstractButton::clicked, this, [this] { loadProfile(); });
    connectGuarded(ui->exportButton, &QAbstractButton::clicked, this, [this] { runExport(); });
    connectGuarded(ui->cancelButton, &QAbstractButton::clicked, this, [this] { cancel(); });

    // HTML preselected; the file proposed in the documents folder, named
    // after the list.
    m_lastFormat = QStringLiteral("html");
    // Dates written as the program shows them.
    exchange::ExportProfile defaults;
    defaults.values = exchange::ValueFormat::programDates();
    // setProfile() throws ExchangeError if the profile's format is not in the list.
    setProfile(defaults);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A dataset without a name is proposed as "Export.html".
    const QString base = dataSet.name().isEmpty() ? QStringLiteral("Export") : dataSet.name();
    // If the system reports no documents folder, the home folder is used.
    ui->fileEdit->setText(
        QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(base + QStringLiteral(".html")));
    // Called last, after every text is set, because the size is fixed when the dialog is first
    // shown.
    keepDesignedSize(*this);
}

ExportWizard::~ExportWizard() = default;

QString ExportWizard::currentFormat() const {
    const QListWidgetItem* item = ui->formatList->currentItem();
    // With no current item the format is empty, and suffixOf() then returns an empty suffix too.
    return item ? item->data(Qt::UserRole).toString() : QString();
}

QString ExportWizard::exportFileTitle(const QString& format) {
    // The formats the grid texts name have their caption from there.
    static const struct {
        const char* format;
        const char* textId;
    } kTitled[] = {{"html", "scxExportToHtml"},
                   {"xml", "scxExportToXml"},
                   {"csv", "scxExportToText"},
                   {"xls", "scxExportToExcel"}};
    // Known formats take their file-dialog caption from the grid texts; any other format gets a
    // generic caption.
    for (const auto& t : kTitled)
        if (format == QLatin1String(t.format))
            return lang::gridTexts().text(QString::fromLatin1(t.textId));
    return tr("Export to");
}

QString ExportWizard::suffixOf(const QString& format) const {
    const exchange::FormatInfo* f = exchange::findFormat(format);
    // An unknown format has no suffix, which turns off the suffix swap in formatChanged().
    return f ? f->suffix : QString();
}

void ExportWizard::formatChanged() {
    const QString format = currentFormat();
    // The clipboard needs no file, so the file controls are disabled; the delimiter matters only
    // for CSV.
    const bool toFile = format != clipboardFormat();
    ui->fileEdit->setEnabled(toFile);
    ui->browseButton->setEnabled(toFile);
    ui->openAfterCheck->setEnabled(toFile);
    ui->delimiterCombo->setEnabled(format == QLatin1String("csv"));
    ui->delimiterLabel->setEnabled(format == QLatin1String("csv"));
    // The proposed file takes the new format's suffix.
    const QString oldSuffix = suffixOf(m_lastFormat);
    const QString newSuffix = suffixOf(format);
    const QString file = ui->fileEdit->text();
    // The suffix is replaced only when the file name ends in the old format's suffix, compared
    // case-insensitively. If the suffixes were html and csv, "Report.HTML" would become
    // "Report.csv" (left() keeps the dot). A name the user changed by hand is left alone.
    if (!newSuffix.isEmpty() && !oldSuffix.isEmpty() &&
        file.endsWith(QLatin1Char('.') + oldSuffix, Qt::CaseInsensitive))
        ui->fileEdit->setText(file.left(file.size() - oldSuffix.size()) + newSuffix);
    // Only file formats are remembered, so going from a file format to the clipboard and back
    // still swaps from the last file suffix.
    if (toFile)
        m_lastFormat = format;
}

exchange::ExportProfile ExportWizard::profile() const {
    exchange::ExportProfile s;
    s.format = currentFormat();
    s.fileName = ui->fileEdit->text().trimmed();
    for (int i = 0; i < ui->fieldList->count(); ++i)
        if (ui->fieldList->item(i)->checkState() == Qt::Checked)
            s.fields << ui->fieldList->item(i)->text();
    s.columnTitles = m_titles.columns;
    s.listTitle = m_titles.list;
    s.titleRow = ui->titleRowCheck->isChecked();
    s.delimiter = ui->delimiterCombo->currentData().toChar();
    s.openAfterExport = ui->openAfterCheck->isChecked();
    return s;
}

void ExportWizard::setProfile(const exchange::ExportProfile& s) {
    bool found = false;
    for (int i = 0; i < ui->formatList->count(); ++i) {
        // There is no break: if several rows matched, the last one would become current.
        if (ui->formatList->item(i)->data(Qt::UserRole).toString() == s.format) {
            ui->formatList->setCurrentRow(i);
            found = true;
        }
    }
    // Thrown before any other control changes, so a profile with an unknown format leaves the
    // wizard as it was.
    if (!found)
        throw exchange::ExchangeError(tr("The format \"%1\" cannot be written.").arg(s.format));
    // An empty file name keeps the one already shown.
    if (!s.fileName.isEmpty())
        ui->fileEdit->setText(s.fileName);
    if (!s.fields.isEmpty()) {
        // The fields of the profile first and ticked, in its order;
        // the others after them, unticked. Fields the list lacks are left out.
        int at = 0;
        for (const QString& name : s.fields) {
            // MatchFixedString compares the whole text case-insensitively; only the first match is
            // used.
            const auto items = ui->fieldList->findItems(name, Qt::MatchFixedString);
            if (items.isEmpty())
                continue;
            const int row = ui->fieldList->row(items.front());
            // A row before `at` has already been moved into the ticked block at the top.
            if (row < at)
                continue; // named twice
            // For example, with the list A, B, C, D and profile fields C, A, X: C moves to row 0,
            // giving C, A, B, D; A is already at row 1; X is skipped. Then B and D are unticked.
            QListWidgetItem* item = ui->fieldList->takeItem(row);
            ui->fieldList->insertItem(at++, item);
            item->setCheckState(Qt::Checked);
        }
        for (int i = at; i < ui->fieldList->count(); ++i)
            ui->fieldList->item(i)->setCheckState(Qt::Unchecked);
    } else {
        // A profile without fields ticks every field and keeps the current order.
        for (int i = 0; i < ui->fieldList->count(); ++i)
            ui->fieldList->item(i)->setCheckState(Qt::Checked);
    }
    ui->titleRowCheck->setChecked(s.titleRow);
    const int d = ui->delimiterCombo->findData(s.delimiter);
    // An unknown delimiter falls back to the first entry, Comma.
    ui->delimiterCombo->setCurrentIndex(d >= 0 ? d : 0);
    ui->openAfterCheck->setChecked(s.openAfterExport);
}

void ExportWizard::moveField(int by) {
    const int row = ui->fieldList->currentRow();
    const int to = row + by;
    // Does nothing when no row is selected or the move would leave the list.
    if (row < 0 || to < 0 || to >= ui->fieldList->count())
        return;
    QListWidgetItem* item = ui->fieldList->takeItem(row);
    ui->fieldList->insertItem(to, item);
    ui->fieldList->setCurrentRow(to);
}

void ExportWizard::browse() {
    const QString file = chooseFile(FileQuestion::ExportFile, ui->fileEdit->text());
    if (!file.isEmpty())
        ui->fileEdit->setText(file);
}

void ExportWizard::saveProfile() {
    // Proposes the export file's folder and base name with the profile suffix. completeBaseName()
    // drops only the last suffix, so "/data/List.2024.html" gives "/data/List.2024" plus the
    // profile suffix.
    const QString proposed = QFileInfo(ui->fileEdit->text()).absolutePath() + QLatin1Char('/') +
                             QFileInfo(ui->fileEdit->text()).completeBaseName() + QLatin1Char('.') +
                             exchange::profileFileSuffix();
    const QString file = chooseFile(FileQuestion::SaveProfile, proposed);
    if (file.isEmpty())
        return;
    try {
        // A failed save is reported, and the wizard stays open with its settings unchanged.
        exchange::saveExportProfile(file, profile());
    } catch (const exchange::ExchangeError& e) {
        dialogs().error(this, e.message());
    }
}

void ExportWizard::loadProfile() {
    const QString file =
        chooseFile(FileQuestion::LoadProfile, QFileInfo(ui->fileEdit->text()).absolutePath());
    if (file.isEmpty())
        return;
    try {
        setProfile(exchange::loadExportProfile(file));
    } catch (const exchange::ExchangeError& e) {
        dialogs().error(this, e.message());
    }
}

// The Cancel button stays enabled so that it can be clicked during the export. m_exporting drives
// cancel(), closeEvent() and the re-entry guard in runExport().
void ExportWizard::setRunning(bool running) {
    m_exporting = running;
    for (QWidget* w :
         {static_cast<QWidget*>(ui->formatGroup), static_cast<QWidget*>(ui->fieldGroup),
          static_cast<QWidget*>(ui->fileGroup), static_cast<QWidget*>(ui->exportButton),
          static_cast<QWidget*>(ui->saveProfileButton), static_cast<QWidget*>(ui->loadProfileButton)})
        w->setEnabled(!running);
}

bool ExportWizard::progress(qint64 written, qint64 total) {
    if (total > 0) {
        ui->progressBar->setRange(0, 1000);
        // The bar counts in thousandths: 250 of 1000 records gives 250. The min() caps the value
        // if more records are written than the total announced.
        ui->progressBar->setValue(int(std::min<qint64>(1000, written * 1000 / total)));
        ui->statusLabel->setText(tr("Exporting... %1 of %2 records").arg(written).arg(total));
    } else {
        // With an unknown total, the range 0 to 0 turns the bar into a busy indicator.
        ui->progressBar->setRange(0, 0);
        ui->statusLabel->setText(tr("Exporting... %1 records").arg(written));
    }
    if (onProgress)
        onProgress(written, total);
    // The Cancel button is clicked while the export runs.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // False tells the writer to stop.
    return !m_cancelRequested;
}

bool ExportWizard::runExport() {
    // Guards against a second export started through the event processing in progress().
    if (m_exporting)
        return false;
    const exchange::ExportProfile s = profile();
    if (s.fields.isEmpty()) {
        dialogs().error(this, tr("Choose at least one field."));
        return false;
    }
    if (s.format != clipboardFormat() && s.fileName.isEmpty()) {
        dialogs().error(this, tr("Choose the file to write."));
        return false;
    }
    // The flag is reset for each run, so a cancelled run does not stop the next one.
    m_cancelRequested = false;
    setRunning(true);
    bool written = false;
    try {
        if (s.format == clipboardFormat()) {
            written = exportToClipboard(s);
        } else {
            written = exchange::exportDataSet(
                          m_dataSet, s, [this](qint64 n, qint64 total) { return progress(n, total); },
                          m_titles.grouping) == exchange::ExportResult::Written;
        }
    } catch (const exchange::ExchangeError& e) {
        setRunning(false);
        ui->statusLabel->setText(QString());
        dialogs().error(this, e.message());
        return false;
    } catch (...) {
        setRunning(false);
        throw;
    }
    setRunning(false);
    // Anything other than ExportResult::Written is reported as a cancelled export.
    if (!written) {
        ui->progressBar->setRange(0, 1000);
        ui->progressBar->setValue(0);
        ui->statusLabel->setText(tr("The export was cancelled; no file was written."));
        return false;
    }
    ui->statusLabel->setText(tr("Exported."));
    // opener() is empty if setFileOpener() was given an empty function; then nothing is opened.
    if (s.format != clipboardFormat() && s.openAfterExport && opener()) {
        const QString path = QFileInfo(s.fileName).absoluteFilePath();
        if (!opener()(path))
            dialogs().message(this, tr("The file was written, but no program on this desktop opens it:\n%1")
                                        .arg(QDir::toNativeSeparators(path)));
    }
    // The dialog closes only after a successful export; errors and cancellations keep it open.
    accept();
    return true;
}

bool ExportWizard::exportToClipboard(const exchange::ExportProfile& s) {
    // Tab-separated text and an HTML table, both on the clipboard: written
    // as files first (the same writers as every export), then read in.
    QTemporaryDir dir;
    // The temporary folder and the files in it are removed when `dir` goes out of scope, on every
    // return and every throw.
    if (!dir.isValid())
        throw exchange::ExchangeError(tr("Cannot write a temporary file: %1").arg(dir.errorString()));
    exchange::ExportProfile text = s;
    text.format = QStringLiteral("csv");
    text.delimiter = QLatin1Char('\t');
    text.fileName = dir.filePath(QStringLiteral("list.txt"));
    const auto report = [this](qint64 n, qint64 total) { return progress(n, total); };
    // Two separate exports, each reporting progress from the start. A cancellation in either one
    // returns false and leaves the clipboard untouched.
    if (exchange::exportDataSet(m_dataSet, text, report) != exchange::ExportResult::Written)
        return false;
    exchange::ExportProfile html = s;
    html.format = QStringLiteral("html");
    html.fileName = dir.filePath(QStringLiteral("list.html"));
    // Only the HTML copy gets the grouping; the tab-separated text does not.
    if (exchange::exportDataSet(m_dataSet, html, report, m_titles.grouping) !=
        exchange::ExportResult::Written)
        return false;
    const auto read = [](const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw exchange::ExchangeError(tr("Cannot read the temporary file \"%1\".").arg(path));
        return QString::fromUtf8(f.readAll());
    };
    // The clipboard takes ownership of the MIME data.
    auto* data = new QMimeData;
    data->setText(read(text.fileName));
    data->setHtml(read(html.fileName));
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

void ExportWizard::cancel() {
    if (m_exporting) {
        // The writer stops at its next progress() call; the window stays open.
        m_cancelRequested = true;
        return;
    }
    // Calls QDialog::reject() directly, because the override below would call back into cancel().
    QDialog::reject();
}

void ExportWizard::reject() {
    // Routing Escape through cancel() keeps the window open during an export.
    cancel(); // Escape during an export cancels it and keeps the window
}

void ExportWizard::closeEvent(QCloseEvent* event) {
    if (m_exporting) {
        m_cancelRequested = true;
        // Ignoring the event keeps the window open while the export stops.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void runExportWizard(db::DataSet& dataSet, QWidget* parent, const QStringList& fieldOrder,
                     const ExportWizard::ListTitles& titles) {
    // These messages only inform the user; the wizard opens anyway. isEmpty() is used instead of a
    // record count.
    if (!dataSet.isActive())
        dialogs().message(parent, ExportWizard::tr("The query has not been run yet: the list is empty."));
    else if (dataSet.isEmpty()) // not counted: a long list would be read to its end
        dialogs().message(parent, lang::gridTexts().text(QStringLiteral("scxEmptyExportCache")));
    ExportWizard wizard(dataSet, parent, fieldOrder, titles);
    // Shown through dialogs(), so an installed service can stand in for the modal loop.
    dialogs().showModal(wizard);
}

} // namespace kelmora::ui
