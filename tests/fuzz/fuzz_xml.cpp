// XML data files.
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelmora;
    const QString path = fuzz::inputFile(".xml");
    fuzz::writeFile(path, reinterpret_cast<const char*>(data), size);
    try {
        // Only SourceError, the reader's refusal, is caught; any other exception escapes and ends
        // the run as a finding.
        fuzz::drain(exchange::openXmlSource(path));
    } catch (const exchange::SourceError&) {
    }
    return 0;
}
