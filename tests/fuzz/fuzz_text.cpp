// Delimited text: the first byte chooses the options, the rest is the file.
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelmora;
    if (size < 1)
        return 0;
    exchange::TextOptions options;
    // Bits 0-1 pick the delimiter, bit 2 set means no quote character, bit 3 picks single over
    // double quote, bit 4 clear means a header row, bits 5-6 pick the encoding; bit 7 is unused.
    // For example 0x25 gives ';', no quote, a header row and windows-1251.
    const uint8_t o = data[0];
    const char delimiters[] = {',', ';', '\t', '|'};
    options.delimiter = QLatin1Char(delimiters[o & 3]);
    options.quote = (o & 4) ? QChar() : QChar(QLatin1Char((o & 8) ? '\'' : '"'));
    options.headerRow = (o & 16) == 0;
    const char* encodings[] = {"UTF-8", "windows-1251", "UTF-16LE", "ISO-8859-1"};
    options.encoding = QString::fromLatin1(encodings[(o >> 5) & 3]);
    const QString path = fuzz::inputFile(".csv");
    fuzz::writeFile(path, reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        fuzz::drain(exchange::openTextSource(path, options));
    } catch (const exchange::SourceError&) {
    }
    return 0;
}
