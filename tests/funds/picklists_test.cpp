/*
 * Checks the name lists offered for picking a counterparty. A typed beginning of the search code
 * selects names, a receipt or payment type selects the filter list, and counterparty_exists
 * accepts a whole name only.
 */
#include "funds_fixture.h"

#include "funds/picklists.h"

#include <gtest/gtest.h>

using namespace funds;
using fundstest::u8;

namespace {

class FundsPickListTest : public fundstest::FundsTest {};

TEST_F(FundsPickListTest, CounterpartiesByTheBeginningOfTheirSearchCode)
{
    // Stores the name again under a second code and kind, so the first case can show that it is
    // still listed once.
    conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户检索码, 性质) values (?, 'hdgc2', '外')"), {u8("华东钢厂")});
    const struct {
        const char *what;
        QStringList (*list)(db::Connection &, const QString &);
        const char *typed;
        QStringList names;
    } cases[] = {
        {"every kind, each name once", counterparty_pick_list, " h ",
         {u8("华东钢厂"), u8("华北钢厂"), u8("百分")}},
        {"beginning only", counterparty_pick_list, "gc", {}},
        {"typed % is text", counterparty_pick_list, "%", {}},
        {"typed % matches itself", counterparty_pick_list, "h%", {u8("百分")}},
        {"own units", own_unit_pick_list, "", {u8("总公司")}},
        {"own units by code", own_unit_pick_list, "hd", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // QStringList compares in order, so the sequence of names is checked too.
        EXPECT_EQ(c.list(conn(), u8(c.typed)), c.names);
    }
}

TEST_F(FundsPickListTest, TheFilterListFollowsTheType)
{
    EXPECT_EQ(filter_pick_list(conn(), {}, u8(" 收款")), (QStringList{u8("东方客户"), u8("百分")}));
    EXPECT_EQ(filter_pick_list(conn(), {}, u8("付款")), (QStringList{u8("华东钢厂"), u8("华北钢厂")}));
    // With no type the list is the same as for 付款.
    EXPECT_EQ(filter_pick_list(conn(), {}, {}), (QStringList{u8("华东钢厂"), u8("华北钢厂")}));
    EXPECT_TRUE(counterparty_exists(conn(), u8(" 总公司 ")));
    EXPECT_FALSE(counterparty_exists(conn(), u8("总")));
}

} // namespace
