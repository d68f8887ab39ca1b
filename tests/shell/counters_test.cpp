/*
 * Draws document numbers from table xh and checks both what the caller receives and what is left
 * stored. xh is read by organisation (部门), with one column per counter, and a column holds the
 * number to give next, so each successful draw returns the stored value and leaves one more
 * behind. The tests draw through the shell's function and then read the column directly with SQL,
 * so the two sides are checked apart. Both go over the fixture's one connection, which is what
 * lets a test wrap a draw in its own transaction.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"
#include "shell/appstate.h"
#include "shell/counters.h"

#include <gtest/gtest.h>

using shell::app;
using shell::Counter;

namespace {

class CountersTest : public testsupport::AccountSetTest {
protected:
    QString take(Counter c, const QString &org = QStringLiteral("0002"))
    {
        return shell::next_counter(c, org, conn());
    }
    // The column name is joined into the SQL because an identifier cannot be a bound value; only
    // the organisation is bound.
    QVariant stored(Counter c, const QString &org = QStringLiteral("0002"))
    {
        return conn().scalar(QStringLiteral("select ") + shell::counter_column(c) + QStringLiteral(" from xh where 部门=?"),
                             {org});
    }
};

// The first-use test walks this list twice, as the counter drawn from and as the columns that must
// stay null, so a counter left out goes unchecked on both sides.
const Counter kAll[] = {Counter::PurchaseOrder, Counter::SalesNote,    Counter::Expense,
                        Counter::ReceiptPayment, Counter::Transfer,    Counter::Processing,
                        Counter::SalesCard,      Counter::PurchaseCard, Counter::Receipt,
                        Counter::SalesTransfer};

TEST_F(CountersTest, FirstUseCreatesTheRowWithOnlyItsColumn)
{
    for (Counter c : kAll) {
        SCOPED_TRACE(shell::counter_column(c).toStdString());
        conn().execute(QStringLiteral("delete from xh"));
        EXPECT_EQ(take(c), QStringLiteral("000000000"));
        EXPECT_EQ(stored(c).toString(), QStringLiteral("000000001"));
        EXPECT_EQ(take(c), QStringLiteral("000000001"));
        // Still one row after two draws: the second must update the row the first one made.
        EXPECT_EQ(count(QStringLiteral("select * from xh")), 1);
        for (Counter other : kAll) {
            if (other != c) {
                EXPECT_TRUE(stored(other).isNull());
            }
        }
        // The shared recordsets and texts are not touched.
        EXPECT_FALSE(app().hasRs(1));
        EXPECT_TRUE(app().sql(1).isEmpty());
    }
}

TEST_F(CountersTest, StoredValuesAndWhatTheyGive)
{
    // The number given is the stored one padded to nine digits: "5" gives 000000005 and leaves
    // 000000006. Nine is a minimum width, so 999999999 is followed by the ten-digit 1000000000 and
    // does not wrap to zero.
    struct Case {
        QVariant stored;
        const char *returned;
        const char *next;
    } cases[] = {
        {QVariant(), "000000000", "000000001"},                // null column
        {QStringLiteral("5"), "000000005", "000000006"},       // unpadded
        {QStringLiteral("000000041"), "000000041", "000000042"},
        {QStringLiteral("999999999"), "999999999", "1000000000"}, // nine nines
        {QStringLiteral("1000000000"), "1000000000", "1000000001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.returned);
        conn().execute(QStringLiteral("delete from xh"));
        conn().execute(QStringLiteral("insert into xh (部门, qc_xsdh) values ('0002', ?)"), {c.stored});
        EXPECT_EQ(take(Counter::SalesNote), QString::fromLatin1(c.returned));
        EXPECT_EQ(stored(Counter::SalesNote).toString(), QString::fromLatin1(c.next));
    }
}

TEST_F(CountersTest, NonNumberFailsBeforeWriting)
{
    // Leading digits are not enough: "12x" must throw, not count as 12.
    for (const QString &bad : {QString(""), QStringLiteral("abc"), QStringLiteral("12x")}) {
        conn().execute(QStringLiteral("delete from xh"));
        conn().execute(QStringLiteral("insert into xh (部门, qc_cgdh) values ('0002', ?)"), {bad});
        EXPECT_THROW(take(Counter::PurchaseOrder), db::Error);
        EXPECT_EQ(stored(Counter::PurchaseOrder).toString(), bad);
        // A failed draw must not leave a transaction open, or the next round's statements would
        // run inside it.
        EXPECT_FALSE(conn().inTransaction());
    }
}

TEST_F(CountersTest, OrganisationsCountSeparately)
{
    EXPECT_EQ(take(Counter::PurchaseOrder, QStringLiteral("0002")), QStringLiteral("000000000"));
    EXPECT_EQ(take(Counter::PurchaseOrder, QStringLiteral("0002")), QStringLiteral("000000001"));
    EXPECT_EQ(take(Counter::PurchaseOrder, QStringLiteral("2001")), QStringLiteral("000000000"));
    EXPECT_EQ(take(Counter::PurchaseOrder, QStringLiteral("0002")), QStringLiteral("000000002"));
}

TEST_F(CountersTest, RolledBackCallerGivesTheSameNumberAgain)
{
    take(Counter::PurchaseOrder); // row exists with 000000001
    // Within this transaction the draw moves the column from 000000001 to 000000002, and the
    // rollback puts it back. That works only while the draw leaves committing to a caller that has
    // already begun.
    conn().begin();
    EXPECT_EQ(take(Counter::PurchaseOrder), QStringLiteral("000000001"));
    conn().rollback();
    EXPECT_EQ(stored(Counter::PurchaseOrder).toString(), QStringLiteral("000000001"));
    EXPECT_EQ(take(Counter::PurchaseOrder), QStringLiteral("000000001"));

    // Also the very first number, whose row the rollback removes again.
    conn().begin();
    EXPECT_EQ(take(Counter::SalesNote, QStringLiteral("3005")), QStringLiteral("000000000"));
    conn().rollback();
    EXPECT_EQ(count(QStringLiteral("select * from xh where 部门='3005'")), 0);
}

TEST_F(CountersTest, CallerHoldingASharedRecordsetOpenStillGetsANumber)
{
    // Shared recordset 1 stays open on the very table the draw writes to; the draw must neither
    // fail because of it nor close it.
    app().rs(1).open(QStringLiteral("select * from xh"), conn());
    EXPECT_EQ(take(Counter::PurchaseOrder), QStringLiteral("000000000"));
    EXPECT_TRUE(app().rs(1).isOpen());
    shell::close_rs();
}

TEST_F(CountersTest, PurchaseNumberAsTheCallerBuildsIt)
{
    // Each call uses up a number, so the two documents differ: K, 0002, 000000000 and -0, then the
    // same with 000000001.
    const QString n1 = QStringLiteral("K0002") + shell::next_purchase_order_no(QStringLiteral("0002"), conn()) + QStringLiteral("-0");
    const QString n2 = QStringLiteral("K0002") + shell::next_purchase_order_no(QStringLiteral("0002"), conn()) + QStringLiteral("-0");
    EXPECT_EQ(n1, QStringLiteral("K0002000000000-0"));
    EXPECT_EQ(n2, QStringLiteral("K0002000000001-0"));
}

} // namespace
