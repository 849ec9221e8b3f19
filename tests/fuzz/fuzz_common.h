#pragma once

// What the fuzz targets share: the input as a file (the readers read
// files), and reading a source to its end.

#include "platform/exchange/import_source.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace kelmora::fuzz {

// A file of this process in memory-backed /dev/shm, rewritten per input.
inline QString inputFile(const char* suffix) {
    static const QString path =
        QStringLiteral("/dev/shm/kelmora-fuzz-%1%2").arg(getpid()).arg(QString::fromLatin1(suffix));
    return path;
}

inline void writeFile(const QString& path, const char* data, size_t size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    f.write(data, qint64(size));
}

// Reads every row (at most a bounded number); errors are the readers'
// ordinary answer to a bad file.
inline void drain(std::unique_ptr<exchange::ImportSource> source) {
    (void)source->columns();
    QVariantList row;
    for (int i = 0; i < 100000 && source->next(row); ++i) {
        for (const QVariant& v : row)
            (void)v.toString();
    }
}

// A workbook package around the sheet (and the shared texts when given),
// its parts stored as they are.
inline void writeWorkbook(const QString& path, const QByteArray& sheet, const QByteArray* shared) {
    QFile::remove(path);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        abort();
    static const QByteArray workbook =
        "<?xml version=\"1.0\"?><workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
        "name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    static const QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
        "Target=\"sharedStrings.xml\"/></Relationships>";
    static const QByteArray packageRels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    static const QByteArray types =
        "<?xml version=\"1.0\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></"
        "Types>";
    auto add = [&](const char* name, const QByteArray& data) {
        zip_source_t* src = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t i = zip_file_add(zip, name, src, ZIP_FL_OVERWRITE);
        zip_set_file_compression(zip, zip_uint64_t(i), ZIP_CM_STORE, 0);
    };
    add("[Content_Types].xml", types);
    add("_rels/.rels", packageRels);
    add("xl/workbook.xml", workbook);
    add("xl/_rels/workbook.xml.rels", rels);
    add("xl/worksheets/sheet1.xml", sheet);
    if (shared)
        add("xl/sharedStrings.xml", *shared);
    if (zip_close(zip) != 0) {
        // The package could not be written: a fault of this harness or the
        // machine, not of the reader; said before stopping.
        std::fprintf(stderr, "fuzz: the package %s was not written: %s\n", qPrintable(path),
                     zip_error_strerror(zip_get_error(zip)));
        abort();
    }
}

} // namespace kelmora::fuzz
