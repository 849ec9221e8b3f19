#pragma once

// Independent readers for files the export writes: LibreOffice run
// headless (spreadsheets, documents, dBase), and small parsers for the
// text formats. Shared by the exchange tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <vector>

namespace kelmora::test {

using Table = std::vector<QStringList>;

// Comma-separated UTF-8 text with "" quoting and line breaks inside
// quotes; records end with CR LF or LF.
inline Table parseCsv(const QString& text, QChar delimiter = QLatin1Char(',')) {
    Table rows;
    QStringList row;
    QString field;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == delimiter) {
            row << field;
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            row << field;
            rows.push_back(row);
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.isEmpty()) {
        row << field;
        rows.push_back(row);
    }
    return rows;
}

inline QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The cells of the first table of a flat OpenDocument text (.fodt): one
// row per table row, line breaks and tabs as "\n" and "\t".
inline Table parseFodtTable(const QString& path) {
    QFile f(path);
    Table rows;
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    QXmlStreamReader xml(&f);
    QString cell;
    int depth = 0, paragraphs = 0, inParagraph = 0;
    bool inCell = false;
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringView name = xml.name();
        if (xml.isStartElement()) {
            if (name == QLatin1String("table"))
                ++depth;
            else if (depth == 1 && name == QLatin1String("table-row"))
                rows.emplace_back();
            else if (depth == 1 && name == QLatin1String("table-cell")) {
                inCell = true;
                cell.clear();
                paragraphs = 0;
            } else if (inCell && name == QLatin1String("p")) {
                ++inParagraph;
                if (paragraphs++ > 0)
                    cell += QLatin1Char('\n');
            } else if (inCell && name == QLatin1String("line-break"))
                cell += QLatin1Char('\n');
            else if (inCell && name == QLatin1String("tab"))
                cell += QLatin1Char('\t');
            else if (inCell && name == QLatin1String("s")) {
                const int n = xml.attributes().value(QLatin1String("text:c")).toInt();
                cell += QString(std::max(1, n), QLatin1Char(' '));
            }
        } else if (xml.isEndElement()) {
            if (inCell && name == QLatin1String("p"))
                --inParagraph;
            if (name == QLatin1String("table")) {
                if (--depth == 0)
                    break;
            } else if (depth == 1 && name == QLatin1String("table-cell")) {
                inCell = false;
                if (!rows.empty())
                    rows.back() << cell;
            }
        } else if (xml.isCharacters() && inCell && inParagraph > 0) {
            cell += xml.text();
        }
    }
    return rows;
}

// Runs LibreOffice headless once for a group of files: each is converted
// to `target` into `outDir`. Returns the error text, empty on success.
inline QString convertWithOffice(const QStringList& files, const QString& target, const QString& outDir,
                                 const QString& inFilter = {}) {
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        return QStringLiteral("LibreOffice (soffice) is not installed");
    // A profile of its own: several conversions may run at once.
    QTemporaryDir profile;
    QStringList args{QStringLiteral("-env:UserInstallation=") +
                         QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore")};
    if (!inFilter.isEmpty())
        args << QStringLiteral("--infilter=") + inFilter;
    args << QStringLiteral("--convert-to") << target << QStringLiteral("--outdir") << outDir << files;
    QProcess p;
    p.start(office, args);
    if (!p.waitForFinished(180000))
        return QStringLiteral("LibreOffice did not finish");
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
}

// The CSV filter options: comma, double quote, UTF-8, from line 1, cell
// contents as stored (not as shown).
inline QString officeCsvTarget() {
    return QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false");
}

} // namespace kelmora::test
