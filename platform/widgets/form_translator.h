#pragma once

#include "platform/lang/lang_component.h"
#include "platform/lang/language_switch.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class QObject;
class QWidget;

namespace kelmora::widgets {

// A form's caption translator. Switched on, it takes from the language
// file's section of the form (the form's objectName) the texts of
//   - "<Name>.Caption": the form's window title, and the caption of each
//     widget or action found by objectName: label and button texts, group
//     box and menu titles, dock widget titles, actions' texts, and the tab
//     text of a tab-widget page;
//   - "<Name>.Tabs" and "<Name>.Items": the tab texts of a tab bar and the
//     items of a combo box or list widget, one text per list, the entries
//     separated by line breaks;
//   - "<Grid>.<Field>.Caption": the title of a data grid's column (its
//     field name where it has none). Buttons that draw a caption of their
//     own (a "caption" property) are translated through it.
// Tree and table widgets are not translated, nor the inner parts of Qt's
// composite controls (a combo box's editor, a tab bar's scroll buttons).
// Controls named in ignoredControls keep their texts. A text the file lacks keeps the
// design-time English text and is written into the file. Every text is
// shown as plain text, also where Qt would guess rich text from markup
// (labels, the tooltips tool buttons take from their actions).
class FormTranslator : public lang::LangComponent {
public:
    explicit FormTranslator(QWidget* form, const QStringList& ignoredControls = {},
                            const QString& langFileName = QString());

    QWidget* form() const { return m_form; }
    const QStringList& ignoredControls() const { return m_ignored; }

protected:
    lang::LoadResult load() override;

private:
    enum class Kind { WindowTitle, Text, Title, TabPage, TabBarTabs, ComboItems, ListItems, GridColumn };
    struct Target {
        QPointer<QObject> object;
        Kind kind;
        QString key;
        QString english; // the design-time text
        QString part;    // GridColumn: the column's field
    };

    void collectTargets();
    void collectFrom(QObject* parent);
    void addTarget(QObject* object);
    static QString currentText(QObject* object, Kind kind);
    static void applyText(QObject* object, Kind kind, const QString& text, const QString& part);

    QPointer<QWidget> m_form;
    QStringList m_ignored;
    bool m_collected = false;
    QVector<Target> m_targets;
};

// The controls that keep their texts in every language.
inline QStringList aboutBoxIgnoredControls() {
    return {QStringLiteral("Label1"), QStringLiteral("Label2")};
}
inline QStringList signInIgnoredControls() {
    return {QStringLiteral("Label3")};
}

// Shows the language switch's messages in a warning box over the parent.
lang::MessageSink messageBoxSink(QWidget* parent);

} // namespace kelmora::widgets
