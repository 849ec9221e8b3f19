#pragma once

#include "platform/lang/language_switch.h"
#include "platform/lang/msg_lang_res.h"

namespace kelmora::i18n {

// Replaces the 128 grid, filter, editor and export texts
// (lang::gridTexts(), in its table order) by the catalogue's text of key
// "Str" + identifier, each passed on unchanged. A key the catalogue lacks
// gives an empty text. Run once, by the main window's language switch,
// after its catalogue has been switched to one of the languages with
// component texts.
void ApplyDevExpressLanguage(const lang::MsgLangRes& catalogue);

// Replaces the dataset layer's messages and the message boxes' button
// texts (lang::messageTexts()) by the catalogue's texts of "Str" +
// identifier. Run for every language but English, after the catalogue was
// switched, so that a language file of any language translates them.
void ApplyMessageTexts(const lang::MsgLangRes& catalogue);

// The component-text steps of the main window's language switch: the
// report engine's texts of the language (ApplyFrxLanguage), then the grid
// texts, and for every language the messages, from the given catalogue,
// which must outlive the hooks.
lang::MainWindowLanguageHooks componentTextHooks(const lang::MsgLangRes& catalogue);

} // namespace kelmora::i18n
