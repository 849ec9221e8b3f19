#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <map>

namespace kelmora::lang {

// One language file: texts per form (a section "[FormName]") and key, one
// "Key=Text" line each, UTF-8.
//
//   ; a comment
//   [MainForm]
//   StrAccessdenied=Zugriff verweigert!
//   Label1.Caption=Benutzer
//
// Section and key names match regardless of letter case; the first entry of
// a section and key wins (a section may stand more than once). The key is the part before the first '='
// with surrounding blanks removed; the text is everything after it, exactly
// as written. Inside a text "\n" stands for a line break, "\r" for a carriage
// return and "\\" for a backslash; any other backslash is an ordinary
// character. Lines starting with ';' or '#' are comments, lines without '='
// and key lines before the first section are ignored. An empty text counts
// as missing.
//
// Missing keys are added with addMissing() and written by save() in one
// atomic replacement of the file that keeps every other byte as it was.
class LanguageFile {
public:
    enum class State {
        Missing,    // no file of that name: reads as empty, save() creates it
        Read,       // read in full
        Unreadable, // exists but cannot be read: reads as empty, never written
        TooLarge,   // larger than kMaxSize: not read at all, reads as empty, never written
    };

    // The largest language file that is read (1 MB).
    static constexpr qint64 kMaxSize = 1024 * 1024;

    explicit LanguageFile(const QString& path);

    const QString& path() const { return m_path; }
    State state() const { return m_state; }
    // Why the file was refused (TooLarge), naming it; empty otherwise.
    QString refusal() const;

    // The text of the key in the form's section; empty when there is none.
    QString text(const QString& section, const QString& key) const;

    // Records a text for a key that text() finds empty: an entry with an
    // empty text is filled in place, otherwise the key is added after the
    // last entry of the section's first occurrence, or in a new section at
    // the end of the file.
    // A key already recorded is left as first recorded.
    void addMissing(const QString& section, const QString& key, const QString& text);

    bool hasChanges() const { return !m_pending.empty() || !m_newSections.isEmpty(); }

    // The file's bytes with the recorded changes applied.
    QByteArray contentWithChanges() const;

    // Writes the recorded changes (nothing when there are none). Fails, and
    // leaves the file untouched, when the file or its folder is read-only,
    // the file could not be read, or the replacement could not be written.
    bool save();

    static QString escape(const QString& text);
    static QString unescape(const QString& text);

private:
    struct Entry {
        int section; // index into m_sections
        QString key;
        QString text;
        qsizetype textEnd; // byte offset where the text of the line ends
        qsizetype lineEnd; // byte offset after the line break (or end of data)
    };
    struct Section {
        QString name;
        qsizetype insertAt;    // where new keys of the section go
        bool needsBreakBefore; // insertAt is at the end of data without a line break
    };
    struct Pending {
        QString section;
        QString key;
    };
    struct NewSection {
        QString name;
        QByteArray lines;
    };

    void parse();
    int findSection(const QString& name) const;
    const Entry* findEntry(const QString& section, const QString& key) const;
    bool isPending(const QString& section, const QString& key) const;
    QByteArray entryLine(const QString& key, const QString& text) const;

    QString m_path;
    State m_state = State::Missing;
    QByteArray m_data;
    QByteArray m_eol = "\n";
    QVector<Section> m_sections;
    QVector<Entry> m_entries;

    QVector<Pending> m_pendingKeys;
    std::map<qsizetype, QByteArray> m_pending; // insertions by byte offset
    QVector<NewSection> m_newSections;         // added at the end of the file
};

} // namespace kelmora::lang
