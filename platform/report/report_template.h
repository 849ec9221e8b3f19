#pragma once

#include "platform/report/report_model.h"

#include <QByteArray>
#include <QString>

namespace kelmora::report {

// A template that cannot be read: the file, the line (from 1; 0 when the
// file could not be opened) and what is wrong there.
class TemplateError : public ReportError {
public:
    TemplateError(const QString& file, int line, const QString& reason);
    const QString& file() const { return m_file; }
    int line() const { return m_line; }
    const QString& reason() const { return m_reason; }

private:
    QString m_file;
    int m_line;
    QString m_reason;
};

// The largest template file, and the largest picture file it names.
constexpr qint64 kMaxTemplateFileSize = 16 * 1024 * 1024;

// Reads a report template (docs/report-templates.md). `fileName` names
// the source in errors. Pictures named by a relative "src" are looked for
// next to the file. Throws TemplateError.
ReportDesign readTemplate(const QByteArray& xml, const QString& fileName);
ReportDesign readTemplateFile(const QString& path);

} // namespace kelmora::report
