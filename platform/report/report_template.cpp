/*
 * Parses a report template from XML into a ReportDesign and throws TemplateError, with the file,
 * the current line and a reason, at the first problem. One Reader wraps a QXmlStreamReader. read()
 * expects a single <report> root that holds at most one <page> and any number of <band> elements,
 * and each band holds text, line, rect or picture objects. Unknown elements, unknown attributes
 * and out-of-range values are rejected. The attribute helpers read the element the stream
 * currently sits on, so they must run before that element's text or children are consumed; after
 * parsing, checkStructure checks band order, and readTemplateFile feeds a file's bytes to
 * readTemplate.
 */
#include "platform/report/report_template.h"

#include "platform/report/report_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace kelmora::report {

// Builds the shown message from the tplCantRead text with the file, line and reason filled in, and
// also keeps the three parts so callers can read them separately.
TemplateError::TemplateError(const QString& file, int line, const QString& reason)
    : ReportError(reportText(QStringLiteral("tplCantRead"), {file, line, reason}))
    , m_file(file)
    , m_line(line)
    , m_reason(reason) {}

namespace {

struct Paper {
    const char* name;
    double width, height;
};
// Named paper sizes in millimetres, portrait, width first; readPage matches a paper attribute
// against these names ignoring letter case.
const Paper kPapers[] = {
    {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}, {"A4", 210, 297}, {"A3", 297, 420}, {"A5", 148, 210}};

class Reader {
public:
    Reader(const QByteArray& xml, const QString& file)
        : m_xml(xml)
        , m_file(file) {}

    // Any failure throws, so a returned design has passed every check. Children are read in
    // document order, so bands keep the order that checkStructure relies on.
    ReportDesign read() {
        ReportDesign design;
        if (!m_xml.readNextStartElement())
            fail(QStringLiteral("the file holds no report"));
        if (m_xml.name() != QLatin1String("report"))
            fail(QStringLiteral("the first element is <%1>, not <report>").arg(m_xml.name()));
        design.name = m_xml.attributes().value(QLatin1String("name")).toString();
        checkAttributes({"name", "version"});
        // A second <page> is an error rather than an override; with no <page> the design keeps its
        // default PageSetup and font.
        bool pageSeen = false;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("page")) {
                if (pageSeen)
                    fail(QStringLiteral("a report has one <page>"));
                pageSeen = true;
                readPage(design);
            } else if (m_xml.name() == QLatin1String("band")) {
                design.bands.push_back(readBand());
            } else {
                fail(QStringLiteral("unknown element <%1>").arg(m_xml.name()));
            }
        }
        // readNextStartElement also returns false on malformed XML, so the stream's own error is
        // reported here rather than being taken as the end of the report.
        if (m_xml.hasError())
            fail(m_xml.errorString());
        // Anything after the report element is an error too.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                fail(QStringLiteral("unexpected <%1> after </report>").arg(m_xml.name()));
        }
        if (m_xml.hasError())
            fail(m_xml.errorString());
        // Runs only after the whole document is read, because it looks at each band's neighbour.
        checkStructure(design);
        return design;
    }

private:
    // Every error passes through here, tagged with the line the stream is on, which is the line of
    // the element being read. [[noreturn]] lets value-returning helpers such as flag and hAlign
    // end in fail without a return.
    [[noreturn]] void fail(const QString& reason) {
        throw TemplateError(m_file, int(m_xml.lineNumber()), reason);
    }

    // Compares each present attribute with the names allowed for the current element,
    // case-sensitively, and fails on the first unknown one; allowed names that are absent are
    // fine.
    void checkAttributes(std::initializer_list<const char*> known) {
        for (const auto& a : m_xml.attributes()) {
            bool ok = false;
            for (const char* k : known)
                ok = ok || a.name() == QLatin1String(k);
            if (!ok)
                fail(QStringLiteral("<%1> has no attribute \"%2\"").arg(m_xml.name(), a.name()));
        }
    }

    // An attribute that is present but empty returns the empty text, not the fallback; number,
    // flag and color then treat empty like absent.
    QString attr(const char* name, const QString& fallback = {}) {
        const auto attrs = m_xml.attributes();
        return attrs.hasAttribute(QLatin1String(name)) ? attrs.value(QLatin1String(name)).toString()
                                                       : fallback;
    }
    // A missing or empty attribute gives the fallback, which is not range-checked; otherwise the
    // trimmed text must parse as a double within [min, max]. Example: width=" 150 " with range 20
    // to 2000 gives 150, while width="10" or width="abc" fails.
    double number(const char* name, double fallback, double min = 0, double max = 10000) {
        const QString text = attr(name);
        if (text.isEmpty())
            return fallback;
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok || v < min || v > max)
            fail(QStringLiteral("\"%1\" is not a number from %2 to %3 (\"%4\")")
                     .arg(QLatin1String(name))
                     .arg(min)
                     .arg(max)
                     .arg(text));
        return v;
    }
    // Only exactly true, 1, false or 0 are accepted, case-sensitively, so "True" fails.
    bool flag(const char* name, bool fallback) {
        const QString text = attr(name);
        if (text.isEmpty())
            return fallback;
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return false;
        fail(QStringLiteral("\"%1\" is true or false, not \"%2\"").arg(QLatin1String(name), text));
    }

    void readPage(ReportDesign& design) {
        checkAttributes({"paper", "width", "height", "orientation", "leftMargin", "topMargin", "rightMargin",
                         "bottomMargin", "font", "fontSize"});
        // The paper sets the size first, explicit width and height then override it, and the
        // orientation is applied last to whatever size resulted.
        PageSetup& p = design.page;
        const QString paper = attr("paper");
        if (!paper.isEmpty()) {
            bool found = false;
            for (const auto& known : kPapers) {
                if (paper.compare(QLatin1String(known.name), Qt::CaseInsensitive) == 0) {
                    p.width = known.width;
                    p.height = known.height;
                    found = true;
                }
            }
            if (!found)
                fail(QStringLiteral("unknown paper \"%1\"").arg(paper));
        }
        p.width = number("width", p.width, 20, 2000);
        p.height = number("height", p.height, 20, 2000);
        // An orientation turns the paper; without one the sizes say it.
        const QString orientation = attr("orientation");
        if (!orientation.isEmpty() && orientation != QLatin1String("portrait") &&
            orientation != QLatin1String("landscape"))
            fail(QStringLiteral("orientation is portrait or landscape, not \"%1\"").arg(orientation));
        // Example: paper="A4" with orientation="landscape" gives 210 by 297 and landscape true;
        // width is not greater than height, so the sizes swap to 297 by 210. With no orientation,
        // width 300 and height 200 make landscape true and nothing swaps.
        p.landscape = orientation.isEmpty() ? p.width > p.height : orientation == QLatin1String("landscape");
        if (p.landscape != (p.width > p.height))
            std::swap(p.width, p.height);
        p.leftMargin = number("leftMargin", p.leftMargin, 0, 500);
        p.topMargin = number("topMargin", p.topMargin, 0, 500);
        p.rightMargin = number("rightMargin", p.rightMargin, 0, 500);
        p.bottomMargin = number("bottomMargin", p.bottomMargin, 0, 500);
        // Each pair of margins must leave more than 5 mm: on an A4 portrait page, 210 wide, left
        // plus right must stay below 205.
        if (p.leftMargin + p.rightMargin >= p.width - 5 || p.topMargin + p.bottomMargin >= p.height - 5)
            fail(QStringLiteral("the margins leave no room on the page"));
        design.fontFamily = attr("font", design.fontFamily);
        design.fontSize = number("fontSize", design.fontSize, 1, 200);
        // Only attributes of <page> are used; skipping to its end element ignores any children and
        // leaves the stream ready for the next sibling.
        m_xml.skipCurrentElement();
    }

    Band readBand() {
        // The band's start line is recorded before anything can fail, which keeps m_bandLines
        // indexed like design.bands so that checkStructure can report the band's own line.
        m_bandLines.push_back(int(m_xml.lineNumber()));
        checkAttributes({"kind", "name", "height", "dataset", "startNewPage", "printIfDetailEmpty",
                         "reprintOnNewPage", "outlineText"});
        Band band;
        if (!bandKindFromName(attr("kind"), &band.kind))
            fail(QStringLiteral("unknown band kind \"%1\"").arg(attr("kind")));
        band.name = attr("name");
        band.height = number("height", band.height, 0, 2000);
        band.dataSet = attr("dataset");
        // Only masterData and detailData bands may name a dataset; detailData must name one, while
        // masterData may leave it empty.
        const bool data = band.kind == Band::Kind::MasterData || band.kind == Band::Kind::DetailData;
        if (!data && !band.dataSet.isEmpty())
            fail(QStringLiteral("only data bands run over a dataset"));
        if (band.kind == Band::Kind::DetailData && band.dataSet.isEmpty())
            fail(QStringLiteral("a detailData band needs a dataset"));
        band.startNewPage = flag("startNewPage", false);
        band.printIfDetailEmpty = flag("printIfDetailEmpty", true);
        band.reprintOnNewPage = flag("reprintOnNewPage", false);
        band.outlineText = attr("outlineText");
        band.outlineParts = parseText(band.outlineText);
        // Every child element of a band is read as an object, and readObject rejects unknown tags.
        while (m_xml.readNextStartElement())
            band.objects.push_back(readObject());
        return band;
    }

    HAlign hAlign() {
        const QString a = attr("align", QStringLiteral("left"));
        if (a == QLatin1String("left"))
            return HAlign::Left;
        if (a == QLatin1String("center"))
            return HAlign::Center;
        if (a == QLatin1String("right"))
            return HAlign::Right;
        fail(QStringLiteral("align is left, center or right, not \"%1\"").arg(a));
    }
    VAlign vAlign() {
        const QString a = attr("valign", QStringLiteral("top"));
        if (a == QLatin1String("top"))
            return VAlign::Top;
        if (a == QLatin1String("center"))
            return VAlign::Center;
        if (a == QLatin1String("bottom"))
            return VAlign::Bottom;
        fail(QStringLiteral("valign is top, center or bottom, not \"%1\"").arg(a));
    }
    int frame() {
        int sides = 0;
        // Side names separated by spaces are OR-ed together, and repeated spaces are skipped; an
        // absent frame gives 0. Example: frame="left  top" gives FrameLeft | FrameTop.
        for (const QString& s : attr("frame").split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (s == QLatin1String("all"))
                sides |= FrameAll;
            else if (s == QLatin1String("left"))
                sides |= FrameLeft;
            else if (s == QLatin1String("top"))
                sides |= FrameTop;
            else if (s == QLatin1String("right"))
                sides |= FrameRight;
            else if (s == QLatin1String("bottom"))
                sides |= FrameBottom;
            else
                fail(QStringLiteral("unknown frame side \"%1\"").arg(s));
        }
        return sides;
    }
    QColor color(const char* name, const QColor& fallback) {
        const QString text = attr(name);
        if (text.isEmpty())
            return fallback;
        // Any text that QColor::fromString understands is accepted, such as #rrggbb or an SVG
        // colour name; text it cannot parse fails.
        QColor c = QColor::fromString(text);
        if (!c.isValid())
            fail(QStringLiteral("\"%1\" is no colour").arg(text));
        return c;
    }

    // The tag chooses the kind and its allowed attributes, then every kind reads the same fields,
    // so the attributes a kind does not allow come back as their defaults.
    ReportObject readObject() {
        ReportObject o;
        const auto tag = m_xml.name().toString();
        if (tag == QLatin1String("text")) {
            o.kind = ReportObject::Kind::Text;
            checkAttributes({"name",    "left",   "top",        "width",     "height",
                             "font",    "size",   "bold",       "italic",    "underline",
                             "align",   "valign", "wordWrap",   "hideZeros", "format",
                             "stretch", "frame",  "frameWidth", "color",     "fill"});
        } else if (tag == QLatin1String("line")) {
            o.kind = ReportObject::Kind::Line;
            checkAttributes({"name", "left", "top", "width", "height", "frameWidth", "color", "stretch"});
        } else if (tag == QLatin1String("rect")) {
            o.kind = ReportObject::Kind::Rect;
            checkAttributes(
                {"name", "left", "top", "width", "height", "frameWidth", "color", "fill", "stretch"});
        } else if (tag == QLatin1String("picture")) {
            o.kind = ReportObject::Kind::Picture;
            checkAttributes({"name", "left", "top", "width", "height", "src"});
        } else {
            fail(QStringLiteral("unknown object <%1>").arg(tag));
        }
        o.name = attr("name");
        o.left = number("left", 0, -1000, 2000);
        o.top = number("top", 0, -1000, 2000);
        o.width = number("width", 0, 0, 2000);
        o.height = number("height", 0, 0, 2000);
        o.font.family = attr("font");
        o.font.size = number("size", 0, 0, 200);
        o.font.bold = flag("bold", false);
        o.font.italic = flag("italic", false);
        o.font.underline = flag("underline", false);
        o.hAlign = hAlign();
        o.vAlign = vAlign();
        o.wordWrap = flag("wordWrap", true);
        o.hideZeros = flag("hideZeros", false);
        o.format = attr("format");
        // Accepted formats are empty, date, datetime, any date:... text (not checked further here)
        // and number:N with N from 0 to 10. Example: number:2 passes; number:, number:11 and
        // currency fail, the last because decimals stays -1 with ok false.
        if (!o.format.isEmpty() && o.format != QLatin1String("date") &&
            o.format != QLatin1String("datetime") && !o.format.startsWith(QLatin1String("date:"))) {
            bool ok = false;
            const int decimals =
                o.format.startsWith(QLatin1String("number:")) ? o.format.mid(7).toInt(&ok) : -1;
            if (!ok || decimals < 0 || decimals > 10)
                fail(QStringLiteral("unknown format \"%1\"").arg(o.format));
        }
        const QString stretch = attr("stretch", QStringLiteral("none"));
        if (stretch == QLatin1String("none"))
            o.stretch = Stretch::None;
        else if (stretch == QLatin1String("actual"))
            o.stretch = Stretch::Actual;
        else if (stretch == QLatin1String("max"))
            o.stretch = Stretch::Max;
        else
            fail(QStringLiteral("stretch is none, actual or max, not \"%1\"").arg(stretch));
        o.frame = frame();
        o.frameWidth = number("frameWidth", o.frameWidth, 0, 20);
        o.color = color("color", Qt::black);
        // fill defaults to an invalid QColor, unlike color, which defaults to black.
        o.fill = color("fill", QColor());
        if (o.kind == ReportObject::Kind::Picture) {
            const QString src = attr("src");
            // Reading the element's text also moves the stream to its end element; this happens
            // even when src is given and the inline text is then unused.
            const QString inline64 = m_xml.readElementText().trimmed();
            if (!src.isEmpty()) {
                // A relative src is resolved against the template file's folder, and an absolute
                // one is used as it stands.
                const QString path = QFileInfo(m_file).dir().filePath(src);
                QFile f(QFileInfo(src).isAbsolute() ? src : path);
                if (!f.open(QIODevice::ReadOnly))
                    fail(QStringLiteral("the picture %1 cannot be read").arg(src));
                o.image = f.readAll();
            } else {
                // Inline content is decoded as Base64; QByteArray::fromBase64 in its default mode
                // skips characters it cannot decode, so no error is raised here for bad inline
                // data.
                o.image = QByteArray::fromBase64(inline64.toLatin1());
            }
        } else if (o.kind == ReportObject::Kind::Text) {
            // Text content may not contain child elements; a child element puts the stream into an
            // error state, which is reported on the next line.
            o.text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (m_xml.hasError())
                fail(m_xml.errorString());
            o.parts = parseText(o.text);
        } else {
            // Lines and rects have no content; skipping moves the stream past their end element.
            m_xml.skipCurrentElement();
        }
        return o;
    }

    // Headers come right before the data band they belong to; detail bands
    // follow a master.
    void checkStructure(const ReportDesign& design) {
        // master becomes true at the first masterData and stays true, so a detailData band is
        // accepted anywhere after any masterData. Example: masterHeader, masterData, detailHeader,
        // detailData passes; a detailHeader followed by masterData fails, and so does a detailData
        // that comes before any masterData.
        bool master = false;
        for (qsizetype i = 0; i < design.bands.size(); ++i) {
            const Band& b = design.bands[i];
            const Band* next = i + 1 < design.bands.size() ? &design.bands[i + 1] : nullptr;
            auto bad = [&](const QString& why) {
                // The error gives the band's start line from m_bandLines rather than the stream's
                // position, which by now is the end of the document.
                throw TemplateError(m_file, m_bandLines.value(i),
                                    QStringLiteral("band \"%1\": %2").arg(b.name, why));
            };
            switch (b.kind) {
            case Band::Kind::MasterHeader:
                if (!next || next->kind != Band::Kind::MasterData)
                    bad(QStringLiteral("a masterHeader comes right before a masterData band"));
                break;
            case Band::Kind::DetailHeader:
                if (!next || next->kind != Band::Kind::DetailData)
                    bad(QStringLiteral("a detailHeader comes right before a detailData band"));
                break;
            case Band::Kind::MasterData:
                master = true;
                break;
            case Band::Kind::DetailData:
                if (!master)
                    bad(QStringLiteral("a detailData band follows a masterData band"));
                break;
            default:
                break;
            }
        }
    }

    QXmlStreamReader m_xml;
    QString m_file;
    QVector<int> m_bandLines;
};

} // namespace

// A new Reader is used for each call; fileName labels errors and is the base for resolving
// relative picture paths.
ReportDesign readTemplate(const QByteArray& xml, const QString& fileName) {
    return Reader(xml, fileName).read();
}

ReportDesign readTemplateFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw TemplateError(path, 0, f.errorString());
    // A template is a small file; a huge one is not read.
    if (f.size() > 16 * 1024 * 1024)
        throw TemplateError(path, 0, QStringLiteral("the file is larger than 16 MB"));
    return readTemplate(f.readAll(), path);
}

} // namespace kelmora::report
