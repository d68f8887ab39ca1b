// The grid print and the direct prints on a real print queue (a print
// server of the test's own), from the caller's side: the printer chosen in
// the printer settings takes the job, or the clerk is told why not, and the
// windows go on meanwhile.
#include "db/connection.h"
#include "db/outcome.h"
#include "output/forms/directprint.h"
#include "output/forms/printgrid.h"
#include "output/forms/printjob.h"
#include "output_test_support.h"
#include "platform/endrequest.h"
#include "platform/gui/flexgrid.h"
#include "printing/printer.h"
#include "support/print/printfates.h"
#include "support/print/printserver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTimer>

#include <functional>
#include <utility>

using outputtest::OutputTest;

namespace {

class PrintQueueTest : public OutputTest {
public:
    using OutputTest::shown;

    void SetUp() override
    {
        OutputTest::SetUp();
        REQUIRE_PRINT_SERVER(server);
        testsupport::set_print_answer_ms(1500);
        ASSERT_TRUE(server.addQueue(QStringLiteral("Office")));
        ASSERT_TRUE(server.addQueue(QStringLiteral("Bills")));
        printing::set_chosen_printer(QStringLiteral("Bills"));
        conn.createFile(home->path() + QStringLiteral("/work/print.dat"));
        conn.executeScript(QStringLiteral(
            "CREATE TABLE c_jh (进货号 TEXT, 供应商 TEXT, 原进货合同 TEXT, 产品名称 TEXT, 规格 TEXT, 材质 TEXT,"
            " 件数 INTEGER, 数量 REAL, 打印 INTEGER DEFAULT 0);"
            "CREATE TABLE c_xs (销售调拨单号 TEXT, 开单日期 TEXT, 有效日期 TEXT, 销售类别 TEXT, 购货单位 TEXT,"
            " 进货单号 TEXT, 产品名称 TEXT, 规格 TEXT, 材质 TEXT, 调拨数量 REAL, 销售价格 REAL, 总金额 REAL,"
            " 开单人员 TEXT, 打印 INTEGER DEFAULT 0);"
            "INSERT INTO c_jh (进货号, 供应商, 产品名称) VALUES ('P000100000001-0', '鞍钢', '热轧板');"
            "INSERT INTO c_xs (销售调拨单号, 购货单位, 产品名称, 调拨数量) VALUES ('X000100000001', '东方', '热轧板', 1);"));
        // The sales note is printed from the main connection, as its window
        // prints it: a note that prints after the clerk moved on is marked there.
        shell::app().mainConnection().openFile(home->path() + QStringLiteral("/work/print.dat"));
        // The print window is gone by the time any box about the print shows.
        shown().onMessage = [this](const ScriptedPrompt::Shown &) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("PrintProgress") && w->isVisible())
                    windowBehindBox = true;
        };
    }
    void TearDown() override
    {
        conn.close();
        OutputTest::TearDown();
    }

    // The first message box shown (the direct prints ask for the layout first).
    QString firstMessage()
    {
        for (const auto &s : shown().shown)
            if (s.kind == ScriptedPrompt::Shown::Message)
                return s.text;
        return {};
    }
    bool printGrid()
    {
        platform::FlexGrid grid;
        grid.setRows(3);
        grid.setCols(3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                grid.setTextMatrix(r, c, QStringLiteral("格%1%2").arg(r).arg(c));
        return output::print_grid(grid, QStringLiteral("库存报表  日期：2026-12-15"));
    }
    QStringList standIns() const
    {
        return QDir(home->path() + QStringLiteral("/tmp")).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    }
    int marked(const char *table = "c_xs")
    {
        return conn.scalar(QStringLiteral("select count(*) from %1 where 打印 = 1").arg(QLatin1String(table))).toInt();
    }

    testsupport::PrintServer server;
    db::Connection conn;
    bool windowBehindBox = false;
};

// The three kinds of print, each as its window calls it; true when printed.
struct Caller {
    const char *name;
    bool marks; // the sales note marks its lines, and says 再打印吧! when nothing can have printed
    const char *notMarked; // told where the job waits or may have printed
    std::function<bool(PrintQueueTest &)> print;
    const char *marked = nullptr; // the table whose 打印 marks the document printed
};
const Caller kCallers[] = {
    {"grid print", false, "", [](PrintQueueTest &t) { return t.printGrid(); }},
    // Marked as its window (入库单打印) marks it: once printed, or when its
    // job prints after the clerk moved on.
    {"purchase line (进货单)", false, "这张入库单没有标记为已打印。",
     [](PrintQueueTest &t) {
         t.shown().expectInput(QStringLiteral("1"));
         const QString notMarked = QStringLiteral("这张入库单没有标记为已打印。");
         const auto mark = [](db::Connection &c) {
             c.execute(QStringLiteral("update c_jh set 打印 = 1 where 进货号 = 'P000100000001-0'"));
             return db::Outcome::done();
         };
         const bool printed = output::print_receipt_note(t.conn, QStringLiteral("P000100000001-0"), notMarked,
                                                         output::mark_later(t.conn, mark, notMarked))
                              == output::DirectPrint::Printed;
         if (printed)
             mark(t.conn);
         return printed;
     },
     "c_jh"},
    {"sales note", true, "这张销售调拨单没有标记为已打印。",
     [](PrintQueueTest &t) {
         t.shown().expectInput(QStringLiteral("1"));
         return output::print_sales_note(shell::app().mainConnection(), QStringLiteral("X000100000001"))
                == output::DirectPrint::Printed;
     },
     "c_xs"},
};

} // namespace

TEST_F(PrintQueueTest, EachPrintGoesToTheChosenPrinterOrSaysWhyNot)
{
    int jobs = 0;
    for (const bool refusing : {false, true}) {
        if (refusing) {
            ASSERT_TRUE(server.reject(QStringLiteral("Bills")));
        }
        for (const auto &c : kCallers) {
            SCOPED_TRACE(std::string(c.name) + (refusing ? ", refusing" : ", taking"));
            shown().shown.clear();
            windowBehindBox = false;
            EXPECT_EQ(c.print(*this), !refusing);
            if (refusing) {
                const QString told = firstMessage();
                EXPECT_TRUE(told.contains(QStringLiteral("打印机“Bills”现在拒绝接受打印任务"))) << told.toStdString();
                EXPECT_EQ(shown().lastMessage() == QStringLiteral("再打印吧!"), c.marks);
            } else {
                ++jobs;
            }
            EXPECT_FALSE(windowBehindBox);
            EXPECT_EQ(server.jobs(QStringLiteral("Bills")).size(), jobs);
        }
        EXPECT_EQ(marked(), 1) << "the sales note is marked when its job was taken, and only then";
    }
    EXPECT_TRUE(server.jobs(QStringLiteral("Office")).isEmpty());
    EXPECT_EQ(standIns(), QStringList());
    ASSERT_TRUE(server.allEnded(QStringLiteral("Bills")));
    for (const auto &job : server.jobs(QStringLiteral("Bills")))
        EXPECT_EQ(job.state, QStringLiteral("completed")) << job.title.toStdString();
}

// A print server that does not answer holds no window: the print says so
// after the bound while the window's thread goes on, and a program asked to
// end meanwhile stops waiting and says nothing.
TEST_F(PrintQueueTest, ASilentServerIsToldWhileTheWindowsGoOnAndAnEndStopsTheWait)
{
    server.freeze();
    const struct {
        const char *name;
        bool endMidway;
    } cases[] = {{"told", false}, {"asked to end", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.endMidway)
            testsupport::set_print_answer_ms(600000);
        shown().shown.clear();
        int turns = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            if (++turns == 5 && c.endMidway)
                platform::note_end_request();
        });
        ticks.start(10);
        EXPECT_FALSE(printGrid());
        ticks.stop();
        platform::forget_end_request();
        EXPECT_GE(turns, 5) << "the window's thread stood still";
        if (c.endMidway) {
            EXPECT_TRUE(shown().shown.isEmpty());
        } else {
            ASSERT_EQ(shown().shown.size(), 1);
            EXPECT_TRUE(shown().lastMessage().contains(QStringLiteral("没有回答"))) << shown().lastMessage().toStdString();
        }
    }
    EXPECT_EQ(standIns(), QStringList());
}

// Each way a print server can end or keep a job, or be slow to answer,
// told by each print as it is, in the program's words; a job given up on
// is cancelled before the clerk is told it was not printed. One test for
// each print, so that they run side by side.
class PrintFatesTest : public PrintQueueTest, public ::testing::WithParamInterface<int> {};

TEST_P(PrintFatesTest, EachPrintTellsWhatBecameOfItsJob)
{
    const Caller &c = kCallers[GetParam()];
    qsizetype seen = 0;
    testsupport::run_print_fates(
        server, c.name,
        [&] {
            shown().shown.clear();
            conn.execute(QStringLiteral("update c_xs set 打印 = 0"));
            conn.execute(QStringLiteral("update c_jh set 打印 = 0"));
            testsupport::PrintTold told;
            told.printed = c.print(*this);
            for (const QString &text : shown().messagesFrom())
                if (text != QStringLiteral("再打印吧!") && text != QStringLiteral("你的销售调拨单已打印完成，请确认！"))
                    told.boxes << text;
            // The sales note's lines are marked when it printed, and only then;
            // "再打印吧!" follows only what cannot have printed.
            if (c.marks) {
                EXPECT_EQ(marked() > 0, told.printed);
                EXPECT_EQ(shown().lastMessage() == QStringLiteral("再打印吧!"),
                          !told.printed && !told.boxes.join(QString()).contains(QString::fromUtf8(c.notMarked)));
            }
            seen = shown().shown.size();
            return told;
        },
        [&] { return shown().messagesFrom(std::exchange(seen, shown().shown.size())); },
        QString::fromUtf8(c.notMarked),
        c.marked ? std::function<bool()>([&] { return marked(c.marked) > 0; }) : std::function<bool()>());
    EXPECT_EQ(standIns(), QStringList());
}

std::string print_name(const ::testing::TestParamInfo<int> &info)
{
    static const char *const names[] = {"GridPrint", "PurchaseLine", "SalesNote"};
    static_assert(std::size(names) == std::size(kCallers));
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(EachPrint, PrintFatesTest, ::testing::Range(0, int(std::size(kCallers))), print_name);

// A print whose job fails after the clerk moved on is told once, when it is
// known, while the windows go on; the grid print, which marks nothing,
// says nothing of a job still under way, and it is not printed.
TEST_F(PrintQueueTest, AJobThatFailsAfterTheClerkMovedOnIsToldOnceInABox)
{
    ASSERT_TRUE(server.addQueue(QStringLiteral("Broken"), testsupport::PrintServer::Trouble::FailingAbort));
    printing::set_chosen_printer(QStringLiteral("Broken"));
    testsupport::set_print_setting("follow_ms", 0);
    shown().shown.clear();
    EXPECT_FALSE(printGrid());
    EXPECT_TRUE(shown().shown.isEmpty()) << shown().lastMessage().toStdString();
    QElapsedTimer waited;
    waited.start();
    while (shown().shown.isEmpty() && waited.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // Nothing more comes of it.
    const qint64 toldAfter = waited.elapsed();
    while (waited.elapsed() < toldAfter + 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(shown().shown.size(), 1);
    EXPECT_TRUE(shown().lastMessage().contains(QStringLiteral("刚才的打印“库存报表  日期：2026-12-15”")))
        << shown().lastMessage().toStdString();
    EXPECT_TRUE(shown().lastMessage().contains(QStringLiteral("打印机“Broken”没有打印出这次的内容")))
        << shown().lastMessage().toStdString();
    ASSERT_EQ(server.jobs(QStringLiteral("Broken")).size(), 1);
    EXPECT_EQ(server.jobs(QStringLiteral("Broken")).first().state, QStringLiteral("aborted"));
}
