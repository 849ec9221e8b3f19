/*
 * Provides the grid's filter controls. FilterHeader draws a drop-down button and a sort arrow in
 * the sections the grid lets it filter, and asks the grid to open a filter box when that button is
 * clicked. FilterBox is a popup list: four fixed rows come first, followed by values, a reading
 * placeholder or a More row. It reports one pick and closes. FilterBar shows the filter text and
 * an active check box, and forwards its button clicks and toggles as signals. The header asks the
 * DBGrid it was given which columns can be filtered, how they are sorted and which are filtered.
 */
#include "platform/widgets/filter_controls.h"

#include "platform/lang/interface_texts.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/filter_text.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmora::ui {

namespace {

// Each list row carries its Entry kind and, for value rows, the value itself.
constexpr int kEntryRole = Qt::UserRole + 1;
constexpr int kValueRole = Qt::UserRole + 2;

using lang::gridText;

} // namespace

// --- FilterHeader ------------------------------------------------------------

FilterHeader::FilterHeader(DBGrid* grid)
    : QHeaderView(Qt::Horizontal, grid)
    , m_grid(grid) {}

int FilterHeader::buttonWidth() {
    return 16;
}

bool FilterHeader::hasButton(int logicalIndex) const {
    return m_grid->canFilterColumn(logicalIndex);
}

// Sits at the right end of the section, inset 1 px, and shrinks to leave 2 px of the section. For
// example, a 10 px section gets an 8 px button, while a 2 px section gets none. Hidden sections
// and columns without a button give an empty rect.
QRect FilterHeader::buttonRect(int logicalIndex) const {
    if (!hasButton(logicalIndex) || isSectionHidden(logicalIndex))
        return {};
    const int left = sectionViewportPosition(logicalIndex);
    const int width = sectionSize(logicalIndex);
    const int button = std::min(buttonWidth(), std::max(0, width - 2));
    if (button <= 0)
        return {};
    return QRect(left + width - button - 1, 1, button, height() - 2);
}

// Sections with neither a button nor a sort use the default painting. The others draw the frame,
// then the title elided to leave room for the 12 px sort arrow and the button, then the arrow and
// the button.
void FilterHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const int sort = m_grid->columnSort(logicalIndex);
    if (!hasButton(logicalIndex) && sort == 0) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    const int button = hasButton(logicalIndex) ? buttonWidth() : 0;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    // The title leaves room for the sort arrow and the button.
    const int arrow = sort != 0 ? 12 : 0;
    QStyleOptionHeader label = opt;
    label.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
    // For example, with a rect right of 199, a 16 px button and an arrow, the title ends at 169 at
    // most.
    label.rect.setRight(std::min(label.rect.right(), rect.right() - button - arrow - 2));
    label.text = label.fontMetrics.elidedText(label.text, Qt::ElideRight, label.rect.width());
    style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    if (sort != 0) {
        // Every column the rows are sorted by shows its direction.
        QStyleOptionHeader indicator = opt;
        // The sign of the grid's sort value picks the direction: positive gives SortDown, negative
        // SortUp.
        indicator.sortIndicator = sort > 0 ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
        indicator.rect = QRect(rect.right() - button - arrow - 1, rect.top(), arrow, rect.height());
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &indicator, painter, this);
    }
    if (button == 0) {
        painter->restore();
        return;
    }
    // painter->restore() runs on both paths because save() was called above.
    const QRect buttonRect(rect.right() - buttonWidth(), rect.top() + 1, buttonWidth(), rect.height() - 2);
    QStyleOption arrowOption;
    arrowOption.initFrom(this);
    arrowOption.rect = buttonRect.adjusted(3, 0, -3, 0);
    // Whether a column is filtered is read from the grid on every paint.
    if (m_grid->isColumnFiltered(logicalIndex)) {
        // A filtered column's button stands out in the selection colour.
        painter->fillRect(buttonRect, palette().color(QPalette::Highlight));
        arrowOption.palette.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
        arrowOption.palette.setColor(QPalette::WindowText, palette().color(QPalette::HighlightedText));
    }
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrowOption, painter, this);
    painter->restore();
}

// For a plain title, the size depends only on its text and on whether the sort indicator is on it,
// so it is cached under that key. Sections with decoration, font or size-hint data are measured
// each time. Every filterable section is widened by the button.
QSize FilterHeader::sectionSizeFromContents(int logicalIndex) const {
    const QAbstractItemModel* m = model();
    if (!m)
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    QSize size;
    const auto role = [&](int r) { return m->headerData(logicalIndex, orientation(), r); };
    if (role(Qt::DecorationRole).isNull() && role(Qt::FontRole).isNull() && role(Qt::SizeHintRole).isNull()) {
        // A plain title: its size follows from its text, the arrow and the
        // header's font and style.
        const bool arrow = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex;
        // For example, "Name" with the sort indicator on it gives the key "Name+".
        const QString key = role(Qt::DisplayRole).toString() + QLatin1Char(arrow ? '+' : '-');
        auto it = m_titleSizes.constFind(key);
        if (it == m_titleSizes.constEnd()) {
            constexpr qsizetype kMostTitles = 1000;
            // The cache is emptied once it reaches 1000 keys, so it cannot grow without bound.
            if (m_titleSizes.size() >= kMostTitles)
                m_titleSizes.clear();
            it = m_titleSizes.insert(key, QHeaderView::sectionSizeFromContents(logicalIndex));
        }
        size = *it;
    } else {
        size = QHeaderView::sectionSizeFromContents(logicalIndex);
    }
    if (hasButton(logicalIndex))
        size.rwidth() += buttonWidth();
    return size;
}

// A new font or style changes every measured size, so the cache is dropped.
void FilterHeader::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_titleSizes.clear();
    QHeaderView::changeEvent(event);
}

void FilterHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int section = logicalIndexAt(event->position().toPoint());
        // A left click on the button opens the filter box and is accepted without reaching the
        // base header handler.
        if (section >= 0 && buttonRect(section).contains(event->position().toPoint())) {
            event->accept();
            m_grid->openFilterBox(section);
            return;
        }
    }
    QHeaderView::mousePressEvent(event);
}

// --- FilterBox ---------------------------------------------------------------

FilterBox::FilterBox(int column, db::FieldType type, const QVariantList& values,
                     const db::FieldFilter* current, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_column(column)
    , m_type(type)
    , m_list(new QListWidget(this)) {
    // The popup deletes itself when closed. The filter is copied so markCurrent can find its row.
    // Rows 0 to 3 are always the four fixed entries, which showValues and markCurrent count on.
    setObjectName(QStringLiteral("FilterBox"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    if (current)
        m_current = *current;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_list);
    m_list->setFrameStyle(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    add(gridText("cxSFilterBoxAllCaption"), Entry::All);
    add(gridText("cxSFilterBoxCustomCaption"), Entry::Custom);
    add(gridText("cxSFilterBoxBlanksCaption"), Entry::Blanks);
    add(gridText("cxSFilterBoxNonBlanksCaption"), Entry::NonBlanks);
    showValues(values, false);

    // Escape in the list closes the popup.
    m_list->installEventFilter(this);
    // A click and an activation can both reach pick for the same row; pick lets only the first
    // through.
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { pick(m_list->row(item)); });
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { pick(m_list->row(item)); });
}

// Only the fixed rows stay, followed by a disabled placeholder row that cannot be picked.
void FilterBox::showReading() {
    showValues({}, false);
    m_reading = true;
    add(QCoreApplication::translate("FilterBox", "Reading values..."), Entry::Reading);
    m_list->item(count() - 1)->setFlags(Qt::NoItemFlags);
    fitSize();
}

// Rows after the four fixed ones are replaced. Values with an empty text are skipped, since Blanks
// covers them; a More row is added when more values exist.
void FilterBox::showValues(const QVariantList& values, bool more) {
    m_reading = false;
    while (count() > 4)
        delete m_list->takeItem(count() - 1);
    for (const QVariant& v : values) {
        const QString text = filterValueText(m_type, v);
        if (!text.isEmpty()) // no value, or an empty text: "(Blanks)"
            add(text, Entry::Value, v);
    }
    if (more)
        add(QCoreApplication::translate("FilterBox", "(More...)"), Entry::More);
    markCurrent();
    fitSize();
}

// A single IsNull condition marks Blanks (row 2), and IsNotNull marks Non-blanks (row 3). Equal
// marks the value row with the same text, or Custom (row 1) when none matches. Any other operator,
// or several conditions, marks Custom; no filter marks All (row 0). For example, Equal 5 with "5"
// at row 6 marks row 6.
void FilterBox::markCurrent() {
    // The entry of the column's filter now.
    int marked = 0;
    if (m_current && m_current->conditions.size() == 1) {
        const db::FilterCondition& c = m_current->conditions.front();
        if (c.op == db::FilterOperator::IsNull)
            marked = 2;
        else if (c.op == db::FilterOperator::IsNotNull)
            marked = 3;
        else if (c.op == db::FilterOperator::Equal) {
            marked = 1;
            const QString shown = filterValueText(m_type, c.value);
            for (int row = 4; row < count(); ++row)
                if (entry(row) == Entry::Value && m_list->item(row)->text() == shown) {
                    marked = row;
                    break;
                }
        } else {
            marked = 1;
        }
    } else if (m_current && !m_current->conditions.empty()) {
        marked = 1;
    }
    m_list->setCurrentRow(marked);
}

// At most 16 rows tall; at least 120 px wide, or the widest entry plus 32.
void FilterBox::fitSize() {
    const int rows = std::min(count(), 16);
    const int rowHeight = std::max(m_list->sizeHintForRow(0), fontMetrics().height() + 2);
    resize(std::max({m_list->sizeHintForColumn(0) + 32, 120, minimumWidth()}), rows * rowHeight + 4);
}

void FilterBox::add(const QString& text, Entry entry, const QVariant& value) {
    auto* item = new QListWidgetItem(text, m_list);
    item->setData(kEntryRole, int(entry));
    item->setData(kValueRole, value);
}

bool FilterBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

int FilterBox::count() const {
    return m_list->count();
}

QString FilterBox::text(int row) const {
    const QListWidgetItem* item = m_list->item(row);
    return item ? item->text() : QString();
}

// Rows out of range read as All.
FilterBox::Entry FilterBox::entry(int row) const {
    const QListWidgetItem* item = m_list->item(row);
    return item ? Entry(item->data(kEntryRole).toInt()) : Entry::All;
}

QVariant FilterBox::value(int row) const {
    const QListWidgetItem* item = m_list->item(row);
    return item ? item->data(kValueRole) : QVariant();
}

int FilterBox::currentRow() const {
    return m_list->currentRow();
}

void FilterBox::pick(int row) {
    // One choice per box (a click may also activate the entry).
    if (row < 0 || row >= count() || m_picked)
        return;
    // The placeholder cannot be picked. More asks for further values and leaves the popup open and
    // still pickable.
    const Entry chosen = entry(row);
    if (chosen == Entry::Reading)
        return;
    if (chosen == Entry::More) {
        emit moreRequested(m_column);
        return;
    }
    // Set before closing, so a second click or activation on the closing popup is ignored.
    m_picked = true;
    const QVariant chosenValue = value(row);
    const int column = m_column;
    close();
    emit picked(column, chosen, chosenValue);
}

// --- FilterBar ---------------------------------------------------------------

FilterBar::FilterBar(QWidget* parent)
    : QWidget(parent)
    , m_clear(new QToolButton(this))
    , m_active(new QCheckBox(this))
    , m_text(new QLabel(this))
    , m_customize(new QPushButton(this)) {
    // The bar's controls take no focus, so clicking them leaves the keyboard focus where it was.
    // The text's width policy is Ignored, so a long filter text does not widen the bar.
    setObjectName(QStringLiteral("FilterBar"));
    m_customize->setObjectName(QStringLiteral("CustomizeButton"));
    m_customize->setFocusPolicy(Qt::NoFocus);
    m_customize->setAutoDefault(false);
    m_clear->setObjectName(QStringLiteral("ClearFilterButton"));
    m_active->setObjectName(QStringLiteral("FilterActiveBox"));
    m_text->setObjectName(QStringLiteral("FilterText"));
    m_clear->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    m_clear->setAutoRaise(true);
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_active->setFocusPolicy(Qt::NoFocus);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(4);
    layout->addWidget(m_clear);
    layout->addWidget(m_active);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_customize);
    connect(m_clear, &QToolButton::clicked, this, &FilterBar::clearClicked);
    connect(m_customize, &QPushButton::clicked, this, &FilterBar::customizeClicked);
    connect(m_active, &QCheckBox::toggled, this, &FilterBar::activeToggled);
}

// The check box's signal is blocked, so showing the state from code does not emit activeToggled.
// The text is disabled while the filter is inactive, and the customize caption is set again on
// every call.
void FilterBar::showFilter(const QString& text, bool active) {
    const QSignalBlocker quiet(m_active);
    m_active->setChecked(active);
    m_text->setText(text);
    m_text->setEnabled(active);
    m_customize->setText(gridText("scxGridFilterCustomizeButtonCaption"));
}

} // namespace kelmora::ui
