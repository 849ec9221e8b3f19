#pragma once

#include "platform/exchange/writer.h"

#include <QByteArray>
#include <QFile>

namespace kelmora::exchange::detail {

// A file written through a buffer; errors raise ExchangeError.
class OutFile {
public:
    void open(const QString& path);
    void write(const QByteArray& bytes);
    void write(const QString& text) { write(text.toUtf8()); }
    void write(const char* text) { write(QByteArray(text)); }
    void close();
    void discard();

private:
    void flush();
    QFile m_file;
    QByteArray m_buffer;
};

// The text of a value without line breaks or tabs: each becomes a space.
QString singleLine(const QString& text);
// At most `bytes` bytes of the text's UTF-8 form, never cutting a character.
QByteArray utf8Prefix(const QString& text, int bytes);
// Whether a column holds numbers (written as numbers where the format can).
bool isNumeric(db::FieldType type);

std::unique_ptr<Writer> makeCsvWriter();
std::unique_ptr<Writer> makeHtmlWriter();
std::unique_ptr<Writer> makeXmlWriter();
std::unique_ptr<Writer> makeSqlWriter();
std::unique_ptr<Writer> makeSylkWriter();
std::unique_ptr<Writer> makeDifWriter();
std::unique_ptr<Writer> makeLdifWriter();
std::unique_ptr<Writer> makeRtfWriter();
std::unique_ptr<Writer> makeXlsxWriter();
std::unique_ptr<Writer> makeXlsWriter();
std::unique_ptr<Writer> makeWksWriter();
std::unique_ptr<Writer> makeWq1Writer();
std::unique_ptr<Writer> makeDocxWriter();
std::unique_ptr<Writer> makeDbfWriter();
std::unique_ptr<Writer> makeParadoxWriter();
std::unique_ptr<Writer> makeSavWriter();

} // namespace kelmora::exchange::detail

namespace kelmora::exchange::detail {

// A date-time as a spreadsheet serial number: days since 30 December
// 1899, the time of day as the fraction.
double spreadsheetSerial(const QDateTime& value);
// Whether a date-time column's value has a time of day.
bool hasTime(const QDateTime& value);

} // namespace kelmora::exchange::detail
