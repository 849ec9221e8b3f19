#pragma once

#include "platform/lang/lang_component.h"
#include "platform/lang/placeholders.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>

#include <initializer_list>

namespace kelmora::lang {

// The interface texts of our own components, each named by an identifier:
// the grid, its filter row and dialogs, the data editors and the grid
// export (gridTexts()), and the report engine with its preview, print and
// export dialogs and script errors (reportTexts()). A component never
// writes such a text into its code: it reads it here every time it shows
// it, so a language applied at start-up reaches every window opened later.
//
//   // a plain text
//   label->setText(lang::gridTexts().text(QStringLiteral("scxGridNoDataInfoText")));
//   // with placeholders, filled by substitutePlaceholders()
//   lang::reportTexts().text(QStringLiteral("clPageOf"), {page, pageCount});
//   // a file-dialog filter ("Report (*.fr3)|*.fr3") in Qt's form
//   lang::qtFileFilter(lang::reportTexts().text(QStringLiteral("dsRepFilter")));
//   // a dialog entry ("Caption=...\r\nCancelB.Caption=...\r\n")
//   for (const auto& p : lang::formEntryProperties(lang::reportTexts().text("TfrxProgress"))) ...
//
// The report engine reads its texts through report::reportText()
// (platform/report/report_texts.h), which also picks single lines of the
// dialog entries. Grids, their filter boxes and dialogs, the data editors
// and the grid export read gridTexts() by the identifiers of its table.
//
// Texts come unchanged: accelerators ("&Close") stay for Qt to use, and
// "%d"/"%s" are filled only through the placeholder helper, never used as a
// format. Until a language is applied every text is the built-in English
// one. The identifiers are those of the built-in tables (identifiers());
// an identifier outside them reads as empty until a text is set for it.
class InterfaceTexts {
public:
    // identifiersMatchCase: whether identifiers are compared with regard to
    // letter case (the grid's are, the report engine's are not).
    InterfaceTexts(QVector<KeyText> builtIn, bool identifiersMatchCase);

    // The text shown for the identifier: the one set last, else built in.
    QString text(const QString& id) const;
    QString text(const QString& id, std::initializer_list<MessageArg> args) const;
    QString builtInText(const QString& id) const;
    // The built-in identifiers in table order.
    QStringList identifiers() const;

    // From now on the identifier shows this text (also an empty one).
    // Replaces an earlier text of the same identifier or adds the pair.
    void set(const QString& id, const QString& text);

    // Back to the built-in texts. Tests only: a language, once applied,
    // stays for the run.
    void restoreBuiltIn();

private:
    QString normalized(const QString& id) const;

    const bool m_matchCase;
    QVector<KeyText> m_builtIn;
    QHash<QString, QString> m_builtInByKey;
    mutable QMutex m_mutex;
    QHash<QString, QString> m_set;
};

// The 128 texts of the grid, its filters, the editors and the grid export,
// identifiers matched exactly ("cxSTextTrue", "scxGridNoDataInfoText", ...).
InterfaceTexts& gridTexts();
// One grid text by its identifier.
inline QString gridText(const char* id) {
    return gridTexts().text(QLatin1String(id));
}
// The messages of the dataset layer that reach the user while records are
// edited ("dbRecordChanged", "dbValueOutOfRange"), identifiers matched
// exactly; the main window's catalogue translates them like the grid texts.
InterfaceTexts& messageTexts();
// The report engine's resource texts, identifiers matched regardless of
// letter case ("clPageOf", "TfrxPreviewForm", "propCondition.TfrxHighlight").
InterfaceTexts& reportTexts();
// The report engine's 17 script-error texts ("SIdUndeclared", ...). Our
// report engine runs no scripts today; a script error reads its text here.
InterfaceTexts& reportScriptTexts();

// A table of texts in the language-file line format: "[Section]" lines and
// "Id=Text" lines with the language file's escapes ("\n", "\r", "\\");
// blank lines and lines starting with ';' or '#' are skipped. Lines before
// the first section belong to the section "". The identifier is the part
// before the first '='; the text is the rest, as written.
QHash<QString, QVector<KeyText>> parseTextTables(const QByteArray& data);

// A file-dialog filter of the form "Description|*.x;*.y|Description|*.z"
// in Qt's form "Description (*.x *.y);;Description (*.z)". A description
// that ends in its own "(...)" part gets the pattern in its place. Pairs
// without a pattern are left out.
QString qtFileFilter(const QString& barFilter);

// One property of a dialog entry: "Caption" for the dialog itself, or
// "control.property".
struct FormProperty {
    QString target;
    QString text;
};
// The lines of a dialog entry ("Caption=Vorschau\r\nCancelB.Caption=Abbruch\r\n"),
// each ended by CR LF (a last line without it counts too), split at the
// first '='. Lines without '=' are skipped.
QVector<FormProperty> formEntryProperties(const QString& entry);

} // namespace kelmora::lang
