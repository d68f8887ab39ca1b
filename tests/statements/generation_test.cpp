/*
 * Checks what month generation writes to the two statement tables, qm_jxc (Current) and jxcbb
 * (Older). Documents go in through the fixture's helpers, generate turns a month of them into
 * stored rows, and the tests read these back directly or through the views. One test compares
 * generate with the step-by-step literalGenerate on a large data set; the others use a few
 * documents whose figures can be worked out by hand. Months build on each other, so they are
 * generated in date order. Year-start rows share the table with generated ones and are told apart
 * only by the mark in 库存数.
 */
#include "statements_fixture.h"

#include "statements/texts.h"
#include "statements/views.h"
#include "statements/yearstart.h"

#include "common/dates.h"

#include <array>

using namespace statementstest;
using statements::Table;

namespace {

// Held as a QVariant so the same value can be bound in a query and inserted as a column. A row
// with this figure in 库存数 is a year-start entry, not a generated one.
const QVariant kMark = statements::kYearStartMark;

// Figures read back by column name from a one-row result.
double figure(const db::QueryRows &rows, const char *column)
{
    // Needs at least one row and an existing column: indexOf gives -1 for an unknown name, which
    // at() can't take. Further rows are ignored, so callers make sure the key matches a single
    // row.
    return rows.rows.first().at(rows.columns.indexOf(u8(column))).toDouble();
}

class StatementGeneration : public StatementsTest {
protected:
    // Receipts, sales, adjustments and processing orders in the months
    // listed, from a fixed seed: several categories, a short and an empty
    // code, a blank branch, suppliers that share their first four characters
    // and none at all, quantities with three decimals.
    void fillMonths(const std::vector<QDate> &months)
    {
        struct Product {
            const char *code, *name;
        };
        // Subtotals group by the first five and the first nine characters of the code, as in 01.02
        // and 01.02.003. The first two products share both groups, while 03.1 has four characters
        // and is shorter than either.
        const std::array<Product, 6> products{{{"01.02.003.0001", "螺纹钢"}, {"01.02.003.0002", "线材"},
                                               {"01.03.001.0001", "盘条"}, {"02.01.001.0001", "钢板"},
                                               {"03.1", "短码"}, {"", "无码"}}};
        const std::array<const char *, 3> branches{"一分公司", "二分公司", ""};
        // Generation keeps four characters of a supplier, so 华东钢铁厂一 and 华东钢铁厂二 both become 华东钢铁
        // and have to merge into one row.
        const std::array<const char *, 4> suppliers{"华东钢铁厂一", "华东钢铁厂二", "北钢", nullptr};
        quint32 seed = 20031;
        // A linear congruential generator: the product wraps modulo 2^32, which unsigned
        // arithmetic defines. The shift drops the lowest bits, whose periods are short. Every call
        // moves the shared seed on, so adding or removing one draw changes all the data after it.
        auto next = [&](quint32 n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        // next(50000) gives 0 to 49999, so a quantity runs from 0.001 to 50.000 and is never zero.
        auto quantity = [&] { return (1 + next(50000)) / 1000.0; };
        // Collected across all months and not reset, so that a later month can sell from a card
        // received earlier.
        QStringList cards;
        for (const QDate &m : months) {
            // Days run from 1 to 28, which exist in every month, February included.
            auto day = [&] { return common::iso_date(QDate(m.year(), m.month(), 1 + int(next(28)))); };
            const QString tag = m.toString(QStringLiteral("yyyyMM"));
            for (int i = 0; i < 12; ++i) {
                const Product &p = products[next(products.size())];
                // The month tag keeps the numbers distinct between months: the fourth receipt of
                // December 2002 is K20021203-0.
                const QString card = QStringLiteral("K%1%2-0").arg(tag).arg(i, 2, 10, QLatin1Char('0'));
                receipt(card, p.code, p.name, branches[next(3)], suppliers[next(4)], day(), quantity());
                cards << card;
            }
            // Draws from every card so far, not just this month's. next(2) leaves out the blank
            // branch, which only receipts use.
            for (int i = 0; i < 10; ++i)
                sale(QStringLiteral("X%1-%2").arg(tag).arg(i), cards[next(cards.size())], branches[next(2)], day(), quantity());
            for (int i = 0; i < 2; ++i) {
                const Product &p = products[next(products.size())];
                // Shifting by 25 gives -24.999 to 25.000, so adjustments both add to stock and
                // take from it.
                adjustment(QStringLiteral("T%1-%2").arg(tag).arg(i), p.code, p.name, branches[next(2)], day(),
                           quantity() - 25);
                processing(QStringLiteral("J%1-%2").arg(tag).arg(i), p.code, p.name, branches[next(2)], day(), quantity());
            }
        }
        // A line not yet confirmed falls in no month.
        insert("c_xs", {{"销售调单", QStringLiteral("X-open")}, {"进货单号", cards.first()}, {"销售部门", u8("一分公司")},
                        {"实发数量", 7}});
    }
};

TEST_F(StatementGeneration, SetBasedAgreesWithTheLiteralStepsOverSeveralMonthsAndTwoJanuaries)
{
    // The gaps are deliberate test input: April 2003 and December 2003 have no generated month
    // just before them, while the two Januaries follow directly on a December.
    const std::vector<QDate> months{QDate(2002, 12, 1), QDate(2003, 1, 1),  QDate(2003, 2, 1),
                                    QDate(2003, 4, 1),  QDate(2003, 12, 1), QDate(2004, 1, 1)};
    fillMonths(months);
    // Year-start rows dated 31 December open the January after it. The third one, dated
    // 2003-12-31, must therefore count in January 2004 and stay out of December 2003.
    yearStart("01.02.003.0001", "螺纹钢", "一分公司", "华东钢铁厂一", QStringLiteral("2002-12-31"), 30, 4, 2);
    yearStart("02.01.001.0001", "钢板", "二分公司", "北钢", QStringLiteral("2002-12-31"), 12.5, 0, 0);
    yearStart("01.03.001.0001", "盘条", "一分公司", "北钢", QStringLiteral("2003-12-31"), 7, 1, 1);
    // yearStart writes to qm_jxc, so the older table gets its marked row by hand, without the 颜色
    // column that only qm_jxc has.
    insert("jxcbb", {{"物资代码", u8("01.02.003.0001")}, {"物资名称", u8("螺纹钢")}, {"规格", u8("Φ20")},
                     {"材质", u8("Q235")}, {"等级", u8("一级")}, {"分公司", u8("一分公司")}, {"供货单位名称", u8("华东钢铁")},
                     {"年初数", 9}, {"累计进货数", 1}, {"累计销售数", 1}, {"报表日期", u8("2002-12-31")}, {"库存数", kMark}});

    for (Table table : {Table::Current, Table::Older}) {
        SCOPED_TRACE(statements::table_name(table).toStdString());
        for (const QDate &m : months)
            literalGenerate(table, m);
        // The literal results are copied into memory only after all months have run, because the
        // delete below removes them from the table. Reading them this late also shows any change a
        // later month made to an earlier one.
        std::vector<QVector<Row>> literal;
        for (const QDate &m : months)
            literal.push_back(monthRows(table, m));
        // Clears the generated rows and keeps the year-start rows, so both methods begin from the
        // same table. The null test is needed because in SQL null<>? isn't true, and rows without
        // a stock figure would otherwise stay behind.
        conn().execute(QStringLiteral("delete from ") + statements::table_name(table) + QStringLiteral(" where 库存数 is null or 库存数<>?"),
                       {kMark});
        for (const QDate &m : months) {
            // The last day of the month comes from stepping one month on and one day back:
            // 2003-02-01 becomes 2003-03-01, then 2003-02-28.
            const db::Outcome o = statements::generate(conn(), table, m, m.addMonths(1).addDays(-1));
            ASSERT_TRUE(o.ok()) << o.dbWords.toStdString();
            EXPECT_EQ(o.text, u8("进销存生成ok!"));
        }
        for (size_t i = 0; i < months.size(); ++i) {
            SCOPED_TRACE(months[i].toString(Qt::ISODate).toStdString());
            const QVector<Row> set = monthRows(table, months[i]);
            // Keeps the comparison from passing on two empty or nearly empty months.
            EXPECT_GT(set.size(), 10);
            // Has to stop the test on a mismatch, since the loop below indexes the literal rows by
            // the position in this set.
            ASSERT_EQ(set.size(), literal[i].size());
            for (int r = 0; r < set.size(); ++r)
                EXPECT_EQ(set[r], literal[i][r]) << "row " << r << " " << set[r].key.join('|').toStdString();
        }
    }
}

TEST_F(StatementGeneration, WorkedExampleCarriesJanuaryIntoFebruaryWithSubtotalsFirst)
{
    for (Table table : {Table::Current, Table::Older}) {
        QStringList columns{u8("物资代码"), u8("物资名称"), u8("规格"), u8("材质"), u8("等级"), u8("分公司"), u8("供货单位名称"),
                            u8("库存数"), u8("年初数"), u8("累计进货数"), u8("累计销售数"), u8("报表日期")};
        // January as already stored: 8 at the start of the year, 5 received and 3 sold leave a
        // stock of 10, which February must take as its opening figure.
        QVariantList values{u8("01.02.003.0001"), u8("螺纹钢"), u8("Φ20"), u8("Q235"), u8("一级"), u8("一分公司"),
                            u8("华东钢铁"), 10, 8, 5, 3, u8("2003-01-31")};
        // Only the current table has a colour column, so its insert takes 13 values instead of 12,
        // and the statement below adds a placeholder to match.
        if (table == Table::Current) {
            columns << u8("颜色");
            values << u8("本色");
        }
        conn().execute(QStringLiteral("insert into %1 (%2) values (?,?,?,?,?,?,?,?,?,?,?,?%3)")
                           .arg(statements::table_name(table), columns.join(','),
                                table == Table::Current ? QStringLiteral(",?") : QString()),
                       values);
    }
    // The five-character supplier is cut to 华东钢铁, the name in the January row. Without the cut,
    // February would show two rows for this material instead of one.
    receipt(QStringLiteral("K1"), "01.02.003.0001", "螺纹钢", "一分公司", "华东钢铁厂", QStringLiteral("2003-02-03"), 4);
    // The time of day in the date must not keep the sale out of February.
    sale(QStringLiteral("X1"), QStringLiteral("K1"), "一分公司", QStringLiteral("2003-02-10 09:30:00"), 6);
    adjustment(QStringLiteral("T1"), "01.02.003.0001", "螺纹钢", "一分公司", QStringLiteral("2003-02-11"), -0.5);
    processing(QStringLiteral("J1"), "01.02.003.0001", "螺纹钢", "一分公司", QStringLiteral("2003-02-12"), 1);

    const QDate feb(2003, 2, 1);
    struct Case {
        Table table;
        double closing, adjustment, processing;
    };
    // The current table counts every movement: 10 + 4 - 6 - 0.5 - 1 = 6.5. The older one leaves
    // out adjustment and processing: 10 + 4 - 6 = 8. The zeros in the older case are never
    // compared.
    for (const Case &c : {Case{Table::Current, 6.5, -0.5, 1}, Case{Table::Older, 8, 0, 0}}) {
        SCOPED_TRACE(statements::table_name(c.table).toStdString());
        ASSERT_TRUE(statements::generate(conn(), c.table, feb, QDate(2003, 2, 28)).ok());
        const db::QueryRows row = rowOf(c.table, feb, u8("01.02.003.0001"));
        ASSERT_EQ(row.rows.size(), 1);
        EXPECT_DOUBLE_EQ(figure(row, "期初数"), 10);
        // The year's opening figure is handed on unchanged from January, while the running totals
        // add the month: received 5 + 4 = 9 and sold 3 + 6 = 9.
        EXPECT_DOUBLE_EQ(figure(row, "年初数"), 8);
        EXPECT_DOUBLE_EQ(figure(row, "本期进货数"), 4);
        EXPECT_DOUBLE_EQ(figure(row, "累计进货数"), 9);
        EXPECT_DOUBLE_EQ(figure(row, "本期销售数"), 6);
        EXPECT_DOUBLE_EQ(figure(row, "累计销售数"), 9);
        EXPECT_DOUBLE_EQ(figure(row, "库存数"), c.closing);
        if (c.table == Table::Current) {
            EXPECT_DOUBLE_EQ(figure(row, "调整数"), c.adjustment);
            EXPECT_DOUBLE_EQ(figure(row, "累计加工数"), c.processing);
        }
        const db::QueryRows month = statements::statement_month(conn(), c.table, feb);
        QStringList names;
        for (const auto &r : month.rows)
            names << r.at(month.columns.indexOf(u8("物资名称"))).toString();
        // Rows run from general to particular: grand total, five-character group, nine-character
        // group, then the material itself.
        EXPECT_EQ(names, (QStringList{u8("合计："), u8("01.02大类小计:"), u8("01.02.003分类小计:"), u8("螺纹钢")}));
        EXPECT_DOUBLE_EQ(month.rows.first().at(month.columns.indexOf(u8("库存数"))).toDouble(), c.closing);
        // Read a page at a time: the same rows in the same order, and their count.
        const db::ListQuery list = statements::statement_month_query(c.table, feb);
        // Three of the four rows fill the first page. The second read starts after the key in
        // first.last, so a wrong key would repeat or lose a row at the join.
        const db::ListPage first = db::list_page(conn(), list, {}, 3);
        db::QueryRows paged = first.rows;
        EXPECT_EQ(paged.columns, month.columns);
        paged.rows << db::list_page(conn(), list, first.last, 3).rows.rows;
        EXPECT_EQ(paged.rows, month.rows);
        EXPECT_EQ(statements::statement_month_count(conn(), c.table, feb).rows.first().value(0).toLongLong(), 4);
    }
}

TEST_F(StatementGeneration, JanuaryOpensFromTheDecemberYearStartRowsAndKeepsATypedLongSupplierApart)
{
    // This entry keeps its full five-character supplier, whereas the receipt's is cut to four. The
    // names differ, so the same material gives two rows.
    yearStart("01.02.003.0001", "螺纹钢", "一分公司", "华东钢铁厂", QStringLiteral("2002-12-31"), 12.5, 3, 1);
    receipt(QStringLiteral("K1"), "01.02.003.0001", "螺纹钢", "一分公司", "华东钢铁厂", QStringLiteral("2003-01-20"), 2);
    const QDate jan(2003, 1, 1);
    // The row date is only a stamp, not a cut-off: the receipt of 20 January still counts although
    // the rows are dated the 15th.
    ASSERT_TRUE(statements::generate(conn(), Table::Current, jan, QDate(2003, 1, 15)).ok());
    const db::QueryRows rows = rowOf(Table::Current, jan, u8("01.02.003.0001"), u8("一分公司"));
    ASSERT_EQ(rows.rows.size(), 2);
    for (const auto &r : rows.rows) {
        const bool carried = r.at(rows.columns.indexOf(u8("供货单位名称"))).toString() == u8("华东钢铁厂");
        auto f = [&](const char *c) { return r.at(rows.columns.indexOf(u8(c))).toDouble(); };
        // The carried row starts both the month and the year from the 12.5 entered. Its typed
        // totals of 3 and 1 come along but don't move the stock, which stays at 12.5. The new row
        // starts at 0 and ends at 2.
        EXPECT_DOUBLE_EQ(f("期初数"), carried ? 12.5 : 0);
        EXPECT_DOUBLE_EQ(f("年初数"), carried ? 12.5 : 0);
        EXPECT_DOUBLE_EQ(f("累计进货数"), carried ? 3 : 2);
        EXPECT_DOUBLE_EQ(f("累计销售数"), carried ? 1 : 0);
        EXPECT_DOUBLE_EQ(f("库存数"), carried ? 12.5 : 2);
        EXPECT_EQ(r.at(rows.columns.indexOf(u8("报表日期"))).toString(), QStringLiteral("2003-01-15"));
    }
    // Generation reads the year-start row but neither replaces nor removes it.
    EXPECT_EQ(count(QStringLiteral("select * from qm_jxc where 库存数=?"), {kMark}), 1);
}

TEST_F(StatementGeneration, DecemberLeavesNextYearsYearStartRowsOutOfItsSums)
{
    yearStart("01.02.003.0001", "螺纹钢", "一分公司", "北钢", QStringLiteral("2003-12-31"), 40, 0, 0);
    // This material has no documents, so any trace of it beyond its own marked row would mean that
    // December had picked up next year's opening.
    yearStart("09.09.009.0009", "别的", "一分公司", "北钢", QStringLiteral("2003-12-31"), 5, 0, 0);
    receipt(QStringLiteral("K1"), "01.02.003.0001", "螺纹钢", "一分公司", "北钢", QStringLiteral("2003-12-02"), 2);
    const QDate dec(2003, 12, 1);
    ASSERT_TRUE(statements::generate(conn(), Table::Current, dec, QDate(2003, 12, 31)).ok());
    // 0000 is the code of the grand total row. Its stock must be the 2 received, without the 40
    // and the 5 from the marked rows that carry the same date.
    const db::QueryRows total = rowOf(Table::Current, dec, QStringLiteral("0000"));
    ASSERT_EQ(total.rows.size(), 1);
    EXPECT_DOUBLE_EQ(figure(total, "年初数"), 0);
    EXPECT_DOUBLE_EQ(figure(total, "库存数"), 2);
    EXPECT_EQ(count(QStringLiteral("select * from qm_jxc where 物资代码=?"), {u8("09.09.009.0009")}), 1);
    EXPECT_EQ(count(QStringLiteral("select * from qm_jxc where 库存数=?"), {kMark}), 2);
    // Generated again, the month is replaced, not doubled, and the year-start rows stay.
    ASSERT_TRUE(statements::month_generated(conn(), Table::Current, dec));
    ASSERT_TRUE(statements::generate(conn(), Table::Current, dec, QDate(2003, 12, 31)).ok());
    // Two year-start rows plus four generated ones: the total, two subtotals and one material. A
    // doubled month would give ten.
    EXPECT_EQ(count(QStringLiteral("select * from qm_jxc where 报表日期=?"), {u8("2003-12-31")}), 6);
}

TEST_F(StatementGeneration, RefusesBadDatesAndARowDateOutsideTheDataMonthBeforeWriting)
{
    receipt(QStringLiteral("K1"), "01.02.003.0001", "螺纹钢", "一分公司", "北钢", QStringLiteral("2003-05-02"), 2);
    // A valid run comes first and its row count is noted, so the refused calls can be shown to
    // leave the table as it was.
    ASSERT_TRUE(statements::generate(conn(), Table::Current, QDate(2003, 6, 1), QDate(2003, 6, 30)).ok());
    const int june = count(QStringLiteral("select * from qm_jxc"));
    struct Case {
        QDate data, row;
        const char *text;
    };
    // A missing data month and a missing row date give one message, and a row date in another
    // month gives a different one.
    for (const Case &c : {Case{QDate(), QDate(2003, 5, 31), statements::kDateWrong},
                          Case{QDate(2003, 5, 1), QDate(), statements::kDateWrong},
                          Case{QDate(2003, 5, 1), QDate(2003, 6, 13), statements::kDateOutsideMonth}}) {
        const db::Outcome o = statements::generate(conn(), Table::Current, c.data, c.row);
        EXPECT_EQ(o.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(o.text, u8(c.text));
    }
    EXPECT_EQ(count(QStringLiteral("select * from qm_jxc")), june);
    EXPECT_FALSE(statements::month_generated(conn(), Table::Current, QDate(2003, 5, 1)));
}

TEST_F(StatementGeneration, AFailedRunLeavesTheStoredMonthAsItWas)
{
    receipt(QStringLiteral("K1"), "01.02.003.0001", "螺纹钢", "一分公司", "北钢", QStringLiteral("2003-05-02"), 2);
    const QDate may(2003, 5, 1);
    ASSERT_TRUE(statements::generate(conn(), Table::Current, may, QDate(2003, 5, 31)).ok());
    const QVector<Row> before = monthRows(Table::Current, may);
    // With this second receipt a completed run would show 5 instead of 2, so an unchanged month
    // proves that nothing of the failed run was kept.
    receipt(QStringLiteral("K2"), "01.02.003.0001", "螺纹钢", "一分公司", "北钢", QStringLiteral("2003-05-03"), 3);
    // Makes inserts into qm_jxc fail from inside the database, so the run breaks off while
    // writing. The old rows can survive only if their replacement is undone as a whole.
    refuse(QStringLiteral("before insert"), QStringLiteral("qm_jxc"), QStringLiteral("disk full"));
    const db::Outcome o = statements::generate(conn(), Table::Current, may, QDate(2003, 5, 31));
    EXPECT_EQ(o.kind, db::Outcome::Kind::Failed);
    EXPECT_NE(o.text, u8(statements::kGenerated));
    allow(QStringLiteral("qm_jxc"));
    EXPECT_EQ(monthRows(Table::Current, may), before);
}

TEST_F(StatementGeneration, ATransferLeavesTheSourceBranchAsItReachesTheTarget)
{
    // The transfer orders' table as the transfer windows keep it.
    conn().execute(QStringLiteral("create table if not exists qm_ykd (ykdh text primary key, jhh text, newjhh text)"));
    receipt(QStringLiteral("K1-0"), "01.02.003.0001", "螺纹钢", "一分公司", "北钢", QStringLiteral("2003-05-02"), 10);
    // A transfer shows up as a receipt in the target branch under a new card. Nothing here books
    // it out of the source, so generation has to find that through the order, which ties K1-0 to
    // K1-A.
    receipt(QStringLiteral("K1-A"), "01.02.003.0001", "螺纹钢", "二分公司", "北钢", QStringLiteral("2003-05-20"), 4,
            {{"进货方式", u8("移库")}});
    conn().execute(QStringLiteral("insert into qm_ykd (ykdh, jhh, newjhh) values ('YK1', 'K1-0', 'K1-A')"));
    const QDate may(2003, 5, 1);
    ASSERT_TRUE(statements::generate(conn(), Table::Current, may, QDate(2003, 5, 31)).ok());
    // The source keeps 10 - 4 = 6 and the target gets 4. The total stays at 10, since moving stock
    // neither adds nor removes any.
    EXPECT_DOUBLE_EQ(figure(rowOf(Table::Current, may, u8("01.02.003.0001"), u8("一分公司")), "库存数"), 6);
    EXPECT_DOUBLE_EQ(figure(rowOf(Table::Current, may, u8("01.02.003.0001"), u8("二分公司")), "库存数"), 4);
    EXPECT_DOUBLE_EQ(figure(rowOf(Table::Current, may, QStringLiteral("0000")), "库存数"), 10);
}

TEST_F(StatementGeneration, SupplierStatementListsMaterialRowsOnceWithoutSubtotalsOrTheTotalRow)
{
    receipt(QStringLiteral("K1"), "01.02.003.0001", "螺纹钢", "一分公司", "华东钢铁厂一", QStringLiteral("2003-05-02"), 2);
    receipt(QStringLiteral("K2"), "01.02.003.0001", "螺纹钢", "一分公司", "华东钢铁厂二", QStringLiteral("2003-05-03"), 3);
    receipt(QStringLiteral("K3"), "02.01.001.0001", "钢板", "一分公司", "北钢", QStringLiteral("2003-05-04"), 1);
    // A day in mid-month is enough: generation and the view both go by its month, although the
    // rows are stamped the 31st.
    const QDate may(2003, 5, 17);
    ASSERT_TRUE(statements::generate(conn(), Table::Older, may, QDate(2003, 5, 31)).ok());
    const db::QueryRows rows = statements::supplier_statement(conn(), Table::Older, may);
    // Three receipts become two rows: the suppliers of K1 and K2 are the same after the cut to
    // four characters and add up to 2 + 3 = 5. Subtotals and the total row would count the same
    // goods again, so they must not appear.
    ASSERT_EQ(rows.rows.size(), 2);
    EXPECT_EQ(rows.rows[0].at(0).toString(), u8("北钢"));
    EXPECT_EQ(rows.rows[1].at(0).toString(), u8("华东钢铁"));
    EXPECT_DOUBLE_EQ(rows.rows[1].at(rows.columns.indexOf(u8("库存数"))).toDouble(), 5);
    // Only the older table was generated, so an empty result here shows that the two tables are
    // read separately.
    EXPECT_TRUE(statements::supplier_statement(conn(), Table::Current, may).empty());
}

TEST_F(StatementGeneration, YearStartEntryCutsTheSupplierStoresIsoDatesAndReportsAMiss)
{
    // Typed as an operator might: 12.5t is read as 12.5, x as 0, and the slashed date is stored in
    // ISO form. The values are given by position, so their order must follow the struct.
    statements::YearStartFields f{u8("01.02.003.0001"), u8("螺纹钢"), u8("Φ20"), u8("Q235"), u8("一级"), u8("12.5t"),
                                  u8("本色"), u8("2002/12/31"), u8("3"), u8("x"), u8("华东钢铁厂一"), u8("一分公司")};
    ASSERT_TRUE(statements::save_year_start(conn(), f).ok());
    // Asking for April 2003 finds the entry dated 2002-12-31, the eve of that year.
    const db::QueryRows listed = statements::year_start_rows(conn(), QDate(2003, 4, 1));
    ASSERT_EQ(listed.rows.size(), 1);
    const qint64 serial = listed.rows[0].at(listed.columns.indexOf(u8("流水号"))).toLongLong();
    const auto loaded = statements::year_start_row(conn(), serial);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->supplier, u8("华东钢铁"));
    EXPECT_EQ(loaded->date, QStringLiteral("2002-12-31"));
    EXPECT_EQ(loaded->opening, QStringLiteral("12.5"));
    EXPECT_EQ(loaded->received, QStringLiteral("3"));
    EXPECT_EQ(loaded->sold, QStringLiteral("0"));
    EXPECT_EQ(loaded->branch, u8("一分公司"));

    statements::YearStartFields changed = *loaded;
    changed.received = QStringLiteral("4");
    // Passing a serial number turns the save into a change of that row; without one it adds a new
    // row.
    EXPECT_EQ(statements::save_year_start(conn(), changed, serial).text, u8("修改保存!"));
    EXPECT_EQ(statements::year_start_row(conn(), serial)->received, QStringLiteral("4"));
    // A serial number no row has, also one beyond the integer column (the
    // server would refuse the statement): the same message on both databases.
    for (const qint64 missing : {serial + 100, qint64(1) << 40}) {
        const db::Outcome miss = statements::save_year_start(conn(), changed, missing);
        EXPECT_EQ(miss.kind, db::Outcome::Kind::NotFound);
        EXPECT_EQ(miss.text, u8(statements::kChangeMissing));
    }

    struct Case {
        QString statements::YearStartFields::*box;
        QString value;
        const char *text;
    };
    // Each case spoils one box through a pointer to member. The null text marks a refusal whose
    // wording isn't compared: the twelve-digit opening figure.
    for (const Case &c : {Case{&statements::YearStartFields::spec, QString(), statements::kNotEmpty},
                          Case{&statements::YearStartFields::supplier, QString(), statements::kNotEmpty},
                          Case{&statements::YearStartFields::date, QStringLiteral("明年"), statements::kDateWrong},
                          Case{&statements::YearStartFields::opening, QStringLiteral("123456789012"), nullptr}}) {
        // Starts again from the valid entry each time, so a refusal can only come from the one box
        // changed.
        statements::YearStartFields bad = f;
        bad.*c.box = c.value;
        const db::Outcome o = statements::save_year_start(conn(), bad);
        EXPECT_EQ(o.kind, db::Outcome::Kind::Refused) << c.value.toStdString();
        if (c.text) {
            EXPECT_EQ(o.text, u8(c.text));
        }
    }
    // Still the single row saved at the start: neither the missed changes nor the refused entries
    // added one.
    EXPECT_EQ(count(QStringLiteral("select * from qm_jxc")), 1);
}

TEST_F(StatementGeneration, OpeningBalanceListingsReadOnlyTheTablesTheAccountSetHas)
{
    insert("t_yhda", {{"用户名称", u8("华东钢厂")}, {"用户检索码", u8("hd")}, {"性质", u8("上")}, {"期初余额", 100}});
    insert("t_yhda", {{"用户名称", u8("东方客户")}, {"用户检索码", u8("df")}, {"性质", u8("外")}, {"期初余额", 50}});
    // The three customers differ in 性质, yet each of the two listings below may hold only one of
    // them.
    insert("t_yhda", {{"用户名称", u8("总公司")}, {"用户检索码", u8("zgs")}, {"性质", u8("内")}});
    insert("cw_zj_ini", {{"用户名", u8("东方客户")}, {"初始值", 20}, {"日期", u8("2003-01-01")}});
    EXPECT_EQ(statements::opening_balances(conn(), statements::Opening::Payable).rows.size(), 1);
    EXPECT_EQ(statements::opening_balances(conn(), statements::Opening::Receivable).rows.size(), 1);
    const db::QueryRows funds = statements::opening_balances(conn(), statements::Opening::Funds);
    ASSERT_EQ(funds.rows.size(), 1);
    // The view renames the stored columns, 日期 to 期初日期 and 初始值 to 期初金额, so the grid's headings
    // depend on this list.
    EXPECT_EQ(funds.columns, (QStringList{u8("用户名"), u8("期初日期"), u8("期初金额"), u8("备注")}));
}

} // namespace
