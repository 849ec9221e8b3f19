// Fuzz target for the report template reader: any bytes are read as a
// template. A refusal (ReportError) is the expected answer; anything else
// escaping, a crash or a sanitizer report is a fault.
//
// Built and run by scripts/fuzz (report_template), seeded with the
// program's own templates (reports/Reports/*.fr3).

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
