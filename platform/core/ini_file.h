#pragma once

#include <QString>
#include <QVector>

namespace kelmora {

// Reads an INI file the way Windows programs read them: section and key
// names match regardless of letter case, the value is everything after
// the first '=' (trimmed of surrounding blanks, one pair of enclosing
// double quotes removed), and no character of a value is special.
// The first section and the first key of a name win. Lines beginning with
// ';' are comments. A missing or unreadable file reads as empty.
//
// A file larger than kMaxSize is refused: it is not read (neither whole
// nor in part), reads as empty, and error() says why.
class IniFile {
public:
    static constexpr qint64 kMaxSize = 1024 * 1024; // 1 MB

    explicit IniFile(const QString& path);

    bool exists() const { return m_exists; }
    // True when the file exists but was refused for its size.
    bool refused() const { return !m_error.isEmpty(); }
    // Why the file was refused, naming it; empty when it was not.
    const QString& error() const { return m_error; }
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;

private:
    struct Entry {
        QString section;
        QString key;
        QString value;
    };
    const Entry* find(const QString& section, const QString& key) const;

    QVector<Entry> m_entries;
    bool m_exists = false;
    QString m_error;
};

} // namespace kelmora
