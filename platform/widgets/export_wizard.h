#pragma once

#include "platform/db/grouped_rows.h"
#include "platform/exchange/exchange_profile.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QListWidgetItem;

namespace Ui {
class SMEWizardDlg1;
}

namespace kelmora::db {
class DataSet;
}

namespace kelmora::ui {

// The export wizard: one modal dialog for every "Export" button. The user
// picks the format, the file and the fields (every field of the dataset,
// titled by its name), sees the progress with a Cancel button, may save
// and load the choices as a profile file, and the written file is
// opened with the desktop's program afterwards. The whole list is written,
// read block by block, without moving it.
class ExportWizard : public QDialog {
    Q_OBJECT
public:
    // `fieldOrder`: fields offered first, in this order (the others follow
    // in the dataset's order).
    // What the list shows: its column titles by field name, and its name.
    // The written files take them for their title rows and page titles.
    struct ListTitles {
        QHash<QString, QString> columns;
        QString list;
        // How the list's grid groups it: the documents show its groups.
        db::Grouping grouping;
    };
    ExportWizard(db::DataSet& dataSet, QWidget* parent = nullptr, const QStringList& fieldOrder = {},
                 ListTitles titles = {});
    ~ExportWizard() override;

    // The choices on the form, and setting them (a loaded profile).
    exchange::ExportProfile profile() const;
    void setProfile(const exchange::ExportProfile& profile);

    // The "Export" button: writes the file (or the clipboard). True when
    // written; false when cancelled or failed (the error was shown).
    bool runExport();
    // The "Cancel" button: stops an export under way, else closes.
    void cancel();
    bool isExporting() const { return m_exporting; }

    // Where the wizard asks for file names; tests replace it.
    enum class FileQuestion { ExportFile, SaveProfile, LoadProfile };
    std::function<QString(FileQuestion, const QString& proposed)> chooseFile;
    // Told after each block written (rows, total); tests use it to cancel.
    std::function<void(qint64, qint64)> onProgress;

    // Opens a written file with the desktop's program; false when the
    // desktop has none for it (the wizard then says so). Replaced by tests;
    // the default opens nothing on the offscreen platform. Returns the
    // previous opener.
    using FileOpener = std::function<bool(const QString& path)>;
    static FileOpener setFileOpener(FileOpener opener);

    // The title of the dialog that asks for the file of a format.
    static QString exportFileTitle(const QString& format);

    // The format id of the clipboard (text and HTML, no file).
    static QString clipboardFormat() { return QStringLiteral("clipboard"); }

    Ui::SMEWizardDlg1* form() const { return ui.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void formatChanged();
    void browse();
    void saveProfile();
    void loadProfile();
    void moveField(int by);
    void setRunning(bool running);
    QString currentFormat() const;
    QString suffixOf(const QString& format) const;
    bool exportToClipboard(const exchange::ExportProfile& profile);
    bool progress(qint64 written, qint64 total);

    db::DataSet& m_dataSet;
    ListTitles m_titles;
    std::unique_ptr<Ui::SMEWizardDlg1> ui;
    QString m_lastFormat;
    bool m_exporting = false;
    bool m_cancelRequested = false;
};

// Runs the export wizard modally for the dataset (every "Export" button).
// A list that was never run, or has no records, exports as empty after a
// message saying so.
void runExportWizard(db::DataSet& dataSet, QWidget* parent, const QStringList& fieldOrder = {},
                     const ExportWizard::ListTitles& titles = {});

// Adds the PDF writer (a table laid out with Qt's PDF writer) to the
// formats offered. Needs a GUI application; called by the wizard.
void registerPdfExport();

} // namespace kelmora::ui
