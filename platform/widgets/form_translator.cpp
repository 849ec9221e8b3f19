/*
 * Translates a form's captions from its section of the language file. On the first load it walks
 * the form's object tree once and records a target for each translatable object: the object, how
 * its text is read and written, its key, and the English text it shows then. load() sends the key
 * and English pairs to lang::loadSectionTexts under the form's objectName and writes the returned
 * texts back through applyText. Lists (tabs, combo and list items) travel as one text whose
 * entries are joined by line breaks. Targets hold QPointers, so objects deleted since collection
 * are skipped.
 */
#include "platform/widgets/form_translator.h"

#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/dialogs_service.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>

namespace kelmora::widgets {

namespace {

// A list entry that itself holds a line break comes back as two entries.
const QChar listSeparator = QLatin1Char('\n');

// The tab widget showing the page, when the widget is a tab-widget page.
QTabWidget* tabWidgetOfPage(QObject* object) {
    // A QTabWidget keeps its pages in an inner QStackedWidget, so a page's parent is that stack
    // and its grandparent the tab widget; indexOf() confirms the widget really is one of its
    // pages.
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
    if (!stack)
        return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    return tabs && tabs->indexOf(widget) >= 0 ? tabs : nullptr;
}

QStringList tabTexts(const QTabBar* bar) {
    QStringList texts;
    for (int i = 0; i < bar->count(); ++i)
        texts.push_back(bar->tabText(i));
    return texts;
}

QStringList comboItems(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.push_back(combo->itemText(i));
    return texts;
}

QStringList listItems(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.push_back(list->item(i)->text());
    return texts;
}

// Controls made of inner widgets of Qt's own (scroll buttons, editors,
// viewports): those are never the form's controls.
bool isClosedControl(QObject* object) {
    // collectFrom() still makes a target of these controls themselves but does not descend into
    // them.
    return qobject_cast<QTabBar*>(object) || qobject_cast<QComboBox*>(object) ||
           qobject_cast<QAbstractSpinBox*>(object) || qobject_cast<QAbstractItemView*>(object) ||
           qobject_cast<QLineEdit*>(object) || qobject_cast<QTextEdit*>(object) ||
           qobject_cast<QPlainTextEdit*>(object) || qobject_cast<QAbstractButton*>(object) ||
           qobject_cast<QAbstractSlider*>(object) || qobject_cast<QCalendarWidget*>(object);
}

// Buttons that draw a caption of their own (the flat buttons) instead of
// the button's text.
bool hasCaption(const QObject* button) {
    // A button with a "caption" property has its text read from and written to that property
    // instead of text().
    return button->property("caption").isValid();
}

} // namespace

FormTranslator::FormTranslator(QWidget* form, const QStringList& ignoredControls, const QString& langFileName)
    : LangComponent(langFileName)
    , m_form(form)
    , m_ignored(ignoredControls) {}

void FormTranslator::collectTargets() {
    // Set before the null check, so collection runs only once even when the form is gone.
    m_collected = true;
    if (!m_form)
        return;
    // The form's own title uses "<form>.Caption", in the section that is also named after the
    // form.
    m_targets.push_back({m_form.data(), Kind::WindowTitle, m_form->objectName() + QStringLiteral(".Caption"),
                         m_form->windowTitle(), QString()});
    collectFrom(m_form);
}

// Walks the form's objects in a stable order (pages by their index) and
// stops at controls whose inner parts belong to Qt, not to the form.
void FormTranslator::collectFrom(QObject* parent) {
    QList<QObject*> children;
    // Tab widgets and stacks give their pages in index order, so targets keep a stable order. A
    // tab widget's inner stack and tab bar are not visited; its pages' tab texts are handled as
    // TabPage targets.
    if (auto* tabs = qobject_cast<QTabWidget*>(parent)) {
        for (int i = 0; i < tabs->count(); ++i)
            children.push_back(tabs->widget(i));
    } else if (auto* stack = qobject_cast<QStackedWidget*>(parent)) {
        for (int i = 0; i < stack->count(); ++i)
            children.push_back(stack->widget(i));
    } else {
        children = parent->children();
    }
    for (QObject* child : children) {
        addTarget(child);
        // Plain containers are walked even when addTarget() recorded nothing for them, such as an
        // unnamed frame.
        if (!isClosedControl(child))
            collectFrom(child);
    }
}

void FormTranslator::addTarget(QObject* object) {
    const QString name = object->objectName();
    // Unnamed objects, Qt's inner objects named "qt_..." and ignored controls get no target,
    // though their children are still walked.
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || m_ignored.contains(name))
        return;

    Kind kind;
    QString property = QStringLiteral(".Caption");
    // Tested first: a page that is also, for example, a group box is translated through its tab
    // text, not its title.
    if (tabWidgetOfPage(object)) {
        kind = Kind::TabPage;
    } else if (qobject_cast<QLabel*>(object) || qobject_cast<QAbstractButton*>(object)) {
        kind = Kind::Text;
    } else if (qobject_cast<QGroupBox*>(object) || qobject_cast<QMenu*>(object)) {
        kind = Kind::Title;
    } else if (qobject_cast<QDockWidget*>(object)) {
        kind = Kind::WindowTitle;
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        // Separators have no text to translate.
        if (action->isSeparator())
            return;
        kind = Kind::Text;
    } else if (qobject_cast<QTabBar*>(object)) {
        kind = Kind::TabBarTabs;
        property = QStringLiteral(".Tabs");
    } else if (qobject_cast<QComboBox*>(object)) {
        kind = Kind::ComboItems;
        property = QStringLiteral(".Items");
    } else if (qobject_cast<QListWidget*>(object)) {
        kind = Kind::ListItems;
        property = QStringLiteral(".Items");
    } else if (auto* grid = qobject_cast<ui::DBGrid*>(object)) {
        // One caption per column: "<grid>.<field>.Caption"; a column
        // without a title shows (and is translated from) its field name.
        for (const ui::GridColumn& c : grid->dataSetModel()->columns())
            m_targets.push_back({object, Kind::GridColumn,
                                 name + QLatin1Char('.') + c.fieldName + QStringLiteral(".Caption"),
                                 c.title.isEmpty() ? c.fieldName : c.title, c.fieldName});
        // Columns are read at collection time; a column added later gets no target.
        return;
    } else {
        return;
    }
    // The text the object shows now becomes the target's English text.
    m_targets.push_back({object, kind, name + property, currentText(object, kind), QString()});
}

QString FormTranslator::currentText(QObject* object, Kind kind) {
    switch (kind) {
    case Kind::WindowTitle:
        // Each cast matches the kind addTarget() chose from the object's type.
        return static_cast<QWidget*>(object)->windowTitle();
    case Kind::Text:
        if (auto* label = qobject_cast<QLabel*>(object))
            return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(object))
            return hasCaption(button) ? button->property("caption").toString() : button->text();
        // A Text target that is neither a label nor a button can only be an action.
        return static_cast<QAction*>(object)->text();
    case Kind::Title:
        if (auto* box = qobject_cast<QGroupBox*>(object))
            return box->title();
        return static_cast<QMenu*>(object)->title();
    case Kind::TabPage: {
        auto* page = static_cast<QWidget*>(object);
        QTabWidget* tabs = tabWidgetOfPage(page);
        // A page taken out of its tab widget since collection reads as empty.
        return tabs ? tabs->tabText(tabs->indexOf(page)) : QString();
    }
    case Kind::TabBarTabs:
        return tabTexts(static_cast<QTabBar*>(object)).join(listSeparator);
    case Kind::ComboItems:
        return comboItems(static_cast<QComboBox*>(object)).join(listSeparator);
    case Kind::ListItems:
        return listItems(static_cast<QListWidget*>(object)).join(listSeparator);
    case Kind::GridColumn:
        // Grid column texts are taken in addTarget(), one per column.
        break; // read per column when collected
    }
    return QString();
}

void FormTranslator::applyText(QObject* object, Kind kind, const QString& text, const QString& part) {
    // A list takes as many entries as both it and the text have; entries
    // beyond keep their texts.
    const QStringList entries = text.split(listSeparator);
    switch (kind) {
    case Kind::WindowTitle:
        static_cast<QWidget*>(object)->setWindowTitle(text);
        break;
    case Kind::Text:
        // Texts from a file are shown as they are written: a label would
        // take a text that looks like markup as rich text (and load the
        // images it names), and so would the tooltip a tool button makes
        // of its action's text.
        if (auto* label = qobject_cast<QLabel*>(object)) {
            // Set before the text, so markup in a translation is never taken as rich text.
            label->setTextFormat(Qt::PlainText);
            label->setText(text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
            if (hasCaption(button))
                button->setProperty("caption", text);
            else
                button->setText(text);
        } else {
            auto* action = static_cast<QAction*>(object);
            action->setText(text);
            const QString tip = action->iconText();
            // The tooltip is built from iconText() as escaped plain text that keeps its white
            // space, so markup shows literally. An empty iconText clears the tooltip.
            action->setToolTip(tip.isEmpty() ? QString() : Qt::convertFromPlainText(tip, Qt::WhiteSpacePre));
        }
        break;
    case Kind::Title:
        if (auto* box = qobject_cast<QGroupBox*>(object))
            box->setTitle(text);
        else
            static_cast<QMenu*>(object)->setTitle(text);
        break;
    case Kind::TabPage: {
        auto* page = static_cast<QWidget*>(object);
        if (QTabWidget* tabs = tabWidgetOfPage(page))
            tabs->setTabText(tabs->indexOf(page), text);
        break;
    }
    case Kind::TabBarTabs: {
        auto* bar = static_cast<QTabBar*>(object);
        for (int i = 0; i < bar->count() && i < entries.size(); ++i)
            bar->setTabText(i, entries[i]);
        break;
    }
    case Kind::ComboItems: {
        auto* combo = static_cast<QComboBox*>(object);
        for (int i = 0; i < combo->count() && i < entries.size(); ++i)
            combo->setItemText(i, entries[i]);
        break;
    }
    case Kind::ListItems: {
        auto* list = static_cast<QListWidget*>(object);
        for (int i = 0; i < list->count() && i < entries.size(); ++i)
            list->item(i)->setText(entries[i]);
        break;
    }
    case Kind::GridColumn:
        // part holds the column's field name, recorded at collection.
        static_cast<ui::DBGrid*>(object)->setColumnTitle(part, text);
        break;
    }
}

lang::LoadResult FormTranslator::load() {
    // Targets are collected on the first load and kept. Later loads send the English recorded
    // then, not the controls' texts, which are already translated by that time.
    if (!m_collected)
        collectTargets();
    // With the form deleted there is nothing to translate, and an empty result is returned.
    if (!m_form)
        return {};

    QVector<lang::KeyText> entries;
    entries.reserve(m_targets.size());
    for (const Target& target : m_targets)
        entries.push_back({target.key, target.english});
    const lang::LoadResult result = lang::loadSectionTexts(langFilePath(), m_form->objectName(), entries);

    // entries and m_targets share their indices. Each object gets the text left in its entry by
    // loadSectionTexts, and objects deleted since collection are skipped.
    for (qsizetype i = 0; i < m_targets.size(); ++i)
        if (QObject* object = m_targets[i].object)
            applyText(object, m_targets[i].kind, entries[i].text, m_targets[i].part);
    return result;
}

lang::MessageSink messageBoxSink(QWidget* parent) {
    // Guarded so that a box opened after the parent is deleted gets no parent instead of a
    // dangling one.
    QPointer<QWidget> owner(parent);
    return [owner](const QString& message) {
        QMessageBox box(QMessageBox::Warning, QString(), message, QMessageBox::Ok, owner);
        // Messages are shown literally, never as rich text.
        box.setTextFormat(Qt::PlainText);
        ui::keepTitleWhole(box);
        // Modal: returns once the user closes the box.
        box.exec();
    };
}

} // namespace kelmora::widgets
