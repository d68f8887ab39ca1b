// The inventory lists and writes that grow with the stock cards find their
// rows through an index: none of their statements reads the whole c_jh, jzb,
// qm_tzd or qm_jg. The stock value and the stock generation sum every open card by
// design; they read a covering index, never the table.
#include "inventory_fixture.h"
#include "query_plans.h"

#include "inventory/adjustments.h"
#include "inventory/availablestock.h"
#include "inventory/closing.h"
#include "inventory/processing.h"
#include "inventory/productstock.h"
#include "inventory/stockcards.h"
#include "inventory/stockvalue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <functional>

using namespace inventory;
using namespace invtest;

namespace {

class InventoryPlanTest : public InventoryTest {};

// Runs every list and write on one small set of cards and looks at the plans of the statements
// each one issued. The cases share their rows and run from top to bottom, so their order matters:
// K1 is closed, then reopened, and only then ordered from and accepted against.
TEST_F(InventoryPlanTest, ListsAndWritesFindTheirRowsThroughAnIndex)
{
    // K1 is the open card that the closing, processing and piece cases work on; its 0.5 covers the
    // orders of 0.1 taken from it.
    addCard({"K1", 0.5});
    // K2 is closed already, on 2024-05-03 with -0.2, inside the periods the gain/loss and month
    // cases ask for. The empty braces replace the defaults of Card, so its code, 规格, branch and
    // receipt date are empty rather than those of a usual card.
    addCard({"K2", 0.2, 0.0, u8("螺纹钢"), {}, {}, {}, {}, 1, QStringLiteral("2024-05-03"), -0.2});
    addPiece(QStringLiteral("K1"), 1.0);
    // addCard does not write 销售限价, and the processing window offers only cards that have one.
    conn().execute(QStringLiteral("update c_jh set 销售限价 = 1"));
    // JG1 is used up by the acceptance case and JG2 by the delete case, so neither takes the
    // other's order away. Both are dated in May 2024, the month that the orders of a month are
    // read for.
    conn().execute(QStringLiteral("insert into qm_jg (jgdh, jhh, sl, zdrq) values ('JG1', 'K1', 0.1, '2024-05-02')"));
    conn().execute(QStringLiteral("insert into qm_jg (jgdh, jhh, sl, zdrq) values ('JG2', 'K1', 0.1, '2024-05-02')"));
    // The writes expect ok() inside their work, because a refused write could return before it
    // reaches the statements whose plans are wanted. The lists have their results dropped: only
    // the way they find their rows counts here.
    const struct {
        const char *what;
        std::function<void(db::Connection &)> work;
    } cases[] = {
        {"closing list", [](db::Connection &c) { closing_list(c, u8("总公司"), 0.5); }},
        {"closed cards", [](db::Connection &c) { closed_cards(c, QStringLiteral("K")); }},
        {"receipt lookup", [](db::Connection &c) { receipt_lookup(c, u8("总公司"), QStringLiteral("K")); }},
        {"close", [](db::Connection &c) { EXPECT_TRUE(close_card(c, QStringLiteral("K1"), u8("张三"), QDate(2024, 5, 3)).ok()); }},
        {"reopen", [](db::Connection &c) { EXPECT_TRUE(reopen_card(c, QStringLiteral("K1")).ok()); }},
        {"gain/loss list", [](db::Connection &c) { gain_loss_list(c, QDate(2024, 5, 1)); }},
        {"closed in a month", [](db::Connection &c) { closed_in_month(c, 2024, 5); }},
        {"adjustment save",
         [](db::Connection &c) {
             // Books the -0.2 that K2 was closed with, one day after its closing. The quantity
             // goes in as text, as a window's box would hand it over.
             EXPECT_TRUE(save_adjustment(c, {QStringLiteral("K2"), QDate(2024, 5, 4), {}, {}, {}, {}, {}, {}, {},
                                             QStringLiteral("-0.2"), {}, {}})
                             .ok());
         }},
        {"adjustments of a month", [](db::Connection &c) { adjustments_of_month(c, 2024, 5); }},
        {"adjustments of a year", [](db::Connection &c) { adjustments_of_year(c, 2024); }},
        {"available stock", [](db::Connection &c) { available_stock(c, {}, {}); }},
        {"available stock of a name", [](db::Connection &c) { available_stock(c, u8("螺纹%"), QStringLiteral("2_")); }},
        {"available stock page",
         [](db::Connection &c) {
             // Six values make up the position to read on from: the name, the 规格, three left
             // empty, and the card number last. Passing a position puts its condition into the
             // statement, which a read from the top does not have, so this plan can differ from
             // the one of the whole list.
             db::list_page(c, available_stock_query({}, {}), {u8("螺纹钢"), QStringLiteral("20mm"), {}, {}, {}, QStringLiteral("K1")},
                           500);
         }},
        {"available stock totals", [](db::Connection &c) { available_stock_totals(c, u8("螺纹"), {}); }},
        {"processing cards", [](db::Connection &c) { processing_cards(c, u8("螺纹"), {}); }},
        {"orders of a card", [](db::Connection &c) { processing_orders_of_card(c, QStringLiteral("K1")); }},
        {"pending orders", [](db::Connection &c) { pending_processing(c); }},
        {"orders of a month", [](db::Connection &c) { processing_of_month(c, 2024, 5); }},
        {"processing save",
         [](db::Connection &c) {
             // Needs K1 open again, which the reopen case above has seen to.
             EXPECT_TRUE(save_processing(c, {.card = QStringLiteral("K1"),
                                             .source = {u8("螺纹钢"), {}, QStringLiteral("20mm"), QStringLiteral("HRB400"), u8("本色")},
                                             .quantity = QStringLiteral("0.1"),
                                             .organisation = u8("总公司"),
                                             .orgCode = QStringLiteral("0001")})
                             .ok());
         }},
        {"processing acceptance",
         [](db::Connection &c) {
             // Accepts 0.1 of JG1 and asks for the processed product as a new card, K1A, beside
             // its source K1.
             EXPECT_TRUE(accept_processing(c, {.order = QStringLiteral("JG1"),
                                               .source = QStringLiteral("K1"),
                                               .quantity = QStringLiteral("0.1"),
                                               .pieces = QStringLiteral("0"),
                                               .derived = QStringLiteral("K1A"),
                                               .organisation = u8("总公司"),
                                               .product = {u8("板"), {}, QStringLiteral("3"), QStringLiteral("Q235"), u8("蓝")},
                                               .day = QDate(2024, 5, 3)})
                             .ok());
         }},
        {"processing delete", [](db::Connection &c) { EXPECT_TRUE(delete_processing(c, QStringLiteral("JG2")).ok()); }},
        {"stock cards of a code", [](db::Connection &c) { stock_card_list(c, QStringLiteral("1.01"), {}); }},
        {"stock value of a code", [](db::Connection &c) { stock_value_list(c, QStringLiteral("1.01"), u8("20")); }},
        {"stock value page",
         [](db::Connection &c) { db::list_page(c, stock_list_query(StockList::Values, QStringLiteral("1.01"), {}), {}, 500); }},
        {"stock card page",
         [](db::Connection &c) {
             // The company stock is read on from three values, name, 规格 and number. The stock
             // value page above starts with an empty position, so both the first page and a later
             // one are planned.
             db::list_page(c, stock_list_query(StockList::Cards, {}, {}), {u8("螺纹钢"), QStringLiteral("20mm"), QStringLiteral("K1")},
                           500);
         }},
        {"stock card totals", [](db::Connection &c) { stock_list_totals(c, StockList::Cards, QStringLiteral("1.01"), {}); }},
        {"cards of a product", [](db::Connection &c) { product_stock_cards(c, QStringLiteral("1.01.001.0001")); }},
        {"pieces", [](db::Connection &c) { unsold_pieces(c, QStringLiteral("K1")); }},
        {"piece refresh", [](db::Connection &c) { EXPECT_TRUE(refresh_piece_weights(c, {QStringLiteral("K1")}).ok()); }},
        {"stock value", [](db::Connection &c) { stock_value(c); }},
        {"stock generation", [](db::Connection &c) { EXPECT_TRUE(generate_stock(c).ok()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto plans = testsupport::query_plans(conn(), [&] { c.work(conn()); });
        // Without any plan the loop below would have nothing to check and the case would pass
        // unseen.
        EXPECT_FALSE(plans.empty());
        // A failure prints the statement with all its steps, since one case can issue several
        // statements.
        for (const auto &p : plans)
            for (const char *table : {"c_jh", "jzb", "qm_tzd", "qm_jg"})
                EXPECT_FALSE(p.scans(QString::fromLatin1(table)))
                    << p.sql.toStdString() << "\n  " << p.steps.join(QStringLiteral("\n  ")).toStdString();
    }
}

// On a server the planner's statistics cover the expressions of the lists'
// partial indexes: company stock read on after a position (the rest a Ctrl+End
// reads) is estimated at the rows it holds, where a guess of a third of them
// sorted every row of a big list before its first reached the desk.
class ServerStockOrders : public InventoryTest {};

// Checks the same thing from two sides: the estimate for one list read on after a position, and
// then, from the catalog, that no expression of a partial index lacks statistics. The second part
// names the index at fault even where its list is not among the tests.
TEST_F(ServerStockOrders, AListReadOnAfterAPositionIsEstimatedFromItsRows)
{
    if (!testsupport::on_server())
        GTEST_SKIP() << "a file's planner keeps statistics of its own";
    // server_version_num counts 10000 for each major version, so 140000 is the first release of
    // 14. The catalog function used further down came with that version too.
    if (conn().scalar(QStringLiteral("select current_setting('server_version_num')::int")).toInt() < 140000)
        GTEST_SKIP() << "statistics of an expression need a server from 14";
    // i % 40 spreads the cards over forty names, 6000 / 40 = 150 to each, and i % 7 over seven
    // sizes: i = 41 becomes K41, 产品1, 6mm. All of them are open and have a receipt date, so the
    // conditions on those columns drop none.
    conn().execute(QStringLiteral("insert into c_jh (进货号, 当前库存, 产品名称, 产品编码, 规格, 入库日期, 标记) "
                                  "select 'K' || i, 1, '产品' || (i % 40), '1.01', (i % 7) || 'mm', '2024-03-01', 0 "
                                  "from generate_series(1, 6000) i"));
    // Statistics on expressions are filled by analyze only. Without it the planner would still
    // guess, or the outcome would hang on when the server's own analyze came round.
    conn().execute(QStringLiteral("analyze c_jh"));

    const int rows = 6000 - 150; // all but 产品0's
    // explain without analyze plans the select and does not run it. The expressions must be
    // written as the index and its statistics have them, since the planner matches them by form.
    const QString plan = conn()
                             .scalar(QStringLiteral("explain (format json) select 进货号 from c_jh where 标记 = 0 "
                                                    "and 入库日期 is not null and coalesce(产品名称, '') > '产品0' "
                                                    "order by coalesce(产品名称, ''), coalesce(规格, ''), 进货号"))
                             .toString();
    // The json is an array of one object, and its Plan member is the topmost node, whose Plan Rows
    // is the estimate for the whole result. If the text did not parse, the value below would be 0
    // and the check would fail.
    const QJsonObject top = QJsonDocument::fromJson(plan.toUtf8()).array().at(0).toObject().value(QStringLiteral("Plan")).toObject();
    // 5850 / 2 is 2925. A guess of a third gives 6000 / 3 = 2000 and fails, while an estimate from
    // the statistics has ample room for sampling error.
    EXPECT_GT(top.value(QStringLiteral("Plan Rows")).toDouble(), rows / 2.0) << plan.toStdString();

    // (An explain takes no parameters.) Every expression of every partial index has them, whatever table it orders.
    const db::QueryRows missing = db::query_rows(
        conn(), QStringLiteral("select i.relname as index_name, pg_get_indexdef(x.indexrelid, k.n::int, true) as expression "
                               "from pg_index x join pg_class i on i.oid = x.indexrelid join pg_class t on t.oid = x.indrelid "
                               "cross join lateral unnest(x.indkey::int2[]) with ordinality as k(attnum, n) "
                               "where t.relnamespace = current_schema()::regnamespace and x.indpred is not null "
                               "and k.attnum = 0 and not exists (select 1 from pg_statistic_ext s "
                               "cross join lateral unnest(pg_get_statisticsobjdef_expressions(s.oid)) as e(text) "
                               "where s.stxrelid = x.indrelid and e.text = pg_get_indexdef(x.indexrelid, k.n::int, true))"));
    // A 0 in indkey marks a column of the index that is an expression. Its text as the server
    // prints it is compared with the texts of the table's statistics objects, so each row here is
    // one expression, with its index, that no statistics object covers.
    for (const QVariantList &row : missing.rows)
        ADD_FAILURE() << row.value(0).toString().toStdString() << ": " << row.value(1).toString().toStdString();
    // With no partial index on an expression in the schema, the query above would find nothing
    // missing and prove nothing.
    EXPECT_GT(conn().scalar(QStringLiteral("select count(*) from pg_index x join pg_class t on t.oid = x.indrelid "
                                           "where t.relnamespace = current_schema()::regnamespace and x.indpred is not null "
                                           "and x.indexprs is not null")).toInt(), 0);
}

} // namespace
