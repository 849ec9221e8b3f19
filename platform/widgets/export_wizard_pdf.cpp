// The PDF export: a table on landscape A4 pages, the column titles repeated
// at the top of every page, columns as wide as their contents on the page
// allow, long texts wrapped in their cells.

#include "platform/exchange/column_fit.h"
#include "platform/exchange/writer.h"
#include "platform/widgets/export_wizard.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>

namespace kelmora::ui {

namespace {

using db::FieldType;

// The numeric kinds: layOut() never breaks their values, and row() aligns them right in record and
// footer rows.
bool isNumber(FieldType type) {
    return type == FieldType::Integer || type == FieldType::SmallInt || type == FieldType::Float ||
           type == FieldType::Currency;
}

// The rows read before the columns are laid out: their texts give the
// columns their widths (with the titles and the kinds of the fields).
constexpr size_t kMeasuredRows = 500;

// Lines are buffered in m_pending until kMeasuredRows have arrived or finish() is called. layOut()
// then fixes every column's left edge and width once, and each later line is drawn at once with
// them. An empty m_x marks the state before the layout.
class PdfWriter : public exchange::Writer {
public:
    // At 300 dpi the painter's units are dots. m_page is the painter's viewport and the padding is
    // a 400th of its width, so a 3200-dot-wide page gives 8 dots.
    void begin(const QString& path, const std::vector<exchange::ExportColumn>& columns,
               const exchange::ExportProfile& profile, qint64) override {
        m_columns = columns;
        m_profile = profile;
        m_path = path;
        m_pdf = std::make_unique<QPdfWriter>(path);
        m_pdf->setCreator(QStringLiteral("Kelmora"));
        // An empty list title falls back to the table name.
        m_pdf->setTitle(profile.listTitle.isEmpty() ? profile.values.tableName : profile.listTitle);
        m_pdf->setResolution(300);
        m_pdf->setPageSize(QPageSize(QPageSize::A4));
        m_pdf->setPageOrientation(QPageLayout::Landscape);
        m_pdf->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        if (!m_painter.begin(m_pdf.get()))
            throw exchange::ExchangeError(
                QStringLiteral("Cannot write the file \"%1\".").arg(QDir::toNativeSeparators(path)));
        m_font = QFont(QStringLiteral("Liberation Sans"));
        m_font.setPointSizeF(8);
        m_bold = m_font;
        m_bold.setBold(true);
        m_page = m_painter.viewport();
        m_pad = m_page.width() / 400.0;
        m_wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    void writeRow(const QVariantList& values) override {
        // Record values are formatted with the profile's value settings before they are buffered
        // or drawn.
        write({exchange::formattedRow(m_profile.values, m_columns, values), Line::Record, 0});
    }
    void writeGroupRow(int level, const QString& text) override { write({{text}, Line::Group, level}); }
    void writeSummaryRow(int level, const QStringList& texts) override {
        write({texts, Line::Footer, level});
    }

    void finish() override {
        // A list shorter than kMeasuredRows, even an empty one, is laid out only here, so its
        // title row is still drawn.
        if (m_x.empty())
            layOut();
        if (!m_painter.end())
            throw exchange::ExchangeError(
                QStringLiteral("Cannot write the file \"%1\".").arg(QDir::toNativeSeparators(m_path)));
        m_pdf.reset();
    }

    // Throws nothing: painting is ended only if it started, and the file's writer is dropped.
    void abort() override {
        if (m_painter.isActive())
            m_painter.end();
        m_pdf.reset();
    }

private:
    // The widest line and the widest word of a text.
    static void measure(const QFontMetricsF& metrics, const QString& text, double& line, double& word) {
        // The caller's line and word only grow here, so the maxima build up over the title and
        // every cell. Spaces that follow each other give no empty words.
        for (const QString& l : text.split(QLatin1Char('\n'))) {
            line = std::max(line, metrics.horizontalAdvance(l));
            for (const QString& w : l.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                word = std::max(word, metrics.horizontalAdvance(w));
        }
    }

    // Column widths from the titles and the rows read so far, fitted to
    // the page: a date or number is never broken, a word only when it is
    // wider than a quarter of the page; the rows read are then written.
    void layOut() {
        // Measured against the PDF device so the widths are in the painter's dots.
        const QFontMetricsF plain(m_font, m_pdf.get());
        const QFontMetricsF bold(m_bold, m_pdf.get());
        const double widestWord = m_page.width() / 4.0;
        std::vector<double> minimum, natural;
        for (size_t c = 0; c < m_columns.size(); ++c) {
            double line = 0, word = 0;
            if (m_profile.titleRow)
                measure(bold, m_columns[c].heading(), line, word);
            // For dates and numbers the whole widest line counts as the word, so the minimum width
            // holds the full value.
            const bool whole = isNumber(m_columns[c].type) || m_columns[c].type == FieldType::DateTime;
            for (const Line& pending : m_pending) {
                if (pending.kind == Line::Group)
                    continue; // across the row: no column's width
                double cellLine = 0, cellWord = 0;
                // A row with fewer cells than columns measures as an empty text.
                measure(plain, pending.cells.value(int(c)), cellLine, cellWord);
                line = std::max(line, cellLine);
                word = std::max(word, whole ? cellLine : cellWord);
            }
            // The minimum is capped at a quarter of the page, then gets the padding on both sides
            // plus one dot for the border: a 1000-dot word on a 3200-dot page gives 800 + 16 + 1 =
            // 817.
            minimum.push_back(std::min(word, widestWord) + 2 * m_pad + 1);
            natural.push_back(line + 2 * m_pad + 1);
        }
        // The fitted widths are turned into left edges running from the page's left.
        const std::vector<double> widths = exchange::fitColumnWidths(minimum, natural, m_page.width());
        double x = m_page.left();
        for (double w : widths) {
            m_x.push_back(x);
            m_widths.push_back(w);
            x += w;
        }
        // The first page opens with the title row, then the buffered lines in their arrival order.
        m_y = m_page.top();
        header();
        for (const Line& pending : m_pending)
            put(pending);
        m_pending.clear();
    }

    // A line of the list: a record, a group's heading (one text across the
    // row, indented by its level) or a group's footer.
    struct Line {
        QStringList cells;
        enum Kind { Record, Group, Footer } kind;
        int level;
    };
    void write(Line line) {
        // The kMeasuredRows-th buffered line triggers the layout, which draws and empties the
        // whole buffer.
        if (m_x.empty()) {
            m_pending.push_back(std::move(line));
            if (m_pending.size() >= kMeasuredRows)
                layOut();
            return;
        }
        put(line);
    }
    void put(const Line& line) {
        if (line.kind == Line::Group)
            groupRow(line.cells.value(0), line.level);
        else
            row(line.cells, false, line.kind == Line::Footer);
    }
    // The heading spans from the first column's left to the last column's right edge, on one bold
    // line. It is indented three average character widths per level and elided on the right to
    // fit.
    void groupRow(const QString& text, int level) {
        m_painter.setFont(m_bold);
        const QFontMetricsF metrics(m_bold, m_pdf.get());
        const double height = metrics.height() + 2 * m_pad;
        newPageFor(height, false);
        const double width = m_x.back() + m_widths.back() - m_x.front();
        const QRectF cell(m_x.front(), m_y, width, height);
        m_painter.setPen(QPen(Qt::gray, 0));
        m_painter.drawRect(cell);
        m_painter.setPen(Qt::black);
        const double indent = metrics.averageCharWidth() * 3 * level;
        m_painter.drawText(cell.adjusted(m_pad + indent, m_pad, -m_pad, -m_pad), Qt::AlignLeft | Qt::AlignTop,
                           metrics.elidedText(text, Qt::ElideRight, width - 2 * m_pad - indent));
        m_y += height;
    }
    void newPageFor(double height, bool title) {
        // Breaks only when the line does not fit and something is already on the page, so a line
        // taller than a page still goes on an empty one.
        if (m_y + height > m_page.bottom() && m_y > m_page.top()) {
            // header() changes the font, so the caller's font is kept and set back after the title
            // row.
            const QFont font = m_painter.font();
            if (!m_pdf->newPage())
                throw exchange::ExchangeError(
                    QStringLiteral("Cannot write the file \"%1\".").arg(QDir::toNativeSeparators(m_path)));
            m_y = m_page.top();
            // When the title row itself asks for room, the title row is not repeated, so header()
            // never calls itself.
            if (!title)
                header();
            m_painter.setFont(font);
        }
    }

    void header() {
        if (!m_profile.titleRow)
            return;
        QStringList titles;
        for (const exchange::ExportColumn& c : m_columns)
            titles << c.heading();
        row(titles, true);
    }

    // The height is the tallest cell's text wrapped to the column width minus the padding.
    void row(const QStringList& cells, bool title, bool footer = false) {
        const QFont& font = title || footer ? m_bold : m_font;
        m_painter.setFont(font);
        const QFontMetricsF metrics(font, m_pdf.get());
        double height = metrics.height();
        for (int i = 0; i < cells.size(); ++i) {
            const QRectF room(0, 0, m_widths[size_t(i)] - 2 * m_pad, m_page.height());
            height = std::max(height, m_painter.boundingRect(room, cells[i], m_wrap).height());
        }
        // Capped at half a page so every row fits a fresh page. Setting the clip to each cell cuts
        // off text beyond the cap.
        height = std::min(height + 2 * m_pad, double(m_page.height()) / 2);
        newPageFor(height, title);
        // A zero-width pen draws the borders one device pixel thin.
        m_painter.setPen(QPen(Qt::gray, 0));
        for (int i = 0; i < cells.size(); ++i) {
            const QRectF cell(m_x[size_t(i)], m_y, m_widths[size_t(i)], height);
            m_painter.drawRect(cell);
            const bool right = !title && isNumber(m_columns[size_t(i)].type);
            QTextOption option = m_wrap;
            option.setAlignment(Qt::AlignTop | (right ? Qt::AlignRight : Qt::AlignLeft));
            // Saved and restored so the clip and black pen do not carry over to the next cell's
            // gray border.
            m_painter.save();
            m_painter.setPen(Qt::black);
            m_painter.setClipRect(cell);
            m_painter.drawText(cell.adjusted(m_pad, m_pad, -m_pad, -m_pad), cells[i], option);
            m_painter.restore();
        }
        m_y += height;
    }

    std::vector<exchange::ExportColumn> m_columns;
    exchange::ExportProfile m_profile;
    QString m_path;
    std::unique_ptr<QPdfWriter> m_pdf;
    QPainter m_painter;
    QFont m_font, m_bold;
    QTextOption m_wrap;
    QRect m_page;
    double m_pad = 0;
    double m_y = 0;
    std::vector<double> m_x, m_widths;
    std::vector<Line> m_pending;
};

} // namespace

void registerPdfExport() {
    // The static initializer registers the format once per process; later calls do nothing. The
    // factory makes a fresh writer for each export.
    static const bool done = [] {
        exchange::registerFormat({QStringLiteral("pdf"), QStringLiteral("PDF document"),
                                  QStringLiteral("pdf"), false,
                                  [] { return std::make_unique<PdfWriter>(); }});
        return true;
    }();
    (void)done;
}

} // namespace kelmora::ui
