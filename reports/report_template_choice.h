#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace kelmora::lang {
class LangComponent;
}
namespace kelmora::report {
class Report;
}

namespace kelmora::reports {

// The languages whose template a report takes when the main window's
// translator holds their forms file, in the order they are tried.
QStringList templateLanguages();

// Which template a report loads: `language` is empty when none is chosen
// (the translator is on for a language outside the list) and the report
// keeps its built-in design; `path` is the file in the program folder:
// "Reports/<base>.<language>.fr3".
struct TemplateChoice {
    QString language;
    QString path;
};

// English while the translator is off; otherwise the listed language
// whose forms file ("Kelmora.Forms." + language, exact letter case) the
// translator holds.
TemplateChoice chooseTemplate(const QString& baseName, bool translatorActive,
                              const QString& translatorFileName);
// With the main window's translator (off when there is no main window).
TemplateChoice chooseTemplate(const QString& baseName, const lang::LangComponent* translator);

// The built-in design's template text (a resource of the program; the
// same text is shipped as the English file).
QByteArray builtInTemplate(const QString& baseName);

// Gives the report the chosen template's design, or the built-in one:
//   - no template chosen: the built-in design, nothing said;
//   - the file is missing: the built-in design, and `message` names the
//     file (the Edit command of the preview then creates it);
//   - the file cannot be read: the built-in design, and `message` names
//     the file, the line and what is wrong.
// The report remembers the file (templatePath) and the built-in text.
void loadReportTemplate(report::Report& report, const QString& baseName, const TemplateChoice& choice,
                        const std::function<void(const QString&)>& message);

} // namespace kelmora::reports
