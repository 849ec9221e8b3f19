#pragma once

// Independent readers for files the export writes: LibreOffice run
// headless (spreadsheets, documents, dBase), and small parsers for the
// text formats. Shared by the exchange tests.

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <zip.h>

#include <cstdio>
#include <vector>

namespace kelmora::test {

using Table = std::vector<QStringList>;

// Comma-separated UTF-8 text with "" quoting and line breaks inside
// quotes; records end with CR LF or LF.
inline Table parseCsv(const QString& text, QChar delimiter = QLatin1Char(',')) {
    Table rows;
    QStringList row;
    QString field;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == delimiter) {
            row << field;
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            row << field;
            rows.push_back(row);
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.isEmpty()) {
        row << field;
        rows.push_back(row);
    }
    return rows;
}

inline QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The cells of the first table of a flat OpenDocument text (.fodt): one
// row per table row, line breaks and tabs as "\n" and "\t".
inline Table parseFodtTable(const QString& path) {
    QFile f(path);
    Table rows;
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    QXmlStreamReader xml(&f);
    QString cell;
    int depth = 0, paragraphs = 0, inParagraph = 0;
    bool inCell = false;
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringView name = xml.name();
        if (xml.isStartElement()) {
            if (name == QLatin1String("table"))
                ++depth;
            else if (depth == 1 && name == QLatin1String("table-row"))
                rows.emplace_back();
            else if (depth == 1 && name == QLatin1String("table-cell")) {
                inCell = true;
                cell.clear();
                paragraphs = 0;
            } else if (inCell && name == QLatin1String("p")) {
                ++inParagraph;
                if (paragraphs++ > 0)
                    cell += QLatin1Char('\n');
            } else if (inCell && name == QLatin1String("line-break"))
                cell += QLatin1Char('\n');
            else if (inCell && name == QLatin1String("tab"))
                cell += QLatin1Char('\t');
            else if (inCell && name == QLatin1String("s")) {
                const int n = xml.attributes().value(QLatin1String("text:c")).toInt();
                cell += QString(std::max(1, n), QLatin1Char(' '));
            }
        } else if (xml.isEndElement()) {
            if (inCell && name == QLatin1String("p"))
                --inParagraph;
            if (name == QLatin1String("table")) {
                if (--depth == 0)
                    break;
            } else if (depth == 1 && name == QLatin1String("table-cell")) {
                inCell = false;
                if (!rows.empty())
                    rows.back() << cell;
            }
        } else if (xml.isCharacters() && inCell && inParagraph > 0) {
            cell += xml.text();
        }
    }
    return rows;
}

// Runs LibreOffice headless once for a group of files: each is converted
// to `target` into `outDir`. Returns the error text, empty on success.
inline QString runOffice(const QStringList& files, const QString& target, const QString& outDir,
                         const QString& inFilter) {
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        return QStringLiteral("LibreOffice (soffice) is not installed");
    // A profile of its own: several conversions may run at once.
    QTemporaryDir profile;
    QStringList args{QStringLiteral("-env:UserInstallation=") +
                         QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore")};
    if (!inFilter.isEmpty())
        args << QStringLiteral("--infilter=") + inFilter;
    args << QStringLiteral("--convert-to") << target << QStringLiteral("--outdir") << outDir << files;
    QProcess p;
    p.start(office, args);
    if (!p.waitForFinished(180000))
        return QStringLiteral("LibreOffice did not finish");
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
}

// What a file holds, for recognising a file converted before. A zip
// package (XLSX, DOCX) is taken by the contents of its parts, without the
// document properties: they carry the time the file was written.
inline QByteArray contentKey(const QString& file) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    zip_error_t zerror;
    zip_error_init(&zerror);
    zip_source_t* source =
        bytes.startsWith("PK")
            ? zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &zerror)
            : nullptr;
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &zerror) : nullptr;
    if (!archive) {
        if (source)
            zip_source_free(source);
        h.addData(bytes);
    } else {
        const zip_int64_t n = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            const QByteArray name(zip_get_name(archive, zip_uint64_t(i), 0));
            if (name.startsWith("docProps/"))
                continue;
            h.addData(name);
            if (zip_file_t* part = zip_fopen_index(archive, zip_uint64_t(i), 0)) {
                char buffer[65536];
                zip_int64_t got;
                while ((got = zip_fread(part, buffer, sizeof buffer)) > 0)
                    h.addData(QByteArrayView(buffer, got));
                zip_fclose(part);
            }
        }
        zip_discard(archive);
    }
    zip_error_fini(&zerror);
    return h.result().toHex();
}

// LibreOffice's conversions, kept beside the test program and keyed by the
// converted file's contents and the conversion: LibreOffice takes seconds
// to start, and CTest runs every case in a process of its own, so each
// file is converted once per build rather than once per case.
inline QString conversionCacheFolder() {
    QString dir = qEnvironmentVariable("KELMORA_TEST_OFFICE_CACHE");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/office-conversions");
    QDir().mkpath(dir);
    return dir;
}

// Converts each file to `target` into `outDir` (named after the file, as
// LibreOffice names it), taking earlier conversions of the same contents
// from the cache and running LibreOffice once for the rest. Returns the
// error text, empty on success.
inline QString convertWithOffice(const QStringList& files, const QString& target, const QString& outDir,
                                 const QString& inFilter = {}) {
    const QString suffix = target.section(QLatin1Char(':'), 0, 0);
    const QString cache = conversionCacheFolder();
    std::vector<QString> entries; // cache file of each file
    QCryptographicHash group(QCryptographicHash::Sha256);
    for (const QString& file : files) {
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(contentKey(file));
        h.addData(target.toUtf8());
        h.addData(inFilter.toUtf8());
        const QByteArray key = h.result().toHex().left(32);
        group.addData(key);
        entries.push_back(cache + QLatin1Char('/') + QString::fromLatin1(key) + QLatin1Char('.') + suffix);
    }
    // Cases that start at once wait for the first to convert the group,
    // then take its results.
    QLockFile lock(cache + QLatin1Char('/') + QString::fromLatin1(group.result().toHex().left(32)) +
                   QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    lock.lock();
    QStringList missing;
    std::vector<QString> cached; // cache file of each missing file
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& entry = entries[size_t(i)];
        const QString out =
            outDir + QLatin1Char('/') + QFileInfo(files[i]).completeBaseName() + QLatin1Char('.') + suffix;
        QFile::remove(out);
        if (QFile::exists(entry) && QFile::copy(entry, out))
            continue;
        missing << files[i];
        cached.push_back(entry);
    }
    if (missing.isEmpty())
        return {};
    const QString error = runOffice(missing, target, outDir, inFilter);
    if (!error.isEmpty())
        return error;
    for (qsizetype i = 0; i < missing.size(); ++i) {
        const QString out =
            outDir + QLatin1Char('/') + QFileInfo(missing[i]).completeBaseName() + QLatin1Char('.') + suffix;
        if (!QFile::exists(out))
            continue;
        // Copied under a name of its own and renamed: cases running at once
        // never read half a file.
        const QString part =
            cached[size_t(i)] + QStringLiteral(".part") + QString::number(QCoreApplication::applicationPid());
        QFile::remove(part);
        if (QFile::copy(out, part) && std::rename(QFile::encodeName(part).constData(),
                                                  QFile::encodeName(cached[size_t(i)]).constData()) != 0)
            QFile::remove(part);
    }
    return {};
}

// The CSV filter options: comma, double quote, UTF-8, from line 1, cell
// contents as stored (not as shown).
inline QString officeCsvTarget() {
    return QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false");
}

} // namespace kelmora::test
