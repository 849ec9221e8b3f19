/*
 * Decides which report template file a report loads for the user's language, and falls back to the
 * design built into the program. chooseTemplate maps the translator's state to a language and a
 * path under the program folder. builtInTemplate reads the English design from the resources,
 * registering them on first use. loadReportTemplate then puts either the file's design or the
 * built-in one into the report, and tells the caller, through its callback, why a chosen file was
 * not used.
 */
#include "reports/report_template_choice.h"

#include "platform/core/program_folder.h"
#include "platform/lang/lang_component.h"
#include "platform/lang/language_switch.h"
#include "platform/report/report.h"
#include "platform/report/report_template.h"
#include "platform/report/report_texts.h"

#include <QFile>
#include <QFileInfo>

// Resources of a static library are registered by hand, outside any namespace.
static void initReportTemplateResources() {
    Q_INIT_RESOURCE(report_templates);
}

namespace kelmora::reports {

QStringList templateLanguages() {
    return {QStringLiteral("Spanish"), QStringLiteral("Turkish"), QStringLiteral("German"),
            QStringLiteral("French"),  QStringLiteral("Italian"), QStringLiteral("Russian")};
}

namespace {
QString templateFile(const QString& baseName, const QString& language) {
    return programFile(QStringLiteral("Reports/%1.%2.fr3").arg(baseName, language));
}
} // namespace

TemplateChoice chooseTemplate(const QString& baseName, bool translatorActive,
                              const QString& translatorFileName) {
    if (!translatorActive)
        return {lang::englishLanguage(), templateFile(baseName, lang::englishLanguage())};
    for (const QString& language : templateLanguages())
        if (translatorFileName == lang::formsFileName(language))
            return {language, templateFile(baseName, language)};
    // A translator that is on for a language outside the list gives an empty choice;
    // loadReportTemplate then keeps the built-in design and says nothing.
    return {};
}

TemplateChoice chooseTemplate(const QString& baseName, const lang::LangComponent* translator) {
    if (!translator)
        return chooseTemplate(baseName, false, QString());
    return chooseTemplate(baseName, translator->isActive(), translator->langFileName());
}

QByteArray builtInTemplate(const QString& baseName) {
    // The static's initializer runs the resource registration once, on the first call, however
    // many reports load a template.
    static const bool registered = (initReportTemplateResources(), true);
    Q_UNUSED(registered);
    QFile file(QStringLiteral(":/reports/Reports/%1.English.fr3").arg(baseName));
    // A missing built-in design ends the program through qFatal rather than throwing, since there
    // is nothing left to fall back on.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("built-in report design %s is missing", qPrintable(baseName));
    return file.readAll();
}

void loadReportTemplate(report::Report& report, const QString& baseName, const TemplateChoice& choice,
                        const std::function<void(const QString&)>& message) {
    // Set before the file is tried, so the built-in text is always there, both for the fallback
    // below and for the report to keep.
    report.builtInTemplate = builtInTemplate(baseName);
    report.templatePath = choice.path;
    if (!choice.path.isEmpty()) {
        if (!QFileInfo::exists(choice.path)) {
            message(report::reportText(QStringLiteral("tplMissing"), {choice.path}));
        } else {
            try {
                report.design = report::readTemplateFile(choice.path);
                // Returning here keeps the built-in design read below from replacing the file's.
                return;
            } catch (const report::TemplateError& error) {
                message(error.message());
            }
        }
    }
    report.design = report::readTemplate(report.builtInTemplate, QStringLiteral(":/reports/") + baseName);
}

} // namespace kelmora::reports
