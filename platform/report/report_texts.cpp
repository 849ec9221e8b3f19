/*
 * Finds the texts the report engine shows. It looks first in the interface text table, then in
 * this file's English fallbacks, and finally uses the identifier itself, so a missing text shows
 * its id instead of nothing.
 */
#include "platform/report/report_texts.h"

#include "platform/lang/interface_texts.h"

namespace kelmora::report {

// Built once, on first use; reportText falls back to these when the table has no non-empty text
// for an id.
const QHash<QString, QString>& ownEnglishReportTexts() {
    static const QHash<QString, QString> texts = {
        {QStringLiteral("TfrxPreviewForm.FindNextB.Hint"), QStringLiteral("Find next")},
        {QStringLiteral("TfrxPreviewForm.PageSettingsB.Hint"), QStringLiteral("Page setup")},
        {QStringLiteral("TfrxPreviewForm.DesignerB.Hint"), QStringLiteral("Edit")},
        {QStringLiteral("TfrxPreviewForm.OutlineB.Hint"), QStringLiteral("Outline")},
        {QStringLiteral("zm100"), QStringLiteral("100%")},
        {QStringLiteral("XlsxExport"), QStringLiteral("Excel table")},
        {QStringLiteral("PDFexportFilter"), QStringLiteral("PDF file (*.pdf)")},
        {QStringLiteral("RTFexportFilter"), QStringLiteral("Rich Text file (*.rtf)")},
        {QStringLiteral("XlsxExportFilter"), QStringLiteral("Excel table (*.xlsx)")},
        {QStringLiteral("tplCantRead"),
         QStringLiteral("The report template %s cannot be read (line %d): %s. The built-in design is used.")},
        {QStringLiteral("tplMissing"),
         QStringLiteral("The report template %s was not found. The built-in design is used.")},
        {QStringLiteral("tplNoFile"), QStringLiteral("This report has no template file to edit.")},
        {QStringLiteral("tplCantWrite"), QStringLiteral("The report template %s cannot be written.")},
        {QStringLiteral("clCantReadPrepared"), QStringLiteral("The prepared report %s cannot be read: %s")},
        {QStringLiteral("clCantWrite"), QStringLiteral("The file %s cannot be written: %s")},
        {QStringLiteral("gpQueryNotRun"),
         QStringLiteral("The query of this list has not been run yet: press its Query button first.")},
    };
    return texts;
}

// For an id under a Tfrx dialog, the dialog's entry is read. When the entry holds name=value
// lines, the result is the line whose target matches the part after the first dot (ignoring case),
// or Caption for a bare name; a bare name whose entry has no '=' returns the whole entry. Example:
// TfrxPreviewForm.PrintB.Hint looks for PrintB.Hint in the TfrxPreviewForm entry, then for the
// full id as its own table entry.
QString reportText(const QString& id) {
    const lang::InterfaceTexts& table = lang::reportTexts();
    // A dialog's caption or a line of its entry ("Caption=...\r\nPrintB.Hint=...").
    const qsizetype dot = id.indexOf(QLatin1Char('.'));
    const QString entryName = dot < 0 ? id : id.left(dot);
    if (entryName.startsWith(QLatin1String("Tfrx"))) {
        const QString entry = table.text(entryName);
        if (entry.contains(QLatin1Char('='))) {
            const QString target = dot < 0 ? QStringLiteral("Caption") : id.mid(dot + 1);
            for (const lang::FormProperty& p : lang::formEntryProperties(entry))
                if (p.target.compare(target, Qt::CaseInsensitive) == 0)
                    return p.text;
        } else if (dot < 0 && !entry.isEmpty()) {
            return entry;
        }
        if (dot >= 0) {
            const QString own = table.text(id);
            if (!own.isEmpty())
                return own;
        }
    } else {
        // An empty table text counts as missing here, just as in the branches above.
        const QString text = table.text(id);
        if (!text.isEmpty())
            return text;
    }
    // value(id, id) returns the id itself when neither the table nor the English texts have one.
    return ownEnglishReportTexts().value(id, id);
}

QString reportText(const QString& id, std::initializer_list<lang::MessageArg> args) {
    return lang::substitutePlaceholders(reportText(id), args);
}

// The description goes through reportText like any other text, so it follows the table when the
// table has it.
QString preparedReportFilter() {
    return reportText(QStringLiteral("clFP3files")) + QStringLiteral(" (*.kpr)");
}

} // namespace kelmora::report
