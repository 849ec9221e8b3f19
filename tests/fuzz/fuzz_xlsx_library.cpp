// A workbook with shared texts: read through liborcus. The input is the
// worksheet's XML and the shared texts' XML, split at the first NUL byte.
// liborcus ends the process on some broken XML (its assertions), which the
// program meets in its reader process; run with -fork and -ignore_crashes.
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelmora;
    const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nul = all.indexOf('\0');
    const QByteArray sheet = nul < 0 ? all : all.left(nul);
    const QByteArray shared = nul < 0 ? QByteArray("<sst><si><t>A</t></si></sst>") : all.mid(nul + 1);
    const QString path = fuzz::inputFile(".xlsx");
    fuzz::writeWorkbook(path, sheet, &shared);
    try {
        fuzz::drain(exchange::openXlsxSource(path, QString()));
    } catch (const exchange::SourceError&) {
    }
    return 0;
}
