/*
 * Runs the grid export from the save dialog to the finished .xlsx and checks both the file and
 * what the user was told. A test fills a FlexGrid, queues the dialog's answer with
 * shown().expectFile, then calls GridExportSequence::run, which returns whether a workbook was
 * written. The workbook is read back by read_sheet, or by openpyxl where number formats and column
 * widths matter. File name and type pass through the application-wide shell::app(), from which
 * export_grid takes its target.
 */
#include "output/forms/exportsequence.h"
#include "output/gridexport.h"
#include "output_test_support.h"
#include "permission_bits.h"
#include "small_disk.h"
#include "platform/gui/flexgrid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <optional>

using outputtest::OutputTest;
using platform::FlexGrid;

namespace {

// Builds the headings, two bound records and a total row added by hand. Bound columns start at
// grid column 1, so the first heading lands in B1 and column A is free for the total's label in
// A4. The null quantity of the second record gives no cell, which is why C3 is absent from the
// round-trip map.
void fill(FlexGrid &grid)
{
    grid.bindRows({QStringLiteral("产品名称"), QStringLiteral("数量"), QStringLiteral("件数")},
                  {{QStringLiteral("热轧钢板"), 12.5, qlonglong(3)},
                   {QStringLiteral("A-01"), QVariant(), qlonglong(0)}});
    grid.setRows(4);
    grid.setTextMatrix(3, 0, QStringLiteral("合计:"));
    grid.setTextMatrix(3, 2, QStringLiteral("12.500")); // a formatted total stays text
}

// The sheet as a spreadsheet program's library reads it (openpyxl): for each
// written cell "B2" -> "type|value|number format", and "width:B" -> width
// in pixels (openpyxl gives the sheet's character units, 7 pixels each).
QMap<QString, QString> read_with_openpyxl(const QString &path)
{
    // Prints one tab-separated line per cell or width. A text of 100 characters or more is
    // shortened to its length, first three and last eight characters, so that a very long cell can
    // still be compared.
    static const QString script = QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows():
    for c in row:
        if c.value is None:
            continue
        v = c.value
        if c.data_type == 's':
            v = v if len(v) < 100 else '%d:%s...%s' % (len(v), v[:3], v[-8:])
        print('%s\t%s|%s|%s' % (c.coordinate, c.data_type, v, c.number_format))
for letter, d in ws.column_dimensions.items():
    if d.width:
        print('width:%s\t%d' % (letter, round(d.width * 7)))
)");
    const QString out = outputtest::run_tool(outputtest::system_python(), {QStringLiteral("-c"), script, path});
    QMap<QString, QString> cells;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() == 2)
            cells.insert(parts.at(0), parts.at(1));
    }
    return cells;
}

class ExportTest : public OutputTest {
protected:
    QString path(const QString &name) const { return home->path() + QLatin1Char('/') + name; }
};

} // namespace

TEST(GridExportNames, FileTypeAndWorkbookName)
{
    // The type is what follows the first dot, not the last: "a.b.xlsx" gives "b.xlsx". Without a
    // dot the whole title is the type, and letter case is kept.
    const struct {
        const char *title;
        const char *type;
    } types[] = {
        {"a.xlsx", "xlsx"}, {"a.XLSX", "XLSX"}, {"a.b.xlsx", "b.xlsx"}, {"报表", "报表"}, {".xlsx", "xlsx"},
    };
    for (const auto &t : types)
        EXPECT_EQ(output::export_file_type(QString::fromUtf8(t.title)), QString::fromUtf8(t.type)) << t.title;

    // A name ending in .xlsx in either case is kept and .xls is replaced, but another suffix
    // counts as part of the name, so a.csv becomes a.csv.xlsx.
    const struct {
        const char *chosen;
        const char *written;
    } names[] = {
        {"/x/a.xlsx", "/x/a.xlsx"}, {"/x/a.XLSX", "/x/a.XLSX"}, {"/x/a", "/x/a.xlsx"},
        {"/x/a.xls", "/x/a.xlsx"},  {"/x/a.csv", "/x/a.csv.xlsx"},
    };
    for (const auto &n : names)
        EXPECT_EQ(output::workbook_file_name(QString::fromUtf8(n.chosen)), QString::fromUtf8(n.written)) << n.chosen;
}

TEST_F(ExportTest, GridRoundTripsCellForCell)
{
    FlexGrid grid;
    fill(grid);
    shown().expectFile(path(QStringLiteral("库存 报表")));
    output::GridExportSequence sequence;
    ASSERT_TRUE(sequence.run(nullptr, grid));

    const QString written = path(QStringLiteral("库存 报表.xlsx"));
    EXPECT_EQ(shell::app().exportFileName, written);
    EXPECT_EQ(shell::app().exportFileType, QStringLiteral("xlsx"));
    ASSERT_TRUE(QFile::exists(written));
    const QMap<QString, QString> expected{
        {QStringLiteral("B1"), QStringLiteral("s:产品名称")}, {QStringLiteral("C1"), QStringLiteral("s:数量")},
        {QStringLiteral("D1"), QStringLiteral("s:件数")},     {QStringLiteral("B2"), QStringLiteral("s:热轧钢板")},
        {QStringLiteral("C2"), QStringLiteral("n:12.5")},     {QStringLiteral("D2"), QStringLiteral("n:3")},
        {QStringLiteral("B3"), QStringLiteral("s:A-01")},     {QStringLiteral("D3"), QStringLiteral("n:0")},
        {QStringLiteral("A4"), QStringLiteral("s:合计:")},    {QStringLiteral("C4"), QStringLiteral("s:12.500")},
    };
    EXPECT_EQ(outputtest::read_sheet(written), expected);

    ASSERT_FALSE(shown().shown.isEmpty());
    const auto &dialog = shown().shown.first();
    EXPECT_EQ(dialog.kind, ScriptedPrompt::Shown::SaveFile);
    EXPECT_EQ(dialog.text, QStringLiteral("MS Excel Spreadsheet (*.xlsx)|*.xlsx"));
    const auto &done = shown().shown.last();
    EXPECT_EQ(done.text, QStringLiteral("数据已成功导出！"));
    EXPECT_EQ(done.title, QString());
    EXPECT_EQ(done.icon, platform::Icon::Information);
}

// The right and the empty grid are settled before the dialog opens, so a refusal there expects
// dialogShown to be false; cancelling and write failures come after it. With an empty rightCode no
// right is asked for, and those rows go on although rightsList is empty.
TEST_F(ExportTest, StepsThatStopTheExport)
{
    const QString unwritable = path(QStringLiteral("missing/folder/a.xlsx"));
    const struct {
        const char *name;
        QString rights;
        QString rightCode;
        bool filled;
        bool emptyTest;
        QString emptyMessage;
        QString file; // the dialog's answer; "" = cancelled
        QString message; // the last message, "" = none
        bool dialogShown;
    } cases[] = {
        {"no right", QStringLiteral("1028A/"), QStringLiteral("1028C"), true, true, {}, path("a.xlsx"),
         QStringLiteral("你没有权限做此操作！"), false},
        {"right held", QStringLiteral("1028C/"), QStringLiteral("1028C"), true, true, {}, path("b.xlsx"),
         QStringLiteral("数据已成功导出！"), true},
        {"empty grid", {}, {}, false, true, {}, path("c.xlsx"), QStringLiteral("没有数据！"), false},
        {"own empty message", {}, {}, false, true, QStringLiteral("请先执行查询！"), path("d.xlsx"),
         QStringLiteral("请先执行查询！"), false},
        {"no empty test", {}, {}, false, false, {}, path("e.xlsx"), QStringLiteral("数据已成功导出！"), true},
        {"cancelled", {}, {}, true, true, {}, QString(), QString(), true},
        {"unwritable", {}, {}, true, true, {}, unwritable, QStringLiteral("数据导出失败！"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The old prompt is destroyed first; the assignment alone would construct the new one
        // while the old still existed. A row that stops before the dialog leaves its queued answer
        // unused, and this drops it.
        prompt.reset();
        prompt = std::make_unique<ScopedPrompt>();
        shell::app().login.rightsList = c.rights;
        FlexGrid grid;
        if (c.filled)
            fill(grid);
        output::GridExportSequence sequence(c.rightCode);
        sequence.emptyTest = c.emptyTest;
        if (!c.emptyMessage.isEmpty())
            sequence.emptyMessage = c.emptyMessage;
        shown().expectFile(c.file);
        const bool ok = sequence.run(nullptr, grid);
        // Return value, file on disk and message must agree, so the expected text decides all
        // three. Rows that name a file use different names, so a workbook from an earlier row
        // cannot satisfy the check.
        const bool success = c.message == QStringLiteral("数据已成功导出！");
        EXPECT_EQ(ok, success);
        EXPECT_EQ(QFile::exists(c.file), success);
        const bool sawDialog = std::any_of(shown().shown.begin(), shown().shown.end(), [](const auto &s) {
            return s.kind == ScriptedPrompt::Shown::SaveFile;
        });
        EXPECT_EQ(sawDialog, c.dialogShown);
        // Only the start is compared, because a failure message goes on with its cause on the next
        // line.
        EXPECT_TRUE(shown().lastMessage().startsWith(c.message)) << shown().lastMessage().toStdString();
        EXPECT_FALSE(shown().sawMessage(QStringLiteral("数据已成功导出！")) && !success);
    }
}

TEST_F(ExportTest, AWorkbookNamedOtherThanChosenIsNotReplacedUnasked)
{
    // The dialog confirms only the name typed; the workbook suffix makes another one.
    const QString existing = path(QStringLiteral("月报.xlsx"));
    // Both names lead to 月报.xlsx: the first gets the suffix, the second has .xls replaced. The old
    // file is written anew in both passes, since the Yes at the end of the first puts a real
    // workbook there.
    for (const char *typed : {"月报", "月报.xls"}) {
        SCOPED_TRACE(typed);
        {
            QFile f(existing);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("keep me");
        }
        FlexGrid grid;
        fill(grid);
        output::GridExportSequence sequence;
        // The Yes run of the previous pass recorded a success message, which would break the check
        // below that none appears after No.
        shown().shown.clear();
        shown().expectFile(path(QString::fromUtf8(typed)));
        shown().expectAnswer(platform::Answer::No);
        EXPECT_FALSE(sequence.run(nullptr, grid));
        QFile kept(existing);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
        EXPECT_TRUE(shown().sawMessage(QStringLiteral("文件已存在：") + existing + QStringLiteral("\n要替换它吗？")));
        EXPECT_FALSE(shown().sawMessage(QStringLiteral("数据已成功导出！")));

        shown().expectFile(path(QString::fromUtf8(typed)));
        shown().expectAnswer(platform::Answer::Yes);
        ASSERT_TRUE(sequence.run(nullptr, grid));
        EXPECT_EQ(outputtest::read_sheet(existing).value(QStringLiteral("B1")), QStringLiteral("s:产品名称"));
    }
}

namespace {

// A grid value whose text, asked for where the workbook is written, waits
// there until the window's thread has turned its event loop once.
struct WaitingText {
    QString text;
};

// Shared by the writing thread and the window's thread. The writer sets done and asking, then
// blocks on turned, which starts without permits; the window sees asking, reads the target file
// and releases; the writer records waitEnded and goes on.
struct WaitingTexts {
    QSemaphore turned;
    std::atomic<bool> asking{false};    // the writing thread waits for the window
    std::atomic<bool> waitEnded{false}; // the window's turn let it go on
    std::atomic<bool> done{false};
};
// The converter is a plain function that receives only the value, so the test's state reaches it
// through this pointer. It must be set before a conversion runs off the window's thread.
WaitingTexts *g_waiting = nullptr;

// Only the first read off the window's thread waits, because exchange returns false once and true
// from then on. On the window's thread the first condition already fails, so painting neither
// blocks nor touches g_waiting.
QString text_when_turned(const WaitingText &cell)
{
    // The window's thread reads it too, to paint it.
    if (QThread::currentThread() != qApp->thread() && !g_waiting->done.exchange(true)) {
        // Raised before the wait, because the window releases the semaphore only after seeing this
        // flag. The other way round, the wait would run to its 60-second limit and waitEnded would
        // stay false.
        g_waiting->asking = true;
        g_waiting->waitEnded = g_waiting->turned.tryAcquire(1, 60000); // a safeguard, not a measure
    }
    return cell.text;
}

} // namespace

TEST_F(ExportTest, TheWorkbookIsWrittenWhileTheWindowGoesOnAndReplacesTheFileOnlyWhole)
{
    // Static, because a converter for a pair of types can be registered only once; a second
    // registration returns false and would fail the assertion if the test were repeated in one
    // process.
    static const bool registered = QMetaType::registerConverter<WaitingText, QString>(text_when_turned);
    ASSERT_TRUE(registered);
    WaitingTexts waiting;
    g_waiting = &waiting;
    const QString target = path(QStringLiteral("库存.xlsx"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the last export");
    }
    FlexGrid grid;
    grid.bindRows({QStringLiteral("产品名称"), QStringLiteral("数量")},
                  {{QVariant::fromValue(WaitingText{QStringLiteral("热轧钢板")}), 12.5}});
    // What the window's thread finds when it turns while the workbook is
    // being written: the chosen file as it was.
    int turns = 0;
    QByteArray seenMeanwhile;
    QTimer window;
    // An interval of zero fires whenever the event loop turns. If run kept the loop from turning,
    // no release would come and waitEnded would be false.
    window.setInterval(0);
    QObject::connect(&window, &QTimer::timeout, [&] {
        // turns is counted only once asking is set, so the file is read and the semaphore released
        // a single time. The release follows the read, which keeps the writer waiting while the
        // old content is looked at.
        if (waiting.asking && turns++ == 0) {
            QFile f(target);
            if (f.open(QIODevice::ReadOnly))
                seenMeanwhile = f.readAll();
            waiting.turned.release();
        }
    });
    window.start();
    shown().expectFile(target);
    output::GridExportSequence sequence;
    const bool written = sequence.run(nullptr, grid);
    window.stop();
    g_waiting = nullptr;

    ASSERT_TRUE(written) << shown().lastMessage().toStdString();
    EXPECT_EQ(shown().lastMessage(), QStringLiteral("数据已成功导出！"));
    EXPECT_TRUE(waiting.waitEnded);
    // An export that emptied the target before fetching the cell texts would leave something else
    // to be seen here.
    EXPECT_EQ(seenMeanwhile, QByteArray("the last export"));
    EXPECT_EQ(outputtest::read_sheet(target).value(QStringLiteral("B2")), QStringLiteral("s:热轧钢板"));
    EXPECT_EQ(QDir(home->path()).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
}

namespace {

// What a row of a failed export needs besides a file name.
enum class Needs {
    Nothing,
    PermissionBits, // held to the permission bits, as every user but root is
    OwnDisk,        // its folder is a small file system of its own
};

} // namespace

// A workbook that cannot be written is said by its cause in Chinese; the
// library's own words follow only where they add anything, and a full disk
// needs none. Nothing is left under the name or beside it.
TEST_F(ExportTest, FailureNamesTheReason)
{
    constexpr QFileDevice::Permissions kReadOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    const struct {
        const char *what;
        const char *folder;
        Needs needs;
        const char *cause; // "%1" the folder, "%2" the file
        bool detail;       // the library's words follow
    } rows[] = {
        {"a folder that is not there", "nowhere", Needs::Nothing, "文件夹 %1 不存在。", true},
        {"a read-only folder", "readonly", Needs::PermissionBits, "没有在文件夹 %1 中写入文件的权限。", true},
        {"a full disk", "disk", Needs::OwnDisk, "磁盘空间已满：%1 所在的磁盘没有剩余空间。请先腾出磁盘空间。", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString folder = path(QString::fromLatin1(row.folder));
        const QString file = folder + QStringLiteral("/列表.xlsx");
        std::optional<testsupport::SmallDisk> disk;
        std::optional<testsupport::PermissionBits> bits;
        if (row.needs == Needs::OwnDisk) {
            disk.emplace(folder);
            if (!disk->why().isEmpty()) {
                std::printf("[ skipped  ] %s: %s\n", row.what, qPrintable(disk->why()));
                continue;
            }
            ASSERT_TRUE(disk->fillLeaving(0));
        }
        if (row.needs == Needs::PermissionBits) {
            QDir().mkpath(folder);
            QFile::setPermissions(folder, kReadOnly);
            bits.emplace();
            if (!bits->holdFor(row.what))
                continue;
        }
        FlexGrid grid;
        fill(grid);
        shown().shown.clear();
        shown().expectFile(file);
        output::GridExportSequence sequence;
        EXPECT_FALSE(sequence.run(nullptr, grid));
        bits.reset();
        if (row.needs == Needs::PermissionBits)
            QFile::setPermissions(folder, kReadOnly | QFileDevice::WriteOwner);
        const QString said = QStringLiteral("数据导出失败！\n") + QString::fromUtf8(row.cause).arg(folder, file);
        const QString text = shown().lastMessage();
        if (row.detail) {
            EXPECT_TRUE(text.startsWith(said + QLatin1Char('\n'))) << text.toStdString();
            // The 1 is the line break after the cause, so a greater size means that at least one
            // character of detail follows.
            EXPECT_GT(text.size(), said.size() + 1);
        } else {
            EXPECT_EQ(text, said);
        }
        EXPECT_EQ(shown().shown.last().icon, platform::Icon::Critical);
        EXPECT_FALSE(QFile::exists(file));
        if (QFileInfo(folder).isDir()) {
            EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
        }
    }
}

TEST_F(ExportTest, TheDialogOffersTheLastNameUnlessTheFormForgetsIt)
{
    // With forget false the second dialog offers first.xlsx, the name written, although "first"
    // was typed; with forget true it offers nothing. In the second pass first.xlsx is still there
    // from the first, so that export has to replace it.
    for (bool forget : {false, true}) {
        SCOPED_TRACE(forget);
        FlexGrid grid;
        fill(grid);
        output::GridExportSequence sequence;
        sequence.forgetFileName = forget;
        shown().expectFile(path(QStringLiteral("first")));
        ASSERT_TRUE(sequence.run(nullptr, grid));
        shown().shown.clear();
        shown().expectFile(QString()); // cancelled the second time
        EXPECT_FALSE(sequence.run(nullptr, grid));
        ASSERT_EQ(shown().shown.size(), 1);
        EXPECT_EQ(shown().shown.first().value, forget ? QString() : path(QStringLiteral("first.xlsx")));
    }
}

TEST_F(ExportTest, OnlyWorkbookTypesAreWritten)
{
    const QString file = path(QStringLiteral("a.doc"));
    // Name and type are set separately and can disagree; the type decides. The same a.doc is
    // refused for doc, txt, xls and an empty type, and accepted below with type B.XLSX.
    shell::app().exportFileName = file;
    for (const char *type : {"doc", "txt", "xls", ""}) {
        shell::app().exportFileType = QString::fromLatin1(type);
        const output::ExportResult r = output::export_grid(output::CellMatrix{{QStringLiteral("x")}}, {});
        EXPECT_FALSE(r.ok) << type;
        EXPECT_FALSE(r.error.isEmpty()) << type;
        EXPECT_FALSE(QFile::exists(file)) << type;
    }
    shell::app().exportFileType = QStringLiteral("B.XLSX");
    int rowsSeen = 0;
    // The callback gets the row's index, here 0, 1 and 2. rowsSeen is compared before it is
    // raised, which checks order, gaps and repeats at once.
    EXPECT_TRUE(output::export_grid(output::CellMatrix{{1}, {2}, {3}}, {}, [&](int r) { EXPECT_EQ(r, rowsSeen++); }).ok);
    EXPECT_EQ(rowsSeen, 3);
}

TEST_F(ExportTest, SheetKeepsTypesValuesAndColumnWidths)
{
    // Makes 40001 characters, more than the 32767 a cell may hold. The mark …（已截断） takes 6 of
    // those, so 32761 of the original remain, and the last eight characters read back are two x
    // and the mark.
    const QString longText = QStringLiteral("长") + QString(40000, QLatin1Char('x'));
    FlexGrid grid;
    // Text becomes a date only when it is zero-padded and names a real day, so 2026-3-1 stays
    // text, as does 007 with its zeros. A whole number of 15 digits stays a number while one of 17
    // goes in as text, and =1+1 must be stored as text, not as a formula.
    grid.bindRows({QStringLiteral("日期"), QStringLiteral("值")},
                  {{QStringLiteral("2026-03-01"), qlonglong(12345678901234567)},
                   {QStringLiteral("2026-03-01 09:30:05"), qlonglong(-12345678901234567)},
                   {QStringLiteral("2026-3-1"), qlonglong(123456789012345)},
                   {QStringLiteral("2026-02-30"), true},
                   {QStringLiteral("1899-12-31"), false},
                   {QStringLiteral("007"), 12.5},
                   {longText, QStringLiteral("=1+1")}});
    // At 15 twips to the pixel these give 600/15 = 40, 1500/15 = 100 and 2400/15 = 160 pixels, the
    // widths expected for columns A to C.
    const int widths[] = {600, 1500, 2400};
    for (int c = 0; c < 3; ++c)
        grid.setColWidthTwips(c, widths[c]);
    shown().expectFile(path(QStringLiteral("types.xlsx")));
    output::GridExportSequence sequence;
    ASSERT_TRUE(sequence.run(nullptr, grid));

    const QMap<QString, QString> sheet = read_with_openpyxl(path(QStringLiteral("types.xlsx")));
    // value() gives an empty string for a missing key, so without this stop an unreadable workbook
    // would show up as a mismatch in every row below.
    ASSERT_FALSE(sheet.isEmpty()) << "openpyxl could not read the workbook";
    const struct {
        const char *at;
        QString read; // type|value|number format
    } expected[] = {
        {"B2", QStringLiteral("d|2026-03-01 00:00:00|yyyy-mm-dd")},
        {"C2", QStringLiteral("s|12345678901234567|General")}, // more digits than a sheet number keeps
        {"B3", QStringLiteral("d|2026-03-01 09:30:05|yyyy-mm-dd hh:mm:ss")},
        {"C3", QStringLiteral("s|-12345678901234567|General")},
        {"B4", QStringLiteral("s|2026-3-1|General")},
        {"C4", QStringLiteral("n|123456789012345|General")},
        {"B5", QStringLiteral("s|2026-02-30|General")}, // no such day
        {"C5", QStringLiteral("b|True|General")},
        {"B6", QStringLiteral("s|1899-12-31|General")}, // before the sheet's first date
        {"C6", QStringLiteral("b|False|General")},
        {"B7", QStringLiteral("s|007|General")},
        {"C7", QStringLiteral("n|12.5|General")},
        {"B8", QStringLiteral("s|32767:长xx...xx…（已截断）|General")},
        {"C8", QStringLiteral("s|=1+1|General")},
        {"width:A", QStringLiteral("40")},
        {"width:B", QStringLiteral("100")},
        {"width:C", QStringLiteral("160")},
    };
    for (const auto &e : expected)
        EXPECT_EQ(sheet.value(QString::fromLatin1(e.at)), e.read) << e.at;
    EXPECT_EQ(shown().lastMessage(), QStringLiteral("数据已成功导出！"));
}
