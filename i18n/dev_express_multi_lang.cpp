/*
 * Copies catalogue texts, looked up under "Str" + identifier, into the two process-wide text
 * tables, and bundles these steps after the report engine's language step as the main window's
 * language hooks.
 */
#include "i18n/dev_express_multi_lang.h"

#include "i18n/frx_multi_lang.h"
#include "platform/lang/interface_texts.h"

namespace kelmora::i18n {

void ApplyDevExpressLanguage(const lang::MsgLangRes& catalogue) {
    lang::InterfaceTexts& texts = lang::gridTexts();
    for (const QString& id : texts.identifiers())
        texts.set(id, catalogue.getMsg(QStringLiteral("Str") + id));
}

void ApplyMessageTexts(const lang::MsgLangRes& catalogue) {
    lang::InterfaceTexts& messages = lang::messageTexts();
    for (const QString& id : messages.identifiers())
        messages.set(id, catalogue.getMsg(QStringLiteral("Str") + id));
}

// Both catalogue lambdas capture it by reference, so the catalogue must outlive the returned
// hooks.
lang::MainWindowLanguageHooks componentTextHooks(const lang::MsgLangRes& catalogue) {
    return {[](const QString& language) { ApplyFrxLanguage(language); },
            [&catalogue] { ApplyDevExpressLanguage(catalogue); },
            [&catalogue] { ApplyMessageTexts(catalogue); }};
}

} // namespace kelmora::i18n
