// The worksheet of a workbook without shared texts: the streamed reader.
// The input is the worksheet's XML, put into a package.
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelmora;
    const QString path = fuzz::inputFile(".xlsx");
    fuzz::writeWorkbook(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), nullptr);
    try {
        fuzz::drain(exchange::openXlsxSource(path, QString()));
    } catch (const exchange::SourceError&) {
    }
    return 0;
}
