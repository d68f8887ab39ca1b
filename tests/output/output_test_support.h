#pragma once
// Shared by the output tests: a temporary program folder with a signed-in
// user and a scripted prompt, and readers of the files the output writes.
#include "support/account_set_fixture.h"

#include "shell/appstate.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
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

// Every written cell of the sheet, read from its XML: "B2" -> "n:12.5" or "s:text".
inline QMap<QString, QString> read_sheet(const QString &path)
{
    static const QString script = QStringLiteral(R"(
import sys, zipfile, xml.etree.ElementTree as ET
m = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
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
    const QString out = outputtest::run_tool(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() == 2)
            cells.insert(parts.at(0), parts.at(1));
    }
    return cells;
}

// Text compared without white space and in NFKC form: the CJK fonts map
// some glyphs back to radicals (U+2F47 for 日), which NFKC and one fix-up undo.
inline QString flat(QString text)
{
    text = text.normalized(QString::NormalizationForm_KC);
    text.replace(QChar(0x2EDA), QChar(0x9875)); // 页
    text.remove(QRegularExpression(QStringLiteral("[ \\t\\n\\r]")));
    return text;
}

// Pages of text, split at form feeds.
inline QStringList pdf_pages(const QString &path)
{
    QStringList pages = flat(outputtest::run_tool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}))
                            .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().isEmpty())
        pages.removeLast();
    return pages;
}

} // namespace outputtest
