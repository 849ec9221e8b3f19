// The PDF export: a table on landscape A4 pages, the field names repeated
// at the top of every page, long texts wrapped in their cells.

#include "platform/exchange/writer.h"
#include "platform/widgets/export_wizard.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>

namespace kelmora::ui {

namespace {

using db::FieldType;

bool isNumber(FieldType type) {
    return type == FieldType::Integer || type == FieldType::SmallInt || type == FieldType::Float ||
           type == FieldType::Currency;
}

class PdfWriter : public exchange::Writer {
public:
    void begin(const QString& path, const std::vector<exchange::ExportColumn>& columns,
               const exchange::ExportProfile& profile, qint64) override {
        m_columns = columns;
        m_profile = profile;
        m_path = path;
        m_pdf = std::make_unique<QPdfWriter>(path);
        m_pdf->setCreator(QStringLiteral("Kelmora"));
        m_pdf->setTitle(profile.values.tableName);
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
        // Widths by the field's kind, at least as wide as its name.
        std::vector<double> weights;
        double total = 0;
        const QFontMetricsF metrics(m_bold, m_pdf.get());
        const double charWidth = metrics.averageCharWidth();
        for (const exchange::ExportColumn& c : columns) {
            double chars = 12;
            if (c.type == FieldType::Text)
                chars = std::clamp(c.size > 0 ? c.size : 20, 6, 40);
            else if (c.type == FieldType::Memo)
                chars = 40;
            else if (c.type == FieldType::DateTime)
                chars = 18;
            else if (c.type == FieldType::Boolean)
                chars = 6;
            else if (c.type == FieldType::Float || c.type == FieldType::Currency)
                chars = 16;
            chars = std::max(chars, metrics.horizontalAdvance(c.name) / charWidth + 1);
            weights.push_back(chars);
            total += chars;
        }
        double x = m_page.left();
        for (double w : weights) {
            const double width = m_page.width() * w / total;
            m_x.push_back(x);
            m_widths.push_back(width);
            x += width;
        }
        m_y = m_page.top();
        header();
    }

    void writeRow(const QVariantList& values) override {
        row(exchange::formattedRow(m_profile.values, m_columns, values), false);
    }

    void finish() override {
        if (!m_painter.end())
            throw exchange::ExchangeError(
                QStringLiteral("Cannot write the file \"%1\".").arg(QDir::toNativeSeparators(m_path)));
        m_pdf.reset();
    }

    void abort() override {
        if (m_painter.isActive())
            m_painter.end();
        m_pdf.reset();
    }

private:
    void header() {
        if (!m_profile.titleRow)
            return;
        QStringList titles;
        for (const exchange::ExportColumn& c : m_columns)
            titles << c.name;
        row(titles, true);
    }

    void row(const QStringList& cells, bool title) {
        const QFont& font = title ? m_bold : m_font;
        m_painter.setFont(font);
        const QFontMetricsF metrics(font, m_pdf.get());
        double height = metrics.height();
        for (int i = 0; i < cells.size(); ++i) {
            const QRectF room(0, 0, m_widths[size_t(i)] - 2 * m_pad, m_page.height());
            height = std::max(height, metrics.boundingRect(room, Qt::TextWordWrap, cells[i]).height());
        }
        height = std::min(height + 2 * m_pad, double(m_page.height()) / 2);
        if (m_y + height > m_page.bottom() && m_y > m_page.top()) {
            if (!m_pdf->newPage())
                throw exchange::ExchangeError(
                    QStringLiteral("Cannot write the file \"%1\".").arg(QDir::toNativeSeparators(m_path)));
            m_y = m_page.top();
            if (!title)
                header();
            m_painter.setFont(font);
        }
        m_painter.setPen(QPen(Qt::gray, 0));
        for (int i = 0; i < cells.size(); ++i) {
            const QRectF cell(m_x[size_t(i)], m_y, m_widths[size_t(i)], height);
            m_painter.drawRect(cell);
            const bool right = !title && isNumber(m_columns[size_t(i)].type);
            m_painter.save();
            m_painter.setPen(Qt::black);
            m_painter.setClipRect(cell);
            m_painter.drawText(cell.adjusted(m_pad, m_pad, -m_pad, -m_pad),
                               Qt::TextWordWrap | Qt::AlignTop | (right ? Qt::AlignRight : Qt::AlignLeft),
                               cells[i]);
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
    QRect m_page;
    double m_pad = 0;
    double m_y = 0;
    std::vector<double> m_x, m_widths;
};

} // namespace

void registerPdfExport() {
    static const bool done = [] {
        exchange::registerFormat({QStringLiteral("pdf"), QStringLiteral("PDF document"),
                                  QStringLiteral("pdf"), false,
                                  [] { return std::make_unique<PdfWriter>(); }});
        return true;
    }();
    (void)done;
}

} // namespace kelmora::ui
