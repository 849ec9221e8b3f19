#pragma once

#include "platform/lang/lang_component.h"

#include <QString>
#include <QVector>

namespace kelmora::i18n {

// The report engine's texts of one language, as carried by the program
// (one data file per language): the resource table and the 17 script-error
// texts, each in its order.
struct FrxLanguageTable {
    QVector<lang::KeyText> resources;
    QVector<lang::KeyText> script;
};

// The table of "French", "German", "Italian", "Russian", "Spanish" or
// "Turkish" (exact names); empty for any other name.
FrxLanguageTable frxLanguageTable(const QString& language);

// Each hands its language's table to the report engine: every resource
// entry in table order with replace-or-add (lang::reportTexts(), letter
// case of identifiers ignored), then the 17 script-error texts
// (lang::reportScriptTexts()). The texts stay for the rest of the run.
void ApplyFrxLanguageFrench();
void ApplyFrxLanguageGerman();
void ApplyFrxLanguageItalian();
void ApplyFrxLanguageRussian();
void ApplyFrxLanguageSpanish();
void ApplyFrxLanguageTurkish();

// Runs the routine whose language name equals the given one exactly;
// false (and nothing changed) for "English" and any other name.
bool ApplyFrxLanguage(const QString& language);

} // namespace kelmora::i18n
