// The sales windows reach lines, cards and pieces through an index: no list
// or write reads the whole c_jh, c_xs or jzb, however many lines there are.
#include "account_set_fixture.h"
#include "query_plans.h"
#include "sales_rows.h"

#include "sales/confirmation.h"
#include "sales/maintenance.h"
#include "sales/noteprint.h"
#include "sales/salesnote.h"

#include <gtest/gtest.h>
#include <functional>

using namespace sales;
using lottest::u8;

namespace {

// The fixture starts with two priced cards and one piece on each, which is enough for a single
// note to be saved, modified, confirmed and undone in turn.
class SalesPlanTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so the derived one must
        // check for it and stop before it touches the connection.
        if (IsSkipped())
            return;
        salestest::addPricedCards(conn(), {"K1", "K2"});
        conn().execute(QStringLiteral("insert into jzb (ID, 入库单号, 件重) values (1, 'K1', 2.5), (2, 'K2', 3)"));
    }
    static SalesNote twoLines()
    {
        SalesNote n = salestest::noteOf({{"K1", "2", "4000"}, {"K2", "2", "4000"}});
        // These are the keys the first save in a fresh account set gives its lines: i = 0 yields
        // X0001000000000-1. The same note can therefore serve both the save and the modify case.
        for (int i = 0; i < 2; ++i)
            n.lines[i].cell[LineKeyCol] = QStringLiteral("X0001000000000-%1").arg(i + 1);
        n.pieceIds = {QStringLiteral("1"), QStringLiteral("2")};
        return n;
    }
};

TEST_F(SalesPlanTest, ListsAndWritesFindTheirRowsThroughAnIndex)
{
    const Delivery delivery{u8("2"), u8("1.5"), u8("1"), u8("X0001000000000"), u8("1"), {}, {}};
    const struct {
        const char *what;
        std::function<void(db::Connection &)> work;
    } cases[] = {
        {"save", [](db::Connection &c) { EXPECT_TRUE(save_sales_note(c, twoLines()).ok()); }},
        {"unprinted lines", [](db::Connection &c) { unprinted_lines(c); }},
        {"maintenance lines", [](db::Connection &c) { maintenance_lines(c); }},
        {"unconfirmed lines", [](db::Connection &c) { unconfirmed_lines(c); }},
        {"printed unconfirmed lines", [](db::Connection &c) { confirmation_query(c, QString()); }},
        {"a note's lines", [](db::Connection &c) { confirmation_query(c, u8("X0001000000000")); }},
        {"load", [](db::Connection &c) { load_note(c, u8("X0001000000000")); }},
        {"modify", [](db::Connection &c) { EXPECT_TRUE(modify_note(c, u8("X0001000000000"), twoLines()).ok()); }},
        {"confirm", [&](db::Connection &c) { EXPECT_TRUE(confirm_line(c, delivery, QDate(2024, 5, 8)).ok()); }},
        {"void", [](db::Connection &c) { EXPECT_TRUE(undo_line(c, u8("X0001000000000-1"), LineUndo::Void).ok()); }},
        {"delete", [](db::Connection &c) { EXPECT_TRUE(undo_line(c, u8("X0001000000000-2"), LineUndo::Delete).ok()); }},
        {"virtual print", [](db::Connection &c) { mark_note_printed(c, u8("X0001000000000")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto plans = testsupport::query_plans(conn(), [&] { c.work(conn()); });
        // Without this check, a case that recorded no statement would pass, since the loop below
        // would have nothing to inspect.
        EXPECT_FALSE(plans.empty());
        for (const auto &p : plans)
            for (const char *table : {"c_jh", "c_xs", "jzb"})
                EXPECT_FALSE(p.scans(QString::fromLatin1(table)))
                    << p.sql.toStdString() << "\n  " << p.steps.join(QStringLiteral("\n  ")).toStdString();
    }
}

} // namespace
