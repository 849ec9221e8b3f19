// Hostile, broken and huge files: every reader keeps its limits and says
// which file, column and why; the libraries that can end a process read
// in the reader process, whose crash, limit or silence is one message.

#include "platform/exchange/background_source.h"
#include "platform/exchange/import_source.h"
#include "platform/exchange/read_limits.h"
#include "platform/exchange/reader_process.h"
#include "tests/platform/exchange/import_files.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace kelmora::test {
namespace {

using exchange::SourceError;
using exchange::SourceFormat;
using exchange::SourceSettings;

const char* const kNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// A workbook package of the given parts; with `shared`, a table of shared
// texts sends it through liborcus, else it is streamed. `statedSize`, when
// set, is written into the worksheet's headers in place of its size.
struct Package {
    QByteArray sheet;
    bool shared = false;
    QByteArray sharedStrings =
        "<?xml version=\"1.0\"?><sst " + QByteArray(kNs) + "><si><t>Code</t></si></sst>";
    quint32 statedSize = 0;
};

void writePackage(const QString& path, const Package& p) {
    QFile::remove(path);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    std::vector<QByteArray> keep;
    auto add = [&](const char* name, const QByteArray& data) {
        keep.push_back(data);
        zip_source_t* src =
            zip_source_buffer(zip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t i = zip_file_add(zip, name, src, ZIP_FL_OVERWRITE);
        ASSERT_GE(i, 0);
        zip_set_file_compression(zip, zip_uint64_t(i), ZIP_CM_DEFLATE, 1);
    };
    const QByteArray rel = "<Relationship Id=\"rId2\" "
                           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                           "sharedStrings\" Target=\"sharedStrings.xml\"/>";
    add("[Content_Types].xml",
        "<?xml version=\"1.0\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></"
        "Types>");
    add("_rels/.rels",
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    add("xl/workbook.xml",
        "<?xml version=\"1.0\"?><workbook " + QByteArray(kNs) +
            " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    add("xl/_rels/workbook.xml.rels",
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
            (p.shared ? rel : QByteArray()) + "</Relationships>");
    add("xl/worksheets/sheet1.xml", p.sheet);
    if (p.shared)
        add("xl/sharedStrings.xml", p.sharedStrings);
    ASSERT_EQ(zip_close(zip), 0);

    if (p.statedSize == 0)
        return;
    // The worksheet's uncompressed size, in its local header (offset 22)
    // and its directory entry (offset 24), both stating the lie.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const QByteArray name = "xl/worksheets/sheet1.xml";
    for (const auto& [signature, offset] :
         {std::pair<QByteArray, int>{"PK\x03\x04", 22}, {"PK\x01\x02", 24}}) {
        qsizetype at = 0;
        bool patched = false;
        while ((at = bytes.indexOf(signature, at)) >= 0) {
            const int nameAt = signature == "PK\x03\x04" ? 30 : 46;
            if (bytes.mid(at + nameAt, name.size()) == name) {
                std::memcpy(bytes.data() + at + offset, &p.statedSize, 4);
                patched = true;
            }
            at += 4;
        }
        ASSERT_TRUE(patched);
    }
    f.seek(0);
    f.write(bytes);
}

QByteArray sheetXml(const QByteArray& rows) {
    return "<?xml version=\"1.0\"?><worksheet " + QByteArray(kNs) + "><sheetData>" + rows +
           "</sheetData></worksheet>";
}

// The header cell A1 as the path needs it: a shared text or one in the cell.
QByteArray header(bool shared) {
    return shared ? "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                  : "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Code</t></is></c></row>";
}

QByteArray letters(qsizetype n) {
    QByteArray out(n, 'a');
    QRandomGenerator random(7);
    for (char& c : out)
        c = char('a' + random.bounded(26));
    return out;
}

// The message of the SourceError that `f` throws; empty (with a failure)
// when it throws none.
QString refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const SourceError& e) {
        return e.message();
    }
    ADD_FAILURE() << "nothing was refused";
    return {};
}

class HostileInputTest : public ::testing::Test {
protected:
    void TearDown() override {
        exchange::setReaderLimits(exchange::ReaderLimits());
        exchange::setReaderProgram(m_program);
    }
    QString file(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // A stand-in reader program: a shell script.
    void useReaderScript(const QByteArray& body) {
        const QString path = file(QStringLiteral("reader.sh"));
        writeBytes(path, "#!/bin/sh\n" + body + "\n");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0700), 0);
        exchange::setReaderProgram(path);
    }
    SourceSettings workbook(const QString& path) const {
        SourceSettings s;
        s.format = SourceFormat::Xlsx;
        s.path = path;
        return s;
    }

    QTemporaryDir dir;
    QString m_program = exchange::readerProgram();
};

TEST_F(HostileInputTest, CellReferencesAreAsciiLettersUpToXfd) {
    struct Case {
        const char* reference;
        int column; // -1: refused
        int row;
    };
    const Case cases[] = {
        {"A1", 0, 0},
        {"a1", 0, 0},
        {"$B$7", 1, 6},
        {"Sheet1!AB12", 27, 11},
        {"XFD1048576", 16383, 1048575},
        {"XFE1", -1, 0},
        {"ZZZ1", -1, 0},
        {"AAAA1", -1, 0},
        {"MWLQKWX2", -1, 0},
        {"A1048577", -1, 0},
        {"A99999999999", -1, 0},
        {"A0", -1, 0},
        {"\xC3\x84"
         "1",
         -1, 0}, // Ä
        {"A\xC3\x84"
         "1",
         -1, 0},
        {"1", -1, 0},
        {"A", -1, 0},
        {"A1B", -1, 0},
        {"", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        int column = -2;
        int row = -2;
        const bool ok = exchange::parseCellReference(c.reference, &column, &row);
        EXPECT_EQ(ok, c.column >= 0);
        if (ok) {
            EXPECT_EQ(column, c.column);
            EXPECT_EQ(row, c.row);
            EXPECT_EQ(exchange::columnLetters(column),
                      QString::fromLatin1(c.reference)
                          .section(QLatin1Char('!'), -1)
                          .remove(QLatin1Char('$'))
                          .toUpper()
                          .remove(QRegularExpression(QStringLiteral("[0-9]"))));
        }
    }

    // Both workbook paths alike: XFD is the last column, a reference past
    // it is refused instead of landing in another column.
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "through the library" : "streamed");
        Package last;
        last.shared = shared;
        last.sheet = sheetXml(header(shared) +
                              "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"XFD2\"><v>7</v></c></row>");
        writePackage(file("last.xlsx"), last);
        auto source = exchange::openXlsxSource(file("last.xlsx"), QString());
        ASSERT_EQ(source->columns().size(), 1);
        QVariantList row;
        ASSERT_TRUE(source->next(row));
        EXPECT_EQ(row, QVariantList{1.0});
        source.reset();

        Package past = last;
        past.sheet = sheetXml(header(shared) +
                              "<row r=\"2\"><c r=\"A2\"><v>5</v></c><c r=\"MWLQKWX2\"><v>7</v></c></row>");
        writePackage(file("past.xlsx"), past);
        const QString why =
            refusal([&] { readAll(*exchange::openXlsxSource(file("past.xlsx"), QString())); });
        EXPECT_TRUE(why.contains(QLatin1String("past.xlsx")) && why.contains(QLatin1String("MWLQKWX2")))
            << why.toStdString();
    }
}

// A workbook refused while its first row is read leaves no file open: many
// bad files in a session must not use up the process's files.
TEST_F(HostileInputTest, ARefusedWorkbookLeavesNoFileOpen) {
    const auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size(); };
    Package broken;
    broken.sheet = sheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></rox>"); // ends the first row wrongly
    writePackage(file("broken.xlsx"), broken);
    const qsizetype before = openFiles();
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(refusal([&] { exchange::openXlsxSource(file("broken.xlsx"), QString()); }).isEmpty());
    EXPECT_EQ(openFiles(), before);
}

TEST_F(HostileInputTest, ZipPartsAreBoundedBeforeAndWhileInflating) {
    struct Case {
        const char* name;
        Package package;
        const char* reason; // part of the refusal
    };
    Package stated;
    stated.sheet = sheetXml(header(false));
    stated.statedSize = 0xFFFFFFF0u; // a part that states 4 GiB
    Package statedShared = stated;
    statedShared.shared = true;
    statedShared.sheet = sheetXml(header(true));
    Package bomb;
    bomb.sheet =
        sheetXml(header(false) + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>x</t></is></c></row>" +
                 QByteArray(8 * 1024 * 1024, ' '));
    Package lie;
    lie.sheet = sheetXml(header(false) + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>" +
                         letters(200000) + "</t></is></c></row>");
    lie.statedSize = 4000; // inflates to 200 KB
    const Case cases[] = {
        {"a part stating 4 GiB, streamed", stated, "states 4095 MB"},
        {"a part stating 4 GiB, through the library", statedShared, "states 4095 MB"},
        {"a part inflating a thousand times", bomb, "times"},
        {"a part inflating past what it states", lie, "inflate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writePackage(file("bomb.xlsx"), c.package);
        const QString why =
            refusal([&] { readAll(*exchange::openXlsxSource(file("bomb.xlsx"), QString())); });
        EXPECT_TRUE(why.contains(QLatin1String("bomb.xlsx")) && why.contains(QLatin1String("sheet1.xml")) &&
                    why.contains(QLatin1String(c.reason)))
            << why.toStdString();
        // The same through the reader process, for the table list too.
        if (c.package.statedSize != 4000) {
            const QString tables = refusal([&] { exchange::sourceTables(workbook(file("bomb.xlsx"))); });
            EXPECT_TRUE(tables.contains(QLatin1String("sheet1.xml"))) << tables.toStdString();
        }
    }
}

TEST_F(HostileInputTest, HugeValuesAndRecordsAreRefusedWhereTheLimitIsPassed) {
    struct Case {
        const char* name;
        QString path;
        QByteArray bytes;
        SourceFormat format;
        const char* reason;
    };
    const QByteArray big = letters(3 * 1024 * 1024);
    const QByteArray huge = letters(5 * 1024 * 1024);
    QByteArray wide = "A\n";
    for (int i = 0; i < 20000; ++i)
        wide += "x,";
    const Case cases[] = {
        {"an unclosed quote", file("open.csv"), "Code,Name\nP-1,one\nP-2,\"never closed " + big + "\n",
         SourceFormat::Text, "column \"Name\" is longer than 1048576 characters"},
        {"a record of too many values", file("wide.csv"), wide, SourceFormat::Text, "more than 16384 values"},
        {"one huge XML value", file("value.xml"),
         "<Data><Row><Code>P-1</Code></Row><Row><Code>" + huge + "</Code></Row></Data>", SourceFormat::Xml,
         "longer than 4194304 bytes"},
        {"one long XML value", file("long.xml"),
         "<Data><Row><Code>P-1</Code></Row><Row><Code>" + big.left(1536 * 1024) + "</Code></Row></Data>",
         SourceFormat::Xml, "\"Code\" is longer than 1048576 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(c.path, c.bytes);
        SourceSettings s;
        s.format = c.format;
        s.path = c.path;
        auto source = exchange::openSource(s);
        QVariantList row;
        QString why;
        try {
            while (source->next(row)) {
            }
            ADD_FAILURE() << "read to the end";
        } catch (const SourceError& e) {
            why = e.message();
        }
        EXPECT_TRUE(why.contains(QFileInfo(c.path).fileName()) && why.contains(QLatin1String(c.reason)))
            << why.toStdString();
        // Refused as the limit was passed, not at the end of the file.
        if (c.bytes.size() > 2 * 1024 * 1024) {
            EXPECT_LT(source->progress(), 0.95);
        }
    }

    // A streamed worksheet's value: refused with its column.
    Package sheet;
    sheet.sheet = sheetXml(header(false) + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>" +
                           letters(1100000) + "</t></is></c></row>");
    writePackage(file("value.xlsx"), sheet);
    const QString why = refusal([&] { readAll(*exchange::openSource(workbook(file("value.xlsx")))); });
    EXPECT_TRUE(why.contains(QLatin1String("\"Code\"")) && why.contains(QLatin1String("1048576")))
        << why.toStdString();
}

// A worksheet of broken XML ends liborcus with an assertion: the reader
// process ends, the program gets one message naming the file.
TEST_F(HostileInputTest, ALibraryAbortEndsOnlyTheReader) {
    Package broken;
    broken.shared = true;
    broken.sheet = "<?xml version=\"1.0\"?><workshe";
    writePackage(file("broken.xlsx"), broken);
    for (const bool tables : {true, false}) {
        SCOPED_TRACE(tables ? "table list" : "rows");
        const QString why = refusal([&] {
            if (tables)
                exchange::sourceTables(workbook(file("broken.xlsx")));
            else
                readAll(*exchange::openSource(workbook(file("broken.xlsx"))));
        });
        EXPECT_TRUE(why.contains(QLatin1String("broken.xlsx")) && why.contains(QLatin1String("abnormally")))
            << why.toStdString();
    }
    // And the same reader reads a sound workbook afterwards.
    writeXlsx(file("sound.xlsx"), {{"S", {{"Code"}, {"P-1"}}}});
    EXPECT_EQ(exchange::sourceTables(workbook(file("sound.xlsx"))), QStringList{"S"});
}

TEST_F(HostileInputTest, TheReadersMemoryIsLimited) {
    // 40,000 different shared texts of 1,000 letters: well over 100 MB for
    // the reader, which may use 120 MB of address space here.
    Package big;
    big.shared = true;
    big.sheet = sheetXml(header(true));
    QByteArray strings = "<?xml version=\"1.0\"?><sst " + QByteArray(kNs) + "><si><t>Code</t></si>";
    const QByteArray text = letters(40000 * 1000);
    for (int i = 0; i < 40000; ++i)
        strings += "<si><t>" + text.mid(qsizetype(i) * 1000, 1000) + "</t></si>";
    big.sharedStrings = strings + "</sst>";
    writePackage(file("memory.xlsx"), big);
    exchange::ReaderLimits limits;
    limits.memoryBytes = qint64(120) * 1024 * 1024;
    exchange::setReaderLimits(limits);
    const QString why = refusal([&] { readAll(*exchange::openSource(workbook(file("memory.xlsx")))); });
    EXPECT_TRUE(why.contains(QLatin1String("memory.xlsx")) && why.contains(QLatin1String("120 MB")))
        << why.toStdString();
}

// The program's side of the reader, against readers that misbehave.
TEST_F(HostileInputTest, AReaderThatCrashesStopsOrFallsSilentIsOneMessage) {
    struct Case {
        const char* name;
        QByteArray script;
        const char* reason;
    };
    const Case cases[] = {
        {"a crash", "kill -SEGV $$", "abnormally (Segmentation fault"},
        {"processor time", "kill -XCPU $$", "processor time"},
        {"silence", "exec sleep 30", "no answer for 1 seconds"},
        {"an early end", "exit 3", "ended early (exit code 3)"},
        {"a malformed answer", "printf 'Q\\001\\000\\000\\000x'", "malformed"},
        {"a frame too long", "printf 'C\\377\\377\\377\\377'", "malformed"},
    };
    exchange::ReaderLimits limits;
    limits.silenceSeconds = 1;
    exchange::setReaderLimits(limits);
    writeXlsx(file("any.xlsx"), {{"S", {{"Code"}}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useReaderScript(c.script);
        QElapsedTimer t;
        t.start();
        const QString why = refusal([&] { readAll(*exchange::openSource(workbook(file("any.xlsx")))); });
        EXPECT_TRUE(why.contains(QLatin1String("any.xlsx")) && why.contains(QLatin1String(c.reason)))
            << why.toStdString();
        EXPECT_LT(t.elapsed(), 20000); // the sleeping reader was ended, not waited for
    }
}

// Cancel while the reading blocks: the waiting call returns at once, the
// reader process is ended.
TEST_F(HostileInputTest, CancelEndsABlockedReadingAtOnce) {
    const QString pidFile = file("reader.pid");
    useReaderScript("echo $$ > '" + QFile::encodeName(pidFile) + "'; exec sleep 60");
    writeXlsx(file("any.xlsx"), {{"S", {{"Code"}}}});
    const SourceSettings settings = workbook(file("any.xlsx"));
    exchange::BackgroundSource source([settings] { return exchange::openSource(settings); });
    // Cancel once the reader sleeps (it has written its number).
    pid_t pid = 0;
    QElapsedTimer t;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFile f(pidFile);
        if (f.open(QIODevice::ReadOnly))
            pid = pid_t(f.readAll().trimmed().toInt());
        if (pid > 0) {
            poll.stop();
            t.start();
            source.cancel();
        }
    });
    poll.start();
    EXPECT_THROW(source.columns(), exchange::ReadCancelled);
    EXPECT_LT(t.elapsed(), 10000);

    // The reader is gone soon after (it was killed, not left to sleep).
    ASSERT_GT(pid, 0);
    QElapsedTimer gone;
    gone.start();
    while (::kill(pid, 0) == 0 && gone.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_NE(::kill(pid, 0), 0);

    // A text file that blocks its reading thread (a pipe without a writer)
    // is cancelled the same way; the thread ends once the pipe opens.
    const QString fifo = file("pipe.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    {
        SourceSettings text;
        text.path = fifo;
        exchange::BackgroundSource blocked([text] { return exchange::openSource(text); });
        QTimer::singleShot(200, [&] { blocked.cancel(); });
        t.restart();
        EXPECT_THROW(blocked.columns(), exchange::ReadCancelled);
        EXPECT_LT(t.elapsed(), 10000);
    }
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ::close(writer);
}

} // namespace
} // namespace kelmora::test
