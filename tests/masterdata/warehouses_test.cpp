/*
 * Checks adding warehouses, setting their rates, and adding and deleting places of origin against
 * a real test database. Each call goes through the shared connection and returns an outcome whose
 * kind and text are compared, after which the stored rows are read back to show what was or was
 * not written.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "masterdata/warehouses.h"

#include <gtest/gtest.h>

using namespace masterdata;

namespace {

class WarehouseTest : public testsupport::AccountSetTest {};

TEST_F(WarehouseTest, AddAndRate)
{
    // The steps share one database and build on each other in order: the refusal of "一号库 " as
    // existing needs the earlier step that stored " 一号库 " trimmed, and the later rate changes need
    // it too.
    struct Step {
        const char *what;
        bool add; // else set the rate
        const char *name, *rate;
        db::Outcome::Kind kind;
        const char *message;
    } steps[] = {
        {"empty name", true, "", "1", db::Outcome::Kind::Refused, kWarehouseEmptyName},
        {"no rate stores 0", true, " 一号库 ", "", db::Outcome::Kind::Done, ""},
        {"rate from the leading number", true, "二号库", "12元", db::Outcome::Kind::Done, ""},
        {"an existing trimmed name", true, "一号库 ", "5", db::Outcome::Kind::Refused, kWarehouseExists},
        {"a rate of 400 nines", true, "三号库", "9999999999999999999999999999999999999999", db::Outcome::Kind::Refused,
         "仓库费率数值过大，没有保存！"},
        {"empty rate", false, "一号库", "", db::Outcome::Kind::Refused, kWarehouseEmptyRate},
        {"rate of one warehouse", false, " 一号库 ", "3.5", db::Outcome::Kind::Done, kWarehouseRateSaved},
        {"a rate beyond the bound", false, "一号库", "-100000000000", db::Outcome::Kind::Refused,
         "仓库费率数值过大，没有保存！"},
        {"no such warehouse", false, "三号库", "1", db::Outcome::Kind::NotFound, kWarehouseNotFound},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        const db::Outcome r = s.add ? add_warehouse(conn(), s.name, s.rate) : set_warehouse_rate(conn(), s.name, s.rate);
        EXPECT_EQ(r.kind, s.kind);
        EXPECT_EQ(r.text, QString::fromUtf8(s.message));
    }
    // Only the two Done additions left rows. The first holds 3.5 because the refused changes
    // around that step wrote nothing; the second holds 12, read from the start of "12元".
    const auto rows = list_warehouses(conn());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "一号库");
    EXPECT_EQ(rows[0].rate, 3.5);
    EXPECT_EQ(rows[1].rate, 12);
}

TEST_F(WarehouseTest, ANameTwoRowsCarryIsNeitherExistingNorChanged)
{
    // The rows go in by SQL because add_warehouse refuses a name that is already there.
    conn().execute("insert into pc_fk (分库名称, ccf) values ('甲', 1), ('甲', 2)");
    EXPECT_EQ(add_warehouse(conn(), "甲", "3").text, QString::fromUtf8(kWarehouseExists));
    EXPECT_EQ(set_warehouse_rate(conn(), "甲", "9").kind, db::Outcome::Kind::NotFound);
    // Neither of the two rows took the new rate, so an ambiguous name changes nothing rather than
    // both.
    EXPECT_EQ(count("select * from pc_fk where ccf=9"), 0);
}

TEST_F(WarehouseTest, OriginsAddAndDelete)
{
    EXPECT_EQ(add_origin(conn(), "", "x").text, QString::fromUtf8(kOriginEmptyField));
    EXPECT_EQ(add_origin(conn(), "x", "").text, QString::fromUtf8(kOriginEmptyField));
    ASSERT_EQ(add_origin(conn(), " 上海 ", " sh ").text, QString::fromUtf8(kOriginSaved));
    ASSERT_EQ(add_origin(conn(), "上海", "sh").text, QString::fromUtf8(kOriginSaved)); // not unique by design
    const auto rows = list_origins(conn());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "上海");
    EXPECT_EQ(rows[0].jc, "sh");
    // An empty id must match no row; the count below proves that both origins are still there.
    EXPECT_EQ(delete_origin(conn(), "").text, QString::fromUtf8(kOriginNotFound));
    EXPECT_EQ(count("select * from pc_cd"), 2);
    // The id is passed as text and may carry a trailing blank. Of two rows with equal contents,
    // just the one with this id goes.
    EXPECT_EQ(delete_origin(conn(), QString::number(rows[0].id) + " ").text, QString::fromUtf8(kOriginDeleted));
    EXPECT_EQ(count("select * from pc_cd"), 1);
    EXPECT_EQ(count("select * from pc_cd where id=?", {rows[1].id}), 1);
}

TEST_F(WarehouseTest, FailedOriginSaveRollsBack)
{
    refuse("before insert", "pc_cd", "refused");
    const db::Outcome r = add_origin(conn(), "上海", "sh");
    EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(r.text, QString::fromUtf8(kOriginNotSaved));
    EXPECT_TRUE(r.driverWords.contains("refused"));
    // The log row in rz outlives the rollback that leaves pc_cd empty, so it must not be written
    // inside the transaction that is undone.
    EXPECT_EQ(count("select * from rz where 功能='产地维护' and 标记=1"), 1);
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_EQ(count("select * from pc_cd"), 0);
}

} // namespace
