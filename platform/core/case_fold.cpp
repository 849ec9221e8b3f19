/*
 * Computes a comparison key through ICU: the text is decomposed (NFD), fully case-folded and
 * composed again (NFC). It crosses between QString and icu::UnicodeString by copying UTF-16 code
 * units.
 */
#include "platform/core/case_fold.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace kelmora {

namespace {

icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

const icu::Normalizer2& normalizer(bool compose) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n =
        compose ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || !n)
        throw std::runtime_error("the Unicode normalisation data is missing");
    return *n;
}

} // namespace

QString caseFoldKey(const QString& text) {
    if (text.isEmpty())
        return text;
    UErrorCode status = U_ZERO_ERROR;
    // One status serves both normalisations: ICU calls do nothing once it holds a failure, so the
    // single check below covers every step. Decomposing first lets folding reach the base letter:
    // precomposed 'É' becomes 'E' plus an acute, folds to 'e' plus the acute and composes back to
    // 'é'.
    icu::UnicodeString folded = normalizer(false).normalize(toIcu(text), status);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    const icu::UnicodeString composed = normalizer(true).normalize(folded, status);
    if (U_FAILURE(status))
        throw std::runtime_error("a text could not be case-folded");
    return fromIcu(composed);
}

} // namespace kelmora
