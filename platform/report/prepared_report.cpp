/*
 * Lays prepared report pages out and draws them, and stores them as XML. makeFont and textFlags
 * turn an item's font and alignment into Qt terms. measureTextHeight uses them to size text on a
 * fixed 1200-dpi device, and renderPage uses them to draw a page's items at any scale.
 * PreparedReport::save writes every page with its items, then the outline entries, and load reads
 * the same layout back. load checks each number and rejects a page that comes after an outline
 * entry.
 */
#include "platform/report/prepared_report.h"

#include "platform/report/report_texts.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace kelmora::report {

namespace {

// Gives the XML element name for each item kind; load maps these names back to kinds. A value
// outside the enum falls back to "text".
const char* kindName(ReportObject::Kind kind) {
    switch (kind) {
    case ReportObject::Kind::Text:
        return "text";
    case ReportObject::Kind::Line:
        return "line";
    case ReportObject::Kind::Rect:
        return "rect";
    case ReportObject::Kind::Picture:
        return "picture";
    }
    return "text";
}

// The device texts are measured on: fine enough that rounding to its dots
// does not show on paper.
constexpr double kMeasureDpi = 1200;

const QImage& measureDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        // Qt stores resolution per metre: 1200 / 0.0254 + 0.5 rounds to 47244 dots per metre.
        const int dpm = int(kMeasureDpi / 0.0254 + 0.5);
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
        return image;
    }();
    return device;
}

} // namespace

QFont makeFont(const FontSpec& spec, double scale) {
    QFont font(spec.family);
    // A font is never smaller than half a point, however small the scale.
    font.setPointSizeF(std::max(0.5, spec.size * scale));
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    // The same shapes at every resolution: what is measured is what prints.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

int textFlags(HAlign h, VAlign v, bool wordWrap) {
    int flags = h == HAlign::Left ? Qt::AlignLeft : h == HAlign::Center ? Qt::AlignHCenter : Qt::AlignRight;
    flags |= v == VAlign::Top ? Qt::AlignTop : v == VAlign::Center ? Qt::AlignVCenter : Qt::AlignBottom;
    if (wordWrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

double measureTextHeight(const QString& text, const FontSpec& font, double width, bool wordWrap) {
    if (text.isEmpty())
        return 0;
    const double pxPerMm = kMeasureDpi / 25.4;
    // Metrics taken on the fixed measuring device do not depend on the screen or printer in use.
    const QFontMetricsF metrics(makeFont(font), &measureDevice());
    // The width is in millimetres and becomes device pixels after the side padding is removed, at
    // least 1 pixel. For example, at 1200 dpi there are about 47.24 pixels per millimetre.
    const double inner = std::max(1.0, (width - 2 * kTextPaddingX) * pxPerMm);
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, inner, 1e7), textFlags(HAlign::Left, VAlign::Top, wordWrap), text);
    // Converted back to millimetres, with the top and bottom padding added.
    return bounds.height() / pxPerMm + 2 * kTextPaddingY;
}

void renderPage(const PreparedPage& page, QPainter& painter, double pxPerMm, const QRectF* highlight) {
    // With no device, a resolution of 96 dpi is assumed.
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    // Font sizes are in points, which Qt renders at the device's resolution, so they are scaled to
    // match the requested pixels per millimetre. On a 96-dpi device (about 3.78 pixels/mm) drawn
    // at 7.56 pixels/mm, the scale is 2.
    const double fontScale = pxPerMm / (dpi / 25.4);
    // Frame widths are in points. One point is 25.4 / 72 mm, so at 4 pixels/mm a 1-point frame is
    // about 1.41 pixels wide.
    const double ptToPx = 25.4 / 72.0 * pxPerMm;
    auto toDevice = [pxPerMm](const QRectF& r) {
        return QRectF(r.x() * pxPerMm, r.y() * pxPerMm, r.width() * pxPerMm, r.height() * pxPerMm);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PreparedItem& item : page.items) {
        const QRectF r = toDevice(item.rect);
        QPen pen(item.color, std::max(0.0, item.frameWidth * ptToPx));
        pen.setCapStyle(Qt::SquareCap);
        switch (item.kind) {
        case ReportObject::Kind::Text: {
            if (item.fill.isValid())
                painter.fillRect(r, item.fill);
            if (!item.text.isEmpty()) {
                painter.save();
                // The clip is widened by half a pixel so glyph edges that touch the cell's border
                // are not cut off.
                painter.setClipRect(r.adjusted(-0.5, -0.5, 0.5, 0.5));
                painter.setFont(makeFont(item.font, fontScale));
                painter.setPen(item.color);
                const double px = kTextPaddingX * pxPerMm, py = kTextPaddingY * pxPerMm;
                painter.drawText(r.adjusted(px, py, -px, -py),
                                 textFlags(item.hAlign, item.vAlign, item.wordWrap), item.text);
                painter.restore();
            }
            // Each bit of the frame mask draws one side, so any subset of the four sides can be
            // shown.
            if (item.frame && item.frameWidth > 0) {
                painter.setPen(pen);
                if (item.frame & FrameLeft)
                    painter.drawLine(r.topLeft(), r.bottomLeft());
                if (item.frame & FrameTop)
                    painter.drawLine(r.topLeft(), r.topRight());
                if (item.frame & FrameRight)
                    painter.drawLine(r.topRight(), r.bottomRight());
                if (item.frame & FrameBottom)
                    painter.drawLine(r.bottomLeft(), r.bottomRight());
            }
            break;
        }
        case ReportObject::Kind::Line:
            painter.setPen(pen);
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case ReportObject::Kind::Rect:
            if (item.fill.isValid())
                painter.fillRect(r, item.fill);
            if (item.frameWidth > 0) {
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r);
            }
            break;
        case ReportObject::Kind::Picture: {
            const QImage image = QImage::fromData(item.image);
            if (!image.isNull()) {
                QSizeF size = image.size();
                // The picture is scaled to fit the item while keeping its aspect ratio, then
                // centred in it.
                size.scale(r.size(), Qt::KeepAspectRatio);
                const QRectF target(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2,
                                    size.width(), size.height());
                painter.drawImage(target, image);
            }
            break;
        }
        }
    }
    // The highlight is drawn after all items so it covers them. Its pen is at least 1 pixel wide
    // at any scale.
    if (highlight) {
        const QRectF r = toDevice(*highlight);
        painter.fillRect(r, QColor(255, 200, 0, 90));
        painter.setPen(QPen(QColor(220, 120, 0), std::max(1.0, 0.3 * pxPerMm)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
    }
    painter.restore();
}

// --- prepared-report files ---------------------------------------------------

void PreparedReport::save(QIODevice& device) const {
    QXmlStreamWriter xml(&device);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("preparedReport"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("name"), name);
    // Geometry is written with 10 significant digits; the number attribute uses 17 so a double
    // reads back exactly.
    auto num = [](double v) { return QString::number(v, 'g', 10); };
    for (const PreparedPage& page : pages) {
        xml.writeStartElement(QStringLiteral("page"));
        xml.writeAttribute(QStringLiteral("width"), num(page.setup.width));
        xml.writeAttribute(QStringLiteral("height"), num(page.setup.height));
        xml.writeAttribute(QStringLiteral("landscape"),
                           page.setup.landscape ? QStringLiteral("true") : QStringLiteral("false"));
        xml.writeAttribute(QStringLiteral("leftMargin"), num(page.setup.leftMargin));
        xml.writeAttribute(QStringLiteral("topMargin"), num(page.setup.topMargin));
        xml.writeAttribute(QStringLiteral("rightMargin"), num(page.setup.rightMargin));
        xml.writeAttribute(QStringLiteral("bottomMargin"), num(page.setup.bottomMargin));
        for (const PreparedItem& item : page.items) {
            // The element name carries the item's kind.
            xml.writeStartElement(QString::fromLatin1(kindName(item.kind)));
            xml.writeAttribute(QStringLiteral("x"), num(item.rect.x()));
            xml.writeAttribute(QStringLiteral("y"), num(item.rect.y()));
            xml.writeAttribute(QStringLiteral("w"), num(item.rect.width()));
            xml.writeAttribute(QStringLiteral("h"), num(item.rect.height()));
            xml.writeAttribute(QStringLiteral("font"), item.font.family);
            xml.writeAttribute(QStringLiteral("size"), num(item.font.size));
            // Each set style is written as one letter (b, i, u), so a bold italic font gives "bi".
            xml.writeAttribute(QStringLiteral("style"),
                               QStringLiteral("%1%2%3")
                                   .arg(item.font.bold ? QStringLiteral("b") : QString())
                                   .arg(item.font.italic ? QStringLiteral("i") : QString())
                                   .arg(item.font.underline ? QStringLiteral("u") : QString()));
            xml.writeAttribute(QStringLiteral("align"),
                               QString::number(int(item.hAlign) * 3 + int(item.vAlign)));
            xml.writeAttribute(QStringLiteral("wrap"),
                               item.wordWrap ? QStringLiteral("1") : QStringLiteral("0"));
            xml.writeAttribute(QStringLiteral("frame"), QString::number(item.frame));
            xml.writeAttribute(QStringLiteral("frameWidth"), num(item.frameWidth));
            xml.writeAttribute(QStringLiteral("color"), item.color.name(QColor::HexArgb));
            // The fill attribute is left out when the fill is invalid, and load then keeps the
            // item's default fill.
            if (item.fill.isValid())
                xml.writeAttribute(QStringLiteral("fill"), item.fill.name(QColor::HexArgb));
            if (item.hasNumber)
                xml.writeAttribute(QStringLiteral("number"), QString::number(item.number, 'g', 17));
            if (item.kind == ReportObject::Kind::Picture)
                xml.writeCharacters(QString::fromLatin1(item.image.toBase64()));
            else
                xml.writeCharacters(item.text);
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    // Outline entries come after all pages, matching load, which rejects a page after an outline
    // entry.
    for (const OutlineEntry& entry : outline) {
        xml.writeStartElement(QStringLiteral("outline"));
        xml.writeAttribute(QStringLiteral("page"), QString::number(entry.page));
        xml.writeAttribute(QStringLiteral("y"), num(entry.y));
        xml.writeAttribute(QStringLiteral("level"), QString::number(entry.level));
        xml.writeCharacters(entry.text);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // hasError reports a failed write to the device. No file name is known here, so the path in
    // the message is empty.
    if (xml.hasError())
        throw ReportError(reportText(QStringLiteral("clCantWrite"), {QString(), device.errorString()}));
}

void PreparedReport::saveToFile(const QString& path) const {
    // The content goes to a temporary file and replaces the file at path only on commit; a failure
    // before that leaves any existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(reportText(QStringLiteral("clCantWrite"), {path, file.errorString()}));
    save(file);
    if (!file.commit())
        throw ReportError(reportText(QStringLiteral("clCantWrite"), {path, file.errorString()}));
}

PreparedReport PreparedReport::load(QIODevice& device, const QString& fileName) {
    QXmlStreamReader xml(&device);
    // Each error names the file and the XML line being read.
    auto fail = [&](const QString& why) {
        throw ReportError(
            reportText(QStringLiteral("clCantReadPrepared"),
                       {fileName, QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(why)}));
    };
    auto number = [&](const QXmlStreamAttributes& a, const char* name) {
        bool ok = false;
        const double v = a.value(QLatin1String(name)).toDouble(&ok);
        // Every numeric attribute is required: a missing one fails to parse, and so does a value
        // that is not finite or whose size exceeds 100000.
        if (!ok || !std::isfinite(v) || std::abs(v) > 100000)
            fail(QStringLiteral("\"%1\" is no number").arg(QLatin1String(name)));
        return v;
    };
    PreparedReport report;
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("preparedReport"))
        fail(QStringLiteral("no prepared report"));
    report.name = xml.attributes().value(QLatin1String("name")).toString();
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("outline")) {
            // The outline follows the pages it points into.
            const auto a = xml.attributes();
            OutlineEntry entry;
            // Page and level pass through number and are then truncated to int.
            entry.page = int(number(a, "page"));
            entry.y = number(a, "y");
            entry.level = int(number(a, "level"));
            // Pages are numbered from 1 and must already have been read, since the outline follows
            // them.
            if (entry.page < 1 || entry.page > report.pages.size())
                fail(QStringLiteral("an outline entry points to no page"));
            if (entry.level < 0 || entry.level > 16)
                fail(QStringLiteral("bad outline level"));
            // Reading the element text moves the reader to the end tag, so the next
            // readNextStartElement continues with the next sibling.
            entry.text = xml.readElementText();
            report.outline.push_back(entry);
            continue;
        }
        if (xml.name() != QLatin1String("page"))
            fail(QStringLiteral("unknown element <%1>").arg(xml.name()));
        if (!report.outline.isEmpty())
            fail(QStringLiteral("a page after the outline"));
        PreparedPage page;
        const auto a = xml.attributes();
        page.setup.width = number(a, "width");
        page.setup.height = number(a, "height");
        // Only the exact text "true" means landscape; any other value or a missing attribute means
        // portrait.
        page.setup.landscape = a.value(QLatin1String("landscape")) == QLatin1String("true");
        page.setup.leftMargin = number(a, "leftMargin");
        page.setup.topMargin = number(a, "topMargin");
        page.setup.rightMargin = number(a, "rightMargin");
        page.setup.bottomMargin = number(a, "bottomMargin");
        if (page.setup.width < 1 || page.setup.height < 1)
            fail(QStringLiteral("a page without size"));
        while (xml.readNextStartElement()) {
            PreparedItem item;
            const QString tag = xml.name().toString();
            if (tag == QLatin1String("text"))
                item.kind = ReportObject::Kind::Text;
            else if (tag == QLatin1String("line"))
                item.kind = ReportObject::Kind::Line;
            else if (tag == QLatin1String("rect"))
                item.kind = ReportObject::Kind::Rect;
            else if (tag == QLatin1String("picture"))
                item.kind = ReportObject::Kind::Picture;
            else
                fail(QStringLiteral("unknown element <%1>").arg(tag));
            const auto ia = xml.attributes();
            item.rect = QRectF(number(ia, "x"), number(ia, "y"), number(ia, "w"), number(ia, "h"));
            item.font.family = ia.value(QLatin1String("font")).toString();
            item.font.size = number(ia, "size");
            const auto style = ia.value(QLatin1String("style"));
            item.font.bold = style.contains(QLatin1Char('b'));
            item.font.italic = style.contains(QLatin1Char('i'));
            item.font.underline = style.contains(QLatin1Char('u'));
            // A missing align attribute reads as 0. For example, 5 gives hAlign 1 and vAlign 2.
            const int align = ia.value(QLatin1String("align")).toInt();
            if (align < 0 || align > 8)
                fail(QStringLiteral("bad alignment"));
            item.hAlign = HAlign(align / 3);
            item.vAlign = VAlign(align % 3);
            // Any value other than "0", including a missing attribute, turns word wrap on.
            item.wordWrap = ia.value(QLatin1String("wrap")) != QLatin1String("0");
            // Bits outside FrameAll are dropped.
            item.frame = ia.value(QLatin1String("frame")).toInt() & FrameAll;
            item.frameWidth = number(ia, "frameWidth");
            item.color = QColor::fromString(ia.value(QLatin1String("color")));
            if (ia.hasAttribute(QLatin1String("fill")))
                item.fill = QColor::fromString(ia.value(QLatin1String("fill")));
            if (ia.hasAttribute(QLatin1String("number"))) {
                item.hasNumber = true;
                item.number = ia.value(QLatin1String("number")).toDouble();
            }
            // Also moves the reader to the item's end tag, so the inner loop ends at the page's
            // end tag.
            const QString content = xml.readElementText();
            if (item.kind == ReportObject::Kind::Picture)
                item.image = QByteArray::fromBase64(content.toLatin1());
            else
                item.text = content;
            page.items.push_back(item);
        }
        report.pages.push_back(page);
    }
    // readNextStartElement also returns false on malformed XML, so the error is checked here
    // rather than being taken as the end of the file.
    if (xml.hasError())
        fail(xml.errorString());
    return report;
}

PreparedReport PreparedReport::loadFromFile(const QString& path) {
    QFile file(path);
    // The open error goes into the same message used for unreadable content.
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(reportText(QStringLiteral("clCantReadPrepared"), {path, file.errorString()}));
    return load(file, path);
}

} // namespace kelmora::report
