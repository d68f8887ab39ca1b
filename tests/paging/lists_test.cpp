// Every paged list the program declares, read a page at a time on both
// databases: each row shows once, in the order the list read whole gives,
// whatever order column holds a null, and whatever format character a key
// text begins with.
#include "account_set_fixture.h"
#include "hostile_inputs.h"

#include "funds/fundreports.h"
#include "inventory/availablestock.h"
#include "inventory/stockcards.h"
#include "reports/monthlists.h"
#include "reports/salesreports.h"
#include "sales/confirmation.h"
#include "sales/maintenance.h"
#include "sales/noteprint.h"
#include "sales/saleslines.h"
#include "shell/logviewer.h"
#include "statements/views.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/lists/listquery.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <functional>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// The tables the lists read, each filled with nine rows; three of them
// (marked) are those an order column is emptied in.
enum class Rows { SalesLines, Cards, MonthPurchases, MonthSales, MonthReceipts, MonthDeliveries, Statement, OlderStatement, Log };

struct Table {
    const char *name;
    const char *marker; // the column that marks the rows to empty
};

Table table_of(Rows rows)
{
    switch (rows) {
    case Rows::SalesLines: return {"c_xs", "备注"};
    case Rows::Cards: return {"c_jh", "备注"};
    case Rows::MonthPurchases: return {"qm_month_jh", "cpmc"};
    case Rows::MonthSales: return {"qm_month_xs", "cpmc"};
    case Rows::MonthReceipts: return {"qm_month_jh_", "cpmc"};
    case Rows::MonthDeliveries: return {"qm_month_xs_", "cpmc"};
    case Rows::Statement: return {"qm_jxc", "物资代码"};
    case Rows::OlderStatement: return {"jxcbb", "物资代码"};
    case Rows::Log: return {"rz", "号码"};
    }
    return {};
}

class PagedLists : public testsupport::AccountSetTest {
protected:
    void fill(Rows rows, const QString &name = {})
    {
        const Table t = table_of(rows);
        conn().execute(QStringLiteral("delete from ") + u8(t.name));
        for (int i = 1; i <= 9; ++i) {
            const QString marked = i % 3 == 2 ? QStringLiteral("n") : QStringLiteral("y");
            const QString text = name.isEmpty() ? (i % 2 ? u8("甲") : u8("乙")) : name;
            const QString day = QStringLiteral("2003-03-1%1").arg(i);
            switch (rows) {
            case Rows::SalesLines:
                conn().execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 购货单位, 开单日期, 产品编码, "
                                              "调拨数量, 实发数量, 总金额, 打印, 作废标记, 备注) "
                                              "values (?, ?, ?, ?, ?, 'P1', 1, 1, 10, 0, 0, ?)"),
                               {QStringLiteral("X%1").arg((i + 2) / 3), (i - 1) % 3 + 1,
                                QStringLiteral("X%1-%2").arg((i + 2) / 3).arg((i - 1) % 3 + 1), text, day, marked});
                break;
            case Rows::Cards:
                conn().execute(QStringLiteral("insert into c_jh (进货号, 产品名称, 产品编码, 规格, 材质, 颜色, 产地, 标记, "
                                              "入库日期, 输入日期, 供应商, 数量, 当前库存, 估计进价, 入库金额, 备注) "
                                              "values (?, ?, '1.01.001', ?, 'Q235', '本色', '鞍钢', 0, ?, ?, ?, 1, 1, 10, 10, ?)"),
                               {QStringLiteral("K%1").arg(i), text, QStringLiteral("%1mm").arg(i % 4), day, day,
                                u8("华东"), marked});
                break;
            case Rows::MonthPurchases:
            case Rows::MonthReceipts:
                conn().execute(QStringLiteral("insert into ") + u8(t.name)
                                   + QStringLiteral(" (gys, rq, cpmc, sl, sssl, je, bm) values (?, ?, ?, 1, 1, 10, ?)"),
                               {u8("华东"), day, marked, text});
                break;
            case Rows::MonthSales:
            case Rows::MonthDeliveries:
                conn().execute(QStringLiteral("insert into ") + u8(t.name)
                                   + QStringLiteral(" (yh, rq, cpmc, sl, sfsl, je, bm) values (?, ?, ?, 1, 1, 10, ?)"),
                               {text, QStringLiteral("2003-03-1%1").arg(i % 3), marked, u8("一分公司")});
                break;
            case Rows::Statement:
            case Rows::OlderStatement:
                conn().execute(QStringLiteral("insert into ") + u8(t.name)
                                   + QStringLiteral(" (报表日期, 物资名称, 物资代码, 库存数) values ('2003-05-31', ?, ?, 1)"),
                               {text, marked});
                break;
            case Rows::Log:
                conn().execute(QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码) values ('001', ?, ?, ?)"),
                               {day, text, marked});
                break;
            }
        }
    }

    // Every sales line once more, each copy under a key of its own.
    void copyLines()
    {
        const QString columns = db::shown_columns(conn(), QStringLiteral("c_xs"));
        conn().execute(QStringLiteral("insert into c_xs (%1) select %1 from c_xs").arg(columns));
    }

    // The columns of a list's order, as its keys name them.
    static QStringList order_columns(const db::ListQuery &list)
    {
        static const QRegularExpression column(QStringLiteral("^(?:coalesce\\(\\s*)?(?:\\w+\\.)?(\\w+)"),
                                               QRegularExpression::UseUnicodePropertiesOption);
        QStringList columns;
        for (const db::OrderKey &key : list.order)
            if (const QRegularExpressionMatch m = column.match(key.expr); m.hasMatch())
                columns << m.captured(1);
        return columns;
    }

    // Reads the list a page at a time to its end; never more pages than rows.
    db::QueryRows walk(const db::ListQuery &list, int pageRows, int rowCount)
    {
        db::QueryRows read;
        db::ListPosition after;
        for (int page = 0; page <= rowCount + 1; ++page) {
            const db::ListPage p = db::list_page(conn(), list, after, pageRows);
            if (read.columns.isEmpty())
                read.columns = p.rows.columns;
            read.rows << p.rows.rows;
            if (p.rows.rows.size() < pageRows)
                return read;
            after = p.last;
        }
        ADD_FAILURE() << "the list did not end";
        return read;
    }

    // Every row the list holds, read whole and a page at a time alike.
    void expectEveryRowOnce(const db::ListQuery &list, int pageRows = 2)
    {
        const int stored =
            conn().scalar(QStringLiteral("select count(*) from (") + list.select + QStringLiteral(") listed"), list.params).toInt();
        const db::QueryRows whole = db::list_rows(conn(), list);
        EXPECT_EQ(whole.rows.size(), stored);
        EXPECT_EQ(texts(walk(list, pageRows, stored)).join(QLatin1Char('\n')).toStdString(),
                  texts(whole).join(QLatin1Char('\n')).toStdString());
    }
    // Each row as one text, for a readable difference.
    static QStringList texts(const db::QueryRows &rows)
    {
        QStringList out;
        for (const QVariantList &row : rows.rows) {
            QStringList cells;
            for (const QVariant &v : row)
                cells << (v.isNull() ? QStringLiteral("null") : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
};

struct ListCase {
    const char *declared; // the function that declares the list
    Rows rows;
    std::function<db::ListQuery(db::Connection &)> list;
    const char *fit = nullptr; // what the rows need to be listed
};

QList<ListCase> every_list()
{
    using namespace reports;
    const QDate march(2003, 3, 1);
    return {
        {"unprinted_list", Rows::SalesLines, [](db::Connection &) { return sales::unprinted_list(); }},
        {"maintenance_list", Rows::SalesLines, [](db::Connection &) { return sales::maintenance_list(); }},
        {"unconfirmed_list", Rows::SalesLines, [](db::Connection &) { return sales::unconfirmed_list(); }},
        {"confirmation_list", Rows::SalesLines, [](db::Connection &) { return sales::confirmation_list({}); },
         "update c_xs set 打印 = 1"},
        {"confirmation_list", Rows::SalesLines, [](db::Connection &) { return sales::confirmation_list(QStringLiteral("X2")); }},
        {"note_list", Rows::SalesLines, [](db::Connection &) { return sales::note_list(QStringLiteral("调拨数量 > 0")); }},
        {"confirmed_sales", Rows::SalesLines, [](db::Connection &c) { return funds::confirmed_sales(c); },
         "update c_xs set 报表日期 = '2003-03-20'"},
        {"list_range_query", Rows::SalesLines,
         [march](db::Connection &) { return list_range_query(Side::Sales, march, march.addDays(30)); }},
        {"detail_list", Rows::SalesLines,
         [](db::Connection &c) { return detail_list(detail_request(2, QStringLiteral("P1"), QStringLiteral("2003-03-02")), c.backend()); }},
        {"detail_list", Rows::SalesLines, [](db::Connection &c) { return detail_list(detail_request(4, {}, {}), c.backend()); }},
        {"stock_list_query", Rows::Cards, [](db::Connection &) { return inventory::stock_list_query(inventory::StockList::Cards, {}, {}); }},
        {"stock_list_query", Rows::Cards, [](db::Connection &) { return inventory::stock_list_query(inventory::StockList::Values, {}, {}); }},
        {"available_stock_query", Rows::Cards, [](db::Connection &) { return inventory::available_stock_query({}, {}); }},
        {"received_purchases", Rows::Cards, [](db::Connection &) { return funds::received_purchases(); }},
        {"list_range_query", Rows::Cards,
         [march](db::Connection &) { return list_range_query(Side::Purchase, march, march.addDays(30)); }},
        {"statement_range_query", Rows::Cards,
         [march](db::Connection &) { return statement_range_query({}, march, march.addDays(30)); }},
        {"month_list_query", Rows::MonthPurchases, [march](db::Connection &c) { return month_list_query(Side::Purchase, march, c.backend()); }},
        {"supplier_list_query", Rows::MonthPurchases, [](db::Connection &) { return supplier_list_query(u8("华东")); }},
        {"month_list_query", Rows::MonthSales, [march](db::Connection &c) { return month_list_query(Side::Sales, march, c.backend()); }},
        {"month_list_query", Rows::MonthSales,
         [march](db::Connection &c) { return month_list_query(Side::Sales, march, c.backend(), Delivered::Something); }},
        {"month_statement_query", Rows::MonthReceipts,
         [march](db::Connection &c) { return month_statement_query(Side::Purchase, march, c.backend()); }},
        {"month_statement_query", Rows::MonthDeliveries,
         [march](db::Connection &c) { return month_statement_query(Side::Sales, march, c.backend()); }},
        {"statement_month_query", Rows::Statement,
         [](db::Connection &) { return statements::statement_month_query(statements::Table::Current, QDate(2003, 5, 1)); }},
        {"statement_month_query", Rows::OlderStatement,
         [](db::Connection &) { return statements::statement_month_query(statements::Table::Older, QDate(2003, 5, 1)); }},
        {"log_list", Rows::Log, [](db::Connection &) { return shell::log_list({}); }},
    };
}

TEST(PagedListCatalogue, EveryListTheProgramDeclaresIsSwept)
{
    // Every function that hands out a db::ListQuery, found in the headers.
    static const QRegularExpression declared(QStringLiteral("db::ListQuery\\s+(\\w+)\\s*\\("));
    QSet<QString> found;
    QDirIterator files(QStringLiteral(TREVANTA_SOURCE_DIR "/src"), {QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = declared.globalMatch(text); m.hasNext();)
            found << m.next().captured(1);
    }
    found.remove(QStringLiteral("list_rows")); // db/lists/listquery.h's own
    QSet<QString> swept;
    for (const ListCase &c : every_list())
        swept << QString::fromLatin1(c.declared);
    ASSERT_FALSE(found.isEmpty());
    for (const QString &name : std::as_const(found))
        EXPECT_TRUE(swept.contains(name)) << name.toStdString() << " is not in the sweep";
}

TEST_F(PagedLists, ANullInAnyOrderColumnLeavesEveryRowShownOnce)
{
    for (const ListCase &c : every_list()) {
        const db::ListQuery list = c.list(conn());
        const Table t = table_of(c.rows);
        QStringList emptied{QString()}; // none first
        emptied << order_columns(list);
        for (const QString &column : std::as_const(emptied)) {
            SCOPED_TRACE(std::string(c.declared) + " " + column.toStdString());
            fill(c.rows);
            if (c.fit)
                conn().execute(u8(c.fit));
            if (!column.isEmpty()) {
                try {
                    conn().execute(QStringLiteral("update ") + u8(t.name) + QStringLiteral(" set ") + column
                                       + QStringLiteral(" = null where ") + u8(t.marker) + QStringLiteral(" = 'n'"));
                } catch (const db::Error &) {
                    continue; // a column that is never null
                }
            }
            expectEveryRowOnce(list);
        }
    }
}

TEST_F(PagedLists, KeysThatBeginWithAFormatCharacterComeBackAsWritten)
{
    // A name pasted from a file with a byte-order mark, and its kin.
    const char *names[] = {"\xEF\xBB\xBF线材", "\xEF\xBB\xBF\xEF\xBB\xBF线材", "\xE2\x80\x8B线材", "\xE2\x81\xA0线材",
                           "\xC2\xAD线材", "线材\xEF\xBB\xBF", "\xEF\xBB\xBF"};
    const QDate march(2003, 3, 1);
    const struct {
        const char *what;
        Rows rows;
        db::ListQuery list;
    } cases[] = {
        {"company stock", Rows::Cards, inventory::stock_list_query(inventory::StockList::Cards, {}, {})},
        {"company stock values", Rows::Cards, inventory::stock_list_query(inventory::StockList::Values, {}, {})},
        {"monthly sales list", Rows::MonthSales, reports::month_list_query(reports::Side::Sales, march, conn().backend())},
    };
    for (const auto &c : cases)
        for (const char *name : names) {
            SCOPED_TRACE(std::string(c.what) + " " + name);
            fill(c.rows, u8(name));
            // A few rows of an ordinary name around them.
            conn().execute(QStringLiteral("update ") + u8(table_of(c.rows).name)
                               + (c.rows == Rows::Cards ? QStringLiteral(" set 产品名称 = 'A' where 备注 = 'n'")
                                                        : QStringLiteral(" set yh = 'A' where cpmc = 'n'")));
            expectEveryRowOnce(c.list);
            // Each row's key text as stored.
            const db::QueryRows whole = db::list_rows(conn(), c.list);
            const qsizetype key = whole.columns.indexOf(c.rows == Rows::Cards ? u8("产品名称") : u8("用户"));
            int named = 0;
            for (const QVariantList &row : whole.rows)
                named += row.value(key).toString() != QStringLiteral("A");
            EXPECT_EQ(named, 6);
        }
}

// A text stored as its UTF-8 bytes, past the program's own writes (which
// store no such character): what an imported or older set holds.
TEST_F(PagedLists, KeysWithNoncharactersStoredAreEachReadOnce)
{
    // U+FFFE and U+FFFF, which a file's driver reads back as U+FFFD.
    const char *names[] = {"线\xEF\xBF\xBE材", "线\xEF\xBF\xBF材", "\xEF\xBF\xBF", "\xEF\xBF\xBE线材", "线材\xEF\xBF\xBE"};
    const QDate march(2003, 3, 1);
    const struct {
        const char *what;
        Rows rows;
        db::ListQuery list;
        const char *set; // the key column, its marked rows
    } cases[] = {
        {"company stock", Rows::Cards, inventory::stock_list_query(inventory::StockList::Cards, {}, {}),
         "update c_jh set 产品名称 = %1 where 备注 = 'y'"},
        {"company stock values", Rows::Cards, inventory::stock_list_query(inventory::StockList::Values, {}, {}),
         "update c_jh set 产品名称 = %1 where 备注 = 'y'"},
        {"available stock", Rows::Cards, inventory::available_stock_query({}, {}),
         "update c_jh set 产品名称 = %1 where 备注 = 'y'"},
        {"monthly sales list", Rows::MonthSales, reports::month_list_query(reports::Side::Sales, march, conn().backend()),
         "update qm_month_xs set yh = %1 where cpmc = 'y'"},
        {"sales lines", Rows::SalesLines, sales::maintenance_list(),
         "update c_xs set 销售调拨单号 = %1 where 备注 = 'y'"},
    };
    for (const auto &c : cases)
        for (const char *name : names) {
            SCOPED_TRACE(std::string(c.what) + " " + QByteArray(name).toHex().toStdString());
            fill(c.rows);
            conn().execute(u8(c.set).arg(testsupport::raw_text_sql(conn().backend(), QByteArray(name))));
            for (const int pageRows : {1, 2, 4})
                expectEveryRowOnce(c.list, pageRows);
            // The rest after the first page, in slices, as an export reads it.
            const db::QueryRows whole = db::list_rows(conn(), c.list);
            const db::ListPage first = db::list_page(conn(), c.list, {}, 2);
            db::QueryRows read = first.rows;
            db::list_rest(conn(), c.list, first.last, 2,
                          [&](db::QueryRows &&slice, const db::ListPosition &) { read.rows << slice.rows; });
            EXPECT_EQ(texts(read).join(QLatin1Char('\n')).toStdString(), texts(whole).join(QLatin1Char('\n')).toStdString());
        }
}

TEST_F(PagedLists, TypedTextsEitherDatabaseCannotReadBackAreStoredMended)
{
    // What a box may hand over (a text decoded with the wrong byte order, a
    // paste with control characters) and what both databases store of it.
    const QChar fffe(0xFFFE), ffff(0xFFFF), fffd(QChar::ReplacementCharacter), high(0xD800), low(0xDC00);
    const QString plane1 = QString::fromUcs4(U"\U0001FFFE");
    const QString cjkB = QString::fromUcs4(U"\U00020000");
    const struct {
        QString typed;
        QString stored;
    } cases[] = {
        {u8("线") + fffe + u8("材"), u8("线") + fffd + u8("材")},
        {u8("线") + ffff + u8("材"), u8("线") + fffd + u8("材")},
        {QString(fffe) + u8("线材"), QString(fffd) + u8("线材")},
        {u8("线") + high + u8("材") + low, u8("线") + fffd + u8("材") + fffd},
        {u8("线") + QChar(0xFDD0) + plane1, u8("线") + QChar(0xFDD0) + plane1},
        {u8("线\x01材\x1F") + QChar(0x85), u8("线") + fffd + u8("材") + fffd},
        {u8("线\x01") + QChar(0x85) + u8("材"), u8("线") + fffd + fffd + u8("材")},
        {u8("线\t材\r\n") + cjkB, u8("线\t材\r\n") + cjkB},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toUtf8().toHex().toStdString());
        conn().execute(QStringLiteral("delete from rz"));
        conn().execute(QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码) values ('001', '2003-03-01', ?, 'a')"),
                       {c.typed});
        EXPECT_EQ(conn().scalar(QStringLiteral("select 功能 from rz")).toString(), c.stored);
        conn().execute(QStringLiteral("update rz set 号码 = ? where 功能 = ?"), {c.typed, c.stored});
        EXPECT_EQ(conn().scalar(QStringLiteral("select 号码 from rz")).toString(), c.stored);
        // Stored as read back: the text's own bytes are those of the mended text.
        EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from rz where 功能 = ? and 号码 = 功能"), {c.stored}).toInt(), 1);
    }
}

TEST_F(PagedLists, LinesThatTieOnEveryColumnAreEachReadOnceInPagesOfSeven)
{
    // Pairs of sales lines with the same note and line and no line key, as
    // an older or imported set may hold them: the lines' own keys part them.
    for (const ListCase &c : every_list()) {
        if (c.rows != Rows::SalesLines)
            continue;
        SCOPED_TRACE(c.declared);
        fill(c.rows);
        conn().execute(QStringLiteral("update c_xs set 销售调单 = null"));
        for (int copy = 0; copy < 2; ++copy)
            copyLines();
        if (c.fit)
            conn().execute(u8(c.fit));
        const db::ListQuery list = c.list(conn());
        for (const int pageRows : {7, 2})
            expectEveryRowOnce(list, pageRows);
    }
}

TEST_F(PagedLists, ADeskRewritingEveryLineBetweenPagesLeavesEachLineShownOnce)
{
    // Another desk updates every sales line (to the values it holds: a
    // server still writes each row anew, elsewhere) or vacuums the table
    // between two page reads. The pages shown are the list as read before,
    // each line once, whether the lines tie on every other key or not.
    const bool server = conn().backend() == db::Backend::PostgreSQL;
    const QStringList rewrite{QStringLiteral("update c_xs set 备注 = 备注")};
    const struct {
        const char *what;
        QStringList statements;
    } changes[] = {
        {"every line updated", rewrite},
        {"every line updated, then the table vacuumed",
         rewrite + QStringList{server ? QStringLiteral("vacuum full c_xs") : QStringLiteral("vacuum")}},
    };
    db::Connection desk;
    desk.openAt(conn().place());
    for (const ListCase &c : every_list()) {
        if (c.rows != Rows::SalesLines)
            continue;
        for (const bool tied : {false, true})
            for (const auto &change : changes) {
                SCOPED_TRACE(std::string(c.declared) + (tied ? ", tied lines, " : ", untied lines, ") + change.what);
                fill(c.rows);
                if (tied) {
                    conn().execute(QStringLiteral("update c_xs set 销售调单 = null"));
                    copyLines();
                }
                if (c.fit)
                    conn().execute(u8(c.fit));
                const db::ListQuery list = c.list(conn());
                const db::QueryRows whole = db::list_rows(conn(), list);
                db::QueryRows read;
                db::ListPosition after;
                for (int page = 0; page <= whole.rows.size(); ++page) {
                    const db::ListPage p = db::list_page(conn(), list, after, 2);
                    read.rows << p.rows.rows;
                    if (p.rows.rows.size() < 2)
                        break;
                    after = p.last;
                    for (const QString &statement : change.statements)
                        desk.execute(statement);
                }
                EXPECT_EQ(texts(read).join(QLatin1Char('\n')).toStdString(),
                          texts(whole).join(QLatin1Char('\n')).toStdString());
            }
    }
    desk.close();
}

TEST_F(PagedLists, APageThatWouldStartAtItsOwnPositionEndsWithAnError)
{
    // A key the server hands back otherwise than it compares (a four-byte
    // float read as the double nearest its text) or a key that is not unique:
    // each list either shows every row once or stops with the error, and
    // never reads the same page for ever.
    fill(Rows::MonthSales);
    conn().execute(QStringLiteral("update qm_month_xs set sl = id * 0.1"));
    const struct {
        const char *what;
        db::ListQuery list;
    } cases[] = {
        {"a float key", {.select = QStringLiteral("select yh, sl from qm_month_xs"),
                         .order = db::ascending({QStringLiteral("cast(sl as real)")})}},
        {"a position the rows share", {.select = QStringLiteral("select yh, sl from qm_month_xs"),
                                       .order = db::ascending({QStringLiteral("yh")})}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db::ListPosition after;
        QStringList read;
        for (int page = 0; page < 20; ++page) {
            db::ListPage p;
            try {
                p = db::list_page(conn(), c.list, after, 2);
            } catch (const db::Error &e) {
                EXPECT_EQ(e.text(), u8(db::kListNoProgress));
                break;
            }
            for (const QVariantList &row : p.rows.rows)
                read << row.value(1).toString();
            if (p.rows.rows.size() < 2)
                break;
            ASSERT_NE(p.last, after) << "page " << page;
            after = p.last;
        }
        EXPECT_EQ(QSet<QString>(read.begin(), read.end()).size(), read.size()) << read.join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace

TEST_F(PagedLists, TheRestReadInSlicesIsTheListAfterItsFirstPage)
{
    // What an export or print reads after the pages shown: the same rows and
    // columns as the list read whole, the keys left out of the rows, and each
    // slice's position that of the page ending on the same row.
    for (const ListCase &c : every_list()) {
        SCOPED_TRACE(c.declared);
        fill(c.rows, u8("\xEF\xBB\xBF线材"));
        try {
            conn().execute(QStringLiteral("update ") + u8(table_of(c.rows).name) + QStringLiteral(" set ")
                           + order_columns(c.list(conn())).value(0) + QStringLiteral(" = null where ")
                           + u8(table_of(c.rows).marker) + QStringLiteral(" = 'n'"));
        } catch (const db::Error &) {
            // a column that is never null
        }
        if (c.fit)
            conn().execute(u8(c.fit));
        const db::ListQuery list = c.list(conn());
        const db::QueryRows whole = db::list_rows(conn(), list);
        ASSERT_GE(whole.rows.size(), 2);
        const db::ListPage first = db::list_page(conn(), list, {}, 1);
        db::QueryRows read = first.rows;
        QList<std::pair<int, db::ListPosition>> slices; // rows read after the first page, position
        db::list_rest(conn(), list, first.last, 2, [&](db::QueryRows &&slice, const db::ListPosition &last) {
            EXPECT_EQ(slice.columns, whole.columns);
            read.rows << slice.rows;
            slices.append({int(read.rows.size() - first.rows.rows.size()), last});
        });
        EXPECT_EQ(texts(read).join(QLatin1Char('\n')).toStdString(), texts(whole).join(QLatin1Char('\n')).toStdString());
        for (const auto &[rows, position] : std::as_const(slices))
            EXPECT_TRUE(position == db::list_page(conn(), list, first.last, rows).last) << rows << " rows on";
    }
}
