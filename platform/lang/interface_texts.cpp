/*
 * Holds four tables of interface texts, each filled once from a bracketed section of an embedded
 * English resource. Texts set at run time override the built-in ones until restoreBuiltIn clears
 * them all. Identifiers are case-folded before lookup except in tables built to match case, and of
 * the four only the report table folds. Also turns bar-separated file filters into Qt's ";;" form
 * and splits form entries into name and value pairs.
 */
#include "platform/lang/interface_texts.h"

#include "platform/lang/language_file.h"

#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>

// Resources of a static library are registered by hand, outside any namespace.
static void initInterfaceTextResources() {
    Q_INIT_RESOURCE(interface_texts);
}

namespace kelmora::lang {

namespace {

// The lambda runs once, on the first call; the resource must be registered before QFile can open
// the ":/" path, and a missing resource ends the program through qFatal.
const QHash<QString, QVector<KeyText>>& builtInTables() {
    static const QHash<QString, QVector<KeyText>> tables = [] {
        initInterfaceTextResources();
        QFile file(QStringLiteral(":/lang/interface_texts_en.txt"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("interface text resource is missing");
        return parseTextTables(file.readAll());
    }();
    return tables;
}

} // namespace

// Keys are stored under their normalized form; when two lines share a key, the later text replaces
// the earlier in the hash, while identifiers() still lists both.
InterfaceTexts::InterfaceTexts(QVector<KeyText> builtIn, bool identifiersMatchCase)
    : m_matchCase(identifiersMatchCase)
    , m_builtIn(std::move(builtIn)) {
    for (const KeyText& line : m_builtIn)
        m_builtInByKey.insert(normalized(line.key), line.text);
}

QString InterfaceTexts::normalized(const QString& id) const {
    return m_matchCase ? id : id.toCaseFolded();
}

// A set text wins over the built-in one, and an unknown identifier gives an empty string. The
// mutex guards only m_set, since the built-in maps are filled in the constructor and set never
// touches them.
QString InterfaceTexts::text(const QString& id) const {
    const QString key = normalized(id);
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_set.constFind(key);
        if (it != m_set.constEnd())
            return *it;
    }
    return m_builtInByKey.value(key);
}

QString InterfaceTexts::text(const QString& id, std::initializer_list<MessageArg> args) const {
    return substitutePlaceholders(text(id), args);
}

QString InterfaceTexts::builtInText(const QString& id) const {
    return m_builtInByKey.value(normalized(id));
}

QStringList InterfaceTexts::identifiers() const {
    QStringList ids;
    ids.reserve(m_builtIn.size());
    for (const KeyText& line : m_builtIn)
        ids << line.key;
    return ids;
}

void InterfaceTexts::set(const QString& id, const QString& text) {
    QMutexLocker lock(&m_mutex);
    m_set.insert(normalized(id), text);
}

void InterfaceTexts::restoreBuiltIn() {
    QMutexLocker lock(&m_mutex);
    m_set.clear();
}

InterfaceTexts& gridTexts() {
    // A section missing from the resource gives an empty table, whose lookups all return empty
    // strings.
    static InterfaceTexts texts(builtInTables().value(QStringLiteral("Grid")), true);
    return texts;
}

InterfaceTexts& messageTexts() {
    static InterfaceTexts texts(builtInTables().value(QStringLiteral("Messages")), true);
    return texts;
}

InterfaceTexts& reportTexts() {
    static InterfaceTexts texts(builtInTables().value(QStringLiteral("Report")), false);
    return texts;
}

InterfaceTexts& reportScriptTexts() {
    static InterfaceTexts texts(builtInTables().value(QStringLiteral("ReportScript")), true);
    return texts;
}

// A UTF-8 byte order mark is dropped first. Lines before any "[...]" header go to the section with
// an empty name, and a line with no "=" or one starting with "=" is skipped. For example "[Grid]"
// followed by "Ok=Fine" adds Ok with the unescaped text Fine under Grid.
QHash<QString, QVector<KeyText>> parseTextTables(const QByteArray& data) {
    QHash<QString, QVector<KeyText>> tables;
    const QString all = QString::fromUtf8(data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data);
    QString section;
    for (QString line : all.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        tables[section].push_back({line.left(eq), LanguageFile::unescape(line.mid(eq + 1))});
    }
    return tables;
}

// Parts come in description and pattern pairs, and a trailing unpaired part is ignored. For
// example "Text files (*.txt)|*.txt;*.csv|All|*" gives "Text files (*.txt *.csv);;All (*)": the
// description's own trailing parenthesis is removed, and the patterns are joined with spaces.
QString qtFileFilter(const QString& barFilter) {
    static const QRegularExpression ownPattern(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = barFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';')))
            if (!p.trimmed().isEmpty())
                patterns << p.trimmed();
        if (patterns.isEmpty())
            continue;
        QString description = parts[i];
        description.remove(ownPattern);
        description = description.trimmed();
        const QString list = patterns.join(QLatin1Char(' '));
        filters << (description.isEmpty() ? list
                                          : description + QStringLiteral(" (") + list + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

// Lines are split only on CRLF, and only the first "=" separates name from value, so a value may
// itself contain "=".
QVector<FormProperty> formEntryProperties(const QString& entry) {
    QVector<FormProperty> properties;
    for (const QString& line : entry.split(QStringLiteral("\r\n"))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        properties.push_back({line.left(eq), line.mid(eq + 1)});
    }
    return properties;
}

} // namespace kelmora::lang
