/*
 * Turns a report design and its named datasets into a PreparedReport whose pages hold final texts
 * at final places. Report::prepare hands the report and a fixed clock to a Preparer, which walks
 * the bands in design order. A master band runs its rows and the detail bands right after it,
 * place() lays each band out and starts a page when it would overflow, and emitBand writes its
 * objects onto the current page at m_y. Page-number and page-count parts are written as markers
 * and are replaced only after the last page exists, when the total is known. formatValue gives the
 * text a field value shows.
 */
#include "platform/report/report.h"

#include "platform/core/date_format.h"
#include "platform/db/field.h"
#include "platform/report/report_texts.h"

#include <QLocale>

#include <cmath>

namespace kelmora::report {

void Report::addDataSet(ReportDataSet* set) {
    // A set with the same name, compared without case, replaces the earlier one; when none
    // matches, dataSet returns null and nothing is removed.
    m_dataSets.removeAll(dataSet(set->name()));
    m_dataSets.push_back(set);
}

// A linear search by name without regard to case; null when none matches.
ReportDataSet* Report::dataSet(const QString& name) const {
    for (ReportDataSet* d : m_dataSets)
        if (d->name().compare(name, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

QString formatValue(const QVariant& value, const QString& format, bool hideZeros) {
    // Null and invalid values show as empty text.
    if (value.isNull() || !value.isValid())
        return {};
    const int type = value.metaType().id();
    if (type == QMetaType::QDateTime || type == QMetaType::QDate) {
        // Dates and date-times are both turned into naive date-times, so one comparison with the
        // zero date and one set of formats serve both.
        const QDateTime dt =
            type == QMetaType::QDate ? dates::naive(value.toDate()) : dates::naive(value.toDateTime());
        if (hideZeros && dt == db::zeroDateTime())
            return {};
        // "date" drops the time; "date:" followed by a Qt pattern, e.g. "date:dd.MM.yyyy", uses
        // the pattern after the five-character prefix; any other format gives the program's
        // date-time text.
        if (format == QLatin1String("date"))
            return dates::dateToText(dt.date());
        if (format.startsWith(QLatin1String("date:")))
            return dt.toString(format.mid(5));
        return dates::dateTimeToText(dt);
    }
    // Booleans print as True or False whatever the format.
    if (type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    const bool numeric = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double ||
                         type == QMetaType::Float || type == QMetaType::Short || type == QMetaType::UInt ||
                         type == QMetaType::ULongLong;
    if (numeric) {
        const double v = value.toDouble();
        if (hideZeros && v == 0)
            return {};
        // "number:N" gives N decimals in the current locale; e.g. "number:2" and 1234.5 give
        // 1,234.50 in an English locale. mid(7) skips the prefix, and an N that is not a number
        // converts to 0 decimals.
        if (format.startsWith(QLatin1String("number:")))
            return QLocale().toString(v, 'f', format.mid(7).toInt());
        // Floating values without a format keep up to 15 significant digits, so 0.1 prints as 0.1;
        // integers print as QVariant renders them.
        if (type == QMetaType::Double || type == QMetaType::Float)
            return QString::number(v, 'g', 15);
        return value.toString();
    }
    const QString text = value.toString();
    // Other types count as zero only when their text is exactly "0".
    if (hideZeros && text == QLatin1String("0"))
        return {};
    return text;
}

namespace {

// The same numeric types that formatValue treats as numbers.
bool isNumber(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Lays the bands out page after page.
class Preparer {
public:
    // Holds references to the report and its design, so it must not outlive the Report; now fixes
    // the clock for every Date and Time part of the run.
    Preparer(const Report& report, const QDateTime& now)
        : m_report(report)
        , m_design(report.design)
        , m_now(now) {}

    // The order matters: references are checked before any row is read; the footer height is known
    // before the first page, so bodyBottom leaves room for it; the summary follows all master
    // bands; and the last page is finished before page numbers are resolved, so the total counts
    // it.
    PreparedReport run() {
        checkReferences();
        m_result.name = m_design.name;
        const Band* footer = find(Band::Kind::PageFooter);
        m_footerHeight = footer ? footer->height : 0;
        newPage(true);
        for (qsizetype i = 0; i < m_design.bands.size(); ++i) {
            const Band& band = m_design.bands[i];
            if (band.kind == Band::Kind::MasterData) {
                // runMaster returns the index of its last detail band, so the loop goes on after
                // them; the other kinds are placed by newPage, finishPage, runMaster or the
                // summary step, so the loop passes over them.
                i = runMaster(i);
            } else if (band.kind == Band::Kind::DetailData) {
                // Detail bands are run by their master.
            }
        }
        if (const Band* summary = find(Band::Kind::Summary))
            place(*summary);
        finishPage();
        resolvePageNumbers();
        return std::move(m_result);
    }

private:
    // The first band of the kind in design order; null when there is none.
    const Band* find(Band::Kind kind) const {
        for (const Band& b : m_design.bands)
            if (b.kind == kind)
                return &b;
        return nullptr;
    }

    // Throws for a band whose dataset is missing and for a Field part naming a missing dataset; a
    // field name is checked only when its dataset is open.
    void checkReferences() const {
        for (const Band& band : m_design.bands) {
            if (!band.dataSet.isEmpty() && !m_report.dataSet(band.dataSet))
                throw ReportError(reportText(QStringLiteral("clDSNotExist"), {band.dataSet}));
            // The band's outline parts are checked together with the parts of every object.
            QVector<QVector<TextPart>> texts{band.outlineParts};
            for (const ReportObject& o : band.objects)
                texts.push_back(o.parts);
            for (const QVector<TextPart>& parts : texts) {
                for (const TextPart& p : parts) {
                    if (p.kind != TextPart::Kind::Field)
                        continue;
                    const ReportDataSet* d = m_report.dataSet(p.dataSet);
                    if (!d)
                        throw ReportError(reportText(QStringLiteral("clDSNotExist"), {p.dataSet}));
                    if (d->isOpen() && !d->hasField(p.field))
                        throw ReportError(reportText(QStringLiteral("dbFldNotFound")) + QLatin1Char(' ') +
                                          p.dataSet + QStringLiteral(".\"") + p.field + QLatin1Char('"'));
                }
            }
        }
    }

    // The master band at `index` with its header and detail bands; returns
    // the index of its last band.
    qsizetype runMaster(qsizetype index) {
        const Band& master = m_design.bands[index];
        // Only the band right before the master counts as its header.
        const Band* header = index > 0 && m_design.bands[index - 1].kind == Band::Kind::MasterHeader
                                 ? &m_design.bands[index - 1]
                                 : nullptr;
        struct Detail {
            const Band* header = nullptr;
            const Band* band = nullptr;
        };
        QVector<Detail> details;
        qsizetype last = index;
        // Collects the detail bands following the master, each with the DetailHeader right before
        // it; the first band of any other kind ends the group.
        for (qsizetype j = index + 1; j < m_design.bands.size(); ++j) {
            const Band& b = m_design.bands[j];
            if (b.kind == Band::Kind::DetailHeader)
                continue;
            if (b.kind != Band::Kind::DetailData)
                break;
            details.push_back(
                {m_design.bands[j - 1].kind == Band::Kind::DetailHeader ? &m_design.bands[j - 1] : nullptr,
                 &b});
            last = j;
        }
        // Without a dataset name the master prints once; e.g. such a master with two details
        // prints its band once, then each detail's rows.
        ReportDataSet* data = master.dataSet.isEmpty() ? nullptr : m_report.dataSet(master.dataSet);
        bool printedAny = false;
        auto printRow = [&] {
            // With printIfDetailEmpty off, a master row is left out when every detail dataset is
            // empty; with no detail bands it always prints.
            if (!master.printIfDetailEmpty && !details.isEmpty()) {
                bool any = false;
                for (const Detail& d : details)
                    any = any || !m_report.dataSet(d.band->dataSet)->isEmpty();
                if (!any)
                    return;
            }
            // A page break before every printed row but the first, so the first row stays under
            // the header.
            if (master.startNewPage && printedAny)
                newPage(false);
            // The header goes out once, before the first printed row; when it is marked to reprint
            // it joins m_reprint, so newPage repeats it at each page top until the master is done.
            if (!printedAny && header) {
                place(*header);
                if (header->reprintOnNewPage)
                    m_reprint.push_back(header);
            }
            printedAny = true;
            place(master);
            for (const Detail& d : details) {
                ReportDataSet* rows = m_report.dataSet(d.band->dataSet);
                // Each detail dataset is rewound for every master row; no filter is applied here.
                rows->first();
                if (rows->eof())
                    continue;
                if (d.header) {
                    place(*d.header);
                    if (d.header->reprintOnNewPage)
                        m_reprint.push_back(d.header);
                }
                for (; !rows->eof(); rows->next())
                    place(*d.band);
                // The detail header stops being repeated once its rows are done.
                if (d.header && d.header->reprintOnNewPage)
                    m_reprint.removeAll(d.header);
            }
        };
        if (!data) {
            printRow();
        } else {
            for (data->first(); !data->eof(); data->next())
                printRow();
        }
        // The master header is no longer repeated after the last row.
        if (header)
            m_reprint.removeAll(header);
        return last;
    }

    // The lowest y a body band may reach: the paper height less the bottom margin and the page
    // footer's height.
    double bodyBottom() const { return m_page->setup.height - m_page->setup.bottomMargin - m_footerHeight; }
    double bodyTop() const { return m_page->setup.topMargin; }

    // finishPage puts the footer on the previous page before the new one is added; m_page points
    // into m_result.pages and is set again after each push_back, since the vector may reallocate.
    void newPage(bool first) {
        if (!first)
            finishPage();
        m_result.pages.push_back(PreparedPage{m_design.page, {}});
        m_page = &m_result.pages.back();
        m_y = bodyTop();
        m_pageHasBody = false;
        // The title only on the first page, above the page header.
        if (first) {
            if (const Band* title = find(Band::Kind::ReportTitle))
                placeHere(*title);
        }
        if (const Band* header = find(Band::Kind::PageHeader))
            placeHere(*header);
        if (!first) {
            const auto reprint = m_reprint;
            for (const Band* b : reprint)
                placeHere(*b);
        }
        // Headers placed here do not count as body, so a band too tall for the rest of a fresh
        // page is still placed there instead of starting page after page.
        m_pageHasBody = false;
    }

    void finishPage() {
        if (const Band* footer = find(Band::Kind::PageFooter)) {
            // The footer is pinned to the bottom margin whatever m_y the body reached; e.g. a 297
            // mm page, 10 mm bottom margin and 15 mm footer start it at 272 mm.
            m_y = m_page->setup.height - m_page->setup.bottomMargin - footer->height;
            emitBand(*footer, layout(*footer));
        }
    }

    // An object laid out in its band, with its evaluated text and, when that text is a single
    // number, its value.
    struct Laid {
        const ReportObject* object;
        QRectF rect; // in the band
        QString text;
        bool hasNumber = false;
        double number = 0;
    };
    struct LaidBand {
        double height = 0;
        QVector<Laid> items;
    };

    QString evaluate(const ReportObject& o, bool* hasNumber, double* number) const {
        return evaluate(o.parts, o.format, o.hideZeros, hasNumber, number);
    }
    QString evaluate(const QVector<TextPart>& parts, const QString& format, bool hideZeros, bool* hasNumber,
                     double* number) const {
        // Joins the parts into one text; hasNumber is set only for exactly one field part, no
        // non-blank literal, no page, date or time part, a numeric value and a text that is not
        // empty. E.g. " " before a Double field of 12.5 gives 12.5 as a number; "Total: " before
        // it does not.
        QString out;
        int fields = 0;
        bool literal = false;
        QVariant single;
        for (const TextPart& p : parts) {
            switch (p.kind) {
            case TextPart::Kind::Literal:
                out += p.text;
                literal = literal || !p.text.trimmed().isEmpty();
                break;
            case TextPart::Kind::Field: {
                const QVariant v = m_report.dataSet(p.dataSet)->value(p.field);
                ++fields;
                single = v;
                // Every field of one text uses the object's one format and hideZeros.
                out += formatValue(v, format, hideZeros);
                break;
            }
            case TextPart::Kind::PageNumber:
                // Page parts become markers of a P or T between two characters of code 1, replaced
                // in resolvePageNumbers once the page count is known.
                out += QStringLiteral("\x01P\x01");
                literal = true;
                break;
            case TextPart::Kind::TotalPages:
                out += QStringLiteral("\x01T\x01");
                literal = true;
                break;
            case TextPart::Kind::Date:
                out += dates::dateToText(m_now.date());
                literal = true;
                break;
            case TextPart::Kind::Time:
                out += m_now.time().toString(QStringLiteral("HH:mm"));
                literal = true;
                break;
            }
        }
        *hasNumber = fields == 1 && !literal && isNumber(single) && !out.isEmpty();
        *number = *hasNumber ? single.toDouble() : 0;
        return out;
    }

    LaidBand layout(const Band& band) const {
        // Objects keep their design rectangles; a stretching text grows to the height its text
        // needs in its resolved font, and the band grows to its lowest object. E.g. a text at top
        // 2 needing 18 mm makes a 10 mm band 20 mm tall, and a Max-stretching object beside it
        // then ends at 20 mm.
        LaidBand laid;
        laid.height = band.height;
        for (const ReportObject& o : band.objects) {
            Laid item{&o, QRectF(o.left, o.top, o.width, o.height), {}};
            if (o.kind == ReportObject::Kind::Text) {
                item.text = evaluate(o, &item.hasNumber, &item.number);
                if (o.stretch != Stretch::None) {
                    FontSpec font = o.font;
                    resolveFont(font);
                    const double needed = measureTextHeight(item.text, font, o.width, o.wordWrap);
                    item.rect.setHeight(std::max(o.height, needed));
                }
            }
            laid.height = std::max(laid.height, item.rect.bottom());
            laid.items.push_back(item);
        }
        for (Laid& item : laid.items)
            if (item.object->stretch == Stretch::Max)
                item.rect.setBottom(laid.height);
        return laid;
    }

    void resolveFont(FontSpec& font) const {
        // An empty family or a size of zero or less falls back to the design's defaults.
        if (font.family.isEmpty())
            font.family = m_design.fontFamily;
        if (font.size <= 0)
            font.size = m_design.fontSize;
    }

    // Places a band at the current position, starting a page first when it
    // does not fit.
    void place(const Band& band) {
        LaidBand laid = layout(band);
        // A page break happens only when the page already holds body bands; a band too tall even
        // for an empty page is placed anyway and cut by emitBand. The 1e-6 keeps rounding from
        // breaking a band that fits exactly.
        if (m_y + laid.height > bodyBottom() + 1e-6 && m_pageHasBody) {
            newPage(false);
            laid = layout(band);
        }
        // The outline entry is added after any break, so it names the page and y where the band is
        // drawn.
        addOutline(band);
        emitBand(band, laid);
        m_pageHasBody = true;
    }
    void placeHere(const Band& band) { emitBand(band, layout(band)); }

    // The band's outline entry, where it starts now.
    void addOutline(const Band& band) {
        if (band.outlineParts.isEmpty())
            return;
        bool hasNumber = false;
        double number = 0;
        // Outline texts use no format, keep zeros and have runs of white space collapsed.
        const QString text = evaluate(band.outlineParts, QString(), false, &hasNumber, &number).simplified();
        // Master rows and the title head the outline; the rest belongs to them.
        const bool first = band.kind == Band::Kind::MasterHeader || band.kind == Band::Kind::MasterData ||
                           band.kind == Band::Kind::ReportTitle;
        // The page count so far is the current page counted from 1.
        m_result.outline.push_back({text, int(m_result.pages.size()), m_y, first ? 0 : 1});
    }

    void emitBand(const Band& band, LaidBand laid) {
        // The room runs to the bottom margin for the page footer and to bodyBottom for other
        // bands, never below zero.
        const double room = std::max(0.0, (band.kind == Band::Kind::PageFooter
                                               ? m_page->setup.height - m_page->setup.bottomMargin
                                               : bodyBottom()) -
                                              m_y);
        const double height = std::min(laid.height, room);
        const double left = m_page->setup.leftMargin;
        for (const Laid& l : laid.items) {
            const ReportObject& o = *l.object;
            PreparedItem item;
            item.kind = o.kind;
            QRectF r = l.rect.translated(left, m_y);
            // A band cut at the page's end cuts its objects too.
            if (r.top() >= m_y + height + 1e-6 && height < laid.height)
                continue;
            if (r.bottom() > m_y + height)
                r.setBottom(m_y + height);
            item.rect = r;
            item.text = l.text;
            item.font = o.font;
            resolveFont(item.font);
            item.hAlign = o.hAlign;
            item.vAlign = o.vAlign;
            item.wordWrap = o.wordWrap;
            // A Rect always gets a frame on all sides; other kinds keep their own frame bits.
            item.frame = o.kind == ReportObject::Kind::Rect ? int(FrameAll) : o.frame;
            item.frameWidth = o.frameWidth;
            item.color = o.color;
            item.fill = o.fill;
            item.image = o.image;
            item.hasNumber = l.hasNumber;
            item.number = l.number;
            m_page->items.push_back(std::move(item));
        }
        // m_y advances by the drawn height, so a cut band ends exactly at the body's bottom.
        m_y += height;
    }

    // Only texts holding a character of code 1 are rewritten; e.g. on page 3 of 7 the markers
    // become 3 and 7.
    void resolvePageNumbers() {
        const QString total = QString::number(m_result.pages.size());
        for (qsizetype p = 0; p < m_result.pages.size(); ++p) {
            const QString number = QString::number(p + 1);
            for (PreparedItem& item : m_result.pages[p].items) {
                if (!item.text.contains(QChar(1)))
                    continue;
                item.text.replace(QStringLiteral("\x01P\x01"), number);
                item.text.replace(QStringLiteral("\x01T\x01"), total);
            }
        }
    }

    const Report& m_report;
    const ReportDesign& m_design;
    QDateTime m_now;
    PreparedReport m_result;
    // The last page of m_result.pages; set again by newPage.
    PreparedPage* m_page = nullptr;
    double m_y = 0;
    double m_footerHeight = 0;
    // Set once a body band is placed; keeps place from breaking a page that holds nothing yet.
    bool m_pageHasBody = false;
    // Headers repeated at the top of every new page while their rows are printed.
    QVector<const Band*> m_reprint;
};

} // namespace

PreparedReport Report::prepare() const {
    // A clock set with setNow wins; otherwise the current time is read once, so every Date and
    // Time part of a run shows the same moment.
    const QDateTime now = m_now.isValid() ? m_now : dates::now();
    return Preparer(*this, now).run();
}

} // namespace kelmora::report
