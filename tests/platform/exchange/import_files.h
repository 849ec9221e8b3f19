#pragma once

// Source files for the import tests, made in the test: text with chosen
// bytes, workbooks through libxlsxwriter, old Excel workbooks converted
// by LibreOffice (once per build: it is slow to start).

#include "platform/exchange/import_source.h"
#include "tests/platform/exchange/export_readers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <xlsxwriter.h>

#include <map>
#include <memory>
#include <vector>

namespace kelmora::test {

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

using Sheet = std::vector<QVariantList>; // rows; QString, double, bool or null cells

// A workbook with the sheets in order; cells written as their type. With
// `streamed`, rows are written as they come and texts stored in their
// cells, as writers of big workbooks do.
inline void writeXlsx(const QString& path, const std::vector<std::pair<QString, Sheet>>& sheets,
                      bool streamed = false) {
    lxw_workbook_options options{};
    options.constant_memory = streamed ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    ASSERT_NE(book, nullptr);
    for (const auto& [name, rows] : sheets) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, name.toUtf8().constData());
        for (size_t r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows[r].size(); ++c) {
                const QVariant& v = rows[r][c];
                if (v.isNull())
                    continue;
                if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int)
                    worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
                else if (v.typeId() == QMetaType::Bool)
                    worksheet_write_boolean(sheet, lxw_row_t(r), lxw_col_t(c), v.toBool(), nullptr);
                else
                    worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c),
                                           v.toString().toUtf8().constData(), nullptr);
            }
        }
    }
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

// An .xls made by LibreOffice from UTF-8 CSV text, through the conversions
// kept beside the test program: the same text is converted once per build,
// not once per case. Empty (with a test failure) when the conversion fails.
inline QString xlsFromCsv(const QString& name, const QByteArray& csv) {
    static std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    static std::map<QString, QString> made;
    if (auto it = made.find(name); it != made.end())
        return it->second;
    const QString csvPath = QDir(dir->path()).filePath(name + QStringLiteral(".csv"));
    writeBytes(csvPath, csv);
    const QString error =
        convertWithOffice({csvPath}, QStringLiteral("xls"), dir->path(), QStringLiteral("CSV:44,34,76,1"));
    if (!error.isEmpty()) {
        ADD_FAILURE() << "LibreOffice failed: " << error.toStdString();
        return {};
    }
    const QString xls = QDir(dir->path()).filePath(name + QStringLiteral(".xls"));
    if (!QFile::exists(xls)) {
        ADD_FAILURE() << "LibreOffice wrote no " << xls.toStdString();
        return {};
    }
    made[name] = xls;
    return xls;
}

// Every row a source gives, in order.
inline std::vector<QVariantList> readAll(exchange::ImportSource& source) {
    std::vector<QVariantList> rows;
    QVariantList row;
    while (source.next(row))
        rows.push_back(row);
    return rows;
}

} // namespace kelmora::test
