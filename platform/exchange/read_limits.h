#pragma once

// The bounds every import reader keeps, whatever a file states about
// itself. They are documented for users in docs/import-files.md.

#include <QString>
#include <QtGlobal>

#include <string_view>

namespace kelmora::exchange {

// One part of a workbook package (a worksheet, the shared texts) inflates
// to at most this many bytes; the workbook's own description and its
// relationships, which are read whole, to at most kSmallPartBytes.
constexpr qint64 kPartBytes = qint64(256) * 1024 * 1024;
constexpr qint64 kSmallPartBytes = qint64(16) * 1024 * 1024;
// A part bigger than kRatioFloorBytes inflates to at most kInflateRatio
// times its compressed size (deflate reaches about 1030 at best; ordinary
// worksheets 5 to 50).
constexpr qint64 kInflateRatio = 200;
constexpr qint64 kRatioFloorBytes = qint64(1) * 1024 * 1024;

// One value holds at most kValueChars characters, one record (row) at
// most kRecordChars characters in all and kMaxColumns values. In XML
// files no text or tag runs longer than kMarkupRunBytes bytes.
constexpr qsizetype kValueChars = 1024 * 1024;
constexpr qsizetype kRecordChars = 8 * 1024 * 1024;
constexpr int kMaxColumns = 16384;
constexpr qint64 kMarkupRunBytes = qint64(4) * 1024 * 1024;

// The last cell of a worksheet: column XFD, row 1,048,576.
constexpr int kSheetColumns = 16384;
constexpr int kSheetRows = 1048576;

// A cell reference in the A1 form ("B7", "$B$7", "Sheet1!B7", letters in
// either case): the column and row from 0. False for anything else,
// letters other than ASCII A-Z and anything past XFD1048576 included.
// With `rowOptional`, a reference of letters only ("B") is a column.
bool parseCellReference(std::string_view reference, int* column, int* row, bool rowOptional = false);

// Column letters of a column from 0 ("A", "XFD").
QString columnLetters(int column);

// Refuses a workbook package whose parts state more than the limits
// above, before any library reads it; the error names the file and the
// part. `name` is the file's name as the user sees it.
void checkPackage(const QString& path, const QString& name);

} // namespace kelmora::exchange
