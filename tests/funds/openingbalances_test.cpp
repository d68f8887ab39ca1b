#include "funds_fixture.h"
#include "long_numbers.h"

#include "funds/openingbalances.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace funds;
using fundstest::Broken;
using fundstest::u8;

namespace {

class OpeningBalancesTest : public fundstest::FundsTest {
protected:
    static OpeningEntry entry(const char *name, const char *amount)
    {
        return {u8(name), u8(amount), QDate(2024, 1, 1), u8(" 年初 ")};
    }
    QVariant column(const char *name, const char *who = "东方客户")
    {
        return conn().scalar(QStringLiteral("select ") + u8(name) + QStringLiteral(" from cw_zj_ini where 用户名=?"),
                             {u8(who)});
    }
};

TEST_F(OpeningBalancesTest, FirstSaveAddsTheRowAndTheNextRewritesIt)
{
    const db::Outcome added = save_opening_balance(conn(), entry(" 东方客户 ", "-2500.5"));
    ASSERT_TRUE(added.ok()) << added.dbWords.toStdString();
    EXPECT_EQ(added.text, u8("添加OK"));
    EXPECT_EQ(added.title, u8("系统提示"));
    EXPECT_TRUE(added.value.toBool());
    EXPECT_DOUBLE_EQ(column("初始值").toDouble(), -2500.5);
    EXPECT_EQ(column("日期").toString(), QStringLiteral("2024-01-01"));
    EXPECT_EQ(column("备注").toString(), u8("年初"));
    EXPECT_EQ(column("传送标记").toInt(), 0);
    EXPECT_EQ(auditDetail("业务台帐用户期初"), u8("张三/东方客户"));

    conn().execute(QStringLiteral("update cw_zj_ini set 传送标记=1"));
    OpeningEntry again = entry("东方客户", "300");
    again.date = QDate(2024, 7, 1);
    const db::Outcome rewritten = save_opening_balance(conn(), again);
    ASSERT_TRUE(rewritten.ok());
    EXPECT_FALSE(rewritten.value.toBool());
    EXPECT_EQ(count(QStringLiteral("select * from cw_zj_ini")), 1);
    EXPECT_DOUBLE_EQ(column("初始值").toDouble(), 300);
    EXPECT_EQ(column("日期").toString(), QStringLiteral("2024-07-01"));
    EXPECT_EQ(column("传送标记").toInt(), 1); // this window writes no flag
    EXPECT_EQ(auditRows("业务台帐用户期初"), 2);
}

TEST_F(OpeningBalancesTest, RequiresAStoredCounterpartyAndANumber)
{
    const struct {
        const char *what, *name, *amount, *text;
    } cases[] = {
        {"empty amount", "东方客户", "", ""},
        {"typed name not stored", "西方客户", "100", "无此用户!请从新选择!"},
        {"empty name", " ", "100", "无此用户!请从新选择!"},
        {"quote in the name", "东方客户' or '1'='1", "100", "无此用户!请从新选择!"},
        {"text amount", "东方客户", "abc", "年初金额必须是数字！"},
        {"number then text", "东方客户", "12abc", "年初金额必须是数字！"},
        {"infinite", "东方客户", "inf", "年初金额必须是数字！"},
        {"beyond what is stored", "东方客户", "1e12", "年初金额数值过大，没有保存！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const db::Outcome r = save_opening_balance(conn(), entry(c.name, c.amount));
        EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(r.text, u8(c.text));
    }
    EXPECT_EQ(count(QStringLiteral("select * from cw_zj_ini")), 0);
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
}

TEST_F(OpeningBalancesTest, AWriteThatChangesNoRowIsAFailure)
{
    ASSERT_TRUE(save_opening_balance(conn(), entry("东方客户", "100")).ok());
    breakWrites("cw_zj_ini", "before update", Broken::ChangesNothing);
    const db::Outcome r = save_opening_balance(conn(), entry("东方客户", "200"));
    EXPECT_EQ(r.kind, db::Outcome::Kind::NotFound);
    EXPECT_EQ(r.text, u8("期初金额没有能够保存，请重做！"));
    EXPECT_DOUBLE_EQ(column("初始值").toDouble(), 100);
    EXPECT_EQ(auditRows("业务台帐用户期初"), 1);
}

TEST_F(OpeningBalancesTest, LongNumberTextsAreRefusedOrStoredAsTheirLeadingNumber)
{
    testsupport::expect_long_numbers_handled({
        {"opening balance",
         [&](const QString &t) { return save_opening_balance(conn(), {u8("东方客户"), t, QDate(2024, 1, 1), u8("年初")}); },
         [&] { return std::abs(column("初始值").toDouble()); }},
    });
}

} // namespace
