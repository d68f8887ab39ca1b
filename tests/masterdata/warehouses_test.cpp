#include "account_set_fixture.h"

#include "db/connection.h"
#include "masterdata/warehouses.h"

#include <gtest/gtest.h>

using namespace masterdata;

namespace {

class WarehouseTest : public testsupport::AccountSetTest {};

TEST_F(WarehouseTest, AddAndRate)
{
    struct Step {
        const char *what;
        bool add; // else set the rate
        const char *name, *rate;
        WarehouseOutcome outcome;
    } steps[] = {
        {"empty name", true, "", "1", WarehouseOutcome::EmptyName},
        {"no rate stores 0", true, " 一号库 ", "", WarehouseOutcome::Added},
        {"rate from the leading number", true, "二号库", "12元", WarehouseOutcome::Added},
        {"an existing trimmed name", true, "一号库 ", "5", WarehouseOutcome::Exists},
        {"empty rate", false, "一号库", "", WarehouseOutcome::EmptyRate},
        {"rate of one warehouse", false, " 一号库 ", "3.5", WarehouseOutcome::RateSaved},
        {"no such warehouse", false, "三号库", "1", WarehouseOutcome::NotFound},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        const WarehouseResult r = s.add ? add_warehouse(conn(), s.name, s.rate) : set_warehouse_rate(conn(), s.name, s.rate);
        EXPECT_EQ(r.outcome, s.outcome);
    }
    const auto rows = list_warehouses(conn());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "一号库");
    EXPECT_EQ(rows[0].rate, 3.5);
    EXPECT_EQ(rows[1].rate, 12);
}

TEST_F(WarehouseTest, ANameTwoRowsCarryIsNeitherExistingNorChanged)
{
    conn().execute("insert into pc_fk (分库名称, ccf) values ('甲', 1), ('甲', 2)");
    EXPECT_EQ(add_warehouse(conn(), "甲", "3").outcome, WarehouseOutcome::Exists);
    EXPECT_EQ(set_warehouse_rate(conn(), "甲", "9").outcome, WarehouseOutcome::NotFound);
    EXPECT_EQ(count("select * from pc_fk where ccf=9"), 0);
}

TEST_F(WarehouseTest, OriginsAddAndDelete)
{
    EXPECT_EQ(add_origin(conn(), "", "x").outcome, OriginOutcome::EmptyField);
    EXPECT_EQ(add_origin(conn(), "x", "").outcome, OriginOutcome::EmptyField);
    ASSERT_EQ(add_origin(conn(), " 上海 ", " sh ").outcome, OriginOutcome::Saved);
    ASSERT_EQ(add_origin(conn(), "上海", "sh").outcome, OriginOutcome::Saved); // not unique by design
    const auto rows = list_origins(conn());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "上海");
    EXPECT_EQ(rows[0].jc, "sh");
    EXPECT_EQ(delete_origin(conn(), "").outcome, OriginOutcome::Deleted);
    EXPECT_EQ(count("select * from pc_cd"), 2);
    EXPECT_EQ(delete_origin(conn(), QString::number(rows[0].id) + " ").outcome, OriginOutcome::Deleted);
    EXPECT_EQ(count("select * from pc_cd"), 1);
    EXPECT_EQ(count("select * from pc_cd where id=?", {rows[1].id}), 1);
}

TEST_F(WarehouseTest, FailedOriginSaveRollsBack)
{
    refuse("before insert", "pc_cd", "refused");
    const OriginResult r = add_origin(conn(), "上海", "sh");
    EXPECT_EQ(r.outcome, OriginOutcome::Failed);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_EQ(count("select * from pc_cd"), 0);
}

} // namespace
