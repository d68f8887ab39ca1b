/*
 * Checks platform::Workbook by writing real .xlsx files into a temporary folder and looking at
 * what is on disk afterwards. The content test saves a workbook, has a Python script unzip and
 * print it, and compares the parsed lines with a table. The other tests look at what save returns
 * and which files remain after bad paths, indexes out of range, rows out of order or no save at
 * all. Each test makes its own folder, so no state passes between them.
 */
#include "platform/spreadsheet.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One line of the script's output without its key. Two kinds are not cells: a column width has
// type "w", the sheet name has type "name".
struct Cell {
    QString type; // "n" number, "s" text (shared or inline), "b" boolean
    QString value;
};

// Reads the sheet straight from the file's XML, so the test sees what any
// spreadsheet program would: "A1" -> type and (resolved) value.
const char *const kReadSheet = R"(
import sys, zipfile, xml.etree.ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
z = zipfile.ZipFile(sys.argv[1])
strings = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns):
        strings.append(''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])))
sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
for col in sheet.iter('{%s}col' % ns['m']):
    print('col%s\tw\t%s' % (col.get('min'), col.get('width')))
for c in sheet.iter('{%s}c' % ns['m']):
    t = c.get('t', 'n')
    v = c.find('m:v', ns)
    text = v.text if v is not None else ''.join(x.text or '' for x in c.iter('{%s}t' % ns['m']))
    if t == 's':
        text = strings[int(text)]
    if t in ('inlineStr', 'str'):
        t = 's'
    print('%s\t%s\t%s' % (c.get('r'), t, text))
for s in ET.fromstring(z.read('xl/workbook.xml')).iter('{%s}sheet' % ns['m']):
    print('sheet\tname\t%s' % s.get('name'))
)";

// Runs kReadSheet on the file and keys each line by its first field, so "col1" and "sheet" sit
// beside references such as "B2". The EXPECTs record a failed run without ending the test, and the
// map may then come back empty.
QMap<QString, Cell> readBack(const QString &path)
{
    QProcess python;
    // The distribution's interpreter starts far faster than a per-user shim.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kReadSheet), path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QMap<QString, Cell> cells;
    const QString out = QString::fromUtf8(python.readAllStandardOutput());
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        // An empty last field still counts, so a cell stored without a value ("A3", "n", "") gets
        // into the map and is not mistaken for a missing one. Test values must hold no tab or line
        // break, which would upset this split.
        if (f.size() == 3)
            cells.insert(f[0], {f[1], f[2]});
    }
    return cells;
}

} // namespace

TEST(Spreadsheet, TextAndNumbersLandAsTheirOwnKind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("导出 1.xlsx"));
    platform::Workbook book(path);
    book.setCell(0, 0, QStringLiteral("产品名称"));
    book.setCell(0, 1, QStringLiteral("数量"));
    book.setCell(1, 0, QStringLiteral("热轧板卷"));
    // Indexes are zero-based, row first: (1, 1) is read back as B2.
    book.setCell(1, 1, 12);
    book.setCell(1, 2, 3.25);
    // Too big for 32 bits; every digit has to come back, not a rounded or exponent form.
    book.setCell(1, 3, qlonglong(1234567890123));
    book.setCell(1, 4, QStringLiteral("007"));     // looks like a number, stays text
    book.setCell(1, 5, QStringLiteral("=1+1"));    // never a formula
    book.setCell(2, 0, QVariant());
    book.setCell(2, 1, QString());
    book.setCell(2, 2, QStringLiteral("gone"));
    book.setCell(2, 2, QString());                 // emptied again
    book.setCell(3, 0, QStringLiteral("first"));
    // Row 3 is still the current row, so it can be written again; A4 changes from text to number.
    book.setCell(3, 0, -0.5);                      // last write wins
    book.setColumnWidth(0, 20);
    QString error;
    ASSERT_TRUE(book.save(&error)) << error.toStdString();

    const auto cells = readBack(path);
    const struct {
        const char *ref;
        const char *type;
        QString value;
    } expected[] = {
        {"A1", "s", QStringLiteral("产品名称")},
        {"B1", "s", QStringLiteral("数量")},
        {"A2", "s", QStringLiteral("热轧板卷")},
        {"B2", "n", QStringLiteral("12")},
        {"C2", "n", QStringLiteral("3.25")},
        {"D2", "n", QStringLiteral("1234567890123")},
        {"E2", "s", QStringLiteral("007")},
        {"F2", "s", QStringLiteral("=1+1")},
        {"A4", "n", QStringLiteral("-0.5")},
        {"sheet", "name", QStringLiteral("Sheet1")},
    };
    for (const auto &e : expected) {
        const QString ref = QString::fromLatin1(e.ref);
        // Ends the test here, since indexing a const map with a missing key gives an empty Cell
        // and the comparisons below would mislead.
        ASSERT_TRUE(cells.contains(ref)) << e.ref;
        EXPECT_EQ(cells[ref].type, QString::fromLatin1(e.type)) << e.ref;
        EXPECT_EQ(cells[ref].value, e.value) << e.ref;
    }
    // Null and emptied values must leave no cell element at all, not a blank one.
    EXPECT_FALSE(cells.contains(QStringLiteral("A3")));
    EXPECT_FALSE(cells.contains(QStringLiteral("B3")));
    EXPECT_FALSE(cells.contains(QStringLiteral("C3")));
    ASSERT_TRUE(cells.contains(QStringLiteral("col1")));
    // Column 0 is "col1" because the file counts columns from 1. The stored width may exceed the
    // 20 asked for, so just the lower bound is checked.
    EXPECT_GE(cells[QStringLiteral("col1")].value.toDouble(), 20.0);
}

TEST(Spreadsheet, FailuresSayWhyAndLeaveNoFile)
{
    QTemporaryDir dir;
    // The sheet format ends at 1048576 rows and 16384 columns, so with zero-based indexes these
    // two numbers are the first ones outside it.
    const struct {
        QString path;
        int row, col;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing/dir/a.xlsx")), 0, 0},
        {dir.path(), 0, 0}, // a folder, not a file
        {QString(), 0, 0},
        {dir.filePath(QStringLiteral("rows.xlsx")), 1048576, 0},
        {dir.filePath(QStringLiteral("cols.xlsx")), 0, 16384},
        {dir.filePath(QStringLiteral("negative.xlsx")), -1, 0},
    };
    for (const auto &c : cases) {
        platform::Workbook book(c.path);
        // A bad index is not checked for here; it has to surface when save is called.
        book.setCell(c.row, c.col, QStringLiteral("x"));
        QString error;
        EXPECT_FALSE(book.save(&error)) << c.path.toStdString();
        EXPECT_FALSE(error.isEmpty()) << c.path.toStdString();
        // Asks for isFile, not exists, because the case that passes the folder itself has a path
        // that does exist.
        EXPECT_FALSE(QFileInfo(c.path).isFile()) << c.path.toStdString();
        EXPECT_FALSE(book.save(nullptr)); // no error slot: still just false
    }
}

TEST(Spreadsheet, RowsComeInOrder)
{
    // Each row leaves memory once the next starts: a cell of a row already
    // written cannot be set any more, and the workbook says so.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("order.xlsx"));
    platform::Workbook book(path);
    book.setCell(0, 0, QStringLiteral("a"));
    book.setCell(2, 0, QStringLiteral("c"));
    // Row 1 never held a cell, yet starting row 2 has already closed it.
    book.setCell(1, 0, QStringLiteral("b"));
    QString error;
    EXPECT_FALSE(book.save(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo(path).isFile());
}

TEST(Spreadsheet, AWorkbookNeverSavedLeavesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unsaved.xlsx"));
    {
        // The inner scope destroys the workbook before the check, so whatever its destructor does
        // is covered too.
        platform::Workbook book(path);
        book.setCell(0, 0, QStringLiteral("a"));
    }
    EXPECT_FALSE(QFileInfo(path).exists());
}

TEST(Spreadsheet, AFileOfThatNameIsReplacedOnlyByAWholeWorkbook)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("月报.xlsx"));
    // The ASSERT leaves just this lambda, not the test; the content checks below would then fail.
    const auto keep = [&] {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    };
    // A file that cannot be opened reads as empty, which matches neither "kept" nor "PK".
    const auto content = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto leftOver = [&] { return QDir(dir.path()).entryList(QDir::Files); };
    {
        SCOPED_TRACE("a failed save");
        keep();
        platform::Workbook book(path);
        // Row 1 before row 0 is the wrong order, which makes the save fail.
        book.setCell(1, 0, QStringLiteral("b"));
        book.setCell(0, 0, QStringLiteral("a"));
        EXPECT_FALSE(book.save());
        EXPECT_EQ(content(), QByteArray("kept"));
        EXPECT_EQ(leftOver(), QStringList{QStringLiteral("月报.xlsx")});
    }
    {
        SCOPED_TRACE("never saved");
        // Relies on the "kept" file still being there from the block above; keep() is not called
        // again.
        platform::Workbook book(path);
        book.setCell(0, 0, QStringLiteral("a"));
    }
    // Checked after both workbooks are destroyed, so neither the failed save nor the unsaved one
    // may touch the file or leave another beside it on the way out.
    EXPECT_EQ(content(), QByteArray("kept"));
    EXPECT_EQ(leftOver(), QStringList{QStringLiteral("月报.xlsx")});
    {
        SCOPED_TRACE("saved");
        platform::Workbook book(path);
        book.setCell(0, 0, QStringLiteral("a"));
        EXPECT_TRUE(book.save());
        EXPECT_TRUE(content().startsWith("PK")); // a zip, the workbook
        EXPECT_EQ(leftOver(), QStringList{QStringLiteral("月报.xlsx")});
    }
}
