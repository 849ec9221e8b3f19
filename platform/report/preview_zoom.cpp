/*
 * Works out a preview's scale for each zoom choice and fills a preview's zoom box and toolbar
 * buttons with texts from reportText in the language in use.
 */
#include "platform/report/preview_zoom.h"

#include "platform/report/report_texts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace kelmora::report {

double previewScale(PreviewZoom zoom, double percent100, const QSizeF& page, const QScrollArea& area,
                    double minimum) {
    if (zoom == PreviewZoom::Percent100)
        return percent100;
    // The viewport is reduced by 8 pixels each way, so 4 pixels stay free on every side.
    const QSize room = area.viewport()->size() - QSize(8, 8);
    // The width left beside the scroll bar, at least 10 pixels, spread over the page width; e.g. a
    // 600-pixel room and a 16-pixel bar give 584 / 210 ≈ 2.78 for a 210 mm page.
    if (zoom == PreviewZoom::PageWidth)
        return std::max(10, room.width() - area.verticalScrollBar()->sizeHint().width()) / page.width();
    // The smaller of the two axis scales, so both width and height fit.
    return std::max(minimum, std::min(room.width() / page.width(), room.height() / page.height()));
}

void setZoomTexts(QComboBox& combo) {
    combo.setItemText(0, reportText(QStringLiteral("zm100")));
    combo.setItemText(1, reportText(QStringLiteral("zmPageWidth")));
    combo.setItemText(2, reportText(QStringLiteral("zmWholePage")));
}

void setButtonTexts(std::initializer_list<PreviewButtonText> buttons) {
    for (const PreviewButtonText& b : buttons) {
        const QString text = reportText(QString::fromLatin1(b.id));
        b.button->setToolTip(text);
        if (b.captionToo)
            b.button->setText(text);
    }
}

} // namespace kelmora::report
