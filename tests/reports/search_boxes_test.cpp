// The reports' typed texts against hostile input: the search boxes find
// exactly the counterparties whose search code holds a quote, % or _; the
// names and the statement's "begins with" filter are bound as text.
#include "reports_fixture.h"
#include "hostile_inputs.h"

#include "db/error.h"
#include "reports/monthlists.h"
#include "reports/salesreports.h"

using namespace reports;
using reportstest::u8;

namespace {

class ReportsSearchBoxTest : public reportstest::ReportsTest {
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        const char *keyed[][3] = {{"'a", "'引号", "K0001000000091-0"}, {"%a", "%百分", "K0001000000092-0"},
                                  {"_a", "_下划", "K0001000000093-0"}, {"ba", "普通", "K0001000000094-0"}};
        for (const auto &k : keyed) {
            insert("t_yhda", {{"用户名称", u8(k[1])}, {"用户检索码", u8(k[0])}, {"性质", u8("上")}});
            lot(k[2], k[1], "2003-03-01", "买断", "线材", "Φ8", 1, 1, 1, {});
        }
    }
};

TEST_F(ReportsSearchBoxTest, HostileTextsFindOnlyWhatHoldsThem)
{
    const testsupport::HostileExpected expected{{u8("'引号")}, {u8("%百分")}, {u8("_下划")}, db::kSearchHasNul,
                                                db::kSearchTooLong};
    for (const testsupport::HostileInput &input : testsupport::hostile_inputs()) {
        SCOPED_TRACE(input.what);
        QStringList found, said;
        try {
            found = counterparty_names(conn(), input.text, u8("上"));
        } catch (const db::Error &e) {
            said << e.text();
        }
        testsupport::expect_hostile_handled(input.kind, expected, found, said);
        // The statement's supplier filter begins with the text, taken as text.
        const db::QueryRows rows = statement_range(conn(), input.text, QDate(2003, 3, 1), QDate(2003, 3, 1));
        const QStringList suppliers = column(rows, "供应商");
        if (input.kind == testsupport::Hostile::Quote)
            EXPECT_EQ(suppliers, QStringList{u8("'引号")});
        else if (input.kind == testsupport::Hostile::Percent)
            EXPECT_EQ(suppliers, QStringList{u8("%百分")});
        else if (input.kind == testsupport::Hostile::Underscore)
            EXPECT_EQ(suppliers, QStringList{u8("_下划")});
        else
            EXPECT_EQ(suppliers, QStringList{});
        EXPECT_TRUE(sales_lines(conn(), QDate(2003, 3, 1), QDate(2003, 3, 31), false, input.text).empty());
    }
}

} // namespace
