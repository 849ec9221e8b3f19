#pragma once

// Workbooks and Access databases are read by libraries that can end or
// corrupt the process reading them when a file is broken or hostile. The
// program therefore reads them in a process of its own, the reader
// (kelmora-reader, installed beside the program), with limits on its
// memory and processor time; the rows come back over a pipe. A reader that
// crashes, passes a limit or falls silent ends the reading with one
// message naming the file; the program itself goes on.

#include "platform/exchange/import_source.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kelmora::exchange {

struct ReaderLimits {
    qint64 memoryBytes = qint64(2) * 1024 * 1024 * 1024; // address space of the reader
    int cpuSeconds = 300;                                // processor time of the reader
    int silenceSeconds = 60;                             // longest wait for its next answer
};

ReaderLimits readerLimits();
void setReaderLimits(const ReaderLimits& limits);

// The reader program: kelmora-reader beside the running program unless
// set (tests and benchmarks set the one of their build).
QString readerProgram();
void setReaderProgram(const QString& path);

// Whether the format is read in the reader process.
bool readInReader(SourceFormat format);

// The rows and the table names of a source of such a format, read by the
// reader. Throws SourceError.
// The reader starts at once; it is waited for from the first call of
// columns() or next(), and interrupt() ends it.
std::unique_ptr<ImportSource> openReaderSource(const SourceSettings& settings);
QStringList readerTables(const SourceSettings& settings);
// The table names as the columns of a source without rows (see
// openTableList()).
std::unique_ptr<ImportSource> openReaderTableList(const SourceSettings& settings);

// The reader's own main: kelmora-reader rows|tables FORMAT MEMORY CPU TABLE PATH.
int readerMain(int argc, char** argv);

} // namespace kelmora::exchange
