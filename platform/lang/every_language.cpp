/*
 * Collects the texts a key has in every constants file in the program folder, keeping each parsed
 * file by its absolute path and reading it again only when its modification time or size differs
 * from the stored one. textsInEveryLanguage puts the current and English texts ahead of the files'
 * texts, and addOnce drops empty texts and repeats.
 */
#include "platform/lang/every_language.h"

#include "platform/core/program_folder.h"
#include "platform/lang/language_file.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <map>
#include <memory>

namespace kelmora::lang {

namespace {

// A new entry has no file yet, so its first lookup always reads the file; modified and size are
// then the stamp compared on later lookups.
struct ReadFile {
    QDateTime modified;
    qint64 size = -1;
    std::unique_ptr<LanguageFile> file;
};

// The constants files read so far, by path.
std::map<QString, ReadFile>& readFiles() {
    static std::map<QString, ReadFile> files;
    return files;
}

const LanguageFile& fileAt(const QFileInfo& info) {
    ReadFile& read = readFiles()[info.absoluteFilePath()];
    // A changed modification time or size replaces the parsed file in place, so the returned
    // reference points at the new one.
    if (!read.file || read.modified != info.lastModified() || read.size != info.size()) {
        read.file = std::make_unique<LanguageFile>(info.absoluteFilePath());
        read.modified = info.lastModified();
        read.size = info.size();
    }
    return *read.file;
}

// Keeps the order in which texts are first seen, so the same word found in two files is listed
// once, at its first place.
void addOnce(QStringList& texts, const QString& text) {
    if (!text.isEmpty() && !texts.contains(text))
        texts << text;
}

} // namespace

QStringList textsInLanguageFiles(const QStringList& sections, const QString& key) {
    const QDir folder(programFolder());
    // QDir::Name sorts the matches by file name, and that order decides the order of the returned
    // texts.
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("Kelmora.Constants.*")},
                                                     QDir::Files | QDir::Readable, QDir::Name);
    QStringList texts;
    for (const QFileInfo& info : files) {
        const LanguageFile& file = fileAt(info);
        for (const QString& section : sections)
            addOnce(texts, file.text(section, key));
    }
    return texts;
}

QStringList textsInEveryLanguage(const QString& current, const QString& english, const QStringList& sections,
                                 const QString& key) {
    QStringList texts;
    addOnce(texts, current);
    addOnce(texts, english);
    for (const QString& text : textsInLanguageFiles(sections, key))
        addOnce(texts, text);
    return texts;
}

} // namespace kelmora::lang
