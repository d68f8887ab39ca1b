// Every engine write that finds no row to change or delete says so as a
// failure: never a success text, never an audit record of a write that did
// not happen.
#include "account_set_fixture.h"

#include "db/connection.h"
#include "masterdata/bankaccounts.h"
#include "masterdata/counterparty.h"
#include "masterdata/namelists.h"
#include "masterdata/orgunits.h"
#include "masterdata/pieceweights.h"
#include "masterdata/productlist.h"
#include "masterdata/staff.h"
#include "masterdata/warehouses.h"
#include "masterdata/yhdagroup.h"
#include "purchasing/priceverification.h"
#include "purchasing/purchaseorder.h"
#include "purchasing/receipt.h"
#include "shell/logviewer.h"
#include "shell/rightsadmin.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

using namespace masterdata;
using namespace purchasing;

// Unlike QStringLiteral, this also accepts a pointer known only at run time, which the loop over
// the keys in the second test needs.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// It has the shape of a real order number, but no test here adds a stock card, so it matches
// nothing.
const QString kGone = QStringLiteral("K0001999999999-0");

// Every required box is filled, so that a modification is not turned away for a missing entry
// before it gets as far as looking for its row. Such a refusal would not be the NotFound the test
// expects.
OrderEntry full_order()
{
    OrderEntry e = new_entry(QDate(2024, 3, 5));
    for (int box : kRequiredBoxes)
        e.text[box] = QStringLiteral("1");
    return e;
}

ReceiptEntry receipt_of(const QString &number)
{
    return {number, QStringLiteral("1"), QStringLiteral("1"), QDate(2024, 3, 12), QString(), QStringLiteral("王五"),
            QStringLiteral("一号库")};
}

// Nothing is seeded beyond what the base fixture sets up. The tests rely on the log table rz being
// empty at the start, since they expect zero rows in it at the end.
class NoMatchTest : public testsupport::AccountSetTest {};

TEST_F(NoMatchTest, AWriteThatMatchesNoRowIsAFailureThatSaysSo)
{
    // The comparison below is against whole texts, so each wording is listed with its exact
    // punctuation. A success message with a new wording has to be added here to be caught.
    const QStringList successTexts = {
        s("删除完成"), s("删除完成！"), s("删除完成."), s("删除ok"), s("修改完成！"), s("数据已修改!"), s("保存ok!"),
        s("修改保存结束！"), s("修改数据保存结束！"), s("仓库费率保存！"), s("核实价格已完成!"), s("权限组已修改！"),
        s("权限组删除！"),
    };
    // The common signature lets one loop check every write. Where a function's own result type is
    // not db::Outcome, the lambda converts it explicitly, as for the price verification and the
    // product list.
    const struct Case {
        const char *what;
        std::function<db::Outcome(db::Connection &)> write;
    } cases[] = {
        {"order delete", [](db::Connection &c) { return delete_order(c, kGone); }},
        {"order modify", [](db::Connection &c) { return modify_order(c, kGone, full_order()); }},
        {"receipt", [](db::Connection &c) { return confirm_receipt(c, receipt_of(kGone)); }},
        {"price verification", [](db::Connection &c) { return db::Outcome(verify_price(c, kGone, s("5"))); }},
        {"piece weight", [](db::Connection &c) { return modify_piece(c, s("999"), s("1")); }},
        {"piece delete", [](db::Connection &c) { return delete_piece(c, s("999"), s("1")); }},
        {"piece sales numbers", [](db::Connection &c) { return write_sales_numbers(c, {{s("999"), s("X1")}}); }},
        {"origin delete", [](db::Connection &c) { return delete_origin(c, s("999")); }},
        {"warehouse rate", [](db::Connection &c) { return set_warehouse_rate(c, s("无此库"), s("1")); }},
        {"bank modify", [](db::Connection &c) { return modify_bank_account(c, {s("99"), s("工行"), s("1"), {}, {}}); }},
        {"bank delete", [](db::Connection &c) { return delete_bank_account(c, {s("99"), s("工行"), s("1"), {}, {}}); }},
        {"organisation modify", [](db::Connection &c) { return modify_org_unit(c, s("n"), s("1999"), s("部门"), s("d")); }},
        {"older card modify",
         [](db::Connection &c) {
             // The same absent code goes into all three fields, so none of them can match an
             // existing card.
             Card card;
             card.name = card.code = card.searchCode = s("0001999999");
             return modify_card(c, card);
         }},
        {"counterparty modify", [](db::Connection &c) { return modify_counterparty(c, s("0001999999"), {}); }},
        {"counterparty delete", [](db::Connection &c) { return delete_counterparty(c, s("0001999999")); }},
        {"name list delete", [](db::Connection &c) { return delete_name(c, NameList::Units, s("无此单位")); }},
        {"staff modify",
         [](db::Connection &c) {
             return modify_staff(c, s("999"), {s("n"), s("c"), QString(), s("k"), s("l"), s("o"), s("1")});
         }},
        {"product list",
         [](db::Connection &c) { return db::Outcome(save_product_rows(c, {{s("09.09.009.0009"), s("x"), {}, {}, {}}})); }},
        {"right group modify", [](db::Connection &c) { return shell::update_right_group(c, s("无此组"), {}, s("张三")); }},
        {"right group delete", [](db::Connection &c) { return shell::delete_right_group(c, s("无此组"), s("张三")); }},
        {"log delete", [](db::Connection &c) { return shell::delete_log(c, {s("无此项目"), {}}, s("张三")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const db::Outcome r = c.write(conn());
        EXPECT_EQ(r.kind, db::Outcome::Kind::NotFound);
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.text.isEmpty());
        EXPECT_FALSE(successTexts.contains(r.text)) << r.text.toStdString();
        // A write that found nothing must also have ended its transaction. The cases share one
        // connection, so one left open would carry over into the next.
        EXPECT_FALSE(conn().inTransaction());
    }
    // Counted once after all the cases, so an audit record left by any one of them fails the test,
    // though without naming the case.
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
}

// A key typed or taken from a list beyond the integer column (or no whole
// number) is no row: the same message as a key that is simply not there,
// on the server too, which would refuse the statement.
TEST_F(NoMatchTest, AKeyBeyondTheIntegerColumnIsNoSuchRow)
{
    // Here the key is a parameter, so the same write can be run first with an ordinary absent key
    // and then with each impossible one.
    const struct Case {
        const char *what;
        std::function<db::Outcome(db::Connection &, const QString &)> write;
    } cases[] = {
        {"piece weight", [](db::Connection &c, const QString &k) { return modify_piece(c, k, s("1")); }},
        {"piece delete", [](db::Connection &c, const QString &k) { return delete_piece(c, k, s("1")); }},
        {"piece sales numbers", [](db::Connection &c, const QString &k) { return write_sales_numbers(c, {{k, s("X1")}}); }},
        {"origin delete", [](db::Connection &c, const QString &k) { return delete_origin(c, k); }},
        {"staff modify",
         [](db::Connection &c, const QString &k) {
             return modify_staff(c, k, {s("n"), s("c"), QString(), s("k"), s("l"), s("o"), s("1")});
         }},
        {"log delete",
         [](db::Connection &c, const QString &k) { return shell::delete_log(c, {{}, s("张三.") + k}, s("张三")); }},
    };
    for (const Case &c : cases) {
        // 999 fits the integer column but has no row, so its message is the pattern the impossible
        // keys are measured against.
        const db::Outcome absent = c.write(conn(), s("999"));
        // The first two lie one step outside the 32-bit range of -2147483648 to 2147483647. The
        // third, with twenty digits, exceeds even 64 bits, and the last is not a whole number.
        for (const char *key : {"2147483648", "-2147483649", "99999999999999999999", "1.5"}) {
            SCOPED_TRACE(std::string(c.what) + " " + key);
            const db::Outcome r = c.write(conn(), s(key));
            EXPECT_EQ(r.kind, db::Outcome::Kind::NotFound);
            // The expected text is the 999 message with the key swapped in, so a message quoting
            // 999 must now quote 2147483648 and otherwise be identical. QString::replace changes
            // its object in place, hence the copy: absent.text has to stay intact for the
            // remaining keys.
            EXPECT_EQ(r.text, QString(absent.text).replace(s("999"), s(key)));
            EXPECT_FALSE(conn().inTransaction());
        }
    }
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
}

} // namespace
