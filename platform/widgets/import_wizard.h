#pragma once

#include "platform/exchange/import_profile.h"
#include "platform/exchange/import_run.h"

#include <QDialog>

#include <memory>

namespace Ui {
class ImportWizard;
}

namespace kelmora::db {
class DataSet;
}

namespace kelmora::exchange {
class BackgroundSource;
}

namespace kelmora::ui {

// The import wizard: reads rows from a file or another database into one
// table of the data module. Pages: the source (format, file or connection,
// worksheet or table, text options, saved profiles), a preview of
// its first rows, the mapping of source columns to the table's fields
// (shown under the titles given, else their names), and the run, captioned
// "Importing..." with a progress bar and Cancel. Each row is inserted and
// posted through the table, so its record rules run; the import stops at
// the first row that cannot be stored and says which row, column and why.
// Sources are read on a thread of their own (workbooks and Access
// databases in the reader process); the rows are stored here, on the
// thread of the table's connection, so the window answers throughout.
// The password of a database source is typed for each use and never
// saved.
class ImportWizard : public QDialog {
    Q_OBJECT
public:
    // `titles`: the names the table's fields are shown under.
    ImportWizard(db::DataSet& table, exchange::FieldTitles titles, QWidget* parent = nullptr);
    ~ImportWizard() override;

    // Where profiles are saved (created when first saved to); the
    // program folder's "Profiles" unless set.
    void setProfileFolder(const QString& folder);
    QString profileFolder() const { return m_profileFolder; }

    // What the source page says (never a password) and the mapping chosen.
    exchange::ImportProfile profile() const;
    void setProfile(const exchange::ImportProfile& profile);

    // Rows shown by the preview.
    static constexpr int kPreviewRows = 20;

    // The table the rows go into, and the names its fields are shown under.
    db::DataSet& table() const { return m_table; }
    const exchange::FieldTitles& titles() const { return m_titles; }

    // The last run's outcome.
    const exchange::ImportOutcome& outcome() const { return m_outcome; }

    // Whether a source is being read (its tables, the preview or the
    // import): the window answers meanwhile, and Cancel stops the reading.
    bool isReading() const { return m_reading != nullptr; }

    // While a source is read, closing the window cancels the reading.
    void reject() override;

private:
    void formatChanged();
    void refreshTables();
    void refreshProfiles();
    bool showPreview();
    void showMapping();
    void runImport();
    void goBack();
    void goNext();
    void cancelOrClose();
    void loadProfile();
    void saveProfile();
    void deleteProfile();
    void browse();
    void updateButtons();
    QString profilePath(const QString& name) const;
    exchange::SourceSettings sourceSettings() const;
    exchange::Mapping mappingFromTable() const;

    std::unique_ptr<::Ui::ImportWizard> m_ui;
    db::DataSet& m_table;
    exchange::FieldTitles m_titles;
    QString m_profileFolder;
    exchange::Mapping m_mapping; // chosen or loaded; applied when the mapping page is filled
    exchange::ValueFormat m_values;
    QStringList m_columns; // of the source previewed
    bool m_running = false;
    bool m_cancelRequested = false;
    exchange::BackgroundSource* m_reading = nullptr; // the source being read, if any
    exchange::ImportOutcome m_outcome;
};

} // namespace kelmora::ui
