/*
 * Saves opening balances and reads the tables back with plain SQL, so that the stored row is
 * checked along with the returned Outcome. save_opening_balance keeps one row per name in
 * cw_zj_ini, while save_invoice_opening keeps one row per partner and year in cw_kp_u or cw_kp_u_.
 * The log is checked as well: a good save adds a log row, and a refused one must leave neither a
 * balance nor a log row. Tests that need an existing row save it first through the same function,
 * so the order of the saves inside a test matters.
 */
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
    // The date is fixed and the remark has a blank on both sides, so reading 备注 back as 年初 shows
    // that the save trims it.
    static OpeningEntry entry(const char *name, const char *amount)
    {
        return {u8(name), u8(amount), QDate(2024, 1, 1), u8(" 年初 ")};
    }
    // The column name is joined into the statement because SQL cannot bind an identifier. The
    // counterparty is bound, so a name containing quotes is looked up exactly as it is.
    QVariant column(const char *name, const char *who = "东方客户")
    {
        return conn().scalar(QStringLiteral("select ") + u8(name) + QStringLiteral(" from cw_zj_ini where 用户名=?"),
                             {u8(who)});
    }
};

TEST_F(OpeningBalancesTest, FirstSaveAddsTheRowAndTheNextRewritesIt)
{
    // The name is typed with blanks around it; column() looks for the bare name and finds the row
    // only if the save trimmed it.
    const db::Outcome added = save_opening_balance(conn(), entry(" 东方客户 ", "-2500.5"));
    ASSERT_TRUE(added.ok()) << added.dbWords.toStdString();
    EXPECT_EQ(added.text, u8("添加OK"));
    EXPECT_EQ(added.title, u8("系统提示"));
    // The value tells an added row (true) from a rewritten one (false, as after the second save
    // below).
    EXPECT_TRUE(added.value.toBool());
    EXPECT_DOUBLE_EQ(column("初始值").toDouble(), -2500.5);
    EXPECT_EQ(column("日期").toString(), QStringLiteral("2024-01-01"));
    EXPECT_EQ(column("备注").toString(), u8("年初"));
    EXPECT_EQ(column("传送标记").toInt(), 0);
    EXPECT_EQ(auditDetail("业务台帐用户期初"), u8("张三/东方客户"));

    // Raises the flag by hand, so the check after the second save can tell a flag left alone from
    // one reset to 0.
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
    // Both saves are logged although they share one balance row.
    EXPECT_EQ(auditRows("业务台帐用户期初"), 2);
}

TEST_F(OpeningBalancesTest, ANameTypedByHandGetsItsRowUnderThatName)
{
    // The ledger, the import and the exchange find the row by the name, stored counterparty or not.
    const struct {
        // name and amount are as typed; stored is the name the row must be found under and value
        // the number read from the amount, so "12.5元" gives 12.5.
        const char *what, *name, *amount, *stored;
        double value;
    } cases[] = {
        {"typed name not stored", " 西方客户 ", "100", "西方客户", 100},
        {"quote in the name", "东方' or '1'='1", "5", "东方' or '1'='1", 5},
        {"number then text", "北方客户", "12.5元", "北方客户", 12.5},
        {"empty name", " ", "7", "", 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const db::Outcome r = save_opening_balance(conn(), entry(c.name, c.amount));
        ASSERT_TRUE(r.ok()) << r.text.toStdString();
        // The names differ from case to case, so each save adds a row instead of rewriting the
        // previous one.
        EXPECT_TRUE(r.value.toBool());
        EXPECT_DOUBLE_EQ(column("初始值", c.stored).toDouble(), c.value);
        EXPECT_EQ(auditDetail("业务台帐用户期初"), u8("张三/") + u8(c.stored));
    }
    // Four cases leave four rows: the name with quotes is plain text, and the blank name has a row
    // of its own.
    EXPECT_EQ(count(QStringLiteral("select * from cw_zj_ini")), 4);
}

TEST_F(OpeningBalancesTest, RefusesAnAmountThatIsNoNumberAtAll)
{
    const struct {
        // An empty amount is refused without a message. 123456789012345 is a number but too large,
        // so it gets a message different from that for text.
        const char *what, *amount, *text;
    } cases[] = {
        {"empty amount", "", ""},
        {"text amount", "abc", "年初金额必须是数字！"},
        {"infinite", "inf", "年初金额必须是数字！"},
        {"beyond what is stored", "123456789012345", "年初金额数值过大，没有保存！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const db::Outcome r = save_opening_balance(conn(), entry("东方客户", c.amount));
        EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(r.text, u8(c.text));
    }
    EXPECT_EQ(count(QStringLiteral("select * from cw_zj_ini")), 0);
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
}

TEST_F(OpeningBalancesTest, TheInvoiceOpeningLeavesOneRowOfThePartnerAndYear)
{
    // Counts the partner's openings over all years, so a leftover row shows up whichever year it
    // carries.
    auto openings = [&](const char *table, const char *who) {
        return count(u8("select * from ") + u8(table) + u8(" where yh=? and zy='上年结转'"), {u8(who)});
    };
    // rq holds ISO text, so the pattern 2003% selects the year.
    auto amount = [&](const char *table, const char *who, const char *year) {
        return conn()
            .scalar(u8("select lastyje from ") + u8(table) + u8(" where yh=? and zy='上年结转' and rq like ?"),
                    {u8(who), QString(u8(year) + u8("%"))})
            .toDouble();
    };
    // Another supplier's opening of the year and the partner's opening of another year stay.
    ASSERT_TRUE(save_invoice_opening(conn(), {u8("华北钢厂"), u8("9"), QDate(2003, 5, 1), true}).ok());
    ASSERT_TRUE(save_invoice_opening(conn(), {u8("华东钢厂"), u8("8"), QDate(2002, 5, 1), true}).ok());

    const db::Outcome first = save_invoice_opening(conn(), {u8(" 华东钢厂 "), u8("100"), QDate(2003, 2, 1), true});
    ASSERT_TRUE(first.ok()) << first.dbWords.toStdString();
    // The wording follows the kind of partner, not the presence of a row: a supplier's first save
    // of the year already says 修改, a customer's says 添加/修改.
    EXPECT_EQ(first.text, u8("修改/修改OK"));
    EXPECT_EQ(first.title, u8("系统提示"));
    // The date differs from the first save but the year is the same, so 250.5 must take the place
    // of 100.
    const db::Outcome second = save_invoice_opening(conn(), {u8("华东钢厂"), u8("250.5"), QDate(2003, 12, 31), true});
    ASSERT_TRUE(second.ok());
    // One row is for 2002 and one for 2003.
    EXPECT_EQ(openings("cw_kp_u", "华东钢厂"), 2);
    EXPECT_DOUBLE_EQ(amount("cw_kp_u", "华东钢厂", "2003"), 250.5);
    EXPECT_DOUBLE_EQ(amount("cw_kp_u", "华东钢厂", "2002"), 8);
    EXPECT_DOUBLE_EQ(amount("cw_kp_u", "华北钢厂", "2003"), 9);
    EXPECT_EQ(conn().scalar(u8("select rq from cw_kp_u where yh=? and rq like '2003%'"), {u8("华东钢厂")}).toString(),
              QStringLiteral("2003-12-31"));
    // Only the columns the window types: the others keep their defaults.
    EXPECT_DOUBLE_EQ(conn().scalar(u8("select mustkpje + ykpje + wkpje from cw_kp_u where yh=? and rq like '2003%'"),
                                   {u8("华东钢厂")})
                         .toDouble(),
                     0);
    // Two saves set up the neighbouring rows and two were for 2003; the replaced one keeps its log
    // entry.
    EXPECT_EQ(auditRows("供应商发票期初"), 4);
    EXPECT_EQ(auditDetail("供应商发票期初"), u8("张三/华东钢厂"));

    // A customer's goes to the customers' table, an empty amount is 0.
    const db::Outcome customer = save_invoice_opening(conn(), {u8("东方客户"), u8(""), QDate(2003, 1, 1), false});
    ASSERT_TRUE(customer.ok());
    EXPECT_EQ(customer.text, u8("添加/修改OK"));
    EXPECT_EQ(openings("cw_kp_u_", "东方客户"), 1);
    EXPECT_EQ(openings("cw_kp_u", "东方客户"), 0);
    // A missing row would also read as 0, so it is the count above that proves the row was
    // written.
    EXPECT_DOUBLE_EQ(amount("cw_kp_u_", "东方客户", "2003"), 0);
    EXPECT_EQ(auditDetail("客户发票期初"), u8("张三/东方客户"));
}

TEST_F(OpeningBalancesTest, TheInvoiceOpeningRefusesWithoutWriting)
{
    const struct {
        // A blank name is refused here, while save_opening_balance stores one.
        const char *what, *name, *amount, *text;
    } cases[] = {
        {"empty counterparty", " ", "100", ""},
        {"text amount", "华东钢厂", "abc", "年初金额必须是数字！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const db::Outcome r = save_invoice_opening(conn(), {u8(c.name), u8(c.amount), QDate(2003, 1, 1), true});
        EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(r.text, u8(c.text));
    }
    EXPECT_EQ(count(QStringLiteral("select * from cw_kp_u")), 0);
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
}

TEST_F(OpeningBalancesTest, AWriteThatChangesNoRowIsAFailure)
{
    ASSERT_TRUE(save_opening_balance(conn(), entry("东方客户", "100")).ok());
    // The row already exists, so the next save has to go through the update that is blocked here.
    breakWrites("cw_zj_ini", "before update", Broken::ChangesNothing);
    const db::Outcome r = save_opening_balance(conn(), entry("东方客户", "200"));
    // An update that touches no row raises no database error; the save has to notice the row count
    // itself.
    EXPECT_EQ(r.kind, db::Outcome::Kind::NotFound);
    EXPECT_EQ(r.text, u8("期初金额没有能够保存，请重做！"));
    EXPECT_DOUBLE_EQ(column("初始值").toDouble(), 100);
    EXPECT_EQ(auditRows("业务台帐用户期初"), 1);
}

TEST_F(OpeningBalancesTest, LongNumberTextsAreRefusedOrStoredAsTheirLeadingNumber)
{
    // The helper receives a save that takes the typed text and a read-back of the stored value.
    // std::abs reduces the read-back to its magnitude.
    testsupport::expect_long_numbers_handled({
        {"opening balance",
         [&](const QString &t) { return save_opening_balance(conn(), {u8("东方客户"), t, QDate(2024, 1, 1), u8("年初")}); },
         [&] { return std::abs(column("初始值").toDouble()); }},
    });
}

} // namespace
