#pragma once
// Shared by the output tests: a temporary program folder with a signed-in
// user and a scripted prompt, and readers of the files the output writes.
#include "support/account_set_fixture.h"

#include "shell/appstate.h"

#include <QFont>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QVector>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <memory>

namespace outputtest {

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<testsupport::TempHome>();
        prompt = std::make_unique<ScopedPrompt>();
        shell::app().reset();
        auto &login = shell::app().login;
        login.userName = QStringLiteral("张三");
        login.userNumber = QStringLiteral("007");
        login.orgCode = QStringLiteral("0001");
        login.orgName = QStringLiteral("总公司");
    }
    void TearDown() override
    {
        shell::app().reset();
        prompt.reset();
        home.reset();
    }
    ScriptedPrompt &shown() { return prompt->get(); }

    std::unique_ptr<testsupport::TempHome> home;
    std::unique_ptr<ScopedPrompt> prompt;
};

// Standard output of a program, or "" when it did not run to a normal end.
inline QString run_tool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The distribution's interpreter: it has python3-openpyxl, and it starts in a
// fraction of the time a per-user interpreter shim takes.
inline QString system_python()
{
    return QStringLiteral("/usr/bin/python3");
}

// A PDF's text as pdftotext reads it, one entry per page, with white space
// removed and nothing else changed: what a viewer's search would find.
inline QStringList pdf_page_texts(const QString &path)
{
    QString text = run_tool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    text.remove(QRegularExpression(QStringLiteral("[ \\t\\n\\r]")));
    QStringList pages = text.split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().isEmpty())
        pages.removeLast();
    return pages;
}

// Every word of a PDF with its box in points, page by page (pdftotext -bbox).
struct PdfWord {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    QString text;
};
struct PdfPage {
    double width = 0, height = 0;
    QVector<PdfWord> words;
};
inline QVector<PdfPage> pdf_words(const QString &path)
{
    QVector<PdfPage> pages;
    QXmlStreamReader xml(run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")}));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            pages.append({a.value(QLatin1String("width")).toDouble(), a.value(QLatin1String("height")).toDouble(), {}});
        } else if (xml.name() == QLatin1String("word") && !pages.isEmpty()) {
            PdfWord w{a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("yMin")).toDouble(),
                      a.value(QLatin1String("xMax")).toDouble(), a.value(QLatin1String("yMax")).toDouble(), {}};
            w.text = xml.readElementText();
            pages.last().words.append(w);
        }
    }
    return pages;
}

// How high pdftotext reads `text` set in `font` at `points` on paper, printed
// to the PDF at `path`: a word's box follows its font's size, so a printed
// word at least as high as this one is set at least that large.
inline double pdf_height_at(const QString &path, const QString &text, QFont font, double points)
{
    QPdfWriter printer(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter;
    if (!painter.begin(&printer))
        return -1;
    font.setPointSizeF(points);
    painter.setFont(font);
    painter.drawText(QPointF(printer.resolution(), printer.resolution()), text);
    painter.end();
    const auto pages = pdf_words(path);
    const auto words = pages.value(0).words;
    return words.size() == 1 ? words.first().yMax - words.first().yMin : -1;
}

// The words of a PDF that reach beyond their page, as "page: word".
inline QStringList words_off_the_page(const QString &path)
{
    QStringList off;
    const QVector<PdfPage> pages = pdf_words(path);
    for (int p = 0; p < pages.size(); ++p)
        for (const PdfWord &w : pages[p].words)
            if (w.xMin < 0 || w.yMin < 0 || w.xMax > pages[p].width || w.yMax > pages[p].height)
                off << QStringLiteral("%1: %2").arg(p + 1).arg(w.text);
    return off;
}

// Every written cell of the sheet, read from its XML: "B2" -> "n:12.5" or "s:text".
// Each XML part of the workbook is read by a strict parser first: one that a
// spreadsheet program would call damaged fails the test, under the key "!".
inline QMap<QString, QString> read_sheet(const QString &path)
{
    static const QString script = QStringLiteral(R"(
import sys, zipfile, xml.etree.ElementTree as ET
m = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
for part in z.namelist():
    if part.endswith('.xml') or part.endswith('.rels'):
        try:
            ET.fromstring(z.read(part))
        except ET.ParseError as e:
            print('!\t%s: %s' % (part, e))
            sys.exit(0)
strings = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).iter(m + 'si'):
        strings.append(''.join(t.text or '' for t in si.iter(m + 't')))
for c in ET.fromstring(z.read('xl/worksheets/sheet1.xml')).iter(m + 'c'):
    t = c.get('t', 'n')
    v = c.find(m + 'v')
    text = v.text if v is not None else ''.join(x.text or '' for x in c.iter(m + 't'))
    if t == 's':
        text = strings[int(text)]
    print('%s\t%s:%s' % (c.get('r'), 'n' if t == 'n' else 's', text))
)");
    QMap<QString, QString> cells;
    const QString out = outputtest::run_tool(outputtest::system_python(), {QStringLiteral("-c"), script, path});
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() == 2)
            cells.insert(parts.at(0), parts.at(1));
    }
    if (cells.contains(QStringLiteral("!")))
        ADD_FAILURE() << path.toStdString() << " is not well-formed XML: " << cells.value(QStringLiteral("!")).toStdString();
    return cells;
}

} // namespace outputtest
