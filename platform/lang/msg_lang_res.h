#pragma once

#include "platform/lang/lang_component.h"

#include <QString>
#include <QVector>

namespace kelmora::lang {

// A form's message catalogue: an ordered list of "Key=Text" lines with the
// form's built-in (English) texts. Switched on, it takes the texts of its
// form's section of the language file; lines the file lacks keep their
// built-in text and are written into the file. Loading never adds, removes
// or reorders lines.
class MsgLangRes : public LangComponent {
public:
    MsgLangRes(const QString& formName, QVector<KeyText> builtIn, const QString& langFileName = QString());

    // The text of the first line whose key equals the given one, letter
    // case ignored, blanks significant; empty when no line has that key.
    QString getMsg(const QString& key) const;

    const QString& formName() const { return m_formName; }
    const QVector<KeyText>& lines() const { return m_lines; }
    int count() const { return int(m_lines.size()); }

protected:
    LoadResult load() override;

private:
    QString m_formName;
    QVector<KeyText> m_builtIn;
    QVector<KeyText> m_lines;
};

// Reads catalogue lines in the language-file line format ("Key=Text", the
// same escapes); blank lines and lines starting with ';' are skipped.
QVector<KeyText> parseCatalogueLines(const QByteArray& data);

} // namespace kelmora::lang
