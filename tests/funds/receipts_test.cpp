/*
 * Checks how receipts and payments are saved to sksj and listed from it. save_receipt_payment
 * checks the entry first, then takes the next number from the counter qc_sksj, stores the amount
 * with the sign its kind calls for and logs the save. A refusal leaves the counter untouched, and
 * a failed write gives the number back. Most tests start from the one valid payment built here and
 * change a field or two, so a different outcome can be traced to that change. The list tests save
 * five documents around March 2024 and check which are selected, in what order and with what net
 * total.
 */
#include "funds_fixture.h"
#include "long_numbers.h"

#include "funds/receipts.h"

#include "db/recordset.h"

#include <gtest/gtest.h>

using namespace funds;
using fundstest::u8;
using fundstest::Broken;

namespace {

class ReceiptsTest : public fundstest::FundsTest {
protected:
    // A payment of 1500 to 华东钢厂, picked for the name in the box.
    static ReceiptEntry payment()
    {
        ReceiptEntry e;
        // The trailing blank is not in the picked name; the save must treat the two as equal and
        // store the trimmed one.
        e.counterparty = u8("华东钢厂 ");
        e.picked = u8("华东钢厂");
        e.kind = u8("付款");
        e.billKind = u8("电汇");
        e.billNumber = QStringLiteral(" DH-1 ");
        e.amount = QStringLiteral("1500");
        e.purpose = u8("货款");
        // Month and day have one digit here and are stored as 2024-03-05, which keeps dates
        // sortable as text.
        e.date = QStringLiteral("2024-3-5");
        e.handler = u8("王五");
        e.organisation = u8("总公司");
        e.bank = u8("工行城西");
        e.receiptNature = u8("外部收据");
        e.remark = u8("三月货款 ");
        return e;
    }
    // The default is the number that the first save takes in a fresh database.
    QVariant column(const char *name, const QString &number = QStringLiteral("S0001000000000"))
    {
        return conn().scalar(QStringLiteral("select ") + u8(name) + QStringLiteral(" from sksj where 收款单号=?"), {number});
    }
};

TEST_F(ReceiptsTest, FirstPaymentIsNumberedStoredNegativeAndAudited)
{
    const db::Outcome r = save_receipt_payment(conn(), payment());
    ASSERT_TRUE(r.ok()) << r.text.toStdString() << r.dbWords.toStdString();
    EXPECT_EQ(r.text, u8("付款单据保存完成！"));
    EXPECT_EQ(r.title, u8("提示！"));
    EXPECT_EQ(r.value.toString(), QStringLiteral("S0001000000000"));

    EXPECT_DOUBLE_EQ(column("金额").toDouble(), -1500);
    EXPECT_EQ(column("收款日期").toString(), QStringLiteral("2024-03-05"));
    EXPECT_EQ(column("付款单位名称").toString(), u8("华东钢厂"));
    EXPECT_EQ(column("票据号").toString(), QStringLiteral("DH-1"));
    EXPECT_EQ(column("备注摘要").toString(), u8("三月货款"));
    EXPECT_EQ(column("收据性质").toString(), u8("外部收据"));
    // A due date left empty is stored as null, not as empty text.
    EXPECT_TRUE(column("承兑到期日").isNull());
    EXPECT_EQ(column("传送标记").toInt(), 0);
    EXPECT_EQ(auditDetail("收付款录入"), u8("张三/S0001000000000"));

    ReceiptEntry receipt = payment();
    receipt.kind = u8("收款");
    // Slashes are accepted as well as dashes, and the stored form is the same.
    receipt.dueDate = QStringLiteral("2024/6/30");
    const db::Outcome second = save_receipt_payment(conn(), receipt);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.text, u8("收款单据保存完成！"));
    // Receipts and payments draw on one counter, so the receipt continues from the payment's
    // number.
    EXPECT_EQ(second.value.toString(), QStringLiteral("S0001000000001"));
    EXPECT_DOUBLE_EQ(column("金额", QStringLiteral("S0001000000001")).toDouble(), 1500);
    EXPECT_EQ(column("承兑到期日", QStringLiteral("S0001000000001")).toString(), QStringLiteral("2024-06-30"));
}

TEST_F(ReceiptsTest, StoredAmountFollowsTheKind)
{
    const struct {
        const char *kind;
        const char *typed;
        double stored;
    } cases[] = {
        {"付款", "1500", -1500}, {"付款", "-1500", 1500}, {"收款", "1500", 1500},
        {"收款", " 12.5元", 12.5}, {"付款", "abc", 0},    {"付款", "0", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // A payment reverses the sign, so -1500 typed as a payment is stored as 1500. Text after a
        // leading number is dropped, and text without one counts as 0.
        const double v = signed_amount(u8(c.kind), u8(c.typed));
        EXPECT_DOUBLE_EQ(v, c.stored);
        // Reversing 0 gives -0.0, which compares equal to 0 and so passes the check above; signbit
        // is what reveals it.
        EXPECT_FALSE(std::signbit(v) && v == 0); // no negative zero reaches a total
    }
}

TEST_F(ReceiptsTest, RefusalsComeBeforeANumberIsTaken)
{
    const struct {
        const char *what;
        // Lambdas without captures convert to this pointer, so each case can carry its own change
        // to the entry.
        void (*change)(ReceiptEntry &);
        const char *text;
    } cases[] = {
        {"收付单位", [](ReceiptEntry &e) { e.counterparty = QStringLiteral("  "); }, "不能保存，有些项目不能为空！"},
        {"日期", [](ReceiptEntry &e) { e.date.clear(); }, "不能保存，有些项目不能为空！"},
        {"金额", [](ReceiptEntry &e) { e.amount.clear(); }, "不能保存，有些项目不能为空！"},
        {"机构", [](ReceiptEntry &e) { e.organisation.clear(); }, "不能保存，有些项目不能为空！"},
        {"银行", [](ReceiptEntry &e) { e.bank.clear(); }, "不能保存，有些项目不能为空！"},
        {"类型", [](ReceiptEntry &e) { e.kind.clear(); }, "不能保存，有些项目不能为空！"},
        {"票据种类", [](ReceiptEntry &e) { e.billKind.clear(); }, "不能保存，有些项目不能为空！"},
        {"用途", [](ReceiptEntry &e) { e.purpose.clear(); }, "不能保存，有些项目不能为空！"},
        {"经办人", [](ReceiptEntry &e) { e.handler.clear(); }, "不能保存，有些项目不能为空！"},
        {"typed type", [](ReceiptEntry &e) { e.kind = u8("退款"); }, "收付类型只能是“收款”或“付款”！"},
        {"no pick", [](ReceiptEntry &e) { e.picked.clear(); }, "请从列表中选择收付单位！"},
        {"name changed after the pick", [](ReceiptEntry &e) { e.counterparty = u8("华北钢厂"); },
         "请从列表中选择收付单位！"},
        {"picked name no longer stored",
         [](ReceiptEntry &e) { e.counterparty = e.picked = u8("已删除单位"); }, "收付单位不存在，请从列表中重新选择！"},
        {"date", [](ReceiptEntry &e) { e.date = QStringLiteral("5.3.24"); }, "收付款日期不是有效的日期！"},
        {"due date", [](ReceiptEntry &e) { e.dueDate = QStringLiteral("soon"); }, "承兑到期日不是有效的日期！"},
        {"amount beyond what is stored", [](ReceiptEntry &e) { e.amount = QStringLiteral("123456789012"); },
         "金额数值过大，没有保存！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy per case keeps the changes from piling up.
        ReceiptEntry e = payment();
        c.change(e);
        const db::Outcome r = save_receipt_payment(conn(), e);
        EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(r.text, u8(c.text));
        // The window's own refusals under its title; a value too large to
        // store under the one title every window gives it.
        EXPECT_EQ(r.title, u8(QString::fromUtf8(c.text).contains(u8("数值过大")) ? "系统提示！" : "提示！"));
        // A null counter means that the next good save still gets the first number, so refused
        // entries leave no gaps.
        EXPECT_TRUE(counter("qc_sksj").isNull());
        EXPECT_EQ(count(QStringLiteral("select * from sksj")), 0);
        EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
    }
}

TEST_F(ReceiptsTest, AFailedOrEmptyWriteRollsBackTheNumberAndIsRecorded)
{
    // The insert either raises an error or silently adds no row; both must end in the same outcome
    // and the same message.
    for (const Broken how : {Broken::Fails, Broken::ChangesNothing}) {
        SCOPED_TRACE(int(how));
        // Empties the log so that the single error record counted below belongs to this round.
        conn().execute(QStringLiteral("delete from rz"));
        breakWrites("sksj", "before insert", how);
        const db::Outcome r = save_receipt_payment(conn(), payment());
        EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
        EXPECT_EQ(r.text, u8("收付款单没有能够保存，请重做！"));
        // Holds for the silent case too, where the database itself reported no error.
        EXPECT_FALSE(r.dbWords.isEmpty());
        // The counter is advanced before the insert, so it has to be undone together with it.
        EXPECT_TRUE(counter("qc_sksj").isNull());
        EXPECT_EQ(auditRows("收付款录入"), 0);
        // The error record survives although the save was rolled back, so it must not be part of
        // the transaction that is undone.
        EXPECT_EQ(count(QStringLiteral("select * from rz where 功能=? and 标记=1"), {u8("收付款录入错误！")}), 1);
        // Lifts the block, so that the next round can set its own and the save after the loop goes
        // through.
        allow(QStringLiteral("sksj"));
    }
    // After two failures the first number is still free.
    EXPECT_EQ(save_receipt_payment(conn(), payment()).value.toString(), QStringLiteral("S0001000000000"));
}

TEST_F(ReceiptsTest, BillKindsFollowTheFixedOnes)
{
    conn().execute(QStringLiteral("insert into qm_b_pjxm (票据名称) values (' 信用证 ')"));
    const QStringList kinds = bill_kinds(conn());
    // Nine fixed kinds come first, at 0 to 8, and the stored one follows, trimmed of its blanks.
    ASSERT_EQ(kinds.size(), 10);
    EXPECT_EQ(kinds.first(), u8("本票"));
    EXPECT_EQ(kinds.at(8), u8("往来结算"));
    EXPECT_EQ(kinds.last(), u8("信用证"));
    EXPECT_EQ(purposes().size(), 6);
}

// Saves five documents in the order of docs, so the last digit of a number is the index of its
// line, 0 to 4. The dates test both ends of March: the 1st and the 31st belong to it, 29 February
// and 1 April do not.
class ReceiptListTest : public ReceiptsTest {
protected:
    void SetUp() override
    {
        ReceiptsTest::SetUp();
        const struct {
            const char *date, *kind, *org, *who, *amount;
        } docs[] = {
            {"2024-03-01", "收款", "B分公司", "东方客户", "800"},   {"2024-03-05", "付款", "A分公司", "华东钢厂", "1500"},
            {"2024-03-31", "收款", "A分公司", "东方客户", "200.25"}, {"2024-04-01", "收款", "A分公司", "东方客户", "99"},
            {"2024-02-29", "付款", "A分公司", "华北钢厂", "7"},
        };
        for (const auto &d : docs) {
            ReceiptEntry e = payment();
            e.date = u8(d.date);
            e.kind = u8(d.kind);
            e.organisation = u8(d.org);
            e.counterparty = e.picked = u8(d.who);
            e.amount = u8(d.amount);
            // A fatal failure in SetUp keeps the test body from running on an incomplete list.
            ASSERT_TRUE(save_receipt_payment(conn(), e).ok());
        }
    }
    // Finds the number by its column name, so it does not depend on the view's column order. One
    // digit is enough for five documents.
    static QStringList numbers(const db::QueryRows &rows)
    {
        QStringList out;
        for (const QVariantList &row : rows.rows)
            out << row.value(rows.columns.indexOf(QStringLiteral("收款单号"))).toString().right(1);
        return out;
    }
};

TEST_F(ReceiptListTest, DateRangeTypeAndCounterpartySelectTheRows)
{
    const QDate from(2024, 3, 1), to(2024, 3, 31);
    const struct {
        const char *what;
        const char *who;
        const char *kind;
        QStringList numbers; // last digit of each, in list order
        const char *total;
    } cases[] = {
        {"receipts by organisation", "", "收款", {"2", "0"}, "合计金额:  1,000.250 元"},
        {"both kinds, net", "", "", {"1", "2", "0"}, "合计金额:  -499.750 元"},
        {"payments", "", "付款", {"1"}, "合计金额:  -1,500.000 元"},
        {"one counterparty", " 东方客户 ", "", {"2", "0"}, "合计金额:  1,000.250 元"},
        {"typed % is text", "", "%", {}, "合计金额:  0.000 元"},
        {"typed _ is text", "", "_款", {}, "合计金额:  0.000 元"},
        {"counterparty matched whole", "东方", "", {}, "合计金额:  0.000 元"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Rows come by organisation before date: number 2 of A分公司, dated 31 March, stands ahead of
        // number 0 of B分公司, dated 1 March.
        const db::QueryRows rows = receipt_payment_list(conn(), {from, to, u8(c.who), u8(c.kind)});
        EXPECT_EQ(numbers(rows), c.numbers);
        // For both kinds the total is 800 - 1500 + 200.25 = -499.75, which the caption shows with
        // three decimals.
        EXPECT_EQ(total_caption(net_amount(rows)), u8(c.total));
    }
}

TEST_F(ReceiptListTest, TheListShowsTheViewWithTheAmountTwelfth)
{
    const db::QueryRows rows = receipt_payment_list(conn(), {QDate(2024, 1, 1), QDate(2024, 12, 31), {}, {}});
    ASSERT_EQ(rows.rows.size(), 5);
    EXPECT_EQ(rows.columns.value(0), QStringLiteral("收款单号"));
    // Columns count from 0, so the twelfth is 11.
    EXPECT_EQ(rows.columns.value(11), QStringLiteral("金额"));
}

TEST_F(ReceiptsTest, LongNumberTextsAreRefusedOrStoredAsTheirLeadingNumber)
{
    testsupport::expect_long_numbers_handled({
        {"amount",
         [&](const QString &t) {
             ReceiptEntry e = payment();
             e.amount = t;
             return save_receipt_payment(conn(), e);
         },
         [&] { // a payment is stored negative
             // The numbers have a fixed width with leading zeros, so descending text order puts
             // the latest save first.
             return -conn().scalar(QStringLiteral("select 金额 from sksj order by 收款单号 desc limit 1")).toDouble();
         }},
    });
}

} // namespace
