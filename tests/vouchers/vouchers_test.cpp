// Vouchers built from settlement cards, and their export to the accounting
// package, read back from the package's own database.
#include "vouchers_fixture.h"

#include "common/numbers.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "shell/appstate.h"
#include "vouchers/package.h"
#include "vouchers/vatestimate.h"
#include "vouchers/voucher.h"

#include <gtest/gtest.h>

namespace {

using namespace vouchers;

using voucherstest::u8;

class VoucherTest : public voucherstest::VoucherTest {
protected:
    static VoucherExport exportOf(const BuiltVoucher &v)
    {
        return {v.lines, QDate(2026, 3, 15), v.attachments, u8("张三"), v.cardNo, v.accounts};
    }
};

QVariant cell(const db::QueryRows &rows, int row, const char *column)
{
    for (qsizetype c = 0; c < rows.columns.size(); ++c)
        if (rows.columns.at(c).compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
            return rows.rows.at(row).at(c);
    ADD_FAILURE() << "no column " << column;
    return {};
}

TEST_F(VoucherTest, SalesLinePriceAndTax)
{
    const BuiltVoucher v = sales_voucher(conn(), QStringLiteral("XS001"));
    ASSERT_TRUE(v.found);
    ASSERT_EQ(v.lines.size(), 3);
    EXPECT_EQ(v.lines[0].cells[Summary], u8("销售鞍钢45678#2吨"));
    EXPECT_EQ(v.lines[0].cells[Account], u8("1020101"));
    EXPECT_EQ(v.lines[0].cells[Price], u8("100"));
    EXPECT_EQ(v.lines[0].cells[Quantity], u8("2.000"));
    EXPECT_EQ(v.lines[0].cells[Credit], u8("200"));
    EXPECT_EQ(v.lines[1].cells[Account], u8("22104"));
    EXPECT_EQ(v.lines[1].cells[Credit], u8("34"));
    EXPECT_EQ(v.lines[2].cells[Summary], u8("购进#?"));
    EXPECT_EQ(v.lines[2].cells[Debit], u8("234"));
    EXPECT_EQ(v.lines[2].role, LineRole::Counter);
    EXPECT_EQ(v.capitals, u8("贰佰叁拾肆元整"));
    EXPECT_EQ(v.totalText, u8("234.000"));
    EXPECT_EQ(v.department, u8("一分公司"));
    EXPECT_EQ(v.customer, u8("东方客户"));
    EXPECT_EQ(v.attachments, u8("1"));
}

TEST_F(VoucherTest, SalesCardWithoutInvoiceNumbersAndGroupedQuantity)
{
    const BuiltVoucher v = sales_voucher(conn(), QStringLiteral("XS002"));
    ASSERT_TRUE(v.found);
    EXPECT_EQ(v.lines[0].cells[Summary], u8("销售宝钢暂无发票#1234.5吨"));
    EXPECT_EQ(v.lines[0].cells[Quantity], u8("1,234.500"));
    const Totals t = voucher_totals(v.lines);
    EXPECT_EQ(t.debit, t.credit);

    const BuiltVoucher missing = sales_voucher(conn(), QStringLiteral("XS999"));
    EXPECT_FALSE(missing.found);
    EXPECT_TRUE(missing.lines.isEmpty());
}

// The invoice amounts hold the VAT: goods net, VAT on top, payable the invoices' total.
TEST_F(VoucherTest, PurchasePayableIsTheInvoicesTotal)
{
    const BuiltVoucher v = purchase_voucher(conn(), QStringLiteral("JH001"));
    ASSERT_EQ(v.lines.size(), 4);
    EXPECT_EQ(v.lines[0].cells[Summary], u8("采购R1"));
    EXPECT_EQ(v.lines[0].cells[Account], u8("135"));
    EXPECT_EQ(v.lines[0].cells[Debit], u8("100"));
    EXPECT_EQ(v.lines[1].cells[Debit], u8("200"));
    EXPECT_EQ(v.lines[1].cells[Quantity], u8("2"));
    EXPECT_EQ(v.lines[2].cells[Account], u8("3333"));
    EXPECT_EQ(v.lines[2].cells[Debit], u8("51"));
    EXPECT_EQ(v.lines[3].cells[Summary], u8("应付帐"));
    EXPECT_EQ(v.lines[3].cells[Account], u8("204"));
    EXPECT_EQ(v.lines[3].cells[Credit], u8("351"));
    EXPECT_EQ(v.supplier, u8("华东钢厂"));
    EXPECT_EQ(v.department, u8("总公司"));
    EXPECT_EQ(v.attachments, u8("2"));

    // A card without invoice rows: only the tax and counter lines, both 0.
    const BuiltVoucher empty = purchase_voucher(conn(), QStringLiteral("JH002"));
    ASSERT_EQ(empty.lines.size(), 2);
    EXPECT_EQ(empty.lines[0].cells[Debit], u8("0"));
    EXPECT_EQ(empty.lines[1].cells[Credit], u8("0"));
    EXPECT_TRUE(empty.attachments.isEmpty());
    EXPECT_EQ(empty.capitals, u8("整"));
}

TEST_F(VoucherTest, ExportNumbersAboveTheHighestAndMarksRoles)
{
    package().execute(u8("insert into GL_accvouch (ino_id, inid, md, mc) values (41, 1, 0, 0), (7, 1, 0, 0)"));
    BuiltVoucher v = sales_voucher(conn(), QStringLiteral("XS001"));
    // A line the user appends after the counter line stays an ordinary line.
    VoucherLine added;
    added.cells[Summary] = u8("运费");
    added.cells[Account] = u8("运输费");
    added.cells[Code] = u8("55001");
    added.cells[Debit] = u8("10");
    v.lines.append(added);
    v.lines[0].cells[Credit] = u8("210");
    v.lines.append(VoucherLine{}); // wholly empty: skipped

    const db::Outcome out = export_voucher(package(), conn(), exportOf(v), QDate(2026, 3, 20));
    ASSERT_TRUE(out.ok()) << out.text.toStdString() << out.dbWords.toStdString();
    EXPECT_EQ(out.text, u8("凭证生成ok！"));
    EXPECT_EQ(out.value.toLongLong(), 42);

    const db::QueryRows rows =
        db::query_rows(package(), u8("select * from GL_accvouch where ino_id=? order by inid"), {42});
    ASSERT_EQ(rows.rows.size(), 4);
    struct Expect {
        int inid;
        const char *ccode, *cdept, *ccus, *equal;
        double md, mc;
    };
    const Expect expected[] = {
        {1, "1020101", "501", nullptr, "51101", 0, 210},
        {2, "22104", nullptr, nullptr, "51101", 0, 34},
        {3, "51101", nullptr, "001", "1020101,22104", 234, 0},
        {4, "55001", "501", nullptr, "51101", 10, 0},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Expect &e = expected[i];
        EXPECT_EQ(cell(rows, i, "inid").toInt(), e.inid);
        EXPECT_EQ(cell(rows, i, "ccode").toString(), u8(e.ccode));
        EXPECT_EQ(cell(rows, i, "cdept_id").isNull(), e.cdept == nullptr);
        if (e.cdept) {
            EXPECT_EQ(cell(rows, i, "cdept_id").toString(), u8(e.cdept));
        }
        EXPECT_EQ(cell(rows, i, "ccus_id").isNull(), e.ccus == nullptr);
        EXPECT_EQ(cell(rows, i, "ccode_equal").toString(), u8(e.equal));
        EXPECT_DOUBLE_EQ(cell(rows, i, "md").toDouble(), e.md);
        EXPECT_DOUBLE_EQ(cell(rows, i, "mc").toDouble(), e.mc);
        EXPECT_EQ(cell(rows, i, "csign").toString(), u8("收"));
        EXPECT_EQ(cell(rows, i, "iperiod").toInt(), 3);
        EXPECT_EQ(cell(rows, i, "dbill_date").toString(), u8("2026-03-15"));
        EXPECT_EQ(cell(rows, i, "doutbilldate").toString(), u8("2026-03-20"));
        EXPECT_EQ(cell(rows, i, "cbill").toString(), u8("张三"));
        EXPECT_DOUBLE_EQ(cell(rows, i, "idoc").toDouble(), 1);
    }
    EXPECT_DOUBLE_EQ(cell(rows, 0, "nc_s").toDouble(), 2);
    EXPECT_EQ(exported_numbers(conn(), QStringLiteral("XS001")), QVector<qint64>{42});
}

TEST_F(VoucherTest, QuantityWithGroupingGoesOutAsItsNumber)
{
    const BuiltVoucher v = sales_voucher(conn(), QStringLiteral("XS002"));
    ASSERT_TRUE(export_voucher(package(), conn(), exportOf(v), QDate(2026, 3, 20)).ok());
    const db::QueryRows rows = exported();
    EXPECT_EQ(cell(rows, 0, "ino_id").toInt(), 1);
    EXPECT_DOUBLE_EQ(cell(rows, 0, "nc_s").toDouble(), 1234.5);
}

TEST_F(VoucherTest, ExportRefusesWhatWouldCorruptTheBooks)
{
    const BuiltVoucher good = sales_voucher(conn(), QStringLiteral("XS001"));
    struct Case {
        const char *name;
        void (*change)(QVector<VoucherLine> &);
        const char *text;
    };
    const Case cases[] = {
        {"unbalanced", [](QVector<VoucherLine> &l) { l[0].cells[Credit] = QStringLiteral("201"); },
         "借方合计与贷方合计不相等，凭证没有生成！"},
        {"amount without account",
         [](QVector<VoucherLine> &l) {
             l[1].cells[Account].clear();
         },
         "第2行有金额却没有科目，凭证没有生成！"},
        {"nothing", [](QVector<VoucherLine> &l) { l = {VoucherLine{}}; }, "凭证没有分录，没有生成！"},
        {"beyond storable",
         [](QVector<VoucherLine> &l) {
             l[0].cells[Credit] = QStringLiteral("123456789012345");
             l[2].cells[Debit] = QStringLiteral("123456789012345");
         },
         "贷方数值过大，没有保存！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VoucherExport e = exportOf(good);
        c.change(e.lines);
        const db::Outcome out = export_voucher(package(), conn(), e, QDate(2026, 3, 20));
        EXPECT_EQ(out.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(out.text, u8(c.text));
    }
    EXPECT_TRUE(exported().empty());
    EXPECT_EQ(count(u8("select * from cw_pz_log")), 0);

    db::Connection closed;
    const db::Outcome out = export_voucher(closed, conn(), exportOf(good), QDate(2026, 3, 20));
    EXPECT_EQ(out.kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(out.text, u8("no connect..."));
}

TEST_F(VoucherTest, FailedExportLeavesBothDatabasesAsTheyWere)
{
    refuse(QStringLiteral("before insert"), QStringLiteral("cw_pz_log"), QStringLiteral("disk full"));
    const BuiltVoucher v = sales_voucher(conn(), QStringLiteral("XS001"));
    const db::Outcome out = export_voucher(package(), conn(), exportOf(v), QDate(2026, 3, 20));
    EXPECT_EQ(out.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(out.text, u8("凭证没有生成，请重做！"));
    EXPECT_TRUE(exported().empty());
}

TEST_F(VoucherTest, AccountLookUpFindsTheName)
{
    EXPECT_EQ(account_name(package(), QStringLiteral(" 135 ")).value_or(QString()), u8("库存商品"));
    EXPECT_FALSE(account_name(package(), QStringLiteral("999")).has_value());
}

TEST_F(VoucherTest, PackagePasswordStaysOutOfTheSetting)
{
    db::Connection c;
    EXPECT_THROW(open_package(c, QStringLiteral("server=127.0.0.1;database=acc;uid=u;pwd=secret")), db::Error);
    EXPECT_THROW(open_package(c, QStringLiteral("postgresql://u:secret@127.0.0.1/acc")), db::Error);
    EXPECT_FALSE(c.isOpen());
}

TEST_F(VoucherTest, VatEstimateByYearAndMonth)
{
    conn().execute(u8("insert into qm_xsfp (xsfpsqh, fph, zje, xse, sl, rq, yh) values "
                      "('S1', 'B1', 11700, 1700, 1, '2026-03-09', '东方客户'), "
                      "('S2', 'B2', 100, 17, 1, '2025-03-09', '东方客户')"));
    EXPECT_EQ(sales_invoices(conn(), year_of(QDate(2026, 6, 1))).rows.size(), 1);
    EXPECT_EQ(sales_invoices(conn(), month_of(QDate(2026, 3, 31))).rows.size(), 1);
    EXPECT_EQ(purchase_invoices(conn(), month_of(QDate(2026, 3, 1))).rows.size(), 2);
    EXPECT_TRUE(purchase_invoices(conn(), month_of(QDate(2025, 3, 1))).empty());
    EXPECT_EQ(all_sales_invoices(conn()).rows.size(), 2);
    EXPECT_EQ(sales_invoices(conn(), year_of(QDate(2026, 1, 1))).columns.at(4), u8("销项税"));
}

TEST(VoucherNumbers, TaxDifference)
{
    EXPECT_EQ(tax_difference(QStringLiteral("1700"), QStringLiteral("1200.5")), QStringLiteral("499.5"));
    EXPECT_EQ(tax_difference(QStringLiteral("0"), QStringLiteral("51")), QStringLiteral("-51"));
    EXPECT_EQ(tax_difference(QString(), QString()), QStringLiteral("0"));
}

} // namespace
