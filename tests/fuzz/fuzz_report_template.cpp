// Fuzz target for the report template reader: any bytes are read as a
// template. A refusal (ReportError) is the expected answer; anything else
// escaping, a crash or a sanitizer report is a fault.
//
// Built outside CMake with clang's libFuzzer, AddressSanitizer and UBSan,
// from the repository root:
//   /usr/lib/qt6/libexec/rcc -name interface_texts platform/lang/interface_texts.qrc -o /tmp/qrc_texts.cpp
//   clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -I. \
//     $(pkg-config --cflags Qt6Core Qt6Gui) tests/fuzz/report_template_fuzz.cpp \
//     platform/report/report_template.cpp platform/report/report_model.cpp \
//     platform/report/report_texts.cpp platform/core/regular_file.cpp \
//     platform/lang/interface_texts.cpp platform/lang/language_file.cpp \
//     platform/lang/placeholders.cpp platform/core/program_folder.cpp /tmp/qrc_texts.cpp \
//     $(pkg-config --libs Qt6Core Qt6Gui) -o report_template_fuzz
//   ./report_template_fuzz -max_len=65536 -timeout=60 corpus/   # seeds: reports/Reports/*.fr3

#include "platform/report/report_template.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Pictures named by a relative "src" are looked for in a folder that
    // does not exist; absolute ones are read (regular files only).
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        kelmora::report::readTemplate(xml, QStringLiteral("/nonexistent-fuzz-folder/Fuzz.fr3"));
    } catch (const kelmora::report::ReportError&) {
    }
    return 0;
}
