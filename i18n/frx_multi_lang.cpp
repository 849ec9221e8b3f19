/*
 * Loads the report engine's per-language texts from resource files compiled into the program and
 * writes them into the two shared text stores. A language name is matched against kRoutines to
 * find its data file. readTable parses that file into its "Resources" and "Script" tables, and
 * apply writes each entry into lang::reportTexts() or lang::reportScriptTexts(). The per-language
 * functions and ApplyFrxLanguage all go through frxLanguageTable, which returns an empty table for
 * a name it does not know.
 */
#include "i18n/frx_multi_lang.h"

#include "platform/lang/interface_texts.h"

#include <QFile>

// Resources of a static library are registered by hand, outside any namespace.
static void initFrxResources() {
    Q_INIT_RESOURCE(frx_multi_lang);
}

namespace kelmora::i18n {

namespace {

using Routine = void (*)();

// One supported language: the exact name that callers' input is compared with, its file under
// :/i18n/frx/, and the public function that applies it.
struct LanguageRoutine {
    const char* language;
    const char* file;
    Routine routine;
};

const LanguageRoutine kRoutines[] = {
    {"French", "french.txt", &ApplyFrxLanguageFrench},
    {"German", "german.txt", &ApplyFrxLanguageGerman},
    {"Italian", "italian.txt", &ApplyFrxLanguageItalian},
    {"Russian", "russian.txt", &ApplyFrxLanguageRussian},
    {"Spanish", "spanish.txt", &ApplyFrxLanguageSpanish},
    {"Turkish", "turkish.txt", &ApplyFrxLanguageTurkish},
};

FrxLanguageTable readTable(const char* fileName) {
    // The function-local static's initializer runs only once, so the resources are registered on
    // the first read and later reads skip it.
    static const bool registered = (initFrxResources(), true);
    Q_UNUSED(registered);
    QFile file(QStringLiteral(":/i18n/frx/") + QLatin1String(fileName));
    // A language listed in kRoutines whose file is not in the resources ends the program through
    // qFatal; it does not return an empty table.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("report-engine text resource %s is missing", fileName);
    const auto tables = lang::parseTextTables(file.readAll());
    // value() returns an empty vector for a section the file lacks, so a file with only a
    // Resources section still applies those texts.
    return {tables.value(QStringLiteral("Resources")), tables.value(QStringLiteral("Script"))};
}

void apply(const FrxLanguageTable& table) {
    lang::InterfaceTexts& resources = lang::reportTexts();
    // Resource texts are written before the script texts, each in table order; a later duplicate
    // key overwrites an earlier one.
    for (const lang::KeyText& entry : table.resources)
        resources.set(entry.key, entry.text);
    lang::InterfaceTexts& script = lang::reportScriptTexts();
    for (const lang::KeyText& entry : table.script)
        script.set(entry.key, entry.text);
}

void applyLanguage(const char* language) {
    apply(frxLanguageTable(QLatin1String(language)));
}

} // namespace

FrxLanguageTable frxLanguageTable(const QString& language) {
    for (const LanguageRoutine& r : kRoutines)
        if (language == QLatin1String(r.language))
            return readTable(r.file);
    return {};
}

void ApplyFrxLanguageFrench() {
    applyLanguage("French");
}

void ApplyFrxLanguageGerman() {
    applyLanguage("German");
}

void ApplyFrxLanguageItalian() {
    applyLanguage("Italian");
}

void ApplyFrxLanguageRussian() {
    applyLanguage("Russian");
}

void ApplyFrxLanguageSpanish() {
    applyLanguage("Spanish");
}

void ApplyFrxLanguageTurkish() {
    applyLanguage("Turkish");
}

bool ApplyFrxLanguage(const QString& language) {
    for (const LanguageRoutine& r : kRoutines)
        if (language == QLatin1String(r.language)) {
            // The routine looks its language up by name again, so the table is found a second time
            // through frxLanguageTable.
            r.routine();
            return true;
        }
    return false;
}

} // namespace kelmora::i18n
