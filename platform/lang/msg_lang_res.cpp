/*
 * MsgLangRes keeps two lists: the built-in lines given at construction and the live lines that
 * getMsg searches. load rebuilds the live list from the built-in one, with the form's section of
 * the language file laid over it. parseCatalogueLines turns raw catalogue bytes into key and text
 * pairs.
 */
#include "platform/lang/msg_lang_res.h"

#include "platform/lang/language_file.h"

#include <utility>

namespace kelmora::lang {

MsgLangRes::MsgLangRes(const QString& formName, QVector<KeyText> builtIn, const QString& langFileName)
    : LangComponent(langFileName)
    , m_formName(formName)
    , m_builtIn(std::move(builtIn))
    , m_lines(m_builtIn) {}

QString MsgLangRes::getMsg(const QString& key) const {
    for (const KeyText& line : m_lines)
        if (line.key.compare(key, Qt::CaseInsensitive) == 0)
            return line.text;
    return QString();
}

LoadResult MsgLangRes::load() {
    // Each load starts from the built-in copy, so texts from an earlier load never carry over into
    // this one.
    QVector<KeyText> lines = m_builtIn;
    const LoadResult result = loadSectionTexts(langFilePath(), m_formName, lines);
    m_lines = std::move(lines);
    return result;
}

QVector<KeyText> parseCatalogueLines(const QByteArray& data) {
    QVector<KeyText> lines;
    // The three-byte marker tested at the start is dropped before the rest is decoded as UTF-8.
    const QString text = QString::fromUtf8(data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data);
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Only the first '=' splits the line, so a text may itself contain '='; the key is not
        // trimmed.
        lines.push_back({line.left(eq), LanguageFile::unescape(line.mid(eq + 1))});
    }
    return lines;
}

} // namespace kelmora::lang
