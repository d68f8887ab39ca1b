// The stock lists read a page at a time while the cards change under them:
// every card listed when the list was asked for is read once, however the
// cards are deleted, added or renamed between the pages.
#include "inventory_fixture.h"

#include "inventory/availablestock.h"
#include "inventory/stockcards.h"

#include "db/lists/listquery.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace inventory;
using namespace invtest;

namespace {

QStringList numbers(const db::QueryRows &r)
{
    const qsizetype c = r.columns.indexOf(QStringLiteral("进货号"));
    QStringList out;
    for (const QVariantList &row : r.rows)
        out << row.value(c).toString();
    return out;
}

class PagedStockListTest : public InventoryTest {
protected:
    void addCards()
    {
        conn().execute(QStringLiteral("delete from c_jh"));
        // Three names of three cards; a card without 规格 lists first in its name.
        const char *names[] = {"角钢", "螺纹钢", "线材"};
        int n = 0;
        for (const char *name : names)
            for (const char *spec : {"", "10mm", "20mm"}) {
                ++n;
                addCard({QStringLiteral("K%1").arg(n, 2, 10, QLatin1Char('0')), 1.0, 100.0, u8(name),
                         QStringLiteral("1.01.00%1").arg(n), u8(spec)});
                if (*spec == 0)
                    conn().execute(QStringLiteral("update c_jh set 规格 = null, 材质 = null where 进货号 = ?"),
                                   {QStringLiteral("K%1").arg(n, 2, 10, QLatin1Char('0'))});
            }
    }
};

TEST_F(PagedStockListTest, EveryCardOfTheMomentIsReadOnceWhateverChangesBetweenPages)
{
    const struct {
        const char *what;
        db::ListQuery list;
    } cases[] = {
        {"company stock", stock_list_query(StockList::Cards, {}, {})},
        {"company stock values", stock_list_query(StockList::Values, {}, {})},
        // 规格 like '%' leaves the cards without 规格 out.
        {"available stock", available_stock_query({}, {})},
        {"names backwards, then 规格 and number",
         {.select = QStringLiteral("select 进货号, 产品名称, 规格 from c_jh where 标记 = 0"),
          .order = {{QStringLiteral("coalesce(产品名称, '')"), true},
                    {QStringLiteral("coalesce(规格, '')")},
                    {QStringLiteral("进货号"), true}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        addCards();
        const QStringList moment = numbers(db::list_rows(conn(), c.list));
        ASSERT_GE(moment.size(), 6);
        const db::ListPage first = db::list_page(conn(), c.list, {}, 3);
        ASSERT_EQ(numbers(first.rows), moment.mid(0, 3));

        // A card read goes, two come (one first in the list, one last), and
        // an unread card gets a 规格 that moves it within the unread part.
        conn().execute(QStringLiteral("delete from c_jh where 进货号 = ?"), {moment.at(1)});
        addCard({QStringLiteral("K90"), 1.0, 100.0, QStringLiteral("A"), QStringLiteral("1.01.090"), QStringLiteral("1mm")});
        addCard({QStringLiteral("K91"), 1.0, 100.0, u8("龟甲"), QStringLiteral("1.01.091"), QStringLiteral("1mm")});
        conn().execute(QStringLiteral("update c_jh set 规格 = '00mm' where 进货号 = ?"), {moment.last()});

        QStringList read = numbers(first.rows);
        db::ListPosition after = first.last;
        const db::ListPage rest = db::list_page(conn(), c.list, after, -1);
        for (;;) {
            const db::ListPage next = db::list_page(conn(), c.list, after, 3);
            read << numbers(next.rows);
            if (next.rows.rows.size() < 3)
                break;
            after = next.last;
        }
        EXPECT_EQ(numbers(rest.rows), read.mid(3)) << "the rest in one read is the pages' rows";
        QMap<QString, int> seen;
        for (const QString &n : read)
            ++seen[n];
        for (const QString &n : moment)
            EXPECT_EQ(seen.value(n), 1) << n.toStdString();
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            EXPECT_LE(it.value(), 1) << it.key().toStdString();
    }
}

} // namespace
