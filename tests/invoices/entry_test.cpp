// Invoice rows against a card's lines: what a save writes, the lines' running
// totals after saves and deletes, the refusals, and the finance audit.
#include "invoice_rows.h"

#include "invoices/entry.h"
#include "invoices/texts.h"

#include <gtest/gtest.h>

using namespace invoices;
using namespace invoicetest;

namespace {

// Checks what saving, deleting and auditing invoices do to the invoice rows, the running total on
// a card's line, the serial numbers and the log. Two helpers build otherwise complete invoices, so
// that a test varies just what it is about. A save adds its total with tax to the line and a
// delete takes the same amount off again, while an audit sums the rows and stamps the card.
// Refused calls leave these tables untouched. A save that fails midway is rolled back but still
// leaves a log entry.
class InvoiceEntryTest : public InvoiceTest {
protected:
    // Fills the invoice by position, so the order here must follow the fields of PurchaseInvoice.
    // The line is read as UTF-8 because one test passes the caption of the totals row.
    PurchaseInvoice purchase(const char *line, const char *number, const char *price, const char *quantity)
    {
        return {u8("J0001000000001"), u8(line), u8(number), QString::fromLatin1(price),
                QString::fromLatin1(quantity), u8("陈七"), QStringLiteral("-"), QDate(2024, 4, 2)};
    }
    // Takes the line as a number and appends it to the order number, so 1 becomes
    // X0001000000001-1. The remark is a dash because a sales invoice without one is refused.
    SalesInvoice sale(int line, const char *number, const char *price, const char *quantity)
    {
        return {u8("XH0001000000001"), QStringLiteral("X0001000000001-%1").arg(line), QString::fromLatin1(number),
                QString::fromLatin1(price), QString::fromLatin1(quantity), u8("陈七"), QStringLiteral("-"),
                QDate(2024, 4, 3)};
    }
};

TEST_F(InvoiceEntryTest, PurchaseSaveWritesTheRowAndRaisesTheLineAndDeleteLowersIt)
{
    // 10.01 x 3.333 gives 33.36 net. With 5.67 tax the total is 39.03, the amount that the row and
    // the line must both show.
    const db::Outcome first = save_purchase_invoice(conn(), purchase("K1", "A", "10.01", "3.333"));
    ASSERT_TRUE(first) << first.text.toStdString() << first.dbWords.toStdString();
    // No serial has been used yet, so counting starts at zero, after FJ and 0001.
    EXPECT_EQ(first.value.toString(), QStringLiteral("FJ0001000000000"));
    EXPECT_EQ(first.text, u8(kPurchaseSaved));
    const db::QueryRows row = db::query_rows(conn(), QStringLiteral("select * from qm_cgfp where cgfpsqh='FJ0001000000000'"));
    ASSERT_EQ(row.rows.size(), 1);
    // Looks a value up by column name, since select * leaves the order of the columns to the
    // table.
    const auto at = [&](const char *c) { return row.rows.first().value(row.columns.indexOf(QString::fromLatin1(c))); };
    EXPECT_EQ(at("fph").toString(), QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(at("sl").toDouble(), 3.333);
    EXPECT_DOUBLE_EQ(at("dj").toDouble(), 10.01);
    EXPECT_DOUBLE_EQ(at("jse").toDouble(), 5.67);
    EXPECT_DOUBLE_EQ(at("zje").toDouble(), 39.03);
    EXPECT_EQ(at("rq").toString(), QStringLiteral("2024-04-02"));
    // purchase() passes no supplier, so the save has to find it by itself.
    EXPECT_EQ(at("gys").toString(), u8("华东钢厂"));
    EXPECT_EQ(at("hsk_jh").toString(), u8("J0001000000001"));
    // Saving also writes the unit price with tax to the stock card, with three decimals: 10.01 x
    // 1.17 = 11.7117, stored as 11.712.
    EXPECT_EQ(value(QStringLiteral("select 发票价格 from c_jh where 进货号='K1'")).toString(), QStringLiteral("11.712"));
    EXPECT_DOUBLE_EQ(lineTotal("K1"), 39.03);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能=? and 号码=?"),
                    {u8(kLogPurchaseSaved), u8("张三/A/K1")}),
              1);

    // The second invoice comes to 0.40 + 0.07 = 0.47, which brings the line from 39.03 to 39.50.
    // K2, the other line of the card, must not move.
    ASSERT_TRUE(save_purchase_invoice(conn(), purchase("K1", "B", "0.4", "1")));
    EXPECT_DOUBLE_EQ(lineTotal("K1"), 39.5);
    EXPECT_DOUBLE_EQ(lineTotal("K2"), 0);

    // The blanks around the number are dropped before the lookup, and the message shows it without
    // them.
    const db::Outcome deleted = delete_invoice(conn(), Side::Purchase, QStringLiteral(" FJ0001000000000 "));
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted.text, u8("发票<FJ0001000000000>删除完成,请再单击结算卡！"));
    // Just the amount of the deleted row is taken off: 39.50 - 39.03 leaves the 0.47 of invoice B.
    EXPECT_DOUBLE_EQ(lineTotal("K1"), 0.47);
    EXPECT_EQ(count(QStringLiteral("select * from qm_cgfp")), 1);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能=? and 号码='发票号/FJ0001000000000'"),
                    {u8(kLogPurchaseDeleted)}),
              1);
}

TEST_F(InvoiceEntryTest, SalesSaveWritesTheRowForTheCardsCustomerAndDeleteLowersTheLine)
{
    // 25 x 2.5 gives 62.50 net and 10.63 tax, together 73.13.
    const db::Outcome saved = save_sales_invoice(conn(), sale(1, "B1", "25", "2.5"));
    ASSERT_TRUE(saved) << saved.text.toStdString() << saved.dbWords.toStdString();
    EXPECT_EQ(saved.value.toString(), QStringLiteral("FX0001000000000"));
    EXPECT_EQ(saved.title, QStringLiteral("system"));
    const db::QueryRows row = db::query_rows(conn(), QStringLiteral("select zje, xse, sl, yh, jsh, rq, bz from qm_xsfp"));
    ASSERT_EQ(row.rows.size(), 1);
    EXPECT_DOUBLE_EQ(row.rows[0][0].toDouble(), 73.13);
    EXPECT_DOUBLE_EQ(row.rows[0][1].toDouble(), 10.63);
    EXPECT_DOUBLE_EQ(row.rows[0][2].toDouble(), 2.5);
    // sale() names no customer, so this one is supplied by the save.
    EXPECT_EQ(row.rows[0][3].toString(), u8("客户甲"));
    EXPECT_EQ(row.rows[0][5].toString(), QStringLiteral("2024-04-03"));
    ASSERT_TRUE(save_sales_invoice(conn(), sale(1, "B2", "0.625", "1")));
    // 0.625 is rounded to 0.63 net, and 0.11 tax makes 0.74, so the line reaches 73.13 + 0.74 =
    // 73.87.
    EXPECT_DOUBLE_EQ(salesLineTotal(QStringLiteral("X0001000000001-1")), 73.87);

    ASSERT_TRUE(delete_invoice(conn(), Side::Sales, QStringLiteral("FX0001000000000")));
    EXPECT_DOUBLE_EQ(salesLineTotal(QStringLiteral("X0001000000001-1")), 0.74);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能=?"), {u8(kLogSalesDeleted)}), 1);
}

TEST_F(InvoiceEntryTest, RefusalsWriteNothing)
{
    // The calls run while the table is being built, so they have all finished before the loop
    // compares the first one. Where a helper can't leave a field out, a lambda changes a single
    // field of a complete invoice. With no line picked the refusal carries no text, and the totals
    // row is treated like a line that isn't on the card.
    const struct {
        const char *what;
        db::Outcome outcome;
        const char *text;
    } cases[] = {
        {"no line", save_purchase_invoice(conn(), purchase("", "A", "1", "1")), ""},
        {"no number", save_purchase_invoice(conn(), purchase("K1", "", "1", "1")), kPurchaseMissing},
        {"no price", save_purchase_invoice(conn(), purchase("K1", "A", " ", "1")), kPurchaseMissing},
        {"no clerk", save_purchase_invoice(conn(), [&] { auto p = purchase("K1", "A", "1", "1"); p.clerk = QStringLiteral(" "); return p; }()),
         kPurchaseMissing},
        {"line of no card", save_purchase_invoice(conn(), purchase("K9", "A", "1", "1")), "入库单K9不在核算卡J0001000000001上，请重新选择！"},
        {"the totals row", save_purchase_invoice(conn(), purchase("合计:", "A", "1", "1")), "入库单合计:不在核算卡J0001000000001上，请重新选择！"},
        {"price too large", save_purchase_invoice(conn(), purchase("K1", "A", "100000000000", "1")), "单价数值过大，没有保存！"},
        {"sales: no quantity", save_sales_invoice(conn(), sale(1, "B", "1", "")), kSalesMissing},
        {"sales: no remark", save_sales_invoice(conn(), [&] { auto s = sale(1, "B", "1", "1"); s.remark.clear(); return s; }()),
         kSalesRemarkMissing},
        {"sales: line of another card", save_sales_invoice(conn(), [&] { auto s = sale(1, "B", "1", "1"); s.card = QStringLiteral("XH0001000000002"); return s; }()),
         "调拨单X0001000000001-1不在核算卡XH0001000000002上，请重新选择！"},
        {"delete: nothing picked", delete_invoice(conn(), Side::Purchase, QStringLiteral("  ")), kPickInvoiceFirst},
        {"audit: no card", audit_card(conn(), Side::Purchase, QString()), kPickCard},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.outcome.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(c.outcome.text, u8(c.text));
    }
    EXPECT_EQ(count(QStringLiteral("select * from qm_cgfp")), 0);
    EXPECT_EQ(count(QStringLiteral("select * from qm_xsfp")), 0);
    // The serial must be drawn after the checks have passed, otherwise each refusal would leave a
    // gap in the invoice numbers.
    EXPECT_EQ(count(QStringLiteral("select * from xh")), 0) << "no serial was taken";
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
    EXPECT_DOUBLE_EQ(lineTotal("K1"), 0);

    // A number that is given but has no row counts as NotFound, unlike the blank number above,
    // which is Refused.
    const db::Outcome gone = delete_invoice(conn(), Side::Sales, QStringLiteral("FX0001000000005"));
    EXPECT_EQ(gone.kind, db::Outcome::Kind::NotFound);
    EXPECT_EQ(gone.text, u8("发票<FX0001000000005>已不存在！"));
    const db::Outcome noCard = audit_card(conn(), Side::Sales, QStringLiteral("XH0001000000009"));
    EXPECT_EQ(noCard.kind, db::Outcome::Kind::NotFound);
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
}

TEST_F(InvoiceEntryTest, AFailedStepRollsTheRowTheLineAndTheSerialBack)
{
    // Saving a purchase invoice also updates the stock card, so blocking updates of c_jh makes it
    // fail partway through.
    refuse(QStringLiteral("before update"), QStringLiteral("c_jh"), QStringLiteral("disk full"));
    const db::Outcome failed = save_purchase_invoice(conn(), purchase("K1", "A", "1", "1"));
    EXPECT_EQ(failed.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(failed.text, u8(kPurchaseSaveFailed));
    // Lifts the block once the save has returned. The rest of the test just reads.
    allow(QStringLiteral("c_jh"));
    EXPECT_EQ(count(QStringLiteral("select * from qm_cgfp")), 0);
    EXPECT_EQ(count(QStringLiteral("select * from xh")), 0);
    // The log entry with 标记 1 outlives the rollback, so it can't be written inside the transaction
    // that is undone.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能=? and 标记=1"), {u8(kLogPurchaseSaved)}), 1);
}

TEST_F(InvoiceEntryTest, AuditStampsTheSumsOfTheRowsAndTheOrderedNumberList)
{
    // Saved out of order and with number A on two lines, to show that the audit sorts the list and
    // names A once.
    ASSERT_TRUE(save_purchase_invoice(conn(), purchase("K2", "B", "100", "1")));
    ASSERT_TRUE(save_purchase_invoice(conn(), purchase("K1", "A", "10.01", "3.333")));
    ASSERT_TRUE(save_purchase_invoice(conn(), purchase("K2", "A", "0.4", "1")));
    // A row whose line is gone is neither listed nor summed, but its number is on the list.
    conn().execute(QStringLiteral("insert into qm_cgfp (cgfpsqh, fph, sl, zje, rkh, hsk_jh) values ('FJX', 'C', 9, 99, 'KX', ?)"),
                   {u8("J0001000000001")});
    const db::Outcome audited = audit_card(conn(), Side::Purchase, u8("J0001000000001"));
    ASSERT_TRUE(audited) << audited.text.toStdString() << audited.dbWords.toStdString();
    EXPECT_EQ(audited.text, u8("张三审核完成！"));
    // Every number has a comma in front of it, the first one included.
    EXPECT_EQ(audited.value.toString(), QStringLiteral(",A,B,C"));
    const db::QueryRows card = db::query_rows(conn(), QStringLiteral("select 财务审核, 发票数量, 发票金额, 进货发票号 from cw_hsk_jh"));
    EXPECT_EQ(card.rows[0][0].toString(), u8("张三"));
    // 1 + 3.333 + 1 = 5.333. The 9 of the row without a line would make it 14.333.
    EXPECT_DOUBLE_EQ(card.rows[0][1].toDouble(), 5.333);
    // The three totals with tax add up to 156.50, without the 99 of the row whose line is gone.
    EXPECT_DOUBLE_EQ(card.rows[0][2].toDouble(), 117 + 39.03 + 0.47);
    EXPECT_EQ(card.rows[0][3].toString(), QStringLiteral(",A,B,C"));
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能=? and 号码=?"), {u8(kLogPurchaseAudit), u8("结算号/J0001000000001")}), 1);

    // A card without rows: stamped with zeros, its list kept; the audit can be repeated.
    conn().execute(QStringLiteral("update cw_hsk_xs set 发票号=',OLD'"));
    ASSERT_TRUE(audit_card(conn(), Side::Sales, u8("XH0001000000001")));
    // Audits the same card again: a card that is already stamped is not refused.
    ASSERT_TRUE(audit_card(conn(), Side::Sales, u8("XH0001000000001")));
    const db::QueryRows sales = db::query_rows(conn(), QStringLiteral("select 财务审核, 发票数量, 发票金额, 发票号 from cw_hsk_xs"));
    EXPECT_EQ(sales.rows[0][0].toString(), u8("张三"));
    EXPECT_DOUBLE_EQ(sales.rows[0][1].toDouble(), 0);
    EXPECT_DOUBLE_EQ(sales.rows[0][2].toDouble(), 0);
    EXPECT_EQ(sales.rows[0][3].toString(), QStringLiteral(",OLD"));
}

TEST_F(InvoiceEntryTest, CardListsAndAmountsAtCents)
{
    settletest::addPurchaseCard(conn(), {.number = u8("J0001000000002"), .partner = u8("华东钢厂"), .audited = u8("李")});
    // Belongs to another organisation, so neither of the two lists below may show it, although the
    // supplier matches.
    settletest::addPurchaseCard(conn(), {.number = u8("J0001000000003"), .partner = u8("华东钢厂"), .org = u8("分公司")});
    const auto numbers = [](const db::QueryRows &rows) {
        QStringList out;
        for (const QVariantList &r : rows.rows)
            out << r.first().toString();
        return out;
    };
    EXPECT_EQ(numbers(purchase_cards(conn(), u8("总公司"), u8("华东钢厂"), false)), QStringList{u8("J0001000000001")});
    // The last argument switches between open and audited cards. It doesn't add the audited ones
    // to the open ones.
    EXPECT_EQ(numbers(purchase_cards(conn(), u8("总公司"), u8("华东钢厂"), true)), QStringList{u8("J0001000000002")});
    EXPECT_EQ(purchase_card_lines(conn(), u8("J0001000000001")).rows.size(), 2);

    // With printed at 0 this card must stay out of the sales list, while the one printed 5 times
    // is in it.
    settletest::addSalesCard(conn(), {.number = u8("XH0001000000002"), .printed = 0});
    settletest::addSalesCard(conn(), {.number = u8("XH0001000000003"), .partner = u8("客户乙"), .printed = 5});
    // An empty partner means no filter, so cards of different customers are listed together.
    EXPECT_EQ(sales_card_numbers(conn(), u8("总公司"), QString(), false),
              (QStringList{u8("XH0001000000001"), u8("XH0001000000003")}));
    EXPECT_EQ(sales_card_numbers(conn(), u8("总公司"), u8("客户乙"), false), QStringList{u8("XH0001000000003")});
    EXPECT_TRUE(sales_card_numbers(conn(), u8("总公司"), QString(), true).isEmpty());

    const auto m = [](const char *t) { return common::Money::fromText(QString::fromLatin1(t)); };
    // Amounts are compared after rounding to cents: 76000.004 becomes 76000.00 and is equal, while
    // 76000.005 becomes 76000.01 and differs.
    EXPECT_FALSE(differ_at_cents(m("76000"), m("76000.004")));
    EXPECT_TRUE(differ_at_cents(m("76000"), m("76000.005")));
    EXPECT_EQ(partner_from_entry(u8("华东钢厂.0001000001")), u8("华东钢厂"));
    // The entry is cut at its last dot, so a partner name may contain dots itself.
    EXPECT_EQ(partner_from_entry(u8("a.b.0001000001")), u8("a.b"));
}

} // namespace
