/*
 * Reads a language file into sections and entries with their byte offsets, and writes missing keys
 * back while every other byte stays as it was. The constructor reads at most kMaxSize + 1 bytes
 * and calls parse(), which records where each entry's text ends and where each section's next key
 * goes. addMissing() turns requests into byte insertions keyed by offset in m_pending, or into
 * lines of new sections. contentWithChanges() splices these into the original bytes, and save()
 * replaces the file through QSaveFile, then parses again so the offsets match the new content.
 */
#include "platform/lang/language_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kelmora::lang {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Writable for this process and marked writable at all. The second test
// keeps a file or folder whose mode has no write bit read-only also for a
// process that could override the mode (root).
bool isWritablePath(const QFileInfo& info) {
    const QFile::Permissions anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.isWritable() && (info.permissions() & anyWrite);
}

} // namespace

LanguageFile::LanguageFile(const QString& path)
    : m_path(path) {
    const QFileInfo info(path);
    // A missing path that is not a symlink stays Missing, reading as empty, and save() may create
    // it; a dangling symlink goes on, fails to open and becomes Unreadable, so it is never
    // written.
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        m_state = State::Unreadable;
        return;
    }
    // Never more than the limit is read, also from a file that grows or
    // reports no size (a pipe, a device).
    if (file.size() > kMaxSize) {
        m_state = State::TooLarge;
        return;
    }
    m_data = file.read(kMaxSize + 1);
    if (file.error() != QFileDevice::NoError) {
        m_state = State::Unreadable;
        m_data.clear();
        return;
    }
    // Reading one byte past the limit tells a file of exactly kMaxSize bytes (kept) from a longer
    // one (refused), also when size() reported too little.
    if (m_data.size() > kMaxSize) {
        m_state = State::TooLarge;
        m_data.clear();
        return;
    }
    m_state = State::Read;
    parse();
}

QString LanguageFile::refusal() const {
    if (m_state != State::TooLarge)
        return {};
    return QStringLiteral("The language file %1 is larger than 1 MB; it was not read.").arg(m_path);
}

void LanguageFile::parse() {
    m_sections.clear();
    m_entries.clear();
    // New lines use the ending of the first line: "\r\n" only when its '\n' follows a CR; a file
    // without any break keeps the default "\n".
    const qsizetype firstBreak = m_data.indexOf('\n');
    if (firstBreak > 0 && m_data.at(firstBreak - 1) == '\r')
        m_eol = "\r\n";

    // A UTF-8 byte-order mark is skipped for parsing but stays in m_data, so offsets count from
    // the file's first byte and a save keeps the mark.
    qsizetype pos = m_data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Stays -1 until the first header, so key lines before any section are ignored.
    int section = -1;
    while (pos < m_data.size()) {
        qsizetype breakAt = m_data.indexOf('\n', pos);
        const bool hasBreak = breakAt >= 0;
        if (!hasBreak)
            breakAt = m_data.size();
        // lineEnd includes the '\n', and textEnd leaves out a trailing CR: "A=b\r\n" at pos 0
        // gives breakAt 4, lineEnd 5 and textEnd 3.
        const qsizetype lineEnd = hasBreak ? breakAt + 1 : breakAt;
        qsizetype textEnd = breakAt;
        if (textEnd > pos && m_data.at(textEnd - 1) == '\r')
            --textEnd;

        qsizetype start = pos;
        while (start < textEnd && isBlank(m_data.at(start)))
            ++start;
        const QByteArray line = m_data.mid(start, textEnd - start);

        if (line.startsWith('[')) {
            // Without a ']', the rest of the line is the name. Each header becomes its own
            // Section, so a repeated name gives two, and new keys go after the header until an
            // entry follows.
            const qsizetype close = line.lastIndexOf(']');
            const QByteArray name = close < 0 ? line.mid(1) : line.mid(1, close - 1);
            m_sections.push_back({QString::fromUtf8(name).trimmed(), lineEnd, !hasBreak});
            section = int(m_sections.size()) - 1;
        } else if (!line.isEmpty() && !line.startsWith(';') && !line.startsWith('#') && section >= 0) {
            // The '=' is searched from the key's first byte but is taken only inside this line's
            // text, so a '=' on a later line does not count.
            const qsizetype eq = m_data.indexOf('=', start);
            if (eq >= 0 && eq < textEnd) {
                const QString key = QString::fromUtf8(m_data.mid(start, eq - start)).trimmed();
                const QString text = unescape(QString::fromUtf8(m_data.mid(eq + 1, textEnd - eq - 1)));
                m_entries.push_back({section, key, text, textEnd, lineEnd});
                // Each entry moves the section's insertion point to just after its line, so added
                // keys follow the section's last entry and come before any comments or blank lines
                // after it.
                m_sections[section].insertAt = lineEnd;
                m_sections[section].needsBreakBefore = !hasBreak;
            }
        }
        pos = lineEnd;
    }
}

int LanguageFile::findSection(const QString& name) const {
    for (int i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The search runs in file order, so the first entry of a section and key wins, also across
// repeated sections.
const LanguageFile::Entry* LanguageFile::findEntry(const QString& section, const QString& key) const {
    for (const Entry& entry : m_entries)
        if (entry.key.compare(key, Qt::CaseInsensitive) == 0 &&
            m_sections[entry.section].name.compare(section, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

QString LanguageFile::text(const QString& section, const QString& key) const {
    const Entry* entry = findEntry(section, key);
    return entry ? entry->text : QString();
}

bool LanguageFile::isPending(const QString& section, const QString& key) const {
    for (const Pending& p : m_pendingKeys)
        if (p.section.compare(section, Qt::CaseInsensitive) == 0 &&
            p.key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray LanguageFile::entryLine(const QString& key, const QString& text) const {
    return key.toUtf8() + '=' + escape(text).toUtf8() + m_eol;
}

void LanguageFile::addMissing(const QString& section, const QString& key, const QString& text) {
    // A second request for the same section and key, in any letter case, is dropped until save()
    // clears the list.
    if (isPending(section, key))
        return;
    if (const Entry* entry = findEntry(section, key)) {
        if (!entry->text.isEmpty())
            return;
        if (text.isEmpty())
            return; // an empty entry already says what the line would say
        m_pendingKeys.push_back({section, key});
        // An empty entry is filled in place: the escaped text is inserted at its textEnd, before
        // any CR, so "Key=" becomes "Key=Text" on the same line.
        m_pending[entry->textEnd] += escape(text).toUtf8();
        return;
    }
    m_pendingKeys.push_back({section, key});
    const int index = findSection(section);
    if (index >= 0) {
        const Section& s = m_sections[index];
        QByteArray& bytes = m_pending[s.insertAt];
        // When the section's last line ends the file without a break, a line ending goes first so
        // the key starts its own line; this is only needed for the first insertion at that offset.
        if (bytes.isEmpty() && s.needsBreakBefore)
            bytes += m_eol;
        bytes += entryLine(key, text);
        return;
    }
    // A section absent from the file collects its lines, matched regardless of case, under a
    // single new header.
    for (NewSection& s : m_newSections) {
        if (s.name.compare(section, Qt::CaseInsensitive) == 0) {
            s.lines += entryLine(key, text);
            return;
        }
    }
    m_newSections.push_back({section, entryLine(key, text)});
}

QByteArray LanguageFile::contentWithChanges() const {
    QByteArray out;
    out.reserve(m_data.size() + 256);
    qsizetype pos = 0;
    // std::map yields the offsets in ascending order, so the original bytes are copied once, in
    // order, with each insertion at its offset.
    for (const auto& [offset, bytes] : m_pending) {
        out += m_data.mid(pos, offset - pos);
        out += bytes;
        pos = offset;
    }
    out += m_data.mid(pos);
    for (const NewSection& s : m_newSections) {
        // Before each new section the output ends its last line and gets one blank line, except
        // when it is empty or only a byte-order mark; a created file starts with the header.
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += m_eol;
        if (!out.isEmpty() && out != "\xEF\xBB\xBF")
            out += m_eol;
        out += '[' + s.name.toUtf8() + ']' + m_eol + s.lines;
    }
    return out;
}

bool LanguageFile::save() {
    if (!hasChanges())
        return true;
    // These states keep no bytes in m_data, so a write would replace the file's content with the
    // additions alone.
    if (m_state == State::Unreadable || m_state == State::TooLarge)
        return false;
    const QFileInfo info(m_path);
    // The file and its folder must both be writable, since QSaveFile writes a temporary file in
    // the folder and then renames it over the file.
    if (info.exists() && !isWritablePath(info))
        return false;
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir() || !isWritablePath(folder))
        return false;

    const QByteArray content = contentWithChanges();
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(content) != content.size()) {
        // Cancelling after a short write leaves the old file as it was.
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;

    // The written content becomes the file's bytes and is parsed again, because the old offsets no
    // longer fit; a file that was Missing is now Read.
    m_data = content;
    m_state = State::Read;
    m_pending.clear();
    m_pendingKeys.clear();
    m_newSections.clear();
    parse();
    return true;
}

QString LanguageFile::escape(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Each character is mapped on its own and unescape reads pairs from the left, so
    // unescape(escape(t)) gives back t; "a\b" is written as "a\\b".
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

QString LanguageFile::unescape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash before any other character, or at the end, is kept: "C:\temp" reads as
        // written, and "\\n" gives a backslash followed by 'n'.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(i + 1);
            if (next == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                ++i;
                continue;
            }
            if (next == QLatin1Char('n')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (next == QLatin1Char('r')) {
                out += QLatin1Char('\r');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace kelmora::lang
