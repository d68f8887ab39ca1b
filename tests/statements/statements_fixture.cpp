/*
 * Seeds an account set with source documents and rebuilds a month's statement one row at a time in
 * plain SQL, as the yardstick for the set-based generation. The seeding methods write through
 * insert, and yearStart puts a marked row straight into a statement table. literalGenerate works
 * inside the statement table itself: movement, carried and sum rows are added to the month and
 * finally merged by key. It reads the closing stock of the month before, so months have to be
 * generated in date order, starting from the year-start rows. monthRows and rowOf read the result
 * back.
 */
#include "statements_fixture.h"

#include "common/numbers.h"
#include "reports/monthlists.h"

#include <cmath>
#include <limits>

namespace statementstest {

using statements::Table;

namespace {

bool current(Table t)
{
    return t == Table::Current;
}

// Finds the value by column name, so the select must return exactly that name or alias; an absent
// name gives index -1, which at() does not accept.
QVariant cell(const db::QueryRows &rows, int row, const QString &column)
{
    return rows.rows[row].at(rows.columns.indexOf(column));
}

// Empty becomes an empty text, never a null one (the server keeps them apart).
QString text(const QVariant &v)
{
    const QString s = v.isNull() ? QString() : v.toString();
    return s.isNull() ? QStringLiteral("") : s;
}

double number(const QVariant &v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

} // namespace

// Names, marks and parameters are filled in step: two pairs give insert into t (a,b) values (?,?).
// Table and column names go into the SQL text as they are; the values are bound.
void StatementsTest::insert(const char *table, Values values)
{
    QStringList names, marks;
    QVariantList params;
    for (const auto &[name, value] : values) {
        names << u8(name);
        marks << QStringLiteral("?");
        params << value;
    }
    conn().execute(QStringLiteral("insert into %1 (%2) values (%3)").arg(u8(table), names.join(','), marks.join(',')), params);
}

void StatementsTest::receipt(const QString &card, const char *code, const char *name, const char *branch,
                             const char *supplier, const QString &date, double quantity, Values more)
{
    // A null branch or supplier pointer is stored as SQL null, not as empty text. 入库数量 is the
    // column the statement sums.
    insert("c_jh", {{"进货号", card}, {"进货方式", u8("买断")}, {"产品编码", u8(code)}, {"产品名称", u8(name)},
                    {"规格", u8("Φ20")}, {"材质", u8("Q235")}, {"等级", u8("一级")}, {"颜色", u8("本色")},
                    {"分公司", branch ? QVariant(u8(branch)) : QVariant()},
                    {"供应商", supplier ? QVariant(u8(supplier)) : QVariant()}, {"入库日期", date}, {"入库数量", quantity},
                    {"数量", quantity}});
    for (const auto &[column, value] : more)
        conn().execute(QStringLiteral("update c_jh set %1=? where 进货号=?").arg(u8(column)), {value, card});
}

void StatementsTest::sale(const QString &line, const QString &card, const char *branch, const QString &date, double quantity)
{
    insert("c_xs", {{"销售调单", line}, {"进货单号", card}, {"销售部门", u8(branch)}, {"报表日期", date},
                    {"实发数量", quantity}, {"调拨数量", quantity}});
}

void StatementsTest::adjustment(const QString &card, const char *code, const char *name, const char *branch,
                                const QString &date, double quantity)
{
    // Spec, material, grade and colour repeat what receipt writes, so an adjustment with the same
    // code, name, branch and supplier start falls on the same statement key.
    insert("qm_tzd", {{"jhh", card}, {"tzrq", date}, {"fgs", u8(branch)}, {"cp", u8(name)}, {"bm", u8(code)},
                      {"gg", u8("Φ20")}, {"cz", u8("Q235")}, {"dj", u8("一级")}, {"ys", u8("本色")}, {"sl", quantity},
                      {"gys", u8("华东钢铁厂")}});
}

void StatementsTest::processing(const QString &order, const char *code, const char *name, const char *branch,
                                const QString &date, double quantity)
{
    insert("qm_jg", {{"jgdh", order}, {"jsfgs", u8(branch)}, {"cp", u8(name)}, {"bm", u8(code)}, {"gg", u8("Φ20")},
                     {"cz", u8("Q235")}, {"dj", u8("一级")}, {"ys", u8("本色")}, {"sl", quantity},
                     {"gys", u8("华东钢铁厂")}, {"zdrq", date}});
}

void StatementsTest::yearStart(const char *code, const char *name, const char *branch, const char *supplier,
                               const QString &date, double opening, double received, double sold)
{
    // January carries the marked rows dated in the December before, so date must lie there to be
    // picked up. The supplier is not shortened on that path: pass 华东钢铁, not 华东钢铁厂, if the row is
    // to merge with movements.
    insert("qm_jxc", {{"物资代码", u8(code)}, {"物资名称", u8(name)}, {"规格", u8("Φ20")}, {"材质", u8("Q235")},
                      {"等级", u8("一级")}, {"颜色", u8("本色")}, {"分公司", u8(branch)}, {"供货单位名称", u8(supplier)},
                      {"年初数", opening}, {"累计进货数", received}, {"累计销售数", sold}, {"报表日期", date},
                      {"库存数", statements::kYearStartMark}});
}

QVector<Row> StatementsTest::monthRows(Table table, const QDate &month)
{
    const reports::DateRange r = reports::month_of(month);
    const QStringList key = statements::key_columns(table);
    QStringList q = statements::quantity_columns(table);
    q << u8("库存数");
    // No filter on the mark here: year-start rows dated in the month are returned with the others.
    const db::QueryRows rows = db::query_rows(conn(),
                                              QStringLiteral("select 行类, %1, %2 from %3 where 报表日期>=? and 报表日期<? order by 流水号")
                                                  .arg(key.join(','), q.join(','), statements::table_name(table)),
                                              {r.from, r.to});
    QVector<Row> out;
    for (int i = 0; i < rows.rows.size(); ++i) {
        Row row{cell(rows, i, u8("行类")).toInt(), {}, {}};
        for (const QString &k : key)
            row.key << text(cell(rows, i, k));
        for (const QString &c : q) {
            const QVariant v = cell(rows, i, c);
            // Whole ten-thousandths compare exactly where doubles might not: 2.5 becomes 25000.
            // Null gets a value of its own so that it does not equal a stored zero.
            row.quantities << (v.isNull() ? std::numeric_limits<qint64>::min() : std::llround(v.toDouble() * 10000));
        }
        out << row;
    }
    return out;
}

db::QueryRows StatementsTest::rowOf(Table table, const QDate &month, const QString &code, const QString &branch)
{
    const reports::DateRange r = reports::month_of(month);
    QString sql = QStringLiteral("select * from %1 where 报表日期>=? and 报表日期<? and 物资代码=?").arg(statements::table_name(table));
    QVariantList params{r.from, r.to, code};
    // A null branch, the default, means no filter; an empty but non-null one asks for rows whose
    // branch is empty, as on subtotal rows.
    if (!branch.isNull()) {
        sql += QStringLiteral(" and 分公司=?");
        params << branch;
    }
    return db::query_rows(conn(), sql, params);
}

// Rows added without 行类 get the column's default, and the merge later takes the highest kind
// within a key.
void StatementsTest::literalGenerate(Table table, const QDate &month)
{
    const QString t = statements::table_name(table);
    const reports::DateRange r = reports::month_of(month);
    // The last day inside the half-open range: with to at 2024-03-01 the rows are dated
    // 2024-02-29.
    const QString rowDate = QDate::fromString(r.to, Qt::ISODate).addDays(-1).toString(Qt::ISODate);
    const QStringList key = statements::key_columns(table);
    const QStringList qty = statements::quantity_columns(table);
    const QVariant mark = statements::kYearStartMark;
    // Takes three parameters in the order from, to, mark. The null test is needed because null<>?
    // is not true in SQL, and rows added below have no 库存数 until the merge.
    const QString inMonth = QStringLiteral(" 报表日期>=? and 报表日期<? and (库存数 is null or 库存数<>?)");
    conn().execute(QStringLiteral("delete from ") + t + QStringLiteral(" where") + inMonth, {r.from, r.to, mark});

    // One row added with the named columns.
    auto add = [&](const QStringList &columns, const QVariantList &values) {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        conn().execute(QStringLiteral("insert into %1 (%2) values (%3)").arg(t, columns.join(','), marks.join(',')), values);
    };
    // sourceKey lists the source's columns in the order of the statement's key columns, since they
    // are matched by position alone.
    struct Source {
        QString sql;
        QStringList sourceKey;
        QString sum;
        int column; // index into qty of the month column
    };
    const QString colour = current(table) ? QStringLiteral("颜色,") : QString();
    // Receipts are grouped by 型号 as well, which is not part of the key, so two models of one
    // material give two rows that the merge adds up.
    QVector<Source> sources{
        {QStringLiteral("select 产品编码,产品名称,规格,型号,材质,等级,%1分公司,供应商,sum(入库数量) as sssl from c_jh where 入库日期>=? "
                        "and 入库日期<? group by 产品编码,产品名称,规格,型号,材质,等级,%1分公司,供应商").arg(colour),
         {u8("产品编码"), u8("产品名称"), u8("规格"), u8("材质"), u8("等级"), u8("颜色"), u8("分公司"), u8("供应商")}, u8("sssl"), 2},
        {QStringLiteral("select 产品名称,产品编码,规格,材质,等级,%1销售部门,sum(实发数量) as bqxs,供应商 from v_jxc_xs where 报表日期>=? "
                        "and 报表日期<? group by 产品编码,产品名称,规格,材质,等级,%1销售部门,供应商").arg(colour),
         {u8("产品编码"), u8("产品名称"), u8("规格"), u8("材质"), u8("等级"), u8("颜色"), u8("销售部门"), u8("供应商")}, u8("bqxs"), 4}};
    // Adjustments and processing count in this table only, at 6 and 8, the indexes the closing
    // formula adds and subtracts.
    if (current(table)) {
        sources << Source{QStringLiteral("select cp,bm,gg,cz,dj,ys,fgs,sum(sl) as dtzs,gys from qm_tzd where tzrq>=? and tzrq<? "
                                         "group by bm,cp,gg,cz,dj,ys,fgs,gys"),
                          {"bm", "cp", "gg", "cz", "dj", "ys", "fgs", "gys"}, "dtzs", 6};
        sources << Source{QStringLiteral("select cp,bm,gg,cz,dj,ys,jsfgs,sum(sl) as djgs,gys from qm_jg where zdrq>=? and zdrq<? "
                                         "group by bm,cp,gg,cz,dj,ys,jsfgs,gys"),
                          {"bm", "cp", "gg", "cz", "dj", "ys", "jsfgs", "gys"}, "djgs", 8};
    }
    for (Source &s : sources) {
        // Index 5 is the colour. Dropping it moves branch and supplier up one place, in line with
        // a key that has no colour.
        if (!current(table))
            s.sourceKey.removeAt(5);
        const db::QueryRows rows = db::query_rows(conn(), s.sql, {r.from, r.to});
        for (int i = 0; i < rows.rows.size(); ++i) {
            QVariantList values;
            for (int k = 0; k < s.sourceKey.size(); ++k) {
                const QString v = text(cell(rows, i, s.sourceKey[k]));
                // The last key is the supplier, cut to four characters: 华东钢铁厂 becomes 华东钢铁, and
                // suppliers alike that far share a row.
                values << text(k == s.sourceKey.size() - 1 ? v.left(4) : v);
            }
            const double q = number(cell(rows, i, s.sum));
            // The quantity goes into the month's column and the running one beside it. A receipt
            // of 5 with a carried running total of 20 merges to 5 and 25.
            values << q << q << rowDate;
            add(key + QStringList{qty[s.column], qty[s.column + 1], u8("报表日期")}, values);
        }
    }

    // Carried rows.
    const bool january = month.month() == 1;
    const reports::DateRange p = reports::month_of(month.addMonths(-1));
    // January starts from the marked year-start rows. Other months take kind 0 alone, or the
    // subtotals would be carried as materials and counted again.
    const db::QueryRows carried = db::query_rows(
        conn(), QStringLiteral("select * from ") + t + QStringLiteral(" where 报表日期>=? and 报表日期<? and ")
                    + (january ? QStringLiteral("库存数=?") : QStringLiteral("行类=0 and (库存数 is null or 库存数<>?)")),
        {p.from, p.to, mark});
    for (int i = 0; i < carried.rows.size(); ++i) {
        QVariantList values;
        for (const QString &k : key)
            values << text(cell(carried, i, k));
        QStringList columns = key;
        columns << u8("期初数") << u8("年初数");
        // In a year-start row 库存数 holds the mark and not a stock, so January opens with 年初数
        // instead.
        values << cell(carried, i, january ? u8("年初数") : u8("库存数")) << cell(carried, i, u8("年初数"));
        // The odd columns from 3 on are running totals. The month's own columns are left out of a
        // carried row, and sum() passes over nulls.
        for (int c = 3; c < qty.size(); c += 2) {
            columns << qty[c];
            values << cell(carried, i, qty[c]);
        }
        columns << u8("报表日期");
        values << rowDate;
        add(columns, values);
    }

    // Subtotals and the total, from selections opened before any is added.
    QStringList sums;
    for (const QString &c : qty)
        sums << QStringLiteral("sum(%1) as %1").arg(c);
    // Without a group the select has no group by and returns one row even when nothing matches.
    auto sumsBy = [&](const QString &group) {
        return db::query_rows(conn(), QStringLiteral("select %1%2 from %3 where%4%5")
                                          .arg(group.isEmpty() ? QString() : group + QStringLiteral(" as wzdm, "), sums.join(','), t,
                                               inMonth, group.isEmpty() ? QString() : QStringLiteral(" group by ") + group),
                              {r.from, r.to, mark});
    };
    // Code 01.01.001.0001 gives 01.01.001 here and 01.01 below, which become the codes
    // 01.01.001.0000 and 01.01.000.0000.
    const db::QueryRows category = sumsBy(QStringLiteral("substr(物资代码,1,9)"));
    const db::QueryRows main = sumsBy(QStringLiteral("substr(物资代码,1,5)"));
    const db::QueryRows total = sumsBy({});
    auto addSums = [&](const db::QueryRows &rows, int i, int kind, const QString &code, const QString &name, const QStringList &texts) {
        QVariantList values{kind, code, name};
        for (const QString &s : texts)
            values << s;
        for (const QString &c : qty)
            values << cell(rows, i, c);
        values << rowDate;
        add(QStringList{u8("行类")} + key + qty + QStringList{u8("报表日期")}, values);
    };
    // The month sums group by the row date: no row, no total row.
    const bool any = conn().scalar(QStringLiteral("select 1 from ") + t + QStringLiteral(" where") + inMonth
                                       + QStringLiteral(" limit 1"),
                                   {r.from, r.to, mark})
                         .isValid();
    if (any) {
        QStringList texts;
        for (const QString &k : key.mid(2))
            texts << (k == u8("颜色") ? QStringLiteral("") : QStringLiteral(" "));
        addSums(total, 0, 3, QStringLiteral("0000"), u8("合计："), texts);
    }
    const QStringList blanks(key.size() - 2, QStringLiteral(""));
    for (int i = 0; i < category.rows.size(); ++i) {
        const QString w = text(cell(category, i, QStringLiteral("wzdm"))).trimmed();
        addSums(category, i, 1, w + QStringLiteral(".0000"), w + u8("分类小计:"), blanks);
    }
    for (int i = 0; i < main.rows.size(); ++i) {
        const QString w = text(cell(main, i, QStringLiteral("wzdm"))).trimmed();
        addSums(main, i, 2, w + QStringLiteral(".000.0000"), w + u8("大类小计:"), blanks);
    }

    // The merge, held whole, then the month's rows replaced.
    const db::QueryRows merged = db::query_rows(
        conn(), QStringLiteral("select max(行类) as 行类, %1, %2 from %3 where%4 group by %1 order by %1").arg(key.join(','), sums.join(','), t, inMonth),
        {r.from, r.to, mark});
    conn().execute(QStringLiteral("delete from ") + t + QStringLiteral(" where") + inMonth, {r.from, r.to, mark});
    for (int i = 0; i < merged.rows.size(); ++i) {
        QVariantList values{cell(merged, i, u8("行类"))};
        for (const QString &k : key)
            values << text(cell(merged, i, k));
        QVector<double> v;
        for (const QString &c : qty)
            v << number(cell(merged, i, c));
        for (double x : v)
            values << x;
        // With v[1] at 10, 5 received and 3 sold the closing stock is 12; an adjustment of 2 and
        // processing of 4 make it 10. Subtotal and total rows get theirs the same way.
        double closing = v[1] + v[2] - v[4];
        if (current(table))
            closing = closing + v[6] - v[8];
        // Rounded to four decimals through text, so no binary remainder is carried into the next
        // month's opening.
        values << rowDate << common::format_number(closing, u"0.0000").toDouble();
        add(QStringList{u8("行类")} + key + qty + QStringList{u8("报表日期"), u8("库存数")}, values);
    }
}

} // namespace statementstest
