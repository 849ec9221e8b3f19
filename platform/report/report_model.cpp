/*
 * Splits report texts into literal pieces and placeholders, maps the names of band kinds to
 * Band::Kind, and finds a design's band by its name.
 */
#include "platform/report/report_model.h"

#include <QRegularExpression>

namespace kelmora::report {

QVector<TextPart> parseText(const QString& text) {
    // One pattern covers both bracket forms, with optional spaces inside the brackets and around
    // the dot: group 1 is the dataset and group 2 the field, or group 3 is one of the four engine
    // names. For example, `Sum: [Orders . "Amount"] p[Page#]` gives Literal "Sum: ", Field
    // Orders/Amount, Literal " p", PageNumber.
    static const QRegularExpression ref(
        QStringLiteral(R"re(\[\s*(?:([^\[\]"]+?)\s*\.\s*"([^"\]]+)"|(Page#|TotalPages#|Date|Time))\s*\])re"));
    QVector<TextPart> parts;
    auto literal = [&parts](const QString& t) {
        if (t.isEmpty())
            return;
        if (!parts.isEmpty() && parts.back().kind == TextPart::Kind::Literal)
            parts.back().text += t;
        else
            parts.push_back({TextPart::Kind::Literal, t, {}, {}});
    };
    // Where the text after the previous match begins; the gap up to each match becomes a literal.
    qsizetype at = 0;
    auto it = ref.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        literal(text.mid(at, m.capturedStart() - at));
        at = m.capturedEnd();
        TextPart part;
        // Group 1 needs at least one character, so it is set only when the dataset form matched.
        if (m.hasCaptured(1) && !m.captured(1).isEmpty()) {
            part.kind = TextPart::Kind::Field;
            part.dataSet = m.captured(1);
            part.field = m.captured(2);
        } else {
            const QString name = m.captured(3);
            // Group 3 can only be one of four names, so whatever is not one of the first three is
            // Time.
            part.kind = name == QLatin1String("Page#")         ? TextPart::Kind::PageNumber
                        : name == QLatin1String("TotalPages#") ? TextPart::Kind::TotalPages
                        : name == QLatin1String("Date")        ? TextPart::Kind::Date
                                                               : TextPart::Kind::Time;
        }
        parts.push_back(part);
    }
    literal(text.mid(at));
    return parts;
}

namespace {
struct KindName {
    Band::Kind kind;
    const char* name;
};
const KindName kKindNames[] = {
    {Band::Kind::ReportTitle, "reportTitle"},   {Band::Kind::PageHeader, "pageHeader"},
    {Band::Kind::MasterHeader, "masterHeader"}, {Band::Kind::MasterData, "masterData"},
    {Band::Kind::DetailHeader, "detailHeader"}, {Band::Kind::DetailData, "detailData"},
    {Band::Kind::PageFooter, "pageFooter"},     {Band::Kind::Summary, "summary"},
};
} // namespace

// Finds the kind by its exact, case-sensitive name and returns false for an unknown name, leaving
// *kind unchanged.
bool bandKindFromName(const QString& name, Band::Kind* kind) {
    for (const auto& k : kKindNames) {
        if (name == QLatin1String(k.name)) {
            *kind = k.kind;
            return true;
        }
    }
    return false;
}

// Returns the first band with that name, or null. The pointer points into bands, so it stays valid
// only while that vector is not changed.
const Band* ReportDesign::band(const QString& bandName) const {
    for (const auto& b : bands)
        if (b.name == bandName)
            return &b;
    return nullptr;
}

} // namespace kelmora::report
