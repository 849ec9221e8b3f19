/*
 * Switches the program's language files and remembers the interface language. Both switches check
 * the requested name, then point a forms translator and a constants catalogue at files named after
 * the language and switch them on. Each load result goes into a WriteFailures, which reports
 * refusals and unwritable files through the sink at most once per program folder in a run. The
 * interface language is a function-static string whose setter also hands the matching locale to
 * the date formatting.
 */
#include "platform/lang/language_switch.h"

#include "platform/core/date_format.h"
#include "platform/core/program_folder.h"
#include "platform/lang/placeholders.h"

#include <QSet>

namespace kelmora::lang {

namespace {

// The switch's own messages. They are not catalogue texts: they are shown
// when no catalogue could be switched.
QString unableToWriteText() {
    return QStringLiteral("Unable to write to %s");
}

QString invalidLanguageText() {
    return QStringLiteral("The language name \"%s\" is not valid (only letters, digits, '-' and '_' are "
                          "allowed); English is used.");
}

// True the first time in this run that `what` is reported for the program
// folder in use: the sign-in and the main window switch to the same files
// and dialogs follow the main window on every showing, but a warning is
// given once.
bool firstReport(const QString& what) {
    static QSet<QString> reported;
    // The program folder is part of the key, so the same message for another folder is reported
    // again.
    const QString key = programFolder() + QLatin1Char('\n') + what;
    if (reported.contains(key))
        return false;
    reported.insert(key);
    return true;
}

// The language to switch to, or English after a warning for a name that
// must not become part of a file name.
QString checkedLanguage(const QString& language, const MessageSink& sink) {
    if (language == englishLanguage() || isPlainLanguageName(language))
        return language;
    // The filled-in warning is the key for firstReport, so the sign-in and the main window warn
    // once about the same name, and another bad name warns again.
    const QString warning = substitutePlaceholders(invalidLanguageText(), {language});
    if (sink && firstReport(warning))
        sink(warning);
    return englishLanguage();
}

} // namespace

QString englishLanguage() {
    return QStringLiteral("English");
}

QStringList languagesWithComponentTexts() {
    return {QStringLiteral("Spanish"), QStringLiteral("Turkish"), QStringLiteral("German"),
            QStringLiteral("French"),  QStringLiteral("Italian"), QStringLiteral("Russian")};
}

bool isPlainLanguageName(const QString& language) {
    if (language.isEmpty())
        return false;
    // QChar::isLetter accepts letters of any script, so "Español" passes, while '.', '/', '\' and
    // spaces fail.
    for (const QChar c : language)
        if (!c.isLetter() && !c.isDigit() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            return false;
    return true;
}

QString formsFileName(const QString& language) {
    return QStringLiteral("Kelmora.Forms.") + language;
}

QString constantsFileName(const QString& language) {
    return QStringLiteral("Kelmora.Constants.") + language;
}

void WriteFailures::add(const LoadResult& result) {
    // Duplicates are dropped, so a path that fails for more than one load is listed once.
    if (!result.refusal.isEmpty() && !m_refusals.contains(result.refusal))
        m_refusals.push_back(result.refusal);
    if (!result.written() && !m_paths.contains(result.unwritablePath))
        m_paths.push_back(result.unwritablePath);
}

void WriteFailures::report(const MessageSink& sink) const {
    if (!sink)
        return;
    for (const QString& refusal : m_refusals)
        if (firstReport(refusal))
            sink(refusal);
    QStringList paths;
    for (const QString& path : m_paths)
        if (firstReport(unableToWriteText() + path))
            paths << path;
    if (paths.isEmpty())
        return;
    sink(substitutePlaceholders(unableToWriteText(), {paths.join(QStringLiteral(", "))}));
}

namespace {
QString& interfaceLanguageName() {
    static QString name = englishLanguage();
    return name;
}
} // namespace

void setInterfaceLanguage(const QString& language) {
    interfaceLanguageName() = language;
    // Dates whose format spells month names show the language's names.
    dates::setNamesLocale(interfaceLocale());
}

QString interfaceLanguage() {
    return interfaceLanguageName();
}

QLocale interfaceLocale() {
    const QString name = interfaceLanguageName();
    if (name == englishLanguage())
        return QLocale::system();
    // Names are matched against Qt's English language names, ignoring case, and keep the system's
    // territory; "German" gives QLocale::German, and an unknown name gives the system locale.
    for (int l = QLocale::AnyLanguage + 1; l <= QLocale::LastLanguage; ++l) {
        const auto language = QLocale::Language(l);
        if (QLocale::languageToString(language).compare(name, Qt::CaseInsensitive) == 0)
            return QLocale(language, QLocale::system().territory());
    }
    return QLocale::system();
}

QString switchMainWindowLanguage(const QString& requested, LangComponent& translator,
                                 LangComponent& catalogue, const MainWindowLanguageHooks& hooks,
                                 const MessageSink& sink) {
    const QString language = checkedLanguage(requested, sink);
    // English returns before any file name is set, so no file is read or written.
    if (language == englishLanguage())
        return language;

    WriteFailures failures;
    // Both files are set before either component is switched on; setLangFileName loads only for a
    // component that is already on, so a component first switched on here loads once, in
    // activate().
    failures.add(translator.setLangFileName(formsFileName(language)));
    failures.add(catalogue.setLangFileName(constantsFileName(language)));
    failures.add(translator.activate());
    failures.add(catalogue.activate());
    // The language is set after both components are on and before the hooks, which read the
    // switched catalogue.
    setInterfaceLanguage(language);
    if (hooks.applyMessageTexts)
        hooks.applyMessageTexts();

    // Other plain languages still get their forms and constants files and the message texts, while
    // the report engine and grids keep their current texts.
    if (languagesWithComponentTexts().contains(language)) {
        if (hooks.applyReportEngineTexts)
            hooks.applyReportEngineTexts(language);
        if (hooks.applyGridTexts)
            hooks.applyGridTexts();
    }
    failures.report(sink);
    return language;
}

QString switchSignInLanguage(const QString& requested, LangComponent& translator, LangComponent& catalogue,
                             const MessageSink& sink) {
    const QString language = checkedLanguage(requested, sink);
    if (language == englishLanguage())
        return language;

    WriteFailures failures;
    failures.add(translator.setLangFileName(formsFileName(language)));
    // Here each component is switched on right after its file is set, and no hooks run and no
    // interface language is set.
    failures.add(translator.activate());
    failures.add(catalogue.setLangFileName(constantsFileName(language)));
    failures.add(catalogue.activate());
    failures.report(sink);
    return language;
}

void followMainTranslator(const LangComponent& mainTranslator, LangComponent& translator,
                          const MessageSink& sink) {
    WriteFailures failures;
    // Only the file name is passed, and setLangFileName resolves it through programFile(). When
    // the main translator is off, the name is only recorded, unless this translator is already on
    // and loads it at once.
    failures.add(translator.setLangFileName(mainTranslator.langFileName()));
    if (mainTranslator.isActive())
        failures.add(translator.activate());
    failures.report(sink);
}

} // namespace kelmora::lang
