/*
 * Builds and runs the SQL that replaces one month of a statement table. Movements and carried rows
 * are first brought to one column layout, joined by union all, grouped per material key, extended
 * by subtotals and a total, and inserted with a computed closing stock. The layout rests on
 * position: key_columns, quantity_columns and the select lists must agree in order and number for
 * the same table. Both dates must lie in one month, which generate checks again before it deletes
 * anything.
 */
#include "statements/generation.h"

#include "statements/texts.h"

#include "common/dates.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/lists/listquery.h"
#include "reports/monthlists.h"
#include "shell/writes.h"

#include <QStringList>

namespace statements {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

bool current(Table table)
{
    return table == Table::Current;
}

QString text(const QString &column)
{
    // SQL groups NULL apart from an empty string; turning NULL into '' lets a movement and a
    // carried row with the same missing value fall into one material row.
    return QStringLiteral("coalesce(%1, '')").arg(column);
}

QString supplier(const QString &column)
{
    // Only the first four characters count, so sources "0012A" and "0012B" both become "0012" and
    // share a row. Carried rows are not cut again, as the stored name already went through this.
    return QStringLiteral("coalesce(substr(%1, 1, 4), '')").arg(column);
}

// One movement selection: the source's key columns (the colour only where the
// table keeps it), then the figures: the month's movement goes into its month
// column and its year-to-date column alike.
enum class Movement { Receipt, Sale, Adjustment, Processing };

// Produces one select with the key columns followed by every quantity column, zero where the kind
// does not apply. A receipt of 30 for the older table gives 0, 0, 30, 30, 0, 0; the current table
// adds four more zeros.
QString movement(Table table, QStringList sourceKey, const QString &quantity, Movement kind, const QString &from)
{
    // Callers pass eight key columns with the colour at index 5 and the supplier last. The older
    // table has no colour, so its keys shrink to seven.
    if (!current(table))
        sourceKey.removeAt(5); // the colour
    QStringList cols;
    for (int i = 0; i < sourceKey.size(); ++i)
        cols << (i == sourceKey.size() - 1 ? supplier(sourceKey[i]) : text(sourceKey[i]));
    const QString q = QStringLiteral("coalesce(%1, 0)").arg(quantity);
    const QString z = QStringLiteral("0");
    cols << z << z; // 年初数, 期初数
    cols << (kind == Movement::Receipt ? q : z) << (kind == Movement::Receipt ? q : z);
    cols << (kind == Movement::Sale ? q : z) << (kind == Movement::Sale ? q : z);
    if (current(table)) {
        cols << (kind == Movement::Adjustment ? q : z) << (kind == Movement::Adjustment ? q : z);
        cols << (kind == Movement::Processing ? q : z) << (kind == Movement::Processing ? q : z);
    }
    return QStringLiteral("select ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" from ") + from;
}

QString month_code(const QString &prefix, int width, const char *suffix)
{
    // Cuts a code to its group and fills it up again. For a code such as 01.02.003.0004, width 9
    // with ".0000" gives 01.02.003.0000, and width 5 with ".000.0000" gives 01.02.000.0000.
    return QStringLiteral("trim(substr(%1, 1, %2)) || '%3'").arg(prefix).arg(width).arg(u(suffix));
}

struct Sql {
    QString text;
    QVariantList params;
};

// The whole month in one statement. Bound in order: each movement's range,
// the carried rows' range, the row date.
Sql generation_sql(db::Connection &conn, Table table, const QDate &month, const QString &rowDate)
{
    const QString t = table_name(table);
    const QStringList key = key_columns(table);
    const QStringList qty = quantity_columns(table);
    const reports::DateRange r = reports::month_of(month);
    Sql sql;
    QStringList parts;
    auto range = [&](const char *column) -> QString {
        // Building the condition also appends its two parameters. The selects must therefore be
        // built in the order in which they are joined, or dates would bind to the wrong question
        // marks. The upper bound is exclusive.
        sql.params << r.from << r.to;
        return QStringLiteral("%1>=? and %1<?").arg(u(column));
    };
    parts << movement(table, {u("产品编码"), u("产品名称"), u("规格"), u("材质"), u("等级"), u("颜色"), u("分公司"), u("供应商")},
                      u("入库数量"), Movement::Receipt, QStringLiteral("c_jh where ") + range("入库日期"));
    // A received transfer card counts as a receipt at the receiving branch;
    // the same quantity leaves the source card's branch, so company stock
    // stays what it was.
    if (db::dialect::has_table(conn, QStringLiteral("qm_ykd")))
        parts << movement(table,
                          {u("d.产品编码"), u("d.产品名称"), u("d.规格"), u("d.材质"), u("d.等级"), u("d.颜色"), u("s.分公司"), u("d.供应商")},
                          u("-d.入库数量"), Movement::Receipt,
                          QStringLiteral("c_jh d join qm_ykd y on y.newjhh=d.进货号 join c_jh s on s.进货号=y.jhh "
                                         "where ") + range("d.入库日期") + u(" and d.进货方式='移库'"));
    parts << movement(table, {u("产品编码"), u("产品名称"), u("规格"), u("材质"), u("等级"), u("颜色"), u("销售部门"), u("供应商")},
                      u("实发数量"), Movement::Sale, QStringLiteral("v_jxc_xs where ") + range("报表日期"));
    // Adjustments and processing have columns in the current table alone, so the older one must
    // not receive these selects.
    if (current(table)) {
        parts << movement(table, {u("bm"), u("cp"), u("gg"), u("cz"), u("dj"), u("ys"), u("fgs"), u("gys")}, u("sl"),
                          Movement::Adjustment, QStringLiteral("qm_tzd where ") + range("tzrq"));
        parts << movement(table, {u("bm"), u("cp"), u("gg"), u("cz"), u("dj"), u("ys"), u("jsfgs"), u("gys")}, u("sl"),
                          Movement::Processing, QStringLiteral("qm_jg where ") + range("zdrq"));
    }
    // Carried rows: the previous month's material rows, or in January the
    // previous December's year-start rows; a skipped month opens at 0.
    {
        QStringList cols;
        for (const QString &k : key)
            cols << text(k);
        const bool january = month.month() == 1;
        // addMonths shortens the day where needed: 31 March becomes the last day of February,
        // never a day in March.
        const QDate previous = month.addMonths(-1);
        const reports::DateRange p = reports::month_of(previous);
        // A January row with year start 50, closing stock 80 and 30 received to date enters
        // February as 50, 80, 0, 30. February receipts of 20 then make 20 for the month and 50 to
        // date. In January itself, a year-start figure of 500 fills both opening columns.
        cols << QStringLiteral("coalesce(年初数, 0)")
             << (january ? QStringLiteral("coalesce(年初数, 0)") : QStringLiteral("coalesce(库存数, 0)"));
        // From index 2 on the columns are pairs: the month figure restarts at 0 and the
        // year-to-date figure beside it is carried.
        for (int i = 2; i < qty.size(); i += 2)
            cols << QStringLiteral("0") << QStringLiteral("coalesce(%1, 0)").arg(qty[i + 1]);
        // Both variants of the condition hold exactly one placeholder for the mark, so the
        // parameters are the same. Outside January, 行类=0 keeps subtotals and the total out, which
        // would otherwise be carried as if they were materials.
        sql.params << p.from << p.to << kYearStartMark;
        parts << QStringLiteral("select ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" from ") + t
                     + QStringLiteral(" where 报表日期>=? and 报表日期<? and ")
                     + (january ? QStringLiteral("库存数=?") : QStringLiteral("行类=0 and (库存数 is null or 库存数<>?)"));
    }

    QStringList sums;
    for (const QString &c : qty)
        sums << QStringLiteral("sum(%1) as %1").arg(c);
    const QString keyList = key.join(QStringLiteral(", "));
    // Subtotal and total rows: the material key's texts, then the sums.
    auto subtotal = [&](int kind, int width, const char *codeSuffix, const char *nameSuffix) -> QString {
        // Sums come from the material rows in m and not from other subtotals, so nothing is
        // counted twice. Kind 1 groups by nine characters of the code and kind 2 by five.
        QStringList cols{QString::number(kind), month_code(u("物资代码"), width, codeSuffix),
                         month_code(u("物资代码"), width, nameSuffix)};
        for (int i = 2; i < key.size(); ++i)
            cols << QStringLiteral("''");
        return QStringLiteral("select ") + cols.join(QStringLiteral(", ")) + QStringLiteral(", ") + sums.join(QStringLiteral(", "))
               + QStringLiteral(" from m group by substr(物资代码, 1, %1)").arg(width);
    };
    // The total row takes kind 3 and the code '0000'. Its supplier is a single space, so
    // supplier_statement excludes it by its kind.
    QStringList totalCols{QStringLiteral("3"), QStringLiteral("'0000'"), QStringLiteral("'%1'").arg(u("合计："))};
    for (const QString &k : key.mid(2))
        totalCols << (k == u("颜色") ? QStringLiteral("''") : QStringLiteral("' '"));

    // Closing stock uses the month columns only: 100 opening + 30 received - 45 sold + 5 adjusted
    // - 10 processed = 80. It is worked out per row of f, so subtotals and the total get theirs
    // from their own sums.
    QString closing = QStringLiteral("%1+%2-%3").arg(qty[1], qty[2], qty[4]);
    if (current(table))
        closing += QStringLiteral("+%1-%2").arg(qty[6], qty[8]);

    // mv holds the raw selects, m one row per key, and f the material rows with subtotals and
    // total. The having clause is needed because an aggregate without group by returns a row even
    // from an empty m; with it, a month without any source rows inserts nothing. The final order
    // by sets the sequence of insertion, and readers later sort by 流水号.
    sql.text = QStringLiteral("with mv (") + keyList + QStringLiteral(", ") + qty.join(QStringLiteral(", ")) + QStringLiteral(") as (")
               + parts.join(QStringLiteral(" union all ")) + QStringLiteral("), m as (select ") + keyList + QStringLiteral(", ")
               + sums.join(QStringLiteral(", ")) + QStringLiteral(" from mv group by ") + keyList
               + QStringLiteral("), f (行类, ") + keyList + QStringLiteral(", ") + qty.join(QStringLiteral(", "))
               + QStringLiteral(") as (select 0, ") + keyList + QStringLiteral(", ") + qty.join(QStringLiteral(", "))
               + QStringLiteral(" from m union all ") + subtotal(2, 5, ".000.0000", "大类小计:") + QStringLiteral(" union all ")
               + subtotal(1, 9, ".0000", "分类小计:") + QStringLiteral(" union all select ") + totalCols.join(QStringLiteral(", "))
               + QStringLiteral(", ") + sums.join(QStringLiteral(", ")) + QStringLiteral(" from m having count(*)>0) ")
               + QStringLiteral("insert into ") + t + QStringLiteral(" (行类, ") + keyList + QStringLiteral(", ")
               + qty.join(QStringLiteral(", ")) + QStringLiteral(", 报表日期, 库存数) select 行类, ") + keyList + QStringLiteral(", ")
               + qty.join(QStringLiteral(", ")) + QStringLiteral(", ?, ") + db::dialect::rounded(conn.backend(), closing, 4)
               + QStringLiteral(" from f order by ") + keyList;
    sql.params << rowDate;
    return sql;
}

} // namespace

QStringList key_columns(Table table)
{
    // The material code leads because the insert is ordered by this list, which also places each
    // subtotal by its code.
    QStringList key{u("物资代码"), u("物资名称"), u("规格"), u("材质"), u("等级")};
    if (current(table))
        key << u("颜色");
    key << u("分公司") << u("供货单位名称");
    return key;
}

QStringList quantity_columns(Table table)
{
    // Other code addresses these by index: 1, 2, 4, 6 and 8 form the closing stock, and the carry
    // loop steps in pairs from 2. New columns belong at the end, as a month and year-to-date pair.
    QStringList q{u("年初数"), u("期初数"), u("本期进货数"), u("累计进货数"), u("本期销售数"), u("累计销售数")};
    if (current(table))
        q << u("调整数") << u("累计调整数") << u("加工数") << u("累计加工数");
    return q;
}

QString table_name(Table table)
{
    return current(table) ? QStringLiteral("qm_jxc") : QStringLiteral("jxcbb");
}

db::Outcome check_dates(const QDate &dataMonth, const QDate &rowDate)
{
    if (!dataMonth.isValid() || !rowDate.isValid())
        return db::Outcome::refused(u(kDateWrong), {}, platform::Icon::Information);
    // The year is compared too, since March of one year would otherwise match March of another.
    if (dataMonth.year() != rowDate.year() || dataMonth.month() != rowDate.month())
        return db::Outcome::refused(u(kDateOutsideMonth), {}, platform::Icon::Information);
    return db::Outcome::done();
}

bool month_generated(db::Connection &conn, Table table, const QDate &month)
{
    const reports::DateRange r = reports::month_of(month);
    // One matching row is enough for an answer. NULL is tested separately because NULL<>? is not
    // true in SQL and such rows would be missed.
    return conn
        .scalar(QStringLiteral("select 1 from ") + table_name(table)
                    + QStringLiteral(" where 报表日期>=? and 报表日期<? and (库存数 is null or 库存数<>?) limit 1"),
                {r.from, r.to, kYearStartMark})
        .isValid();
}

db::QueryRows stored_rows(db::Connection &conn, Table table, const QDate &month)
{
    const reports::DateRange r = reports::month_of(month);
    return db::query_rows(conn,
                          QStringLiteral("select ") + key_columns(table).join(QStringLiteral(","))
                              + QStringLiteral(",") + quantity_columns(table).join(QStringLiteral(","))
                              + QStringLiteral(",库存数,库存金额 from ") + table_name(table)
                              + QStringLiteral(" where 报表日期>=? and 报表日期<? order by 流水号"),
                          {r.from, r.to});
}

db::Outcome generate(db::Connection &conn, Table table, const QDate &dataMonth, const QDate &rowDate)
{
    const db::Outcome dates = check_dates(dataMonth, rowDate);
    if (!dates.ok())
        return dates;
    // The range comes from the row date while the sources are read by the data month; check_dates
    // has made these the same month.
    const reports::DateRange r = reports::month_of(rowDate);
    return shell::run_write(conn, {.text = u(kGenerationFailed), .title = u(kTitleSystem)}, [&] {
        // Old rows go first, or the month would hold both statements. Rows with the year-start
        // mark stay, because the next January is opened from those of December.
        conn.execute(QStringLiteral("delete from ") + table_name(table)
                         + QStringLiteral(" where 报表日期>=? and 报表日期<? and (库存数 is null or 库存数<>?)"),
                     {r.from, r.to, kYearStartMark});
        // Names the table as rebuilt; statement_month_query lists the same table in its rebuilt
        // field.
        db::note_rebuilt(conn, table_name(table));
        const Sql sql = generation_sql(conn, table, dataMonth, common::iso_date(rowDate));
        conn.execute(sql.text, sql.params);
        return db::Outcome::done(u(kGenerated), u(kTitleSystem), platform::Icon::Information);
    });
}

} // namespace statements
