/*
 * Checks add_name, list_names and delete_name straight against the database, without a window. The
 * parameterized tests run for three lists and tell results apart by outcome kind: Done, Refused
 * for blank or duplicate input, NotFound for deleting a name that is not there. They also read the
 * rows back, so an outcome has to agree with what is stored. A last test uses the lists side by
 * side to show that they do not share rows.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "masterdata/namelists.h"

#include <gtest/gtest.h>

using namespace masterdata;

namespace {

class NameListTest : public testsupport::AccountSetTest, public ::testing::WithParamInterface<NameList> {
protected:
    QString table() const { return QString::fromUtf8(name_list_spec(GetParam()).table); }
    QString column() const { return QString::fromUtf8(name_list_spec(GetParam()).column); }
    int rowsNamed(const QString &name)
    {
        return count(QStringLiteral("select * from %1 where %2=?").arg(table(), column()), {name});
    }
};

TEST_P(NameListTest, AddStoresTheTrimmedNameOnce)
{
    EXPECT_EQ(add_name(conn(), GetParam(), QStringLiteral("  吨位 ")).kind, db::Outcome::Kind::Done);
    EXPECT_EQ(add_name(conn(), GetParam(), QStringLiteral("公斤")).kind, db::Outcome::Kind::Done);
    // The quote and the percent sign must be stored as plain text, neither ending the SQL string
    // nor acting as a wildcard.
    EXPECT_EQ(add_name(conn(), GetParam(), QStringLiteral("it's 100%")).kind, db::Outcome::Kind::Done);
    EXPECT_EQ(list_names(conn(), GetParam()),
              (QStringList{QStringLiteral("吨位"), QStringLiteral("公斤"), QStringLiteral("it's 100%")}));

    // A duplicate is compared trimmed and never stored.
    EXPECT_EQ(add_name(conn(), GetParam(), QStringLiteral("吨位  ")).kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(add_name(conn(), GetParam(), QStringLiteral("it's 100%")).kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(rowsNamed(QStringLiteral("吨位")), 1);

    // A blank name and a null string are refused alike, which leaves the three rows counted below.
    EXPECT_EQ(add_name(conn(), GetParam(), QStringLiteral("   ")).kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(add_name(conn(), GetParam(), QString()).kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(count(QStringLiteral("select * from %1").arg(table())), 3);
}

TEST_P(NameListTest, DeleteRemovesExactlyThatName)
{
    // The names overlap on purpose: used as a LIKE pattern, 吨% would match all three, yet deleting
    // it must leave 吨位 and 吨.
    for (const char *name : {"吨位", "吨", "吨%"})
        ASSERT_EQ(add_name(conn(), GetParam(), QString::fromUtf8(name)).kind, db::Outcome::Kind::Done);

    // Blank input is Refused, not NotFound: it names nothing to look for.
    EXPECT_EQ(delete_name(conn(), GetParam(), QStringLiteral("  ")).kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(delete_name(conn(), GetParam(), QStringLiteral("吨%")).kind, db::Outcome::Kind::Done);
    EXPECT_EQ(list_names(conn(), GetParam()), (QStringList{QStringLiteral("吨位"), QStringLiteral("吨")}));
    // The blanks around the name are dropped before comparing, and 吨位 survives although it begins
    // with 吨.
    EXPECT_EQ(delete_name(conn(), GetParam(), QStringLiteral(" 吨 ")).kind, db::Outcome::Kind::Done);
    EXPECT_EQ(list_names(conn(), GetParam()), QStringList{QStringLiteral("吨位")});

    EXPECT_EQ(delete_name(conn(), GetParam(), QStringLiteral("吨")).kind, db::Outcome::Kind::NotFound);
    // Spliced into the statement between quotes, this text would make the condition true for every
    // row. Bound as a value it matches none, and the list below is unchanged.
    EXPECT_EQ(delete_name(conn(), GetParam(), QStringLiteral("x' or '1'='1")).kind, db::Outcome::Kind::NotFound);
    EXPECT_EQ(list_names(conn(), GetParam()), QStringList{QStringLiteral("吨位")});
}

// The list is in the order the names were entered, whatever another desk or
// an upgrade does to the rows in place (the server stores an updated row
// anew, at the table's end; a vacuum renumbers a file's rows).
TEST_P(NameListTest, NamesStayInTheOrderTheyWereEnteredWhenRowsAreRewritten)
{
    const QStringList entered{QStringLiteral("吨"), QStringLiteral("公斤"), QStringLiteral("米")};
    for (const QString &name : entered)
        ASSERT_EQ(add_name(conn(), GetParam(), name).kind, db::Outcome::Kind::Done);
    // Sets the first name to itself: the value stays, but PostgreSQL writes a new row version. A
    // select without an order could then give 公斤, 米, 吨.
    conn().execute(QStringLiteral("update %1 set %2 = %2 where %2 = ?").arg(table(), column()), {entered.first()});
    EXPECT_EQ(list_names(conn(), GetParam()), entered);
    // Deleting the middle name and adding it again makes it the newest, so it must move from
    // second place to last. The delete also leaves a gap for the vacuum to close.
    ASSERT_EQ(delete_name(conn(), GetParam(), QStringLiteral("公斤")).kind, db::Outcome::Kind::Done);
    ASSERT_EQ(add_name(conn(), GetParam(), QStringLiteral("公斤")).kind, db::Outcome::Kind::Done);
    // PostgreSQL rewrites the one table named; the other form takes no table and rebuilds the
    // whole file. Neither can run inside an open transaction.
    conn().execute(conn().backend() == db::Backend::PostgreSQL ? QStringLiteral("vacuum full %1").arg(table())
                                                               : QStringLiteral("vacuum"));
    EXPECT_EQ(list_names(conn(), GetParam()), (QStringList{QStringLiteral("吨"), QStringLiteral("米"), QStringLiteral("公斤")}));
}

INSTANTIATE_TEST_SUITE_P(Lists, NameListTest,
                         ::testing::Values(NameList::Units, NameList::CostItems, NameList::BillKinds),
                         [](const ::testing::TestParamInfo<NameList> &info) {
                             switch (info.param) {
                             case NameList::Units:
                                 return std::string("Units");
                             case NameList::CostItems:
                                 return std::string("CostItems");
                             case NameList::BillKinds:
                                 // Leaves the switch for the return below it, so each path yields
                                 // a name.
                                 break;
                             }
                             return std::string("BillKinds");
                         });

// Not parameterized, since its test names the lists itself.
class NameListTablesTest : public testsupport::AccountSetTest {};

TEST_F(NameListTablesTest, ListsAreSeparateTables)
{
    ASSERT_EQ(add_name(conn(), NameList::Units, QStringLiteral("吨")).kind, db::Outcome::Kind::Done);
    EXPECT_EQ(add_name(conn(), NameList::CostItems, QStringLiteral("吨")).kind, db::Outcome::Kind::Done);
    // 吨 is in two other lists by now, yet here it is NotFound, and the counts below show that both
    // rows remain.
    EXPECT_EQ(delete_name(conn(), NameList::BillKinds, QStringLiteral("吨")).kind, db::Outcome::Kind::NotFound);
    EXPECT_EQ(count(QStringLiteral("select * from qm_b_dw")), 1);
    EXPECT_EQ(count(QStringLiteral("select * from qm_b_fyxm")), 1);
    EXPECT_TRUE(list_names(conn(), NameList::BillKinds).isEmpty());
}

} // namespace
