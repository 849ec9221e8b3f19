#pragma once

#include "platform/report/report_model.h"

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>
#include <QVector>

class QFont;
class QIODevice;
class QPainter;

namespace kelmora::report {

// One thing drawn on a prepared page, at its place on the page (mm from
// the paper's top left corner), with its text final.
struct PreparedItem {
    ReportObject::Kind kind = ReportObject::Kind::Text;
    QRectF rect;
    QString text;
    FontSpec font; // family always set
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    int frame = 0;
    double frameWidth = 0.75;
    QColor color = Qt::black;
    QColor fill;
    QByteArray image;
    // A text that shows one number (a single numeric field): its value, for
    // spreadsheets.
    bool hasNumber = false;
    double number = 0;
};

struct PreparedPage {
    PageSetup setup;
    QVector<PreparedItem> items;
};

// An entry of the report's outline: its text, the page (from 1) and the
// place on it (mm from the paper's top) where what it names starts, and
// its level (0 for the first; an entry belongs to the entry of the level
// above before it).
struct OutlineEntry {
    QString text;
    int page = 1;
    double y = 0;
    int level = 0;

    bool operator==(const OutlineEntry&) const = default;
};

// A report with every page laid out: what the preview shows, prints and
// exports, and what is saved as a prepared report.
struct PreparedReport {
    QString name;
    QVector<PreparedPage> pages;
    QVector<OutlineEntry> outline;

    int pageCount() const { return int(pages.size()); }
    // Writes it as XML (the prepared-report file); throws ReportError.
    void save(QIODevice& device) const;
    void saveToFile(const QString& path) const;
    // Reads a prepared-report file; throws ReportError naming the file.
    static PreparedReport load(QIODevice& device, const QString& fileName);
    static PreparedReport loadFromFile(const QString& path);
};

// The inner margin of a text inside its frame.
inline constexpr double kTextPaddingX = 0.6;
inline constexpr double kTextPaddingY = 0.3;

// The font of a text, its size multiplied by `scale` (for a device drawn at
// another resolution than the one the font is measured in).
QFont makeFont(const FontSpec& spec, double scale = 1.0);
// Qt's alignment flags of a text.
int textFlags(HAlign h, VAlign v, bool wordWrap);
// The height (mm) the text needs in `width` mm, padding included.
double measureTextHeight(const QString& text, const FontSpec& font, double width, bool wordWrap);

// Draws a page on any device (screen, printer, PDF, image): `pxPerMm`
// device pixels per millimetre; fonts follow the device's resolution.
// `highlight`, when not null, is drawn as a marked area (a found text).
void renderPage(const PreparedPage& page, QPainter& painter, double pxPerMm,
                const QRectF* highlight = nullptr);

} // namespace kelmora::report
