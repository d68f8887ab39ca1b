// The lists and checks that grow with the stock cards find their rows
// through an index: none of their statements reads the whole stock card,
// sales line or audit log table.
#include "account_set_fixture.h"
#include "lot_rows.h"
#include "query_plans.h"

#include "db/connection.h"
#include "masterdata/counterparty.h"
#include "purchasing/priceverification.h"
#include "purchasing/purchaseorder.h"
#include "purchasing/receipt.h"
#include "shell/logviewer.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

using lottest::u8;

// The fixture seeds just enough rows for the cases to have something to find: three stock cards,
// two counterparties, one sales line, one staff member and two log entries. The names and numbers
// are tied to the arguments in the test's case table, so change both together.
class ListPlanTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // Card 1 keeps a null received quantity while cards 2 and 3 get 20, so cards awaiting
        // receipt and cards already received both exist. The numbers run from K0001000000001-0 to
        // K0001000000003-0, and the codes all begin with 1.01.001, the prefix the price search
        // uses.
        for (int i = 1; i <= 3; ++i) {
            lottest::Lot lot;
            lot.number = QStringLiteral("K000100000000%1-0").arg(i);
            lot.code = QStringLiteral("1.01.001.000%1").arg(i);
            if (i > 1)
                lot.received = 20.0;
            lottest::addLot(conn(), lot);
        }
        conn().execute(QStringLiteral("insert into t_yhda (用户编码, 用户名称, 用户检索码, 性质) values "
                                      "('0001000001', '华东钢厂', 'hdgc', '上'), ('0001100001', '华东客户', 'hdkh', '外')"));
        // This line ties card 2 to the buyer 华东客户, whose code is 0001100001. The "counterparty in
        // use" and "order with sales" cases both depend on it.
        conn().execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 购货单位, 进货单号, 调拨数量) "
                                      "values ('X1', 1, 'X1-1', '华东客户', 'K0001000000002-0', 1)"));
        // ID 7 corresponds to the padded 007 in the log row below, and the log filters spell the
        // same person as 张三.007.
        conn().execute(QStringLiteral("insert into t_rybm (ID, 人员名称, login) values (7, '张三', 'zs')"));
        conn().execute(QStringLiteral("insert into rz (工号, 功能, 号码, 标记) values ('007', '进货单录入', '--', 0), "
                                      "('001', '登录系统', '--', 0)"));
    }
};

TEST_F(ListPlanTest, ListsAndChecksFindTheirRowsThroughAnIndex)
{
    // The cases run in this order on one seeded account set, so a row removed by one is gone for
    // those after it. The log deletion therefore stands behind both log queries.
    const struct {
        const char *what;
        std::function<void(db::Connection &)> work;
    } cases[] = {
        {"pending orders", [](db::Connection &c) { purchasing::order_list(c, QString()); }},
        {"handed-over order", [](db::Connection &c) { purchasing::order_list(c, QStringLiteral("TK0001000000001-0")); }},
        {"awaiting receipt", [](db::Connection &c) { purchasing::receipt_list(c, QString()); }},
        {"receipt lookup", [](db::Connection &c) { purchasing::receipt_lookup(c, QStringLiteral(" K0001000000001-0")); }},
        {"price search", [](db::Connection &c) { purchasing::price_search(c, QStringLiteral("1.01.001"), QString(), QString()); }},
        {"counterparty in use",
         [](db::Connection &c) {
             const db::Outcome r = masterdata::delete_counterparty(c, QStringLiteral("0001100001"));
             EXPECT_EQ(r.kind, db::Outcome::Kind::Refused); // in use
         }},
        {"supplier not in use", [](db::Connection &c) { masterdata::delete_counterparty(c, QStringLiteral("0001000001")); }},
        {"order with sales", [](db::Connection &c) { purchasing::delete_order(c, QStringLiteral("K0001000000002-0")); }},
        {"log by event", [](db::Connection &c) { shell::query_log(c, {u8("进货"), QString()}); }},
        {"log by user", [](db::Connection &c) { shell::query_log(c, {QString(), u8("张三.007")}); }},
        {"log delete", [](db::Connection &c) { shell::delete_log(c, {u8("进货"), u8("张三.007")}, u8("张三")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto plans = testsupport::query_plans(conn(), [&] { c.work(conn()); });
        // Without this check, work that yielded no plans would pass, because the loop below would
        // have nothing to test.
        EXPECT_FALSE(plans.empty());
        for (const auto &p : plans) {
            // Only these three growing tables are checked. A full read of a small table such as
            // t_yhda or t_rybm does not fail the test.
            for (const char *table : {"c_jh", "c_xs", "rz"})
                EXPECT_FALSE(p.scans(QString::fromLatin1(table)))
                    << p.sql.toStdString() << "\n  " << p.steps.join(QStringLiteral("\n  ")).toStdString();
        }
    }
}

} // namespace
