// The inventory lists and writes that grow with the stock cards find their
// rows through an index: none of their statements reads the whole c_jh, jzb
// or qm_tzd. The stock value and the stock generation sum every open card by
// design; they read a covering index, never the table.
#include "inventory_fixture.h"
#include "query_plans.h"

#include "inventory/adjustments.h"
#include "inventory/closing.h"
#include "inventory/productstock.h"
#include "inventory/stockcards.h"
#include "inventory/stockvalue.h"

#include <gtest/gtest.h>
#include <functional>

using namespace inventory;
using namespace invtest;

namespace {

class InventoryPlanTest : public InventoryTest {};

TEST_F(InventoryPlanTest, ListsAndWritesFindTheirRowsThroughAnIndex)
{
    addCard({"K1", 0.5});
    addCard({"K2", 0.2, 0.0, u8("螺纹钢"), {}, {}, {}, {}, 1, QStringLiteral("2024-05-03"), -0.2});
    addPiece(QStringLiteral("K1"), 1.0);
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
             EXPECT_TRUE(save_adjustment(c, {QStringLiteral("K2"), QDate(2024, 5, 4), {}, {}, {}, {}, {}, {}, {},
                                             QStringLiteral("-0.2"), {}, {}})
                             .ok());
         }},
        {"adjustments of a month", [](db::Connection &c) { adjustments_of_month(c, 2024, 5); }},
        {"stock cards of a code", [](db::Connection &c) { stock_card_list(c, QStringLiteral("1.01"), {}); }},
        {"stock value of a code", [](db::Connection &c) { stock_value_list(c, QStringLiteral("1.01"), u8("20")); }},
        {"cards of a product", [](db::Connection &c) { product_stock_cards(c, QStringLiteral("1.01.001.0001")); }},
        {"pieces", [](db::Connection &c) { unsold_pieces(c, QStringLiteral("K1")); }},
        {"piece refresh", [](db::Connection &c) { EXPECT_TRUE(refresh_piece_weights(c, {QStringLiteral("K1")}).ok()); }},
        {"stock value", [](db::Connection &c) { stock_value(c); }},
        {"stock generation", [](db::Connection &c) { EXPECT_TRUE(generate_stock(c).ok()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto plans = testsupport::query_plans(conn(), [&] { c.work(conn()); });
        EXPECT_FALSE(plans.empty());
        for (const auto &p : plans)
            for (const char *table : {"c_jh", "jzb", "qm_tzd"})
                EXPECT_FALSE(p.scans(QString::fromLatin1(table)))
                    << p.sql.toStdString() << "\n  " << p.steps.join(QStringLiteral("\n  ")).toStdString();
    }
}

} // namespace
