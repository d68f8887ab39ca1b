/*
 * Checks the expense functions directly against a database: registering an expense, confirming
 * what was really paid, and listing the rows. The tests start from one complete entry, change a
 * box or two, save it and read back the cw_yzf row, the organisation's number counter and the
 * audit rows in rz. These three move together, so the tests of refused and failed saves look at
 * the counter and the audit as well as at the returned outcome. A confirmation needs the number
 * that an earlier registration returned.
 */
#include "funds_fixture.h"
#include "long_numbers.h"

#include "funds/expenses.h"

#include <gtest/gtest.h>

using namespace funds;
using fundstest::Broken;
using fundstest::u8;

namespace {

// Supplies a complete entry, a saving step and a column reader. Tests change single boxes of the
// entry, so a refusal can be traced to the box that was changed.
class ExpensesTest : public fundstest::FundsTest {
protected:
    // Freight of 12.5 a tonne for 3 tonnes, advanced for 东方客户.
    static ExpenseEntry freight()
    {
        // The date lacks its leading zeros and the destination ends in a blank, so the stored row
        // also shows the tidying done by the save: 2024-3-5 comes back as 2024-03-05.
        ExpenseEntry e;
        e.box[ClerkBox] = u8("张三");
        e.box[ApplicantBox] = u8("总公司");
        e.box[DateBox] = QStringLiteral("2024-3-5");
        e.box[ExpenseNameBox] = u8("代垫运杂费");
        e.box[DocumentKindBox] = u8("销售单");
        e.box[DocumentBox] = QStringLiteral("X0001000000001");
        e.box[WeightBox] = QStringLiteral("3");
        e.box[FromBox] = u8("鞍山");
        e.box[ToBox] = u8("上海 ");
        e.box[PriceBox] = QStringLiteral("12.5");
        // Uses the same function as the first test, giving 12.5 * 3 = 37.5. A test that changes
        // price or weight afterwards must set this box again, because nothing recalculates it.
        e.box[AmountBox] = expense_amount_text(e.box[PriceBox], e.box[WeightBox]);
        e.box[BearerBox] = u8("总公司");
        e.box[FinalBearerBox] = u8("东方客户");
        e.box[NoteBox] = u8("三月运费");
        e.box[BankBox] = u8("工行城西");
        return e;
    }
    // Reads one field of a saved expense. The default number is the first one organisation 0001
    // receives. The column name is joined into the statement because a placeholder can only stand
    // for a value, so pass literal names here.
    QVariant column(const char *name, const QString &number = QStringLiteral("0001000000000"))
    {
        return conn().scalar(QStringLiteral("select ") + u8(name) + QStringLiteral(" from cw_yzf where 费用登记号=?"),
                             {number});
    }
    // Saves an entry that is expected to be accepted and returns its number. A failure is reported
    // with the database's words but does not stop the calling test.
    QString register_(ExpenseEntry e)
    {
        const db::Outcome r = save_expense(conn(), e);
        EXPECT_TRUE(r.ok()) << r.text.toStdString() << r.dbWords.toStdString();
        return r.value.toString();
    }
};

TEST_F(ExpensesTest, AmountFromPriceAndWeight)
{
    // The result is compared as text, so 0.1 * 3 must read 0.3 without binary rounding digits.
    // Text without a leading number counts as 0, while " 1.5t" counts as 1.5, which gives -2 * 1.5
    // = -3.
    const struct {
        const char *price, *weight, *amount;
    } cases[] = {
        {"12.5", "3", "37.5"}, {"0.1", "3", "0.3"}, {"abc", "3", "0"}, {"", "", "0"}, {"-2", " 1.5t", "-3"},
        // Beyond what is stored the product is only shown (the save refuses it), never a crash.
        {"100000000000000", "100000", "10000000000000000000"}, {"400000", "300000", "120000000000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.price);
        EXPECT_EQ(expense_amount_text(u8(c.price), u8(c.weight)), u8(c.amount));
    }
}

TEST_F(ExpensesTest, RegistrationIsNumberedWithoutPrefixAndAudited)
{
    const db::Outcome r = save_expense(conn(), freight());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.text, u8("你的费用登记单已保存，请按确认！"));
    EXPECT_EQ(r.title, u8("提示！"));
    EXPECT_EQ(r.value.toString(), QStringLiteral("0001000000000"));
    EXPECT_DOUBLE_EQ(column("金额").toDouble(), 37.5);
    EXPECT_DOUBLE_EQ(column("单价").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(column("重量").toDouble(), 3);
    EXPECT_EQ(column("申请日期").toString(), QStringLiteral("2024-03-05"));
    EXPECT_EQ(column("运输终点").toString(), u8("上海"));
    EXPECT_EQ(column("最终承担用户").toString(), u8("东方客户"));
    EXPECT_TRUE(column("实际金额").isNull());
    EXPECT_TRUE(column("原因").isNull());
    EXPECT_EQ(column("传送标记").toInt(), 0);
    EXPECT_EQ(auditDetail("费用录入！"), u8("张三/0001000000000"));
    // The second save gets the next number, which shows that the counter advanced by one.
    EXPECT_EQ(register_(freight()), QStringLiteral("0001000000001"));
}

// The tick flips the sign instead of forcing a negative: a ticked -100 is stored as 100. Each case
// reads back its own row through the returned number.
TEST_F(ExpensesTest, TheReceiptTickNegatesTheTypedAmount)
{
    const struct {
        bool receipt;
        const char *typed;
        double stored;
    } cases[] = {{true, "100", -100}, {true, "-100", 100}, {false, "100", 100}, {false, "abc", 0}, {true, "0", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        ExpenseEntry e = freight();
        e.receipt = c.receipt;
        e.box[AmountBox] = u8(c.typed);
        const QString number = register_(e);
        EXPECT_DOUBLE_EQ(column("金额", number).toDouble(), c.stored);
    }
}

// A required box holding only a blank counts as empty and is refused without a message. Unreadable
// dates and oversized numbers are refused with a text naming the box.
TEST_F(ExpensesTest, MissingBoxesDoNothingAndTakeNoNumber)
{
    for (int box : {ClerkBox, ApplicantBox, DateBox, ExpenseNameBox, DocumentKindBox, AmountBox, BearerBox, BankBox}) {
        SCOPED_TRACE(box);
        ExpenseEntry e = freight();
        e.box[box] = QStringLiteral(" ");
        const db::Outcome r = save_expense(conn(), e);
        EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
        EXPECT_TRUE(r.text.isEmpty());
    }
    ExpenseEntry e = freight();
    e.box[DateBox] = QStringLiteral("gestern");
    EXPECT_EQ(save_expense(conn(), e).text, u8("申请日期不是有效的日期！"));
    e.box[DateBox] = QStringLiteral("2024-03-05");
    e.box[PriceBox] = QStringLiteral("400000000000");
    EXPECT_EQ(save_expense(conn(), e).text, u8("单价数值过大，没有保存！"));
    e.box[PriceBox] = QStringLiteral("1");
    // 400000 * 300000 gives 120000000000, a product that can be shown but not stored, although
    // each factor is accepted by the multiplication.
    e.box[AmountBox] = expense_amount_text(QStringLiteral("400000"), QStringLiteral("300000"));
    EXPECT_EQ(save_expense(conn(), e).text, u8("金额数值过大，没有保存！"));
    e.box[AmountBox] = QStringLiteral("1");
    e.box[DateBox] = QStringLiteral("gestern");
    for (int optional : {DocumentBox, WeightBox, FromBox, ToBox, PriceBox, FinalBearerBox, NoteBox})
        e.box[optional].clear();
    e.box[DateBox] = QStringLiteral("2024-03-05");
    // The counter is still null after all these refusals, so the entry with only its required
    // boxes filled receives the very first number.
    EXPECT_TRUE(counter("费用登记号").isNull());
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
    EXPECT_EQ(register_(e), QStringLiteral("0001000000000"));
}

// One mode makes the insert raise an error, the other lets it end quietly without a row. The save
// must report both as failed, and must give back the number it would have used.
TEST_F(ExpensesTest, AFailedOrEmptyInsertKeepsTheCounter)
{
    for (const Broken how : {Broken::Fails, Broken::ChangesNothing}) {
        SCOPED_TRACE(int(how));
        breakWrites("cw_yzf", "before insert", how);
        const db::Outcome r = save_expense(conn(), freight());
        EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
        EXPECT_EQ(r.text, u8("费用登记单没有能够保存，请重做！"));
        EXPECT_TRUE(counter("费用登记号").isNull());
        EXPECT_EQ(auditRows("费用录入！"), 0);
        // Lifts the block so that the next round can set up its own.
        allow(QStringLiteral("cw_yzf"));
    }
}

// The sign comes from the registration and only the size from the typed amount: a receipt
// registered as -500 and confirmed with 480 becomes -480. Both 金额 and 实际金额 then hold that value,
// so the registered amount is replaced.
TEST_F(ExpensesTest, ConfirmationStoresTheActualAmountInTheRegistrationsDirection)
{
    const struct {
        const char *what;
        bool receipt;
        const char *actual;
        double stored;
    } cases[] = {
        {"freight paid", false, "480", 480},
        {"typed sign ignored", false, "-480", 480},
        {"a receipt stays a receipt", true, "480", -480},
        {"receipt typed negative", true, "-480", -480},
        {"no number", false, "abc", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ExpenseEntry e = freight();
        e.receipt = c.receipt;
        e.box[AmountBox] = QStringLiteral("500");
        const QString number = register_(e);
        // The leading blank shows that the number is trimmed before the row is looked up.
        const db::Outcome r = confirm_expense(conn(), QStringLiteral(" ") + number, u8(c.actual));
        ASSERT_TRUE(r.ok()) << r.dbWords.toStdString();
        EXPECT_EQ(r.text, u8("实际金额已保存！"));
        EXPECT_EQ(r.title, u8("系统"));
        EXPECT_DOUBLE_EQ(column("金额", number).toDouble(), c.stored);
        EXPECT_DOUBLE_EQ(column("实际金额", number).toDouble(), c.stored);
        EXPECT_EQ(auditDetail("运费确认"), u8("张三/") + number);
    }
}

TEST_F(ExpensesTest, ConfirmationRefusals)
{
    const QString number = register_(freight());
    const db::Outcome empty = confirm_expense(conn(), number, {});
    EXPECT_EQ(empty.kind, db::Outcome::Kind::Refused);
    EXPECT_TRUE(empty.text.isEmpty());
    const db::Outcome huge = confirm_expense(conn(), number, QStringLiteral("-123456789012"));
    EXPECT_EQ(huge.kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(huge.text, u8("实际金额数值过大，没有保存！"));
    // An empty key, an unused number and a text with quotes in it all match no row. The last one
    // is compared as a whole value and does not become part of the condition.
    for (const char *key : {"", "0001999999999", "0001000000000' or '1'='1"}) {
        SCOPED_TRACE(key);
        const db::Outcome r = confirm_expense(conn(), u8(key), QStringLiteral("480"));
        EXPECT_EQ(r.kind, db::Outcome::Kind::NotFound);
        EXPECT_EQ(r.text, u8("实际金额没有保存！"));
    }
    // Here the row exists but the update changes nothing, which must look the same to the caller
    // as an unknown number. The checks below then cover every refusal in this test.
    breakWrites("cw_yzf", "before update", Broken::ChangesNothing);
    const db::Outcome unchanged = confirm_expense(conn(), number, QStringLiteral("480"));
    EXPECT_EQ(unchanged.kind, db::Outcome::Kind::NotFound);
    EXPECT_EQ(unchanged.text, u8("实际金额没有保存！"));
    EXPECT_TRUE(column("实际金额", number).isNull());
    EXPECT_DOUBLE_EQ(column("金额", number).toDouble(), 37.5);
    EXPECT_EQ(auditRows("运费确认"), 0);
}

TEST_F(ExpensesTest, ListsShowTheirColumnsAndTheConfirmationOnlyOpenRowsOfTheOrganisation)
{
    const QString first = register_(freight());
    const QString second = register_(freight());
    ExpenseEntry other = freight();
    other.box[ApplicantBox] = u8("分公司");
    register_(other);
    ASSERT_TRUE(confirm_expense(conn(), first, QStringLiteral("480")).ok());

    // Three rows exist: the first is confirmed and the third belongs to 分公司, so only the second
    // remains. The trailing blank in the organisation's name must not prevent the match.
    const db::QueryRows open = unconfirmed_expenses(conn(), u8("总公司 "));
    ASSERT_EQ(open.rows.size(), 1);
    EXPECT_EQ(open.rows.first().value(0).toString(), second);
    EXPECT_EQ(open.columns.value(0), QStringLiteral("费用登记号"));
    EXPECT_EQ(open.columns.value(11), QStringLiteral("金额"));

    const db::QueryRows all = expense_list(conn());
    EXPECT_EQ(all.rows.size(), 3);
    EXPECT_EQ(all.columns.value(0), QStringLiteral("费用登记号"));
    EXPECT_TRUE(all.columns.contains(QStringLiteral("实际金额")));
}

TEST_F(ExpensesTest, LongNumberTextsAreRefusedOrStoredAsTheirLeadingNumber)
{
    const auto typedInto = [&](int box, const QString &typed) {
        ExpenseEntry e = freight();
        e.box[box] = typed;
        return save_expense(conn(), e);
    };
    // Reads the newest row. Sorting the numbers as text works because they share one width, so the
    // highest text is the latest registration.
    const auto last = [&](const char *name) {
        return conn()
            .scalar(QStringLiteral("select %1 from cw_yzf order by 费用登记号 desc limit 1").arg(u8(name)))
            .toDouble();
    };
    testsupport::expect_long_numbers_handled({
        {"amount", [&](const QString &t) { return typedInto(AmountBox, t); }, [&] { return last("金额"); }},
        {"price", [&](const QString &t) { return typedInto(PriceBox, t); }, [&] { return last("单价"); }},
        {"weight", [&](const QString &t) { return typedInto(WeightBox, t); }, [&] { return last("重量"); }},
        {"actual amount",
         [&](const QString &t) {
             // A confirmation needs an open row, so each text gets a fresh registration. If that
             // already fails, its outcome is returned in place of the confirmation's.
             const db::Outcome registered = save_expense(conn(), freight());
             return registered.ok() ? confirm_expense(conn(), registered.value.toString(), t) : registered;
         },
         [&] { return last("实际金额"); }},
    });
    // The amount the window shows for a price and a weight it cannot store.
    for (const testsupport::LongNumber &n : testsupport::long_numbers()) {
        SCOPED_TRACE(n.what);
        EXPECT_NO_THROW(expense_amount_text(n.text, QStringLiteral("3")));
        EXPECT_NO_THROW(expense_amount_text(QStringLiteral("3"), n.text));
    }
}

} // namespace
