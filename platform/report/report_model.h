#pragma once

#include <QByteArray>
#include <QColor>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <stdexcept>

namespace kelmora::report {

// Lengths are millimetres, font sizes points.

// An error of the report engine; its text is shown as it is.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

enum FrameSide { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// How an object grows with its band.
enum class Stretch {
    None,   // keeps its designed height
    Actual, // as tall as its text needs (never less than designed)
    Max,    // as above, then down to the bottom of its band
};

struct FontSpec {
    QString family; // empty: the page's font
    double size = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const FontSpec&) const = default;
};

// One piece of a text: literal text, a field of a report dataset, or a
// value the engine knows (page number, page count, date, time).
struct TextPart {
    enum class Kind { Literal, Field, PageNumber, TotalPages, Date, Time };
    Kind kind = Kind::Literal;
    QString text;    // the literal
    QString dataSet; // Field: the report dataset's name
    QString field;   // Field: the field's name
};

// Splits a text into its parts: "[DataSet."Field"]" names a field,
// "[Page#]", "[TotalPages#]", "[Date]" and "[Time]" the engine's values;
// anything else, also a bracket that starts none of these, is literal.
QVector<TextPart> parseText(const QString& text);

struct ReportObject {
    enum class Kind { Text, Line, Rect, Picture };
    Kind kind = Kind::Text;
    QString name;
    double left = 0, top = 0, width = 0, height = 0; // in its band
    // Text.
    QString text;
    QVector<TextPart> parts; // parseText(text)
    FontSpec font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    bool hideZeros = false;
    QString format; // "", "number:N", "date", "datetime", "date:<Qt pattern>"
    Stretch stretch = Stretch::None;
    // Frame (text, rectangle) or pen (line).
    int frame = 0;            // FrameSide bits; rectangles are always framed
    double frameWidth = 0.75; // points
    QColor color = Qt::black; // text, frame and line colour
    QColor fill;              // background; invalid: none
    // Picture: PNG or JPEG bytes.
    QByteArray image;
};

struct Band {
    enum class Kind {
        ReportTitle,
        PageHeader,
        MasterHeader,
        MasterData,
        DetailHeader,
        DetailData,
        PageFooter,
        Summary
    };
    Kind kind = Kind::MasterData;
    QString name;
    double height = 10;
    QString dataSet;                // data bands: the report dataset they run over
    bool startNewPage = false;      // data bands: each row after the first starts a page
    bool printIfDetailEmpty = true; // master: printed even when its detail bands are empty
    bool reprintOnNewPage = false;  // headers: printed again at the top of every page their rows go on
    // The entry the band makes in the preview's outline each time it is
    // printed (fields as in a text, parseText); empty: none. Master bands
    // make entries of the first level, detail bands and their headers
    // entries under the master row they belong to.
    QString outlineText;
    QVector<TextPart> outlineParts;
    QVector<ReportObject> objects;
};

bool bandKindFromName(const QString& name, Band::Kind* kind);

struct PageSetup {
    double width = 210, height = 297; // as printed (after orientation)
    bool landscape = false;
    double leftMargin = 10, topMargin = 10, rightMargin = 10, bottomMargin = 10;

    QSizeF size() const { return {width, height}; }
    bool operator==(const PageSetup&) const = default;
};

// A report design: one page layout and its bands, in the order they were
// written (a master's header before it, a detail's header before it, the
// detail bands after their master).
struct ReportDesign {
    QString name;
    PageSetup page;
    QString fontFamily = QStringLiteral("Arial");
    double fontSize = 10;
    QVector<Band> bands;

    const Band* band(const QString& name) const;
};

} // namespace kelmora::report
