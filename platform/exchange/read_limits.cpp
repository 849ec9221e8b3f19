/*
 * Converts between A1 cell references and zero-based column and row numbers, and checks a
 * workbook's zip package against the limits in read_limits.h before any reader inflates it.
 * checkPackage reads only the package's directory entries and stops at the first part that breaks
 * a limit. It then throws ExchangeError naming the file and that part.
 */
#include "platform/exchange/read_limits.h"

#include "platform/exchange/value_format.h"

#include <QFile>

#include <zip.h>

namespace kelmora::exchange {

bool parseCellReference(std::string_view a, int* column, int* row, bool rowOptional) {
    // Everything up to the last '!' is taken as a sheet name and dropped, so "Data!x!C3" reads as
    // "C3".
    if (const size_t bang = a.rfind('!'); bang != std::string_view::npos)
        a.remove_prefix(bang + 1);
    size_t i = 0;
    if (i < a.size() && a[i] == '$')
        ++i;
    // At most three letters: XFD is the last column.
    int c = 0;
    const size_t letters = i;
    // The run stops after four letters, enough for c to pass kSheetColumns and be refused without
    // overflowing. "AB" gives c = 1 * 26 + 2 = 28, which is column 27.
    while (i < a.size() && i - letters < 4) {
        const char ch = a[i];
        if (ch >= 'A' && ch <= 'Z')
            c = c * 26 + (ch - 'A' + 1);
        else if (ch >= 'a' && ch <= 'z')
            c = c * 26 + (ch - 'a' + 1);
        else
            break;
        ++i;
    }
    // A reference with no letters, or a column past XFD (c above 16384), is refused.
    if (i == letters || c > kSheetColumns)
        return false;
    // With rowOptional, letters that end the text name a whole column, and row is set to -1.
    if (rowOptional && i == a.size()) {
        *column = c - 1;
        *row = -1;
        return true;
    }
    if (i < a.size() && a[i] == '$')
        ++i;
    // At most seven digits: 1048576 is the last row.
    int r = 0;
    const size_t digits = i;
    // At most eight digits are read, enough for r to pass kSheetRows and be refused.
    while (i < a.size() && a[i] >= '0' && a[i] <= '9' && i - digits < 8) {
        r = r * 10 + (a[i] - '0');
        ++i;
    }
    // A trailing character, as in "B7x" or "B$", makes the reference invalid, and so does row 0.
    if (i == digits || i != a.size() || r < 1 || r > kSheetRows)
        return false;
    *column = c - 1;
    *row = r - 1;
    return true;
}

QString columnLetters(int column) {
    QString letters;
    // This is bijective base 26. Column 27 gives n = 28: 27 % 26 = 1 prepends 'B', then n = 27 /
    // 26 = 1 prepends 'A', giving "AB". A negative column gives an empty string.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QLatin1Char(char('A' + (n - 1) % 26)));
    return letters;
}

namespace {

QString megabytes(qint64 bytes) {
    // Whole megabytes, rounded down.
    return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
}

} // namespace

void checkPackage(const QString& path, const QString& name) {
    int error = 0;
    // The consistency check refuses a package whose local headers state
    // other sizes than its directory.
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip)
        throw ExchangeError(
            QStringLiteral("The file \"%1\" is no Excel workbook that can be read.").arg(name));
    // A negative count, the library's error value, runs no iteration.
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    QString refusal;
    for (zip_int64_t i = 0; i < count && refusal.isEmpty(); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // An entry whose stat fails, or that lacks either size, makes the whole package
        // unreadable.
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
            !(st.valid & ZIP_STAT_COMP_SIZE)) {
            refusal = QStringLiteral("The file \"%1\" is no Excel workbook that can be read.").arg(name);
            break;
        }
        const QString part = QString::fromUtf8(st.name ? st.name : "");
        // Sizes are clamped to 2^62, so the conversion to qint64 stays positive.
        const qint64 size = qint64(qMin<zip_uint64_t>(st.size, zip_uint64_t(1) << 62));
        const qint64 compressed = qint64(qMin<zip_uint64_t>(st.comp_size, zip_uint64_t(1) << 62));
        // Only parts above 1 MB face the ratio test, and a zero compressed size counts as 1. For
        // example, 2 MB inflated from 8 KB is 256 times, above 200, and is refused.
        if (size > kPartBytes)
            refusal =
                QStringLiteral("The workbook \"%1\" cannot be read: its part \"%2\" states %3 inflated, "
                               "more than the %4 a part may hold.")
                    .arg(name, part, megabytes(size), megabytes(kPartBytes));
        else if (size > kRatioFloorBytes && size > kInflateRatio * qMax<qint64>(compressed, 1))
            refusal = QStringLiteral("The workbook \"%1\" cannot be read: its part \"%2\" inflates %3 times, "
                                     "more than the %4 times a part may.")
                          .arg(name, part)
                          .arg(size / qMax<qint64>(compressed, 1))
                          .arg(kInflateRatio);
    }
    // The archive is closed without writing, before any throw.
    zip_discard(zip);
    if (!refusal.isEmpty())
        throw ExchangeError(refusal);
}

} // namespace kelmora::exchange
