// Export and import profiles (JSON files a user may be handed).
#include "platform/exchange/exchange_profile.h"
#include "platform/exchange/import_profile.h"
#include "tests/fuzz/fuzz_common.h"

// Loads the same bytes both as an export and as an import profile, each in its own try, so a
// refusal as one kind still lets the other parser run; toJson then walks whatever was loaded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelmora;
    const QString path = fuzz::inputFile(".json");
    fuzz::writeFile(path, reinterpret_cast<const char*>(data), size);
    try {
        (void)exchange::loadExportProfile(path).toJson();
    } catch (const exchange::ExchangeError&) {
    }
    try {
        (void)exchange::loadImportProfile(path).toJson();
    } catch (const exchange::ExchangeError&) {
    }
    return 0;
}
