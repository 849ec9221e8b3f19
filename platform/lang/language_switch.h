#pragma once

#include "platform/lang/lang_component.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

namespace kelmora::lang {

// The built-in language: switching to it reads and writes no file.
QString englishLanguage();

// The languages whose grid, editor and report-engine texts the program
// carries: "Spanish", "Turkish", "German", "French", "Italian", "Russian".
QStringList languagesWithComponentTexts();

// A language name becomes part of a file name that is written to, so only
// plain names are taken: letters, digits, '-' and '_', at least one.
bool isPlainLanguageName(const QString& language);

// "Kelmora.Forms." + language: the captions of every form.
QString formsFileName(const QString& language);
// "Kelmora.Constants." + language: the texts of the message catalogues.
QString constantsFileName(const QString& language);

// Shows a message to the user (a message box in the program, a recorder
// in tests). The core has no widgets of its own.
using MessageSink = std::function<void(const QString& message)>;

// The steps of the main window's switch that belong to other components.
struct MainWindowLanguageHooks {
    // The report engine's texts of one of languagesWithComponentTexts().
    std::function<void(const QString& language)> applyReportEngineTexts;
    // The grid and editor texts, read from the already switched catalogue.
    std::function<void()> applyGridTexts;
    // The dataset layer's messages and the message boxes' buttons, read from
    // the already switched catalogue: for every language but English.
    std::function<void()> applyMessageTexts;
};

// The language the main window switched to ("English" until then), and a
// locale for its month and day names: the language's own with the
// system's country ("Polish" gives Polish names), else the system's.
// Setting the language also makes that locale the one whose month names
// dates show (kelmora::dates::setNamesLocale).
void setInterfaceLanguage(const QString& language);
QString interfaceLanguage();
QLocale interfaceLocale();

// Collects the files that could not be written during one switch and
// reports them once, as "Unable to write to <paths>"; before that, each
// file refused for its size once, with its own message. A file reported
// once in the run (for the program folder in use) is not reported again.
class WriteFailures {
public:
    void add(const LoadResult& result);
    bool isEmpty() const { return m_paths.isEmpty() && m_refusals.isEmpty(); }
    const QStringList& paths() const { return m_paths; }
    void report(const MessageSink& sink) const;

private:
    QStringList m_paths;
    QStringList m_refusals;
};

// The language switch of the main window's first showing. "English"
// switches nothing. A plain name: the translator's file becomes the forms
// file of the language and the catalogue's the constants file, then the
// translator is switched on, then the catalogue; then, for a language of
// languagesWithComponentTexts() only, the report-engine texts and after
// them the grid texts are applied. A name that is not plain is treated as
// "English" after one warning (once in the run: the sign-in gave it
// already when it switched). A file that cannot be written does not stop
// the switch: the texts read are kept and one message names the file(s).
// Returns the language the switch used.
QString switchMainWindowLanguage(const QString& language, LangComponent& translator, LangComponent& catalogue,
                                 const MainWindowLanguageHooks& hooks, const MessageSink& sink);

// The sign-in dialog's switch: for any language but "English" the
// translator's file is set and the translator switched on, then the
// catalogue's file is set and the catalogue switched on. Names are checked
// and failures reported as for the main window.
QString switchSignInLanguage(const QString& language, LangComponent& translator, LangComponent& catalogue,
                             const MessageSink& sink);

// A dialog that follows the main window's language, on every showing:
// takes the main translator's file name and switches its own translator
// on only when the main translator is on.
void followMainTranslator(const LangComponent& mainTranslator, LangComponent& translator,
                          const MessageSink& sink);

} // namespace kelmora::lang
