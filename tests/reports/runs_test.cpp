// A monthly list built again by another desk's 处理 while a window shows
// it: the next read starts again from the top, and an export writes one run
// under one totals row of exactly its rows.
#include "reports_fixture.h"

#include "reports/forms/monthlist.h"
#include "reports/forms/monthstatement.h"
#include "reports/monthlists.h"

#include "output/output_test_support.h"
#include "output/forms/reportgrid.h"
#include "list_gate.h"
#include "list_keys.h"
#include "kit/formregistry.h"
#include "kit/formregistry.h"

#include "common/money.h"

#include <QApplication>
#include <QDateEdit>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <optional>

using namespace reports;
using reportstest::u8;

namespace {

class MonthListRuns : public reportstest::ReportsTest {
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        if (IsSkipped())
            return;
        signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8("1005F 1005G"));
        addLines(1, 6);
    }
    void TearDown() override
    {
        shell::FormRegistry::instance().closeAll();
        shell::FormRegistry::instance().clear();
        ReportsTest::TearDown();
    }
    ScriptedPrompt &shown() { return prompt->get(); }
    void addLines(int from, int to)
    {
        for (int i = from; i <= to; ++i)
            sale("X0001000000009", i, "西方客户", "2003-03-15", "线材", "01.001.002.0001", i, 2900, "K0001000000002-0", {});
    }
    static output::ReportGrid &grid(QWidget &w) { return *w.findChild<output::ReportGrid *>(QStringLiteral("M")); }
    // The month built again on a connection of another desk.
    void buildElsewhere()
    {
        db::Connection other;
        other.openAt(conn().place());
        ASSERT_TRUE(rebuild_month_list(other, Side::Sales, QDate(2003, 3, 1)).ok());
    }
    // The March list processed and shown in a window a few rows high, a page of `pageRows` at a time.
    void open(qm_month_xs &w, int pageRows)
    {
        w.findChild<QDateEdit *>(QStringLiteral("DTPicker1"))->setDate(QDate(2003, 3, 1));
        w.toolbarClick(u8("处理"));
        grid(w).spec().pages->rows = pageRows;
        w.show();
        grid(w).setFixedHeight(120); // a few rows: a page fills more than the view
        QApplication::processEvents();
        ASSERT_TRUE(grid(w).refresh());
        ASSERT_TRUE(grid(w).canFetchMore());
    }
    bool askedForAFile()
    {
        return std::any_of(shown().shown.cbegin(), shown().shown.cend(),
                           [](const ScriptedPrompt::Shown &s) { return s.kind == ScriptedPrompt::Shown::SaveFile; });
    }
    // The data rows of a sheet (the totals row not counted) and the texts of a column of them.
    static int sheet_data_rows(const QMap<QString, QString> &sheet, int rows, QStringList *customers = nullptr)
    {
        int n = 0;
        for (int r = 2; r <= rows + 2; ++r) {
            if (sheet.value(QStringLiteral("B%1").arg(r)) == u8("s:合计:") || !sheet.contains(QStringLiteral("D%1").arg(r)))
                continue;
            ++n;
            if (customers)
                *customers << sheet.value(QStringLiteral("B%1").arg(r)).mid(2);
        }
        return n;
    }
    QStringList stored() { return listed(month_list(conn(), Side::Sales, QDate(2003, 3, 1))); }
    static QStringList listed(const db::QueryRows &rows)
    {
        QStringList out;
        for (const QVariantList &r : rows.rows)
            out << r.value(rows.columns.indexOf(u8("摘要"))).toString() + QLatin1Char('|')
                       + r.value(rows.columns.indexOf(u8("数量"))).toString();
        return out;
    }
    static QStringList held(output::ReportGrid &g)
    {
        QStringList out;
        for (int r = 1; r <= g.dataRowCount(); ++r)
            out << g.textMatrix(r, g.columnOf(u8("摘要"))) + QLatin1Char('|') + g.textMatrix(r, g.columnOf(u8("数量")));
        return out;
    }
};

TEST_F(MonthListRuns, AnotherDesksBuildIsReadFromTheTopAndExportedOnce)
{
    qm_month_xs w;
    w.findChild<QDateEdit *>(QStringLiteral("DTPicker1"))->setDate(QDate(2003, 3, 1));
    w.toolbarClick(u8("处理"));
    output::ReportGrid &g = grid(w);
    g.spec().pages->rows = 2;
    ASSERT_TRUE(g.refresh());
    ASSERT_TRUE(g.canFetchMore());
    const int before = stored().size();

    // Built again elsewhere with two lines more: the new list from its first row.
    addLines(7, 8);
    {
        db::Connection other;
        other.openAt(conn().place());
        ASSERT_TRUE(rebuild_month_list(other, Side::Sales, QDate(2003, 3, 1)).ok());
    }
    ASSERT_EQ(stored().size(), before + 2);
    shown().shown.clear();
    EXPECT_TRUE(g.fetchMore());
    EXPECT_TRUE(shown().sawMessage(u8(output::kListReadAgain)));
    EXPECT_EQ(held(g), stored().mid(0, 2));
    EXPECT_EQ(g.listRowCount(), before + 2);

    // Once more before the export: the sheet holds the newest list once, its totals its rows'.
    addLines(9, 9);
    {
        db::Connection other;
        other.openAt(conn().place());
        ASSERT_TRUE(rebuild_month_list(other, Side::Sales, QDate(2003, 3, 1)).ok());
    }
    shown().shown.clear();
    shown().expectFile(home->path() + QStringLiteral("/月销售"));
    w.toolbarClick(u8("导出"));
    EXPECT_TRUE(shown().sawMessage(u8(output::kListReadAgain)));
    EXPECT_TRUE(shown().sawMessage(u8("数据已成功导出！")));
    // The grid shows the new list from its top; the export read its rest without growing it.
    EXPECT_EQ(held(g), stored().mid(0, 2));
    const QMap<QString, QString> sheet = outputtest::read_sheet(home->path() + QStringLiteral("/月销售.xlsx"));
    int totalsRows = 0, dataRows = 0;
    double quantity = 0, total = 0;
    const int rows = int(stored().size()) + 2;
    for (int r = 2; r <= rows; ++r) {
        if (sheet.value(QStringLiteral("B%1").arg(r)) == u8("s:合计:")) {
            ++totalsRows;
            total = sheet.value(QStringLiteral("E%1").arg(r)).mid(2).toDouble();
        } else if (sheet.contains(QStringLiteral("D%1").arg(r))) {
            ++dataRows;
            quantity += sheet.value(QStringLiteral("E%1").arg(r)).mid(2).toDouble();
        }
    }
    EXPECT_EQ(totalsRows, 1);
    EXPECT_EQ(dataRows, stored().size());
    EXPECT_DOUBLE_EQ(total, quantity);
    EXPECT_DOUBLE_EQ(total, 4 + 2 + 1.5 + 45); // the customers' own lines and X0001000000009's nine
}

TEST_F(MonthListRuns, ScrollingAfterAReadAgainGoesOnToTheEnd)
{
    addLines(7, 40);
    qm_month_xs w;
    open(w, 10);
    output::ReportGrid &g = grid(w);
    g.scrollToBottom(); // a second page
    QApplication::processEvents();
    ASSERT_EQ(g.dataRowCount(), 20);

    // Scrolled on after another desk built the month again: the new month from its top.
    addLines(41, 42);
    buildElsewhere();
    shown().shown.clear();
    g.scrollToBottom();
    QApplication::processEvents();
    EXPECT_TRUE(shown().sawMessage(u8(output::kListReadAgain)));
    EXPECT_EQ(held(g), stored().mid(0, 10));
    // Scrolling down reads on, page after page, to every row.
    for (int scroll = 0; scroll < 20 && g.canFetchMore(); ++scroll) {
        g.scrollToBottom();
        QApplication::processEvents();
    }
    EXPECT_FALSE(g.canFetchMore());
    EXPECT_EQ(held(g), stored());
}

// Another desk builds the month again under a window a clerk has read to
// some row; the clerk goes on by the keys, in the window as it opens: the
// list is read again from its top and then on to its very end, under the
// totals of every row. The monthly sales list and the monthly sales
// statement, each built from the sales lines of March.
TEST_F(MonthListRuns, AListReadAgainGoesOnToItsEndByTheKeys)
{
    signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8("1005F 1005G 1025I 1025J"));
    const QDate march(2003, 3, 1);
    const struct {
        const char *form;
        const char *table;
        std::function<std::unique_ptr<output::ReportWindow>()> open;
        std::function<void(output::ReportWindow &, const char *)> click;
        std::function<db::Outcome(db::Connection &)> build;
        std::function<db::QueryRows(db::Connection &)> rows;
    } windows[] = {
        {"qm_month_xs", "qm_month_xs", [] { return std::make_unique<qm_month_xs>(); },
         [](output::ReportWindow &w, const char *caption) { static_cast<MonthList &>(w).toolbarClick(u8(caption)); },
         [&](db::Connection &c) { return rebuild_month_list(c, Side::Sales, march); },
         [&](db::Connection &c) { return month_list(c, Side::Sales, march); }},
        {"qm_month_xs_bb", "qm_month_xs_", [] { return std::make_unique<qm_month_xs_bb>(); },
         [](output::ReportWindow &w, const char *caption) { static_cast<MonthStatement &>(w).toolbarClick(u8(caption)); },
         [&](db::Connection &c) { return rebuild_month_statement(c, Side::Sales, march); },
         [&](db::Connection &c) { return month_statement(c, Side::Sales, march); }},
    };
    const struct {
        const char *what;
        int lines;         // the month's generated lines
        int readTo;        // the rows read before the other desk's build
        bool emptiedFirst; // the month emptied and filled again in between
        bool ctrlEnd;      // else PageDown
    } cases[] = {
        {"from the first page, by PageDown", 1300, 0, false, false},
        {"from the first page, by Ctrl+End", 1300, 0, false, true},
        {"from row 3000, by PageDown", 5100, 3000, false, false},
        {"from row 3000, by Ctrl+End", 5100, 3000, false, true},
        {"emptied and filled again, by Ctrl+End", 1300, 0, true, true},
        {"emptied and filled again, by PageDown", 1300, 600, true, false},
    };
    const auto buildElsewhere = [&](const auto &build) {
        db::Connection other;
        other.openAt(conn().place());
        ASSERT_TRUE(build(other).ok());
    };
    for (const auto &win : windows)
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << win.form << ", " << c.what);
            conn().execute(QStringLiteral("delete from c_xs where 销售调拨单号 like 'G%'"));
            conn().execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 购货单位, 开单日期, 报表日期, 产品名称, "
                                          "产品编码, 调拨数量, 销售价格, 总金额) "
                                          "with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                                          "select 'G' || cast(i as text), 1, 'G' || cast(i as text) || '-1', ?, '2003-03-20', "
                                          "'2003-03-20', ?, '01.001.002.0001', 1 + i % 3, 100, 100 * (1 + i % 3) from n"),
                           {c.lines, u8("西方客户"), u8("线材")});
            const std::unique_ptr<output::ReportWindow> w = win.open();
            w->resize(1366, 768);
            w->show();
            QApplication::setActiveWindow(w.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
            w->findChild<QDateEdit *>(QStringLiteral("DTPicker1"))->setDate(march);
            win.click(*w, "处理");
            output::ReportGrid &g = grid(*w);
            ASSERT_TRUE(g.canFetchMore());
            g.setFocus();
            for (int i = 0; i < 1000 && g.dataRowCount() < c.readTo; ++i)
                QTest::keyClick(&g, Qt::Key_PageDown);
            ASSERT_GE(g.dataRowCount(), c.readTo);

            // Every line of March moved to May and back: the month emptied, then filled again.
            const auto move = [&](const char *from, const char *to) {
                for (const char *date : {"开单日期", "报表日期"})
                    conn().execute(QStringLiteral("update c_xs set %1 = replace(%1, ?, ?) where %1 >= ? and %1 < ?")
                                       .arg(u8(date)),
                                   {QString::fromLatin1(from), QString::fromLatin1(to),
                                    QString(QString::fromLatin1(from) + QStringLiteral("01")),
                                    QString(QString::fromLatin1(from) + QStringLiteral("32"))});
            };
            if (c.emptiedFirst) {
                move("2003-03-", "2003-05-");
                buildElsewhere(win.build);
                ASSERT_TRUE(win.rows(conn()).empty());
                move("2003-05-", "2003-03-");
            }
            buildElsewhere(win.build);
            const QStringList whole = listed(win.rows(conn()));
            ASSERT_GE(whole.size(), c.lines);
            shown().shown.clear();
            testsupport::keys_to_the_end(g, c.ctrlEnd);
            EXPECT_TRUE(shown().sawMessage(u8(output::kListReadAgain)));
            EXPECT_EQ(g.dataRowCount(), whole.size());
            EXPECT_TRUE(held(g) == whole) << "the rows held are not the month's, in its order";
            // The totals of every row below the last data row.
            const int totals = g.rows() - 1;
            ASSERT_EQ(totals, g.dataRowCount() + 1);
            EXPECT_EQ(g.textMatrix(totals, 1), u8("合计:"));
            const double quantity = conn().scalar(QStringLiteral("select sum(sl) from %1 where rq >= '2003-03-01' "
                                                                 "and rq < '2003-04-01'").arg(u8(win.table))).toDouble();
            EXPECT_DOUBLE_EQ(g.valueMatrix(totals, g.columnOf(u8("数量"))).toDouble(), quantity);
        }
}

TEST_F(MonthListRuns, AQueryLeavesTheCurrentCellOnDataAndAHeadingClickKeepsThePlace)
{
    signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8("1005F 1005G 1003B 1003C"));
    const struct {
        const char *form;
        std::function<std::unique_ptr<MonthList>()> open;
    } windows[] = {
        {"qm_month_xs", [] { return std::make_unique<qm_month_xs>(); }},
        {"qm_month_jh", [] { return std::make_unique<qm_month_jh>(); }},
    };
    for (const auto &c : windows) {
        SCOPED_TRACE(c.form);
        const std::unique_ptr<MonthList> w = c.open();
        w->findChild<QDateEdit *>(QStringLiteral("DTPicker1"))->setDate(QDate(2003, 3, 1));
        w->resize(1366, 768);
        w->show();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        w->toolbarClick(u8("处理"));
        testsupport::expect_query_keeps_to_data(grid(*w), [&] { w->toolbarClick(u8("查询")); });
    }
}

TEST_F(MonthListRuns, AMonthEmptiedElsewhereShowsEmptyAndHasNothingToExport)
{
    const auto emptyMarch = [this] {
        conn().execute(QStringLiteral("delete from c_xs where 开单日期 >= '2003-03-01' and 开单日期 < '2003-04-01'"));
        buildElsewhere();
        ASSERT_TRUE(stored().isEmpty());
    };
    {
        // Scrolled: the list says so and shows empty; 导出 says there is nothing before any file name.
        qm_month_xs w;
        open(w, 2);
        output::ReportGrid &g = grid(w);
        emptyMarch();
        shown().shown.clear();
        EXPECT_FALSE(g.fetchMore());
        EXPECT_TRUE(shown().sawMessage(u8(output::kListEmptied)));
        EXPECT_EQ(g.dataRowCount(), 0);
        EXPECT_EQ(g.listRowCount(), 0);
        EXPECT_FALSE(g.canFetchMore());
        EXPECT_TRUE(held(g).join(QString()).isEmpty());
        shown().shown.clear();
        w.toolbarClick(u8("导出"));
        EXPECT_TRUE(shown().sawMessage(u8("没有数据！")));
        EXPECT_FALSE(askedForAFile());
    }
    addLines(1, 6);
    sale("X0001000000001", 1, "东方客户", "2003-03-12", "螺纹钢", "01.001.001.0001", 4, 3100, "K0001000000001-0", {});
    {
        // Exported straight after: the same, before any file name.
        qm_month_xs w;
        open(w, 2);
        output::ReportGrid &g = grid(w);
        emptyMarch();
        shown().shown.clear();
        w.toolbarClick(u8("导出"));
        EXPECT_TRUE(shown().sawMessage(u8(output::kListEmptied)));
        EXPECT_FALSE(askedForAFile());
        EXPECT_FALSE(shown().sawMessage(u8("数据已成功导出！")));
        EXPECT_EQ(g.dataRowCount(), 0);
    }
}

// One scroll into a month another desk emptied: the grid clears once and says so once.
TEST_F(MonthListRuns, AScrollIntoAnEmptiedMonthSaysSoOnce)
{
    addLines(7, 40);
    qm_month_xs w;
    open(w, 10);
    output::ReportGrid &g = grid(w);
    conn().execute(QStringLiteral("delete from c_xs where 开单日期 >= '2003-03-01' and 开单日期 < '2003-04-01'"));
    buildElsewhere();
    ASSERT_TRUE(stored().isEmpty());
    shown().shown.clear();
    g.scrollToBottom();
    QApplication::processEvents();
    const auto told = std::count_if(shown().shown.cbegin(), shown().shown.cend(), [](const ScriptedPrompt::Shown &s) {
        return s.kind == ScriptedPrompt::Shown::Message && s.text == u8(output::kListEmptied);
    });
    EXPECT_EQ(told, 1);
    EXPECT_EQ(shown().shown.size(), 1);
    EXPECT_EQ(g.dataRowCount(), 0);
    EXPECT_FALSE(g.canFetchMore());
}

// 导出 while another desk builds the month again: the workbook holds the
// run on screen, every row once under the totals of exactly those rows, and
// the build waits for nothing. On a file the build runs at a row of the
// export's own read; on a server the export's read waits for a lock the other
// desk holds while it builds.
TEST_F(MonthListRuns, AnExportIsOfOneRunWhileAnotherDeskBuildsTheMonth)
{
    addLines(7, 30);
    qm_month_xs w;
    open(w, 5);
    output::ReportGrid &g = grid(w);
    const QStringList onScreen = stored();
    addLines(31, 33); // the next build has three lines more
    const db::Connection::Place place = conn().place();
    std::optional<db::Outcome> built;
    std::optional<testsupport::ListRestGate> gate;
    db::Connection locker, watcher;
    QTimer watch;
    bool looking = false; // a server statement turns the event loop: the timer may come again meanwhile
    if (conn().backend() == db::Backend::SQLite) {
        gate.emplace(1, [&] {
            db::Connection other;
            other.openAt(place);
            built = rebuild_month_list(other, Side::Sales, QDate(2003, 3, 1));
        });
    } else {
        locker.openAt(place);
        locker.begin();
        locker.execute(QStringLiteral("lock table qm_month_xs in access exclusive mode"));
        watcher.openAt(place);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (looking || built)
                return;
            looking = true;
            const auto done = qScopeGuard([&] { looking = false; });
            if (watcher.scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = "
                                                       "current_database() and wait_event_type = 'Lock' and query "
                                                       "like '%list_key_0%'"))
                                 .toInt()
                             == 0)
                return;
            built = rebuild_month_list(locker, Side::Sales, QDate(2003, 3, 1));
            locker.commit();
        });
        watch.start(5);
    }
    shown().shown.clear();
    shown().expectFile(home->path() + QStringLiteral("/月销售"));
    w.toolbarClick(u8("导出"));
    watch.stop();
    ASSERT_TRUE(built.has_value());
    EXPECT_TRUE(built->ok()) << qPrintable(built->text + QLatin1Char(' ') + built->dbWords);
    EXPECT_EQ(stored().size(), onScreen.size() + 3);
    EXPECT_TRUE(shown().sawMessage(u8("数据已成功导出！")));
    EXPECT_FALSE(shown().sawMessage(u8(output::kListReadAgain)));
    EXPECT_EQ(held(g), onScreen.mid(0, 5)); // the page on screen, as it was

    const QMap<QString, QString> sheet = outputtest::read_sheet(home->path() + QStringLiteral("/月销售.xlsx"));
    QStringList written;
    double quantity = 0, total = 0;
    int totalsRows = 0;
    for (int r = 2; r <= int(onScreen.size()) + 10; ++r) {
        if (sheet.value(QStringLiteral("B%1").arg(r)) == u8("s:合计:")) {
            ++totalsRows;
            total = sheet.value(QStringLiteral("E%1").arg(r)).mid(2).toDouble();
        } else if (sheet.contains(QStringLiteral("D%1").arg(r))) {
            written << sheet.value(QStringLiteral("D%1").arg(r)).mid(2) + QLatin1Char('|')
                           + sheet.value(QStringLiteral("E%1").arg(r)).mid(2);
            quantity += sheet.value(QStringLiteral("E%1").arg(r)).mid(2).toDouble();
        }
    }
    EXPECT_EQ(written, onScreen);
    EXPECT_EQ(totalsRows, 1);
    EXPECT_DOUBLE_EQ(total, quantity);
}

TEST_F(MonthListRuns, ASixteenDigitAmountTotalsTheSameBeforeAndAfterTheRest)
{
    qm_month_xs w;
    w.findChild<QDateEdit *>(QStringLiteral("DTPicker1"))->setDate(QDate(2003, 3, 1));
    w.toolbarClick(u8("处理"));
    // The largest amount a file takes, with its four decimals.
    conn().execute(QStringLiteral("update qm_month_xs set je = 600000000000.0007"));
    const qint64 rows = stored().size();
    const QString expected = common::Money::fromUnits(rows * 6000000000000007LL).toPlainText();
    output::ReportGrid &g = grid(w);
    g.spec().pages->rows = 2;
    ASSERT_TRUE(g.refresh());
    ASSERT_TRUE(g.canFetchMore());
    const int amount = g.columnOf(u8("金额"));
    EXPECT_EQ(g.textMatrix(g.rows() - 1, amount), expected);
    ASSERT_TRUE(g.fetchAll());
    EXPECT_EQ(g.textMatrix(g.rows() - 1, amount), expected);
    // Each cell keeps the amount as stored for its sum (it shows 15 digits).
    EXPECT_EQ(common::Money::fromValue(g.valueMatrix(1, amount), common::Rounding::HalfEven).toPlainText(),
              QStringLiteral("600000000000.0007"));
    // Read in one page, summed from the cells.
    g.spec().pages->rows = 500;
    ASSERT_TRUE(g.refresh());
    EXPECT_EQ(g.textMatrix(g.rows() - 1, amount), expected);
}

TEST_F(MonthListRuns, CustomersWithNoncharactersStoredListAndExportOnce)
{
    addLines(7, 12);
    qm_month_xs w;
    w.findChild<QDateEdit *>(QStringLiteral("DTPicker1"))->setDate(QDate(2003, 3, 1));
    w.toolbarClick(u8("处理"));
    // Names an older or imported set holds, past the program's own writes.
    const QString bytes = QString::fromLatin1(QByteArray("客\xEF\xBF\xBF户\xEF\xBF\xBE").toHex());
    conn().execute(QStringLiteral("update qm_month_xs set yh = %1 where yh = '%2'")
                       .arg(conn().backend() == db::Backend::PostgreSQL
                                ? QStringLiteral("convert_from(decode('%1', 'hex'), 'UTF8')").arg(bytes)
                                : QStringLiteral("cast(X'%1' as text)").arg(bytes),
                            u8("西方客户")));
    const QStringList whole = stored();
    ASSERT_GE(whole.size(), 8);
    output::ReportGrid &g = grid(w);
    g.spec().pages->rows = 2;
    ASSERT_TRUE(g.refresh());
    shown().shown.clear();
    for (int page = 0; page < 20 && g.canFetchMore(); ++page)
        ASSERT_TRUE(g.fetchMore()) << page;
    EXPECT_FALSE(shown().sawMessage(u8(db::kListNoProgress)));
    EXPECT_EQ(held(g), whole);
    int renamed = 0;
    for (int r = 1; r <= g.dataRowCount(); ++r)
        renamed += g.textMatrix(r, g.columnOf(u8("用户"))).startsWith(u8("客"));
    EXPECT_GE(renamed, 8);

    // Exported from its first page: each row once, in a workbook every XML parser reads.
    ASSERT_TRUE(g.refresh());
    shown().shown.clear();
    shown().expectFile(home->path() + QStringLiteral("/月销售"));
    w.toolbarClick(u8("导出"));
    EXPECT_TRUE(shown().sawMessage(u8("数据已成功导出！")));
    QStringList customers;
    EXPECT_EQ(sheet_data_rows(outputtest::read_sheet(home->path() + QStringLiteral("/月销售.xlsx")), int(whole.size()),
                              &customers),
              whole.size());
    // Each character no sheet can hold comes back as U+FFFD.
    EXPECT_EQ(customers.count(u8("客\uFFFD户\uFFFD")), renamed);
    for (const QString &c : std::as_const(customers))
        EXPECT_FALSE(c.contains(QChar(0xFFFF)) || c.contains(QChar(0xFFFE))) << c.toStdString();
}

} // namespace
