// Typed texts that go into indexed columns have one limit on both databases:
// a longer one is refused by name before anything is written, and the
// longest that passes fits the server's widest index of them.
#include "stock_fixture.h"

#include "common/textlimit.h"
#include "funds/expenses.h"
#include "funds/openingbalances.h"
#include "funds/receipts.h"
#include "invoices/entry.h"
#include "masterdata/bankaccounts.h"
#include "masterdata/codetree.h"
#include "masterdata/counterparty.h"
#include "masterdata/namelists.h"
#include "masterdata/orgunits.h"
#include "masterdata/productlist.h"
#include "masterdata/staff.h"
#include "masterdata/yhdagroup.h"

#include <functional>

using namespace stocktest;

namespace {

// n characters outside the basic plane (4 bytes each in UTF-8), no two
// alike, so the server cannot compress them under its index limit.
QString wide_text(int n, char32_t from)
{
    QString out;
    for (int i = 0; i < n; ++i) {
        // Steps of 7 keep the characters distinct, and 100 of them span less than 0x1000, so texts
        // started 0x1000 apart share none. Each takes two QChars, so size() is twice n.
        const char32_t c = from + char32_t(i) * 7;
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

// Supplies a valid purchase order to spoil one box at a time, and a snapshot that shows whether a
// refused write touched the database.
class LongTexts : public StockTest {
protected:
    // Everything is filled in with short texts, so that replacing one box leaves its length as the
    // sole ground for refusal.
    purchasing::OrderEntry order()
    {
        using namespace purchasing;
        OrderEntry e = new_entry(kDay);
        e.text[SupplierBox] = u8("华东钢厂");
        e.text[ProductNameBox] = u8("螺纹钢");
        e.text[ProductCodeBox] = QStringLiteral("01.01.001.0001");
        e.text[CertificateBox] = QStringLiteral("ZB-7");
        e.text[SpecBox] = QStringLiteral("Φ20");
        e.text[ModelBox] = QStringLiteral("-");
        e.text[GradeBox] = QStringLiteral("HRB400");
        e.text[ContractBox] = QStringLiteral("HT-1");
        e.text[ColourBox] = u8("黑");
        e.text[ClassBox] = u8("一级");
        e.text[QuantityBox] = QStringLiteral("10");
        e.text[PiecesBox] = QStringLiteral("5");
        e.text[PriceBox] = QStringLiteral("3800");
        e.text[OriginBox] = u8("鞍山");
        return e;
    }
    // What any of the writes below would change.
    QString state()
    {
        QStringList parts;
        // Counts show added or removed rows; the three max() values are for the modify cases,
        // which would change a text and no count. The separator keeps 1,11 apart from 11,1.
        for (const char *sql : {"select count(*) from c_jh", "select count(*) from qm_jg", "select count(*) from t_yhda",
                                "select count(*) from pc_cp", "select count(*) from c_xs", "select count(*) from xh",
                                "select count(*) from rz", "select max(规格) from c_jh", "select max(名称) from pc_cp",
                                "select max(用户名称) from t_yhda", "select count(*) from qm_b_dw",
                                "select count(*) from qm_bank", "select count(*) from t_jgsz", "select count(*) from t_rybm",
                                "select count(*) from sksj", "select count(*) from cw_yzf", "select count(*) from cw_zj_ini",
                                "select count(*) from cw_kp_u", "select count(*) from qm_cgfp",
                                "select count(*) from qm_xsfp"})
            parts << conn().scalar(u8(sql)).toString();
        return parts.join(QLatin1Char('|'));
    }
};

TEST_F(LongTexts, ALongerTextIsRefusedByItsBoxBeforeAnythingIsWritten)
{
    signIn();
    // This card is the one that the processing, purchase invoice and sales note cases name.
    addOrdered(QStringLiteral("K0001000000099-0"));
    // A saved order gives the modify case a document to change, and shows that the entry passes
    // while its texts are short.
    const db::Outcome saved = purchasing::save_order(conn(), order());
    ASSERT_TRUE(saved.ok()) << saved.text.toStdString();
    ASSERT_TRUE(process(QStringLiteral("K0001000000099-0"), QStringLiteral("2")).ok());
    // The select has no condition, so it relies on qm_jg holding just the order saved above.
    const QString pending = conn().scalar(QStringLiteral("select jgdh from qm_jg")).toString();
    // The product and the counterparty below are the existing rows that the product list and
    // counterparty modify cases write to. Without them those cases would have nothing to change.
    conn().execute(QStringLiteral("insert into pc_cp (编码, 名称, jc, 属性) values ('01.01.001.0001', ?, 'lwg', 1)"),
                   {u8("螺纹钢")});
    conn().execute(QStringLiteral("insert into t_yhda (用户编码, 用户名称, 用户检索码, 性质) values ('0001000001', ?, 'hd', ?)"),
                   {u8("华东钢厂"), u8("上")});

    // Just over the limit, and long enough that the server's index would refuse it.
    const QString over = wide_text(common::kIndexedTextMax + 1, U'\x20000');
    const QString long900 = QString(900, QChar(0x94A2)); // 钢 × 900
    // The limit is written as 100 here while over is built from kIndexedTextMax, so the two have
    // to be kept in step. The return type is spelled out because under QT_USE_STRINGBUILDER a
    // deduced one would be a builder referring to temporaries.
    const auto refusal = [](const char *box) -> QString { return u8(box) + u8("太长，最多100个字，没有保存！"); };
    // The closures capture by reference and run in the loop below, after the snapshot; nothing is
    // written while the table is built. box is the label the refusal must begin with.
    const struct {
        const char *write;
        std::function<db::Outcome()> run;
        const char *box;
    } cases[] = {
        {"purchase order, product name",
         [&] {
             purchasing::OrderEntry e = order();
             e.text[purchasing::ProductNameBox] = long900;
             return purchasing::save_order(conn(), e);
         },
         "产品名称"},
        {"purchase order, origin",
         [&] {
             purchasing::OrderEntry e = order();
             e.text[purchasing::OriginBox] = over;
             return purchasing::save_order(conn(), e);
         },
         "产地"},
        {"purchase order modify, spec",
         [&] {
             purchasing::OrderEntry e = order();
             e.text[purchasing::SpecBox] = long900;
             return purchasing::modify_order(conn(), saved.document, e);
         },
         "规格"},
        {"processing order, processed product",
         [&] {
             // Source and target are both filled in; the over-long name sits in the target, so the
             // box reported must be 加工产品 and not one of the source.
             inventory::ProcessingOrder o;
             o.card = QStringLiteral("K0001000000099-0");
             o.source = {u8("螺纹钢"), {}, QStringLiteral("Φ20"), QStringLiteral("HRB400"), u8("本色"), u8("一级")};
             o.quantity = QStringLiteral("1");
             o.target = {long900, {}, QStringLiteral("2mm"), QStringLiteral("Q235"), u8("本色"), u8("一级")};
             o.orderDate = o.pickupDate = kDay;
             o.organisation = u8("二分公司");
             o.orgCode = QStringLiteral("0001");
             return inventory::save_processing(conn(), o);
         },
         "加工产品"},
        {"processing acceptance, colour",
         [&] {
             // Based on the order still waiting for acceptance; had the write gone through, a
             // derived card would have raised the c_jh count.
             inventory::ProcessingAcceptance a = acceptance(pending);
             a.product.colour = over;
             return inventory::accept_processing(conn(), a);
         },
         "颜色"},
        {"counterparty card, name",
         [&] {
             // A new code, since 0001000001 is taken by the row inserted above and could be
             // refused for that instead.
             masterdata::CounterpartyCard c;
             c.code = QStringLiteral("0001000002");
             c.name = long900;
             c.searchCode = c.shortName = c.legalPerson = QStringLiteral("x");
             c.kind = u8("上");
             return masterdata::add_counterparty(conn(), c);
         },
         "用户名称"},
        {"counterparty card modify, name",
         [&] {
             // The code of the existing row. The fields not under test stay empty here.
             masterdata::CounterpartyCard c;
             c.code = QStringLiteral("0001000001");
             c.name = over;
             c.kind = u8("上");
             return masterdata::modify_counterparty(conn(), c.code, c);
         },
         "用户名称"},
        {"counterparty editor, name",
         [&] {
             masterdata::Card c;
             c.name = over;
             c.code = QStringLiteral("0001000003");
             c.searchCode = c.shortName = c.legalPerson = QStringLiteral("x");
             c.kind = u8("外");
             return masterdata::save_new_card(conn(), c);
         },
         "用户名称"},
        {"product tree, name",
         [&] {
             return masterdata::save_code_node(conn(), masterdata::CodeTable::Product, QStringLiteral("01.01.001.0002"),
                                               long900, QStringLiteral("x"), true);
         },
         "名称"},
        {"product list, name",
         [&] {
             // The code of the existing product, whose name would be replaced; the max(名称) in
             // state() watches it.
             return masterdata::save_product_rows(conn(),
                                                  {{QStringLiteral("01.01.001.0001"), over, QStringLiteral("lwg"), {}, {}}});
         },
         "名称"},
        {"unit name list",
         [&] { return masterdata::add_name(conn(), masterdata::NameList::Units, long900); }, "单位名称"},
        {"bank account, bank",
         [&] {
             return masterdata::save_bank_account(conn(), {QStringLiteral("01"), long900, QStringLiteral("6222"),
                                                           QStringLiteral("0"), kDay});
         },
         "开户银行"},
        {"organisation unit, name",
         [&] { return masterdata::add_org_unit(conn(), over, QStringLiteral("0009"), u8("分公司"), u8("说明")); },
         "机构名称"},
        {"staff, login",
         [&] {
             return masterdata::add_staff(conn(), {u8("王五"), QStringLiteral("009"), QStringLiteral("pw"),
                                                   u8("业务员"), over, u8("总公司"), QStringLiteral("0001")});
         },
         "登录号"},
        {"receipt, bank",
         [&] {
             // The counterparty is the one inserted above, so the bank is the field left to object
             // to.
             funds::ReceiptEntry e;
             e.counterparty = e.picked = u8("华东钢厂");
             e.kind = u8("收款");
             e.billKind = u8("电汇");
             e.amount = QStringLiteral("100");
             e.purpose = u8("货款");
             e.date = QStringLiteral("2024-05-06");
             e.handler = u8("李四");
             e.organisation = u8("总公司");
             e.bank = long900;
             return funds::save_receipt_payment(conn(), e);
         },
         "银行"},
        {"expense, final bearer",
         [&] {
             funds::ExpenseEntry e;
             // Fills every box first, so that no empty one is refused ahead of the bearer; the
             // date then needs a real date in place of 1.
             for (QString &box : e.box)
                 box = QStringLiteral("1");
             e.box[funds::DateBox] = QStringLiteral("2024-05-06");
             e.box[funds::FinalBearerBox] = over;
             return funds::save_expense(conn(), e);
         },
         "最终承担用户"},
        {"opening balance, counterparty",
         [&] { return funds::save_opening_balance(conn(), {long900, QStringLiteral("100"), kDay, {}}); }, "用户单位"},
        {"invoice opening, counterparty",
         [&] { return funds::save_invoice_opening(conn(), {over, QStringLiteral("100"), kDay, true}); }, "用户单位"},
        {"purchase invoice, number",
         [&] {
             // Filled by position: the third value is the invoice number, here and in the sales
             // invoice below.
             return invoices::save_purchase_invoice(conn(), {QStringLiteral("J1"), QStringLiteral("K0001000000099-0"),
                                                             long900, QStringLiteral("100"), QStringLiteral("1"),
                                                             u8("李四"), {}, kDay});
         },
         "发票号"},
        {"sales invoice, number",
         [&] {
             return invoices::save_sales_invoice(conn(), {QStringLiteral("XH1"), QStringLiteral("X1-1"), over,
                                                          QStringLiteral("100"), QStringLiteral("1"), u8("李四"),
                                                          QStringLiteral("-"), kDay});
         },
         "发票号"},
        {"sales note, customer",
         [&] {
             // A one-line note on the card added at the start; the customer is in the header, not
             // the line.
             sales::SalesNote n = salestest::noteOf({{"K0001000000099-0", "1", "4000"}});
             n.header.customer = long900;
             return sales::save_sales_note(conn(), n);
         },
         "用户名称"},
    };
    // Taken after the setup and before the first case. One snapshot serves them all because a
    // refused write changes nothing; if a case does write, the cases after it fail too, so look at
    // the first failure.
    const QString before = state();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.write);
        const db::Outcome r = c.run();
        EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(r.text, refusal(c.box));
        EXPECT_EQ(state(), before);
    }
}

// The longest texts that pass, in every typed box of the server's widest
// index of them (c_jh_可用顺序), are stored whole on both databases: by a
// purchase order, and by a processing acceptance's derived card.
TEST_F(LongTexts, TheLongestTextsThatPassAreStoredWhole)
{
    signIn();
    const int n = common::kIndexedTextMax;
    // Six boxes of 100 characters at 4 bytes make 2400 bytes of typed text in one row, each box
    // with its own stretch of characters so that nothing repeats.
    purchasing::OrderEntry e = order();
    e.text[purchasing::ProductNameBox] = wide_text(n, U'\x20000');
    e.text[purchasing::SpecBox] = wide_text(n, U'\x21000');
    e.text[purchasing::GradeBox] = wide_text(n, U'\x22000');
    e.text[purchasing::ColourBox] = wide_text(n, U'\x23000');
    e.text[purchasing::OriginBox] = wide_text(n, U'\x24000');
    e.text[purchasing::SupplierBox] = wide_text(n, U'\x25000');
    // A server index that could not hold the row would fail the save here, and dbWords would show
    // its message.
    const db::Outcome saved = purchasing::save_order(conn(), e);
    ASSERT_TRUE(saved.ok()) << saved.text.toStdString() << saved.dbWords.toStdString();
    // Reading back shows that nothing was cut on the way in; a successful save alone would not.
    EXPECT_EQ(card(saved.document, "产地").toString(), e.text[purchasing::OriginBox]);
    EXPECT_EQ(card(saved.document, "颜色").toString(), e.text[purchasing::ColourBox]);

    // The second path: the card is an ordinary short one, and the long texts arrive with the
    // acceptance and go onto the card derived from it.
    addOrdered(QStringLiteral("K0001000000009-0"));
    ASSERT_TRUE(process(QStringLiteral("K0001000000009-0"), QStringLiteral("2")).ok());
    inventory::ProcessingAcceptance a = acceptance(conn().scalar(QStringLiteral("select jgdh from qm_jg")).toString());
    a.product.name = wide_text(n, U'\x26000');
    a.product.spec = wide_text(n, U'\x27000');
    a.product.grade = wide_text(n, U'\x28000');
    a.product.colour = wide_text(n, U'\x29000');
    const db::Outcome accepted = inventory::accept_processing(conn(), a);
    ASSERT_TRUE(accepted.ok()) << accepted.text.toStdString() << accepted.dbWords.toStdString();
    EXPECT_EQ(card(accepted.document, "规格").toString(), a.product.spec);
}

TEST(TextLimit, CountsCharactersAsStoredAndNamesTheFirstBoxOver)
{
    const int n = common::kIndexedTextMax;
    // Spaces at both ends are not counted.
    EXPECT_EQ(common::stored_length(QStringLiteral("  ab ")), 2);
    // Three characters, although the string holds six QChars.
    EXPECT_EQ(common::stored_length(wide_text(3, U'\x20000')), 3);
    // Exactly at the limit once the trailing spaces are dropped, so no box is named.
    EXPECT_TRUE(common::too_long_text({{QStringLiteral("规格"), QString(n, QLatin1Char('x')) + QStringLiteral("   ")}})
                    .isEmpty());
    // Two boxes are one over; the answer names 材质 because it comes first in the list, and says
    // nothing of 颜色.
    EXPECT_EQ(common::too_long_text({{QStringLiteral("规格"), QStringLiteral("x")},
                                     {QStringLiteral("材质"), QString(n + 1, QLatin1Char('x'))},
                                     {QStringLiteral("颜色"), QString(n + 1, QLatin1Char('x'))}}),
              QStringLiteral("材质太长，最多100个字，没有保存！"));
}

} // namespace
