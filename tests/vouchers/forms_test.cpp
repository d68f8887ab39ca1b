// The voucher form and the voucher layout, driven as a user would.
#include "vouchers_fixture.h"

#include "vouchers/forms/cw_pz.h"
#include "vouchers/forms/lists.h"
#include "vouchers/forms/qm_pz.h"
#include "vouchers/forms/register.h"

#include "output/forms/reportgrid.h"
#include "settlement/forms/qm_jh_jsd_cx.h"
#include "kit/formregistry.h"
#include "vouchers/package.h"

#include "db/connection.h"
#include "db/lists/queryrows.h"
#include "platform/gui/flexgrid.h"
#include "shell/appstate.h"
#include "test_clock.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace vouchers;

using voucherstest::u8;

// Adds an open accounting package to the voucher fixture, plus helpers that reach a window's
// controls by object name.
class VoucherFormsTest : public voucherstest::VoucherTest {
protected:
    void SetUp() override
    {
        VoucherTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for here
        // before the package is opened.
        if (!IsSkipped())
            package();
    }
    static platform::FlexGrid *grid(QWidget &w, const char *name)
    {
        return w.findChild<platform::FlexGrid *>(QString::fromLatin1(name));
    }
    // Types into the in-cell editor on a cell and presses Enter.
    static void typeInto(QWidget &w, int row, int col, const QString &text)
    {
        platform::FlexGrid *m = grid(w, "M");
        m->setCurrentCell(row, col);
        m->setFocus();
        QTest::keyClick(m, Qt::Key_Return);
        auto *box = w.findChild<QLineEdit *>(QStringLiteral("Text1"));
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_TRUE(box->isVisible());
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_FALSE(box->isVisible());
    }
    int packageRows()
    {
        return int(db::query_rows(shell::app().secondConnection(), QStringLiteral("select * from GL_accvouch")).rows.size());
    }
};

// The card XS001 has one delivery of 2 at 117, which makes 234; without the 17 % tax that is 234 /
// 1.17 = 200. These are the credit in row 2 and the debit in row 4. Rows 2 to 4 are the card's
// three lines, and the row added below becomes the fourth one exported.
TEST_F(VoucherFormsTest, SalesCardFromTheKeyEditedAndExportedOnce)
{
    shell::app().currentDocKey = QStringLiteral("XS001");
    cw_pz w;
    w.show();
    QApplication::setActiveWindow(&w);
    platform::FlexGrid *m = grid(w, "M");
    ASSERT_EQ(m->rows(), 5);
    EXPECT_EQ(m->textMatrix(2, 7), u8("200"));
    EXPECT_EQ(m->textMatrix(4, 6), u8("234"));
    EXPECT_EQ(grid(w, "M1")->textMatrix(1, 1), u8("合计 : ￥ 贰佰叁拾肆元整"));
    EXPECT_EQ(w.findChild<QComboBox *>(QStringLiteral("Combo(0)"))->currentText(), u8("记"));
    EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("Text(1)"))->text(), u8("XS001"));

    // Enter on the last row's credit cell appends a row; the look-up puts the name beside the code.
    typeInto(w, 4, 7, QString());
    EXPECT_EQ(m->rows(), 6);
    EXPECT_EQ(m->textMatrix(5, 0), u8("5"));
    // The code is typed into column 2; the look-up replaces it there with the account's name and
    // moves the code to column 3.
    typeInto(w, 5, 2, QStringLiteral("135"));
    EXPECT_EQ(m->textMatrix(5, 2), u8("库存商品"));
    EXPECT_EQ(m->textMatrix(5, 3), u8("135"));

    w.pz_cw();
    EXPECT_EQ((*prompt)->shown.last().text, u8("凭证生成ok！"));
    EXPECT_EQ(packageRows(), 4); // the added line has an account: it goes out with 0

    (*prompt)->expectAnswer(platform::Answer::No);
    // The No is queued only after the first export, whose closing message would otherwise have
    // used it up. Without it the prompt would answer Yes to this Yes/No box; with it the package
    // keeps its 4 rows.
    w.pz_cw();
    EXPECT_EQ((*prompt)->shown.last().buttons, platform::Buttons::YesNo);
    EXPECT_EQ(packageRows(), 4);
}

TEST_F(VoucherFormsTest, UnknownSalesCardChangesNothing)
{
    shell::app().currentDocKey = QStringLiteral("X404");
    cw_pz w;
    // The window is never shown: constructing it is enough to look up the key, so the key has to
    // be set before.
    EXPECT_EQ((*prompt)->shown.last().text, u8("无核算卡！"));
    EXPECT_TRUE(grid(w, "M")->textMatrix(2, 1).isEmpty());
}

// JH002 has no rows in qm_cgfp, so the layout has just two lines after the first two rows, and the
// total in words carries no amount.
TEST_F(VoucherFormsTest, LayoutOfAPurchaseCardWithoutInvoices)
{
    shell::app().currentDocKey = QStringLiteral("JH002");
    {
        qm_pz w;
        platform::FlexGrid *m = grid(w, "M");
        ASSERT_EQ(m->rows(), 4);
        EXPECT_EQ(m->textMatrix(2, 2), u8("3333"));
        EXPECT_EQ(m->textMatrix(3, 1), u8("应付帐"));
        EXPECT_EQ(grid(w, "M1")->textMatrix(1, 1), u8("合计 : ¤ 整"));
        w.close();
    }
    // Checked after the block, when the window is both closed and destroyed; a key left behind
    // would reach the next window that reads it.
    EXPECT_TRUE(shell::app().currentDocKey.isEmpty());
}

TEST_F(VoucherFormsTest, PackageListReadsThroughThePackageConnection)
{
    // Written through the second connection before the window is built, so the list can find it:
    // one row plus the heading makes 2.
    shell::app().secondConnection().execute(QStringLiteral("insert into GL_accvouch (ino_id, inid, cdigest) values (1, 1, 'x')"));
    cw_cx w;
    platform::FlexGrid *m = grid(w, "M");
    EXPECT_EQ(m->rows(), 2);
    EXPECT_EQ(m->textMatrix(1, 5), QStringLiteral("1"));
}

} // namespace

namespace {

TEST_F(VoucherFormsTest, VatEstimateShowsThePayableOfTheYear)
{
    // A fixed day in January of the test's year keeps the invoices inside the year being
    // estimated, whatever the day of the run.
    const QString day = QDate(testsupport::test_today().year(), 1, 15).toString(Qt::ISODate);
    // Without a condition this changes both of the fixture's purchase invoices, so the input tax
    // is 2 x 600.25 = 1200.5. The sales invoice below adds 1700 of output tax, and the payable is
    // 1700 - 1200.5 = 499.5.
    conn().execute(QStringLiteral("update qm_cgfp set jse = 600.25, rq = ?"), {day});
    conn().execute(QStringLiteral("insert into qm_xsfp (xsfpsqh, fph, zje, xse, sl, rq, yh) values ('S1', 'B1', 11700, 1700, 1, ?, 'k')"),
                   {day});
    qm_in_out_shui_pro w;
    EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("Text(0)"))->text(), QStringLiteral("1200.5"));
    EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("Text(1)"))->text(), QStringLiteral("1700"));
    EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("Text(2)"))->text(), QStringLiteral("499.5"));
    EXPECT_EQ(grid(w, "M")->textMatrix(3, 1), u8("进项合计:"));

    // The older window is held to its own figures from the same records: 0 and -1700, where the
    // other shows 1200.5 and 499.5.
    qm_in_out_shui older;
    EXPECT_EQ(older.findChild<QLineEdit *>(QStringLiteral("Text(0)"))->text(), QStringLiteral("0"));
    EXPECT_EQ(older.findChild<QLineEdit *>(QStringLiteral("Text(2)"))->text(), QStringLiteral("-1700"));
}

} // namespace

namespace {

TEST_F(VoucherFormsTest, ThePackageNamedInTheSettingIsOpenedWhenNeeded)
{
    // SetUp has opened the package already; closing it leaves the setting as the only way for the
    // window to reach it.
    shell::app().secondConnection().close();
    QFile conf(home->path() + QStringLiteral("/config/trevanta/trevanta.conf"));
    ASSERT_TRUE(conf.open(QIODevice::Append));
    const QString target = testsupport::on_server() ? testsupport::server_url_of(serverDatabase)
                                                    : QStringLiteral("accounting.dat");
    // The leading newline starts the section on a line of its own even if the file does not end in
    // one. The file must be closed before the window is built, so that the text is on disk when
    // the setting is read.
    conf.write(("\n[connection]\naccounting=\"" + target + "\"\n").toUtf8());
    conf.close();
    shell::app().currentDocKey = QStringLiteral("XS001");
    cw_pz w;
    EXPECT_TRUE(shell::app().secondConnection().isOpen());
    shell::app().secondConnection().close(); // another window used the connection and closed it
    w.pz_cw();
    EXPECT_EQ((*prompt)->shown.last().text, u8("凭证生成ok！"));
    // Three rows are the lines of XS001 as loaded, with none added. The count reads through the
    // second connection, so the export must have opened it again.
    EXPECT_EQ(packageRows(), 3);
}

} // namespace

namespace {

TEST_F(VoucherFormsTest, PurchaseMonthListDoubleClickShowsTheCardsVoucher)
{
    auto &registry = shell::FormRegistry::instance();
    // The double click opens its window through the registry, so the voucher forms have to be
    // registered first.
    registry.add(vouchers_forms());
    // Ties receipt R1 to the card JH001, which gives the month list a row to find.
    conn().execute(u8("insert into c_jh (进货号, 进货结算) values ('R1', 'JH001')"));
    settlement::qm_jh_jsd_cx months;
    months.activate();
    output::ReportGrid *list = months.grid();
    int row = 1;
    // The search starts below the heading and stops at rows() when the card is missing, which the
    // assertion after it reports.
    while (row < list->rows() && list->textMatrix(row, 1) != QStringLiteral("JH001"))
        ++row;
    ASSERT_LT(row, list->rows());
    list->setCurrentCell(row, 1);
    Q_EMIT list->cellDoubleClicked(row, 1);
    auto *layout = qobject_cast<qm_pz *>(registry.openInstance(QStringLiteral("qm_pz")));
    ASSERT_TRUE(layout);
    // The card's two invoices add up: 117 + 234 = 351.
    EXPECT_EQ(grid(*layout, "M")->textMatrix(5, 7), QStringLiteral("351"));
    // The registry is shared and outlives the test, so the window it opened is closed while the
    // account set is still there.
    registry.closeAll();
}

} // namespace

namespace {

// Needs no account set, hence a plain TEST. The editor must remember the cell it was opened on:
// the 7 typed at (2, 1) has to land there although (3, 2) is current when the editor loses focus.
TEST(VoucherGrid, TypingOpensTheEditorAndLeavingStoresWhereTheEditBegan)
{
    cw_pz_plus w;
    w.show();
    QApplication::setActiveWindow(&w);
    // The key press and the focus change below depend on the window being active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto *m = w.findChild<platform::FlexGrid *>(QStringLiteral("M"));
    auto *box = w.findChild<QLineEdit *>(QStringLiteral("Text1"));
    EXPECT_EQ(m->cols(), 28);
    EXPECT_EQ(m->textMatrix(0, 16), QString::fromUtf8("借方"));
    m->setCurrentCell(2, 1);
    m->setFocus();
    QTest::keyClick(m, Qt::Key_7);
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), QStringLiteral("7"));
    m->setCurrentCell(3, 2); // another cell clicked while editing
    m->setFocus();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(m->textMatrix(2, 1), QStringLiteral("7"));
    EXPECT_TRUE(m->textMatrix(3, 2).isEmpty());
}

} // namespace
