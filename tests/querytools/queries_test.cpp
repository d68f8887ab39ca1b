// The composed queries on the database: hostile conditions refused with the
// tables untouched, allowed ones returning the right rows, the reader's
// limits, and the registry the queries read.
#include "querytools_fixture.h"

#include "querytools/queries.h"
#include "querytools/registry.h"
#include "querytools/texts.h"

#include "db/error.h"
#include "db/like.h"

using namespace querytools;
using namespace querytoolstest;

namespace {

const char *const kHostile[] = {
    "1=0 union select login,人员暗码 from t_rybm",
    "供应商 = '宝钢' union select 进货号 from c_jh",
    "供应商 = '宝钢'; delete from c_jh",
    "供应商 = '宝钢' -- and 1=0",
    "供应商 = '宝钢' /* comment */",
    "备注 = 'x'",   // a column of c_jh that is not registered
    "人员暗码 = 'x'", // a column of another table
    "进货号 in (select 进货号 from c_xs)",
    "供应商 = (select login from t_rybm)",
    "入库数量 > '1; drop table c_jh'",
};

TEST_F(QueryToolsTest, HostileConditionsAreRefusedAndNothingChanges)
{
    const QList<int> before = tableCounts();
    for (const char *text : kHostile) {
        SCOPED_TRACE(text);
        const QueryOutcome adhoc = adhoc_query(conn(), 1, u8(text));
        EXPECT_EQ(adhoc.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(adhoc.text, u8(kAdhocRefusal));
        EXPECT_TRUE(adhoc.rows.columns.isEmpty());
        const QueryOutcome report = invoice_report(conn(), ReportSource::Purchases, u8(text), {});
        EXPECT_EQ(report.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(report.text, u8(kReportRefusal));
        EXPECT_EQ(report.title, u8(kReportRefusalTitle));
    }
    // Hostile column choices of the reports.
    for (const char *columns : {"进货号, 人员暗码", "进货号 from t_rybm --", "*", "count(*)"}) {
        SCOPED_TRACE(columns);
        EXPECT_EQ(invoice_report(conn(), ReportSource::Purchases, {}, u8(columns)).kind, db::Outcome::Kind::Refused);
    }
    EXPECT_EQ(tableCounts(), before);
}

TEST_F(QueryToolsTest, ARegistryThatNamesNoPlainSourceOrAForeignColumnIsRefused)
{
    const QList<int> before = tableCounts();
    for (const char *source : {"c_jh where 1=1 --", "t_rybm t", "c_jh;delete from c_xs", "no_such_table", ""}) {
        SCOPED_TRACE(source);
        conn().execute(u8("update g_ttn set c_tcode=? where i_id=1"), {u8(source)});
        EXPECT_EQ(adhoc_query(conn(), 1, {}).kind, db::Outcome::Kind::Refused);
    }
    conn().execute(u8("update g_ttn set c_tcode='c_jh' where i_id=1"));
    conn().execute(u8("insert into g_jfn (i_id, cfname) values (1, '人员暗码')"));
    EXPECT_EQ(adhoc_query(conn(), 1, {}).kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(invoice_report(conn(), ReportSource::Purchases, {}, {}).kind, db::Outcome::Kind::Refused);
    // No table chosen, a number nobody registered, a table without columns.
    EXPECT_EQ(adhoc_query(conn(), 0, {}).kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(adhoc_query(conn(), 77, {}).kind, db::Outcome::Kind::Refused);
    conn().execute(u8("insert into g_ttn (i_id, c_tname, c_tcode) values (3, '空', 'cw_fp_jh')"));
    EXPECT_EQ(adhoc_query(conn(), 3, {}).kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(tableCounts().mid(0, 3), before.mid(0, 3));
}

TEST_F(QueryToolsTest, AValueHoldingANulIsRefusedLikeInEveryOtherBox)
{
    const QString nul = u8("供应商 = '宝") + QChar(u'\0') + u8("钢'");
    const QueryOutcome adhoc = adhoc_query(conn(), 1, nul);
    EXPECT_EQ(adhoc.kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(adhoc.text, u8(db::kSearchHasNul));
    const QueryOutcome report = invoice_report(conn(), ReportSource::Purchases, nul, {});
    EXPECT_EQ(report.kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(report.text, u8(db::kSearchHasNul));
    EXPECT_EQ(report.title, u8(kReportRefusalTitle));
}

TEST_F(QueryToolsTest, AllowedConditionsReturnTheirRows)
{
    const struct {
        const char *condition;
        QStringList lots; // in the order returned when the condition orders, else sorted
        bool ordered;
    } cases[] = {
        {"", {u8("K1"), u8("K2"), u8("K3"), u8("K4")}, false},
        {"供应商 = '宝钢'", {u8("K1")}, false},
        {"供应商 like '宝钢%'", {u8("K1"), u8("K3")}, false},
        {"供应商 like '%钢'", {u8("K1"), u8("K2")}, false},
        {"入库数量 > '4'", {u8("K1"), u8("K3")}, false},
        {"入库数量 >= 3 and 入库数量 <= 5.5", {u8("K2"), u8("K3")}, false},
        {"  trim(入库日期)  >=  '2024-02-01'", {u8("K2"), u8("K3")}, false},
        {"供应商 is null", {u8("K4")}, false},
        {"not (供应商 = '宝钢') and 供应商 is not null", {u8("K2"), u8("K3")}, false},
        {"(供应商 = '鞍钢' or 进货号 = 'K4') and 入库数量 < 5", {u8("K2"), u8("K4")}, false},
        {"order by 入库数量 desc", {u8("K1"), u8("K3"), u8("K2"), u8("K4")}, true},
        {"供应商 <> '鞍钢' order by 进货号 desc", {u8("K3"), u8("K1")}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.condition);
        const QueryOutcome out = adhoc_query(conn(), 1, u8(c.condition));
        ASSERT_TRUE(out.ok()) << out.text.toStdString() << out.dbWords.toStdString();
        QStringList lots = column(out.rows, u8("进货号"));
        if (!c.ordered)
            lots.sort();
        EXPECT_EQ(lots, c.lots);
        EXPECT_FALSE(out.cut);
    }
    // The select list is the registered columns in their order, with their widths.
    const QueryOutcome all = adhoc_query(conn(), 1, {});
    EXPECT_EQ(all.rows.columns, registered_columns(conn(), 1));
    EXPECT_EQ(all.widths.size(), all.rows.columns.size());
    EXPECT_EQ(all.widths.value(0), 1800);
}

TEST_F(QueryToolsTest, TheInvoiceReportsTakeTheChosenColumnsOfTheirSource)
{
    const QueryOutcome purchases =
        invoice_report(conn(), ReportSource::Purchases, u8("供应商 like '宝%'  order by 入库数量"), u8("进货号 , 入库数量"));
    ASSERT_TRUE(purchases.ok()) << purchases.dbWords.toStdString();
    EXPECT_EQ(purchases.rows.columns, (QStringList{u8("进货号"), u8("入库数量")}));
    EXPECT_EQ(column(purchases.rows, u8("进货号")), (QStringList{u8("K3"), u8("K1")}));
    // No choice: every column of the source.
    const QueryOutcome sales = invoice_report(conn(), ReportSource::Sales, u8("购货单位 = '西方'"), {});
    ASSERT_TRUE(sales.ok()) << sales.dbWords.toStdString();
    EXPECT_EQ(column(sales.rows, u8("销售调单")), QStringList{u8("X1-2")});
    EXPECT_GT(sales.rows.columns.size(), 30);
    // The sales report's columns are table number 2's: 入库数量 is none of them.
    EXPECT_EQ(invoice_report(conn(), ReportSource::Sales, u8("入库数量 > 0"), {}).kind, db::Outcome::Kind::Refused);
}

TEST_F(QueryToolsTest, ARowLimitCutsTheResultAndSaysSo)
{
    const QueryOutcome out = adhoc_query(conn(), 1, u8("order by 进货号"), {.maxRows = 2});
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE(out.cut);
    EXPECT_EQ(column(out.rows, u8("进货号")), (QStringList{u8("K1"), u8("K2")}));
    EXPECT_EQ(out.text, u8("查询结果超过2行，只显示前2行。"));
}

TEST_F(QueryToolsTest, TheReaderRefusesWritesAndStopsAtItsDeadline)
{
    const QList<int> before = tableCounts();
    {
        db::Connection reader;
        reader.openReader(conn(), 5000);
        EXPECT_EQ(reader.scalar(u8("select count(*) from c_jh")).toInt(), 4);
        for (const char *write : {"insert into g_ttn (i_id) values (99)", "delete from c_jh", "update t_rybm set login='x'",
                                  "drop table cw_fp_jh"}) {
            SCOPED_TRACE(write);
            EXPECT_THROW(reader.execute(u8(write)), db::Error);
        }
    }
    EXPECT_EQ(tableCounts(), before);
    // A statement that would run for long is stopped.
    db::Connection slow;
    slow.openReader(conn(), 1);
    EXPECT_THROW(slow.scalar(u8("with recursive n(x) as (select 1 union all select x + 1 from n where x < 100000000) "
                                "select count(*) from n")),
                 db::Error);
}

TEST_F(QueryToolsTest, AQueryStoppedAtItsDeadlineFailsInsteadOfListingWhatItHadRead)
{
    if (conn().backend() != db::Backend::SQLite)
        GTEST_SKIP() << "the server's timeout cannot be made to fall between rows on purpose";
    conn().execute(u8("insert into c_jh (进货号, 供应商) with recursive n(x) as "
                      "(select 1 union all select x + 1 from n where x < 3000) select 'M' || x, '宝钢' from n"));
    // A deadline already passed stops the scan at the engine's first check, some rows in.
    const QueryOutcome out = adhoc_query(conn(), 1, {}, {.timeoutMs = -1});
    EXPECT_EQ(out.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(out.text, u8(kAdhocRefusal));
    EXPECT_TRUE(out.dbWords.contains(u8(kQueryStopped))) << out.dbWords.toStdString();
    EXPECT_TRUE(out.rows.rows.isEmpty());
}

TEST_F(QueryToolsTest, OnAFileTheReaderReadsOnlyItsSource)
{
    if (conn().backend() != db::Backend::SQLite)
        GTEST_SKIP() << "the server has no statement authorizer";
    db::Connection reader;
    reader.openReader(conn(), 5000);
    reader.limitReadsTo(u8("v_xs"));
    EXPECT_EQ(reader.scalar(u8("select count(*) from v_xs where 购货单位=?"), {u8("东方")}).toInt(), 1);
    for (const char *read : {"select login from t_rybm", "select count(*) from c_jh",
                             "select 销售调单 from v_xs where 进货单号 in (select 进货号 from c_jh)"}) {
        SCOPED_TRACE(read);
        EXPECT_THROW(reader.scalar(u8(read)), db::Error);
    }
    EXPECT_THROW(reader.limitReadsTo(u8("no_such_view")), db::Error);
}

TEST_F(QueryToolsTest, TheReaderSeesWhatTheMainConnectionCommitted)
{
    conn().execute(u8("insert into c_jh (进货号, 供应商) values ('K5', '宝钢')"));
    const QueryOutcome out = adhoc_query(conn(), 1, u8("供应商 = '宝钢'"));
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.rows.rows.size(), 2);
}

} // namespace
