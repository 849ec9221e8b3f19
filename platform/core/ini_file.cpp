/*
 * Parses an INI file once, in the constructor, into an ordered list of section, key and value
 * entries. Lookups scan that list case-insensitively, and the first match wins.
 */
#include "platform/core/ini_file.h"

#include <QFile>

namespace kelmora {

namespace {

QString tooLargeText(const QString& path) {
    return QStringLiteral("The settings file %1 is larger than 1 MB; it was not read.").arg(path);
}

} // namespace

IniFile::IniFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Set as soon as the file opens, so a file refused for its size still reports that it exists.
    m_exists = true;
    // Never more than the limit is read, also from a file that grows or
    // reports no size (a pipe, a device).
    if (file.size() > kMaxSize) {
        m_error = tooLargeText(path);
        return;
    }
    // Reading one byte past the limit reveals a file that grew after its size was checked.
    QByteArray data = file.read(kMaxSize + 1);
    if (data.size() > kMaxSize) {
        m_error = tooLargeText(path);
        return;
    }
    // The three bytes matched here are dropped so that they do not become part of the first line's
    // name.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QString text = QString::fromUtf8(data);
    QString section;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            const int close = trimmed.indexOf(QLatin1Char(']'));
            // A header without ']' takes the rest of the line, so '[WebPanel' gives WebPanel; keys
            // before any header get an empty section.
            section = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // Only one pair of enclosing quotes is removed; a lone '"' is kept because it is shorter
        // than two characters.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        m_entries.push_back({section, line.left(eq).trimmed(), value});
    }
}

const IniFile::Entry* IniFile::find(const QString& section, const QString& key) const {
    for (const Entry& e : m_entries)
        if (e.section.compare(section, Qt::CaseInsensitive) == 0 &&
            e.key.compare(key, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    const Entry* e = find(section, key);
    return e ? e->value : defaultValue;
}

} // namespace kelmora
