// Access databases through mdbtools (read in the reader process by the
// program).
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelmora;
    const QString path = fuzz::inputFile(".mdb");
    fuzz::writeFile(path, reinterpret_cast<const char*>(data), size);
    try {
        (void)exchange::accessTables(path);
        fuzz::drain(exchange::openAccessSource(path, QString()));
    } catch (const exchange::SourceError&) {
    }
    return 0;
}
