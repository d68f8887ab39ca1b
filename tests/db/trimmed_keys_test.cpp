/*
 * Builds an account set at schema step 4, fills it with keys, names and dates that carry stray
 * blanks, runs the schema upgrade and reads the result back. The rows are chosen so that plain
 * trimming would make some keys and names collide. The queries then check that such values stay
 * apart, that references still meet their cards and that the expected indexes are there.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/upgrade/schema.h"

#include <gtest/gtest.h>

using testsupport::TempHome;

namespace {

// An account set as the steps before trimmed storage left it, with the
// blanks older writers stored.
class TrimmedKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<TempHome>();
        conn.createFile(home->path() + QStringLiteral("/work/old.dat"));
        for (const db::SchemaStep &step : db::schema_steps()) {
            // Stopping at the first higher number relies on schema_steps being in ascending order.
            if (step.number > 4)
                break;
            conn.executeScript(step.schemaSql);
            conn.executeScript(step.seedSql);
        }
        // The scripts were run directly, so the version they amount to is recorded by hand.
        conn.execute(QStringLiteral("pragma user_version = 4"));
        // K2 and "K2 " are two cards, and trimming the second would give both one key. Sale X2
        // refers to the second, so its blank has to stay as well, or it would point to the other
        // card.
        const char *rows[] = {
            "insert into c_jh (进货号, 供应商, 产品编码, 入库日期) values (' K1 ', ' 华东 ', ' 1.01 ', '')",
            "insert into c_jh (进货号, 入库日期) values ('K2', '  ')",
            "insert into c_jh (进货号, 入库日期) values ('K2 ', ' 2024-03-05 ')",
            "insert into c_xs (销售调单, 进货单号, 购货单位) values ('X1', ' K1 ', '客户 ')",
            "insert into c_xs (销售调单, 进货单号) values ('X2', 'K2 ')",
            "insert into jzb (入库单号, 调拨单号) values (' K1', '  ')",
            "insert into t_yhda (用户编码, 用户名称, 性质) values (' 0001 ', '华东 ', ' 上 ')",
            "insert into rz (工号, 功能) values (' 007', '登录系统 ')",
            "insert into pc_cp (编码, 名称) values ('01 ', '钢材')",
            "insert into pc_cp (编码, 名称) values ('02', '钢材 ')",
            "insert into pc_cp (编码, 名称) values ('03', ' 有色')",
        };
        for (const char *sql : rows)
            conn.execute(QString::fromUtf8(sql));
    }
    // Reads the first value of the result; a null comes back as an empty text.
    QString text(const char *sql) { return conn.scalar(QString::fromUtf8(sql)).toString(); }
    int count(const char *sql) { return conn.scalar(QString::fromUtf8(sql)).toInt(); }

    std::unique_ptr<TempHome> home;
    db::Connection conn;
};

TEST_F(TrimmedKeysTest, TheUpgradeTrimsWhatQueriesCompareAndKeepsKeysApart)
{
    db::upgrade_schema(conn);
    // The || operator gives null if either side is null, so the expected "K1/" also shows that the
    // blank 调拨单号 became an empty text and not a null, unlike the blank dates. The inner selects
    // with order by give group_concat its rows in a fixed order.
    const struct {
        const char *query;
        const char *expected;
    } cases[] = {
        {"select group_concat(进货号, '|') from (select 进货号 from c_jh order by 进货号)", "K1|K2|K2 "},
        {"select 供应商 || '/' || 产品编码 from c_jh where 进货号='K1'", "华东/1.01"},
        // An empty or blank receipt date is no date.
        {"select count(*) from c_jh where 入库日期 is null", "2"},
        {"select 入库日期 from c_jh where 进货号='K2 '", "2024-03-05"},
        // References follow their card, except to a card that kept its blanks.
        {"select 进货单号 || '/' || 购货单位 from c_xs where 销售调单='X1'", "K1/客户"},
        {"select 进货单号 from c_xs where 销售调单='X2'", "K2 "},
        {"select 入库单号 || '/' || 调拨单号 from jzb", "K1/"},
        {"select 用户编码 || '/' || 用户名称 || '/' || 性质 from t_yhda", "0001/华东/上"},
        {"select 工号 || '/' || 功能 from rz", "007/登录系统"},
        // Names are unique: one that would meet another keeps its blanks.
        {"select group_concat(名称, '|') from (select 名称 from pc_cp order by 编码)", "钢材|钢材 |有色"},
        {"select 编码 from pc_cp where 名称='钢材'", "01"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(c.query), QString::fromUtf8(c.expected)) << c.query;
    EXPECT_EQ(count("select count(*) from sqlite_master where name='c_jh_未入库'"), 0);
    // Counts the four names listed, so a single missing index fails the check.
    EXPECT_EQ(count("select count(*) from sqlite_master where type='index' and name in "
                    "('c_jh_入库日期', 'c_jh_产品编码', 'c_xs_购货单位', 'rz_工号')"),
              4);
}

} // namespace
