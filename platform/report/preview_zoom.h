#pragma once

#include <initializer_list>

class QAbstractButton;
class QComboBox;
class QScrollArea;
class QSizeF;

namespace kelmora::report {

// The zooms of the previews, in the order of their zoom boxes.
enum class PreviewZoom { Percent100, PageWidth, WholePage };

// The scale (device pixels per page unit) of a page of `page` units shown
// in `area` at `zoom`: `percent100` at 100 %; at page width, the page's
// width fills the area beside a vertical scroll bar (at least 10 pixels);
// at whole page, the whole page fits into the area, at `minimum` or more.
// The area's viewport keeps 4 pixels free on every side.
double previewScale(PreviewZoom zoom, double percent100, const QSizeF& page, const QScrollArea& area,
                    double minimum);

// The zoom box's three texts in the language in use.
void setZoomTexts(QComboBox& combo);

// A preview's toolbar button and the report text it shows as its tooltip
// and, with captionToo, as its caption.
struct PreviewButtonText {
    QAbstractButton* button;
    const char* id;
    bool captionToo;
};
void setButtonTexts(std::initializer_list<PreviewButtonText> buttons);

} // namespace kelmora::report
