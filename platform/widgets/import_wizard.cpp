/*
 * Runs a dialog that imports rows from a file or a database into a DataSet, through a source page,
 * a preview page, a mapping page and a run page. sourceSettings() turns the source page's widgets
 * into settings. showPreview() opens them with a BackgroundSource and shows the column names and
 * first rows; showMapping() offers those columns in a combo box per field; runImport() feeds the
 * whole source to an ImportRun. m_reading points to an open source and m_running marks an import;
 * updateButtons() and cancelOrClose() act on both. Profiles store settings, mapping and value
 * formats as files.
 */
#include "platform/widgets/import_wizard.h"

#include "ui_import_wizard.h"

#include "platform/core/program_folder.h"
#include "platform/db/dataset.h"
#include "platform/exchange/background_source.h"
#include "platform/exchange/exchange_profile.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/guarded.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QSqlDatabase>

namespace kelmora::ui {

namespace {

using exchange::SourceFormat;

// One entry per source format: its title for the format box and the file filter that browse()
// offers. Database has no file, hence no filter.
struct FormatChoice {
    SourceFormat format;
    const char* title;
    const char* filter;
};

constexpr FormatChoice kFormats[] = {
    {SourceFormat::Text, "Text (delimited)", "Text files (*.csv *.txt);;All files (*)"},
    {SourceFormat::Xlsx, "Excel workbook (XLSX)", "Excel workbooks (*.xlsx);;All files (*)"},
    {SourceFormat::Xls, "Excel 97-2003 workbook (XLS)", "Excel 97-2003 workbooks (*.xls);;All files (*)"},
    {SourceFormat::Xml, "XML document", "XML documents (*.xml);;All files (*)"},
    {SourceFormat::Access, "Access database", "Access databases (*.mdb *.accdb);;All files (*)"},
    {SourceFormat::Database, "Database (ADO)", ""},
};

// Only the drivers that QSqlDatabase reports as available are offered in the driver box.
constexpr const char* kDrivers[] = {"QSQLITE", "QPSQL", "QODBC"};

const char* kEncodings[] = {"UTF-8",       "windows-1252", "windows-1251", "windows-1250", "ISO-8859-1",
                            "ISO-8859-15", "KOI8-R",       "IBM866",       "UTF-16LE",     "UTF-16BE"};

// Database counts as having tables, which shows the table box, but refreshTables() lists tables
// only from files.
bool hasTables(SourceFormat f) {
    return f == SourceFormat::Xlsx || f == SourceFormat::Xls || f == SourceFormat::Access ||
           f == SourceFormat::Database;
}

QString cellText(const QVariant& v) {
    // Null cells are shown as empty.
    return v.isNull() ? QString() : v.toString();
}

// Marks the wizard as reading `source` while it lives.
class Reading {
public:
    // The slot is held by reference, so the destructor clears it on every exit, including an
    // exception thrown from columns() or next(). Copying is deleted because two guards would both
    // clear the one slot.
    Reading(exchange::BackgroundSource*& slot, exchange::BackgroundSource& source)
        : m_slot(slot) {
        m_slot = &source;
    }
    ~Reading() { m_slot = nullptr; }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

private:
    exchange::BackgroundSource*& m_slot;
};

} // namespace

ImportWizard::ImportWizard(db::DataSet& table, exchange::FieldTitles titles, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<::Ui::ImportWizard>())
    , m_table(table)
    , m_titles(std::move(titles))
    , m_profileFolder(programFile(QStringLiteral("Profiles"))) {
    // Each format item carries its format as int data, which sourceSettings() and setProfile()
    // look up.
    m_ui->setupUi(this);
    for (const FormatChoice& f : kFormats)
        m_ui->formatBox->addItem(QString::fromLatin1(f.title), int(f.format));
    for (const char* d : kDrivers) {
        if (QSqlDatabase::isDriverAvailable(QString::fromLatin1(d)))
            m_ui->driverBox->addItem(QString::fromLatin1(d));
    }
    for (const char* e : kEncodings)
        m_ui->encodingBox->addItem(QString::fromLatin1(e));
    // Text typed into these boxes stays as the current text without being added as an item.
    m_ui->encodingBox->setInsertPolicy(QComboBox::NoInsert);
    m_ui->tableBox->setInsertPolicy(QComboBox::NoInsert);
    m_ui->profileBox->setInsertPolicy(QComboBox::NoInsert);
    m_ui->mappingTable->setColumnCount(2);
    m_ui->mappingTable->setHorizontalHeaderLabels({tr("Field"), tr("Source column")});
    m_ui->mappingTable->horizontalHeader()->setStretchLastSection(true);
    m_ui->previewTable->horizontalHeader()->setStretchLastSection(true);

    // Dates read as the program shows them, until a profile says otherwise.
    exchange::ImportProfile defaults;
    defaults.values = exchange::ValueFormat::programDates();
    // This runs before the signals are connected, so the format change it makes reaches
    // formatChanged() only through setProfile's own call.
    setProfile(defaults);

    // Every handler runs through guarded(). saveProfile() throws ExchangeError and runImport()
    // rethrows unexpected exceptions, both out to it.
    connect(m_ui->formatBox, &QComboBox::currentIndexChanged, this,
            [this] { guarded(this, [&] { formatChanged(); }); });
    connect(m_ui->fileEdit, &QLineEdit::editingFinished, this,
            [this] { guarded(this, [&] { refreshTables(); }); });
    connect(m_ui->browseButton, &QPushButton::clicked, this, [this] { guarded(this, [&] { browse(); }); });
    connect(m_ui->backButton, &QPushButton::clicked, this, [this] { guarded(this, [&] { goBack(); }); });
    connect(m_ui->nextButton, &QPushButton::clicked, this, [this] { guarded(this, [&] { goNext(); }); });
    connect(m_ui->importButton, &QPushButton::clicked, this, [this] { guarded(this, [&] { runImport(); }); });
    connect(m_ui->cancelButton, &QPushButton::clicked, this,
            [this] { guarded(this, [&] { cancelOrClose(); }); });
    // Close accepts directly. updateButtons() disables it while busy, but not Cancel.
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->loadProfileButton, &QPushButton::clicked, this,
            [this] { guarded(this, [&] { loadProfile(); }); });
    connect(m_ui->saveProfileButton, &QPushButton::clicked, this,
            [this] { guarded(this, [&] { saveProfile(); }); });
    connect(m_ui->deleteProfileButton, &QPushButton::clicked, this,
            [this] { guarded(this, [&] { deleteProfile(); }); });

    refreshProfiles();
    m_ui->pages->setCurrentWidget(m_ui->sourcePage);
    updateButtons();
    keepDesignedSize(*this);
}

ImportWizard::~ImportWizard() = default;

void ImportWizard::setProfileFolder(const QString& folder) {
    m_profileFolder = folder;
    // The profile box is refilled from the new folder.
    refreshProfiles();
}

exchange::SourceSettings ImportWizard::sourceSettings() const {
    exchange::SourceSettings s;
    s.format = SourceFormat(m_ui->formatBox->currentData().toInt());
    s.path = m_ui->fileEdit->text().trimmed();
    // The table name is kept only for formats with tables, and the query only for a database. The
    // password is never put into the settings, so profiles saved from them lack it.
    s.table = hasTables(s.format) ? m_ui->tableBox->currentText().trimmed() : QString();
    const QString delimiter = m_ui->delimiterEdit->text();
    // Only the first character counts, and an empty field means a comma: "; " gives ';'.
    s.text.delimiter = delimiter.isEmpty() ? QLatin1Char(',') : delimiter.front();
    const QString quote = m_ui->quoteEdit->text();
    // An empty quote field gives a null QChar, which setProfile() turns back into an empty field.
    s.text.quote = quote.isEmpty() ? QChar() : quote.front();
    s.text.headerRow = m_ui->headerRowBox->isChecked();
    s.text.encoding = m_ui->encodingBox->currentText().trimmed();
    s.database.driver = m_ui->driverBox->currentText();
    s.database.databaseName = m_ui->databaseEdit->text().trimmed();
    s.database.host = m_ui->hostEdit->text().trimmed();
    s.database.port = m_ui->portBox->value();
    s.database.user = m_ui->userEdit->text().trimmed();
    s.query = s.format == SourceFormat::Database ? m_ui->queryEdit->toPlainText().trimmed() : QString();
    return s;
}

exchange::ImportProfile ImportWizard::profile() const {
    exchange::ImportProfile profile;
    profile.source = sourceSettings();
    // On the mapping page the combo boxes are current. Elsewhere, m_mapping holds what was last
    // read from them or loaded.
    profile.mapping = m_ui->pages->currentWidget() == m_ui->mappingPage ? mappingFromTable() : m_mapping;
    profile.values = m_values;
    return profile;
}

void ImportWizard::setProfile(const exchange::ImportProfile& profile) {
    const exchange::SourceSettings& s = profile.source;
    m_ui->formatBox->setCurrentIndex(m_ui->formatBox->findData(int(s.format)));
    m_ui->fileEdit->setText(s.path);
    m_ui->delimiterEdit->setText(QString(s.text.delimiter));
    m_ui->quoteEdit->setText(s.text.quote.isNull() ? QString() : QString(s.text.quote));
    m_ui->headerRowBox->setChecked(s.text.headerRow);
    m_ui->encodingBox->setCurrentText(s.text.encoding);
    // An empty driver leaves the driver box at its current choice.
    if (!s.database.driver.isEmpty())
        m_ui->driverBox->setCurrentText(s.database.driver);
    m_ui->databaseEdit->setText(s.database.databaseName);
    m_ui->hostEdit->setText(s.database.host);
    m_ui->portBox->setValue(s.database.port);
    m_ui->userEdit->setText(s.database.user);
    m_ui->queryEdit->setPlainText(s.query);
    // This must run before the table name is set, because formatChanged() refreshes the table box.
    // It is called directly because setting an unchanged index emits no signal.
    formatChanged();
    m_ui->tableBox->setCurrentText(s.table);
    m_mapping = profile.mapping;
    m_values = profile.values;
    // On the mapping page the combo boxes are rebuilt from the new mapping. Elsewhere the mapping
    // waits in m_mapping.
    if (m_ui->pages->currentWidget() == m_ui->mappingPage)
        showMapping();
}

void ImportWizard::formatChanged() {
    const auto f = SourceFormat(m_ui->formatBox->currentData().toInt());
    m_ui->textGroup->setVisible(f == SourceFormat::Text);
    m_ui->databaseGroup->setVisible(f == SourceFormat::Database);
    const bool file = f != SourceFormat::Database;
    for (QWidget* w : {static_cast<QWidget*>(m_ui->fileLabel), static_cast<QWidget*>(m_ui->fileEdit),
                       static_cast<QWidget*>(m_ui->browseButton)})
        w->setVisible(file);
    m_ui->tableLabel->setVisible(hasTables(f));
    m_ui->tableBox->setVisible(hasTables(f));
    refreshTables();
}

// The worksheets or tables of the source as far as it can be opened now;
// what cannot is said when the user goes on.
void ImportWizard::refreshTables() {
    // While another read is in progress, the table list is left as it is.
    if (m_reading)
        return;
    const exchange::SourceSettings s = sourceSettings();
    // The typed or chosen name survives the clear, so a name that cannot be listed stays in the
    // box.
    const QString current = m_ui->tableBox->currentText();
    m_ui->tableBox->clear();
    if (!hasTables(s.format) || s.format == SourceFormat::Database || s.path.isEmpty() ||
        !QFileInfo(s.path).isFile()) {
        m_ui->tableBox->setCurrentText(current);
        return;
    }
    // The list is opened like a source, and its columns() are taken as the table names.
    exchange::BackgroundSource list([s] { return exchange::openTableList(s); });
    QStringList names;
    {
        // The buttons are disabled while listing, and Cancel can stop the listing through
        // m_reading. A failure or a cancel just leaves the list empty.
        Reading reading(m_reading, list);
        updateButtons();
        try {
            names = list.columns();
        } catch (const exchange::ExchangeError&) {
        } catch (const exchange::ReadCancelled&) {
        }
    }
    updateButtons();
    m_ui->tableBox->addItems(names);
    if (!current.isEmpty())
        m_ui->tableBox->setCurrentText(current);
}

void ImportWizard::browse() {
    const auto f = SourceFormat(m_ui->formatBox->currentData().toInt());
    QString filter;
    for (const FormatChoice& c : kFormats) {
        if (c.format == f)
            filter = QString::fromLatin1(c.filter);
    }
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Import from"), m_ui->fileEdit->text(), filter);
    if (path.isEmpty())
        return;
    // Setting the text does not emit editingFinished, so the table list is refreshed here.
    m_ui->fileEdit->setText(QDir::toNativeSeparators(path));
    refreshTables();
}

bool ImportWizard::showPreview() {
    if (m_reading)
        return false;
    const exchange::SourceSettings s = sourceSettings();
    // The password goes only into the opener, and the source is given kPreviewRows, the same limit
    // the loop below reads up to.
    exchange::BackgroundSource source(
        [s, password = m_ui->passwordEdit->text()] { return exchange::openSource(s, password); },
        kPreviewRows);
    std::vector<QVariantList> rows;
    QString error;
    {
        Reading reading(m_reading, source);
        updateButtons();
        try {
            m_columns = source.columns();
            QVariantList row;
            while (int(rows.size()) < kPreviewRows && source.next(row))
                rows.push_back(row);
        } catch (const exchange::ExchangeError& e) {
            // The first value is the number of rows read, plus one once the column names were
            // obtained. For example, names and 3 rows give 4; nothing read gives 0.
            error = exchange::ImportProblem{qint64(rows.size()) + (m_columns.isEmpty() ? 0 : 1), QString(),
                                            QString(), e.message()}
                        .message();
        } catch (const exchange::ReadCancelled&) {
            // A cancel shows no message, and the wizard stays on the source page.
            updateButtons();
            return false;
        }
    }
    updateButtons();
    // The error is shown only after the Reading guard has cleared m_reading and the buttons are
    // enabled again.
    if (!error.isEmpty()) {
        dialogs().error(this, error);
        return false;
    }
    QTableWidget* t = m_ui->previewTable;
    t->clear();
    // A row shorter than the header leaves its missing cells empty.
    t->setColumnCount(int(m_columns.size()));
    t->setHorizontalHeaderLabels(m_columns);
    t->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        for (int c = 0; c < rows[size_t(r)].size(); ++c)
            t->setItem(r, c, new QTableWidgetItem(cellText(rows[size_t(r)][c])));
    }
    return true;
}

void ImportWizard::showMapping() {
    const std::vector<exchange::ImportField> fields = exchange::importFields(m_table, m_titles);
    // The mapping chosen before, where its columns are in this source;
    // else the columns named like the fields.
    exchange::Mapping chosen;
    // Entries with an empty column are kept. An entry whose column is missing from this source is
    // dropped.
    for (const exchange::FieldMapping& m : m_mapping) {
        if (m.column.isEmpty() || m_columns.contains(m.column))
            chosen.push_back(m);
    }
    // mappingByName is used only when nothing of the earlier mapping survives.
    if (chosen.empty())
        chosen = exchange::mappingByName(fields, m_columns);
    QTableWidget* t = m_ui->mappingTable;
    t->clearContents();
    t->setRowCount(int(fields.size()));
    for (int r = 0; r < int(fields.size()); ++r) {
        const exchange::ImportField& f = fields[size_t(r)];
        // Required fields are marked with " *". The bare field name goes in UserRole for
        // mappingFromTable().
        auto* name = new QTableWidgetItem(f.required ? f.displayName + QStringLiteral(" *") : f.displayName);
        name->setData(Qt::UserRole, f.name);
        t->setItem(r, 0, name);
        auto* box = new QComboBox(t);
        // Item 0 is empty and means unmapped. indexOf gives -1 for an unknown column, which lands
        // on item 0, and column index 2 lands on item 3. When more than one entry matches a field,
        // the last one wins.
        box->addItem(QString());
        box->addItems(m_columns);
        for (const exchange::FieldMapping& m : chosen) {
            if (m.field.compare(f.name, Qt::CaseInsensitive) == 0)
                box->setCurrentIndex(int(m_columns.indexOf(m.column)) + 1);
        }
        t->setCellWidget(r, 1, box);
    }
    t->resizeColumnToContents(0);
}

exchange::Mapping ImportWizard::mappingFromTable() const {
    exchange::Mapping mapping;
    const QTableWidget* t = m_ui->mappingTable;
    for (int r = 0; r < t->rowCount(); ++r) {
        const auto* box = qobject_cast<const QComboBox*>(t->cellWidget(r, 1));
        // Fields whose combo box shows the empty item are left out of the mapping.
        if (box && !box->currentText().isEmpty())
            mapping.push_back({t->item(r, 0)->data(Qt::UserRole).toString(), box->currentText()});
    }
    return mapping;
}

void ImportWizard::goNext() {
    QWidget* page = m_ui->pages->currentWidget();
    if (page == m_ui->sourcePage) {
        // The preview page is reached only when the source could be read.
        if (showPreview())
            m_ui->pages->setCurrentWidget(m_ui->previewPage);
    } else if (page == m_ui->previewPage) {
        // The mapping is rebuilt on each visit, so it offers the columns of the source as it is
        // now.
        showMapping();
        m_ui->pages->setCurrentWidget(m_ui->mappingPage);
    }
    updateButtons();
}

void ImportWizard::goBack() {
    QWidget* page = m_ui->pages->currentWidget();
    if (page == m_ui->mappingPage) {
        // Saved so the combo boxes come back as chosen when the user returns to this page.
        m_mapping = mappingFromTable();
        m_ui->pages->setCurrentWidget(m_ui->previewPage);
    } else if (page == m_ui->previewPage) {
        m_ui->pages->setCurrentWidget(m_ui->sourcePage);
    } else if (page == m_ui->runPage && !m_running) {
        showMapping();
        m_ui->pages->setCurrentWidget(m_ui->mappingPage);
    }
    updateButtons();
}

void ImportWizard::cancelOrClose() {
    if (m_running || m_reading) {
        // m_cancelRequested is read by the import's progress callback; an open source is cancelled
        // directly.
        m_cancelRequested = true;
        if (m_reading)
            m_reading->cancel();
    } else {
        reject();
    }
}

void ImportWizard::reject() {
    // Escape also reaches reject(). While busy, it becomes a cancel request and the dialog stays
    // open.
    if (m_running || m_reading)
        cancelOrClose();
    else
        QDialog::reject();
}

void ImportWizard::runImport() {
    // Only from the mapping page and when idle, so no import can start from inside another one's
    // processEvents().
    if (m_ui->pages->currentWidget() != m_ui->mappingPage || m_running || m_reading)
        return;
    // The mapping is read before the page changes, since profile() and goBack() rely on m_mapping
    // from here on.
    m_mapping = mappingFromTable();
    m_outcome = exchange::ImportOutcome();
    // Read on a thread of its own; the rows are stored here, on the thread
    // whose connection the table uses.
    auto source = std::make_unique<exchange::BackgroundSource>(
        [s = sourceSettings(), password = m_ui->passwordEdit->text()] {
            return exchange::openSource(s, password);
        });
    // Set directly rather than through Reading. Every exit below clears it before the source is
    // destroyed.
    m_reading = source.get();
    m_ui->pages->setCurrentWidget(m_ui->runPage);
    m_ui->statusLabel->setText(tr("Importing..."));
    m_ui->resultLabel->clear();
    m_ui->progressBar->setRange(0, 100);
    m_ui->progressBar->setValue(0);
    m_running = true;
    m_cancelRequested = false;
    updateButtons();

    exchange::ImportRun run(m_table, m_mapping, m_values, m_titles);
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    run.onProgress = [this, &sinceEvents](qint64 rows, double progress) {
        // Between rows stored, the window is drawn and Cancel is heard at
        // least every few hundredths of a second (the source waits for
        // rows with the events handled).
        if (sinceEvents.elapsed() >= 40) {
            // A negative progress is shown as a busy bar (range 0..0). Otherwise it is a fraction:
            // 0.375 shows 37.
            if (progress < 0) {
                m_ui->progressBar->setRange(0, 0);
            } else {
                m_ui->progressBar->setRange(0, 100);
                m_ui->progressBar->setValue(int(progress * 100.0));
            }
            m_ui->resultLabel->setText(tr("%n row(s) imported.", nullptr, int(rows)));
            // This lets Cancel be clicked. The callback's result turns false once it has been.
            QApplication::processEvents();
            sinceEvents.restart();
        }
        return !m_cancelRequested;
    };
    QString error;
    try {
        m_outcome = run.run(*source);
    } catch (const exchange::ReadCancelled&) {
        m_outcome.cancelled = true;
    } catch (const exchange::ExchangeError& e) {
        error = e.message();
    } catch (...) {
        m_reading = nullptr;
        m_running = false;
        updateButtons();
        throw;
    }
    m_reading = nullptr;
    // m_reading is cleared before the source is destroyed, so cancelOrClose() never reaches a
    // freed source.
    source.reset();
    m_running = false;
    // Leaves the busy-bar mode that a negative progress may have set.
    m_ui->progressBar->setRange(0, 100);

    QString result = tr("%n row(s) imported.", nullptr, int(m_outcome.imported));
    // The first matching case sets the status: an error, a refusal, a problem, a cancel, or
    // completion. Only completion fills the bar.
    if (!error.isEmpty()) {
        m_ui->statusLabel->setText(tr("The import did not start."));
        dialogs().error(this, error);
    } else if (m_outcome.refused) {
        m_ui->statusLabel->setText(tr("The import was refused."));
    } else if (m_outcome.problem) {
        m_ui->statusLabel->setText(tr("The import stopped."));
        result += QLatin1Char('\n') + m_outcome.problem->message();
        dialogs().message(this, m_outcome.problem->message());
    } else if (m_outcome.cancelled) {
        m_ui->statusLabel->setText(tr("The import was cancelled."));
    } else {
        m_ui->statusLabel->setText(tr("The import is complete."));
        m_ui->progressBar->setValue(100);
    }
    m_ui->resultLabel->setText(result);
    updateButtons();
}

void ImportWizard::updateButtons() {
    QWidget* page = m_ui->pages->currentWidget();
    const bool busy = m_running || m_reading;
    // Cancel is not among these buttons, so it stays usable while busy. The source page is locked
    // so its settings cannot change during a read.
    m_ui->backButton->setEnabled(page != m_ui->sourcePage && !busy);
    m_ui->nextButton->setEnabled((page == m_ui->sourcePage || page == m_ui->previewPage) && !busy);
    m_ui->importButton->setEnabled(page == m_ui->mappingPage && !busy);
    m_ui->closeButton->setEnabled(!busy);
    m_ui->profileGroup->setEnabled(!busy);
    m_ui->sourcePage->setEnabled(!busy);
}

QString ImportWizard::profilePath(const QString& name) const {
    return QDir(m_profileFolder).filePath(name + QLatin1Char('.') + exchange::profileFileSuffix());
}

void ImportWizard::refreshProfiles() {
    const QString current = m_ui->profileBox->currentText();
    m_ui->profileBox->clear();
    // Only files with the profile suffix, sorted by name regardless of case. completeBaseName
    // strips only the last suffix.
    const QStringList files = QDir(m_profileFolder)
                                  .entryList({QStringLiteral("*.") + exchange::profileFileSuffix()},
                                             QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& f : files)
        m_ui->profileBox->addItem(QFileInfo(f).completeBaseName());
    // Text typed before the refill is kept.
    m_ui->profileBox->setCurrentText(current);
}

void ImportWizard::loadProfile() {
    const QString name = m_ui->profileBox->currentText().trimmed();
    if (name.isEmpty())
        return;
    const exchange::ImportProfile profile = exchange::loadImportProfile(profilePath(name));
    // Going to the source page first makes setProfile() keep the mapping in m_mapping instead of
    // rebuilding the combo boxes for columns of a source not yet read.
    m_ui->pages->setCurrentWidget(m_ui->sourcePage);
    setProfile(profile);
    updateButtons();
}

void ImportWizard::saveProfile() {
    const QString name = m_ui->profileBox->currentText().trimmed();
    // Slashes and a leading dot are refused, so the name cannot point outside the profile folder;
    // ".." starts with a dot.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.startsWith(QLatin1Char('.'))) {
        dialogs().message(this, tr("Type a name for the profile (without / or \\)."));
        return;
    }
    // mkpath also succeeds when the folder already exists. A failure throws to guarded().
    if (!QDir().mkpath(m_profileFolder))
        throw exchange::ExchangeError(tr("The folder \"%1\" cannot be created.").arg(m_profileFolder));
    const QString path = profilePath(name);
    if (QFileInfo::exists(path) &&
        !dialogs().confirmYesNo(this, tr("The profile \"%1\" exists. Replace it?").arg(name)))
        return;
    exchange::saveImportProfile(path, profile());
    refreshProfiles();
    // Shows the trimmed name under which the profile was saved.
    m_ui->profileBox->setCurrentText(name);
}

void ImportWizard::deleteProfile() {
    const QString name = m_ui->profileBox->currentText().trimmed();
    if (name.isEmpty() || !QFileInfo::exists(profilePath(name)))
        return;
    if (!dialogs().confirmYesNo(this, tr("Delete the profile \"%1\"?").arg(name)))
        return;
    exchange::deleteProfileFile(profilePath(name));
    // Cleared first, so that refreshProfiles() does not put the deleted name back.
    m_ui->profileBox->setCurrentText(QString());
    refreshProfiles();
}

} // namespace kelmora::ui
