/*
 * Turns sales lines into stored profit rows and reads those rows back. Every build passes through
 * run_build, and its deletes, costing, sums and inserts share that one write, so none stands
 * without the others. Within a build the order matters: old rows go first, then costs are assigned
 * where the build does so, then lines are added up in Sums, then rows are inserted. The table and
 * column names come from kTables, year_table and date_column, while values are bound as
 * parameters. The rq column links builds and readers: most deletes and selects find a period's
 * rows by it.
 */
#include "analysis/profit.h"

#include "analysis/texts.h"

#include "common/money.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "db/statement.h"
#include "shell/lookups.h"
#include "shell/writes.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSet>

namespace analysis {

using common::Money;

namespace {

// The SQL and headings hold Chinese names such as 购货单位, so the bytes must be decoded as UTF-8
// before they are joined into a statement.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// The work tables and view column of a key.
struct KeyTables {
    const char *total;         // the ranking or assessment
    const char *detail;        // its line detail
    const char *column;        // the name column of both
    const char *totalHeading;  // the name column's heading in each grid
    const char *detailHeading;
    const char *viewColumn;    // the column of v_xs_cbfx the name matches
};

const KeyTables &tables(Key key)
{
    // The rows stand in the order of the Key enumerators, because the enumerator's number is the
    // index: Customer takes row 0 and Salesperson row 3. A new or moved enumerator needs its row
    // at the same position.
    static const KeyTables kTables[] = {
        {"qm_xsfx", "qm_xsfx_mx", "yh", "用户名称", "用户名称", "购货单位"},
        {"qm_xsfx_gys", "qm_xsfx_mx_gys", "yh", "供应商", "供应商", "供应商"},
        {"qm_xskh_bm", "qm_xskh_bm_mx", "bm", "部门", "部门", "销售部门"},
        {"qm_xskh_gr", "qm_xskh_gr_mx", "ry", "业务员", "用户名称", "业务员"},
    };
    return kTables[int(key)];
}

const char *year_table(YearTable t)
{
    return t == YearTable::Delivery ? "qm_year_xstjfx" : "qm_year_xstj";
}

QString date_column(LineDate by)
{
    return by == LineDate::Billing ? QStringLiteral("开单日期") : QStringLiteral("报表日期");
}

// "column >= ? and column < ?" over the period; a stored date may carry a time.
QString range_condition(const QString &column)
{
    return column + QStringLiteral(" >= ? and ") + column + QStringLiteral(" < ?");
}

// Fills the two marks of range_condition with the first day and the day after the last. March 2024
// gives 2024-03-01 and 2024-04-01, so a line stamped 15:20 on 31 March still counts.
QVariantList range_params(Period p)
{
    return {p.from.toString(Qt::ISODate), p.to.addDays(1).toString(Qt::ISODate)};
}

// Each value becomes Money before it is added, so the sums run in Money and not in double. Null
// counts as zero.
Money money(const QVariant &v)
{
    return v.isNull() ? Money() : Money::fromDouble(v.toDouble());
}

// An empty value that still carries the type double, for binding to a number column.
QVariant null_number()
{
    return QVariant(QMetaType::fromType<double>());
}

// A period's sales and cost of one key.
struct Sums {
    Money sales, cost;
    bool any = false; // some line had a sales amount
    // A line without a sales amount still adds its costs but leaves `any` alone. With amounts 1000
    // and null and total costs 730 and 50, sales are 1000, cost is 780 and the margin is 0.22. An
    // amount of 0 does set `any`.
    void add(const QVariant &amount, const QVariant &cost_, const QVariant &freight, const QVariant &crane)
    {
        if (!amount.isNull()) {
            sales += money(amount);
            any = true;
        }
        cost += money(cost_) + money(freight) + money(crane);
    }
    QVariant margin() const
    {
        // Guards the division: lines that cancel out to exactly zero sales give an empty margin
        // instead of an infinite or undefined number.
        return sales == Money() ? null_number() : QVariant((sales - cost).toDouble() / sales.toDouble());
    }
};

// Runs the statement and calls `each` with the row's values looked up by name.
void each_line(db::Connection &conn, const QString &sql, const QVariantList &params, const QStringList &names,
               const std::function<void(const QVariantList &)> &each)
{
    // The query stays open while `each` runs, so the callbacks here only add up and write nothing
    // through the connection.
    db::Statement st(conn, sql);
    st.run(params);
    QSqlQuery &q = st.query();
    // Column positions are found once, before the loop. A name the result lacks gets -1, and its
    // value then reads as null, so a misspelt column would silently count as zero.
    QList<int> at;
    for (const QString &n : names)
        at << q.record().indexOf(n);
    // One list is reused for all rows; a callback must take what it needs before it returns.
    QVariantList row(names.size());
    while (q.next()) {
        for (int i = 0; i < at.size(); ++i)
            row[i] = q.value(at[i]);
        each(row);
    }
}

// The lines of the period summed by the key's view column, for the names given.
QHash<QString, Sums> sums_by_key(db::Connection &conn, Key key, Period period, LineDate by, const QSet<QString> &names)
{
    QHash<QString, Sums> out;
    const QString date = date_column(by);
    // The key's column is renamed to 名称, so one list of names serves all four keys.
    each_line(conn,
              QStringLiteral("select %1 as 名称, 总金额, 成本金额, 运费, 吊费 from v_xs_cbfx where ")
                      .arg(u(tables(key).viewColumn))
                  + range_condition(date),
              range_params(period),
              {QStringLiteral("名称"), QStringLiteral("总金额"), QStringLiteral("成本金额"), QStringLiteral("运费"),
               QStringLiteral("吊费")},
              [&](const QVariantList &r) {
                  // The view's name is trimmed because unique_names trimmed the registered ones;
                  // otherwise a trailing space would lose the line. Lines whose name is not
                  // registered, or is blank, are left out of the totals.
                  const QString name = r[0].toString().trimmed();
                  if (names.contains(name))
                      out[name].add(r[1], r[2], r[3], r[4]);
              });
    return out;
}

// Inserts the totals of each name that had sales, in the order of `names`.
int write_totals(db::Connection &conn, Key key, const QStringList &names, const QHash<QString, Sums> &sums,
                 const QVariant &stamp)
{
    const KeyTables &t = tables(key);
    const QString insert = QStringLiteral("insert into %1 (%2, rq, xsje, xscb, ml, mll) values (?, ?, ?, ?, ?, ?)")
                               .arg(u(t.total), u(t.column));
    int rows = 0;
    for (const QString &name : names) {
        const auto it = sums.constFind(name);
        // Skips a name without lines and one whose lines all lack an amount, even if they carry
        // costs. Sales that add up to 0 still get a row.
        if (it == sums.cend() || !it->any)
            continue;
        conn.execute(insert, {name, stamp, it->sales.toDouble(), it->cost.toDouble(),
                              (it->sales - it->cost).toDouble(), it->margin()});
        ++rows;
    }
    return rows;
}

BuildResult run_build(db::Connection &conn, const std::function<void(BuildResult &)> &build)
{
    BuildResult result;
    const shell::WriteFailure failure{.text = u(kBuildFailed)};
    // The lambda reports done() even when the build returns early, so a delete made before that
    // return stands. A failed outcome can only come from run_write itself.
    result.outcome = shell::run_write(conn, failure, [&] {
        build(result);
        return db::Outcome::done();
    });
    // The build may have filled these before the write failed; they are cleared so that the caller
    // does not report rows or lots of a build that did not take effect.
    if (!result.outcome.ok()) {
        result.lotsNotFound.clear();
        result.rows = 0;
    }
    return result;
}

// Keeps the first place of each name and compares after trimming: " 甲 ", "甲" and "" give just "甲".
// The order matters, since write_totals inserts in it.
QStringList unique_names(const QStringList &names)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &n : names) {
        const QString name = n.trimmed();
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            out << name;
        }
    }
    return out;
}

} // namespace

QStringList key_names(db::Connection &conn, Key key)
{
    switch (key) {
    case Key::Customer:
    case Key::Supplier: {
        QStringList names;
        const db::QueryRows rows =
            db::query_rows(conn, QStringLiteral("select 用户名称 from t_yhda where 性质 = ? order by ID"),
                           {key == Key::Customer ? QStringLiteral("外") : QStringLiteral("上")});
        for (const QVariantList &r : rows.rows)
            names << r.first().toString();
        return unique_names(names);
    }
    case Key::Department:
        return unique_names(shell::lookup::organisation_names(conn));
    case Key::Salesperson:
        return unique_names(shell::lookup::staff_names(conn));
    }
    return {};
}

BuildResult build_ranking(db::Connection &conn, Key partner, QDate picked, LineDate by)
{
    return run_build(conn, [&](BuildResult &r) {
        // The whole calendar year is built whatever day was picked; the day itself only becomes
        // the stamp.
        const Period year = Period::year(picked.year());
        // The stamp written below lies in the picked year, so a later build finds these rows
        // again. Picking 2024-11-02 replaces what was built with 2024-05-10.
        conn.execute(QStringLiteral("delete from %1 where ").arg(u(tables(partner).total)) + range_condition(QStringLiteral("rq")),
                     range_params(year));
        // Must run before sums_by_key, which reads the cost amounts this call assigns; the other
        // way round the totals would carry the old costs.
        r.lotsNotFound = purchasing::cbcl_period(conn, by, {{year.from, year.to}}).notUnique;
        const QStringList names = key_names(conn, partner);
        // The set answers the lookup made for each line, while the list keeps the order of the
        // inserts.
        const QSet<QString> set(names.cbegin(), names.cend());
        r.rows = write_totals(conn, partner, names, sums_by_key(conn, partner, year, by, set),
                              picked.toString(Qt::ISODate));
    });
}

// Reads the name column as yh, so it fits the two partner keys only; the department and
// salesperson tables call theirs bm and ry. Equal profits are ordered by name.
db::QueryRows ranking_rows(db::Connection &conn, Key partner, int year)
{
    const KeyTables &t = tables(partner);
    return db::query_rows(conn,
                          QStringLiteral("select yh as %1, xsdjh as 摘要, xsje as 销售金额, xscb as 销售成本, ml as 毛利, "
                                         "mll as 毛利率 from %2 where ")
                                  .arg(u(t.totalHeading), u(t.total))
                              + range_condition(QStringLiteral("rq")) + QStringLiteral(" order by ml desc, yh"),
                          range_params(Period::year(year)));
}

BuildResult build_assessment(db::Connection &conn, Key unit, Period range, LineDate by)
{
    return run_build(conn, [&](BuildResult &r) {
        // Assessment rows are written with an empty rq, so they cannot be told apart by period and
        // the whole table is cleared.
        conn.execute(QStringLiteral("delete from %1").arg(u(tables(unit).total)));
        // A reversed range ends here as a success with no rows: the table has been emptied and no
        // cost is touched.
        if (range.from > range.to)
            return;
        r.lotsNotFound = purchasing::cbcl_period(conn, by, {{range.from, range.to}}).notUnique;
        const QStringList names = key_names(conn, unit);
        const QSet<QString> set(names.cbegin(), names.cend());
        r.rows = write_totals(conn, unit, names, sums_by_key(conn, unit, range, by, set), null_number());
    });
}

db::QueryRows assessment_rows(db::Connection &conn, Key unit, const std::optional<QString> &onlyName)
{
    const KeyTables &t = tables(unit);
    QString sql = QStringLiteral("select %1 as %2, xsdjh as 摘要, xsje as 销售金额, xscb as 销售成本, ml as 毛利, "
                                 "mll as 毛利率 from %3")
                      .arg(u(t.column), u(t.totalHeading), u(t.total));
    QVariantList params;
    // Absent and blank differ: no name lists all rows, while a blank one matches none that
    // build_assessment wrote, since unique_names drops empty names.
    if (onlyName) {
        sql += QStringLiteral(" where %1 = ?").arg(u(t.column));
        params << onlyName->trimmed();
    }
    return db::query_rows(conn, sql + QStringLiteral(" order by id"), params);
}

// Empty parts keep their slashes, so the positions stay fixed: note A1, product 钢板 and no spec or
// grade begin with "A1/钢板//".
QString line_summary(const QVariant &note, const QVariant &product, const QVariant &spec, const QVariant &grade,
                     const QVariant &noteQuantity, const QVariant &delivered, const QVariant &freight,
                     const QVariant &crane)
{
    const auto text = [](const QVariant &v) { return v.isNull() ? QString() : v.toString().trimmed(); };
    const auto number = [](const QVariant &v) { return v.isNull() ? QString() : common::plain_number(v.toDouble()); };
    QString s = text(note) + QLatin1Char('/') + text(product) + QLatin1Char('/') + text(spec) + QLatin1Char('/')
                + text(grade);
    // Only an empty delivered quantity falls back to the note quantity; a stored 0 is shown as
    // delivered.
    if (delivered.isNull())
        s += QStringLiteral("/调拨数量是：") + number(noteQuantity) + QStringLiteral("吨 没有实发！");
    else
        s += QStringLiteral("/实发：") + number(delivered) + QStringLiteral("吨");
    return s + QStringLiteral("/运费：") + number(freight) + QStringLiteral("/吊费：") + number(crane);
}

BuildResult build_detail(db::Connection &conn, Key key, const QString &name, Period range, LineDate by)
{
    const KeyTables &t = tables(key);
    const QString k = name.trimmed();
    return run_build(conn, [&](BuildResult &r) {
        // Partner details of other periods are kept side by side, so only rows dated in the range
        // go. For a unit or staff member one build's range is held at a time.
        const bool partner = key == Key::Customer || key == Key::Supplier;
        if (partner)
            conn.execute(QStringLiteral("delete from %1 where %2 = ? and ").arg(u(t.detail), u(t.column))
                             + range_condition(QStringLiteral("rq")),
                         QVariantList{k} + range_params(range));
        else
            conn.execute(QStringLiteral("delete from %1 where %2 = ?").arg(u(t.detail), u(t.column)), {k});
        if (range.from > range.to)
            return;
        const QString date = date_column(by);
        const QString insert =
            QStringLiteral("insert into %1 (%2, rq, xsdjh, xsje, xscb, ml, mll) values (?, ?, ?, ?, ?, ?, ?)")
                .arg(u(t.detail), u(t.column));
        // The inserts go to another table, so the lines are read whole first.
        const db::QueryRows lines = db::query_rows(
            conn,
            QStringLiteral("select 销售调拨单号, 产品名称, 规格, 材质, 调拨数量, 实发数量, 运费, 吊费, 总金额, 成本金额, %1 as 日期 "
                           "from v_xs_cbfx where %2 = ? and ")
                    .arg(date, u(t.viewColumn))
                + range_condition(date) + QStringLiteral(" order by %1, 销售调单").arg(date),
            QVariantList{k} + range_params(range));
        // Maps column names to positions for `col`; a name that is not there gives -1 and so an
        // empty value.
        QHash<QString, int> at;
        for (int i = 0; i < lines.columns.size(); ++i)
            at.insert(lines.columns[i], i);
        const auto col = [&](const QVariantList &row, const char *c) { return row.value(at.value(u(c), -1)); };
        for (const QVariantList &line : lines.rows) {
            // A fresh Sums for each line makes the margin that line's own. `any` is not asked
            // here, so a line without an amount still gets a row, with sales 0 and an empty
            // margin.
            Sums s;
            s.add(col(line, "总金额"), col(line, "成本金额"), col(line, "运费"), col(line, "吊费"));
            conn.execute(insert, {k, col(line, "日期").toString().trimmed(),
                                  line_summary(col(line, "销售调拨单号"), col(line, "产品名称"), col(line, "规格"),
                                               col(line, "材质"), col(line, "调拨数量"), col(line, "实发数量"),
                                               col(line, "运费"), col(line, "吊费")),
                                  s.sales.toDouble(), s.cost.toDouble(), (s.sales - s.cost).toDouble(), s.margin()});
            ++r.rows;
        }
    });
}

db::QueryRows detail_rows(db::Connection &conn, Key key, const QString &name, Period range)
{
    const KeyTables &t = tables(key);
    return db::query_rows(conn,
                          QStringLiteral("select %1 as %2, xsdjh as 摘要, rq as 日期, xsje as 销售金额, xscb as 销售成本, "
                                         "ml as 毛利, mll as 毛利率 from %3 where %1 = ? and ")
                                  .arg(u(t.column), u(t.detailHeading), u(t.detail))
                              + range_condition(QStringLiteral("rq")) + QStringLiteral(" order by rq, id"),
                          QVariantList{name.trimmed()} + range_params(range));
}

BuildResult build_month(db::Connection &conn, YearTable table, QDate picked, bool deliveredOnly)
{
    return run_build(conn, [&](BuildResult &r) {
        const Period month = Period::month(picked);
        // The table decides the date: the delivery statistics go by confirmation date, the others
        // by billing date. Costing and summing must use the same one, or lines would be summed
        // that were not re-costed.
        const LineDate by = table == YearTable::Delivery ? LineDate::Confirmation : LineDate::Billing;
        conn.execute(QStringLiteral("delete from %1 where ").arg(u(year_table(table))) + range_condition(QStringLiteral("rq")),
                     range_params(month));
        r.lotsNotFound = purchasing::cbcl_period(conn, by, {{month.from, month.to}}).notUnique;
        Sums s;
        const QString date = date_column(by);
        // In SQL a comparison with null is not true, so the delivered-only condition drops lines
        // with an empty quantity as well as those with 0.
        each_line(conn,
                  QStringLiteral("select 总金额, 成本金额, 运费, 吊费 from v_xs_cbfx where ") + range_condition(date)
                      + (deliveredOnly ? QStringLiteral(" and 实发数量 <> 0") : QString()),
                  range_params(month),
                  {QStringLiteral("总金额"), QStringLiteral("成本金额"), QStringLiteral("运费"), QStringLiteral("吊费")},
                  [&](const QVariantList &l) { s.add(l[0], l[1], l[2], l[3]); });
        // The month's old row is already deleted, so a month without any sales amount ends up with
        // no row.
        if (!s.any)
            return;
        const Money gross = s.sales - s.cost;
        // 1.17: one plus the VAT rate the statistics take out.
        const Money net = Money::fromDouble(gross.toDouble() / 1.17);
        // Sales of 11700 at a cost of 10530 store hsml 1170, qsml 1000 and qsmlv 0.1. The margin
        // is taken from the gross profit with tax, not from the net one.
        conn.execute(QStringLiteral("insert into %1 (rq, xse, jhe, hsml, qsml, qsmlv) values (?, ?, ?, ?, ?, ?)")
                         .arg(u(year_table(table))),
                     {picked.toString(Qt::ISODate), s.sales.toDouble(), s.cost.toDouble(), gross.toDouble(),
                      net.toDouble(), s.margin()});
        r.rows = 1;
    });
}

db::QueryRows year_rows(db::Connection &conn, YearTable table, int year)
{
    return db::query_rows(conn,
                          QStringLiteral("select rq as 统计日期, xse as 销售金额, qsml as 去税毛利, jhe as 销售成本, "
                                         "hsml as 含税毛利, qsmlv as 含税毛利率 from %1 where ")
                                  .arg(u(year_table(table)))
                              + range_condition(QStringLiteral("rq")) + QStringLiteral(" order by rq"),
                          range_params(Period::year(year)));
}

QList<ChartPoint> chart_points(db::Connection &conn, int year)
{
    QList<ChartPoint> out;
    const db::QueryRows rows = year_rows(conn, YearTable::Delivery, year);
    // These headings are the aliases set in year_rows and must be changed together with them.
    const int date = int(rows.columns.indexOf(QStringLiteral("统计日期")));
    const int value = int(rows.columns.indexOf(QStringLiteral("去税毛利")));
    // The first ten characters drop a time that may follow the date: "2024-03-31T00:00:00" gives
    // month 3. A month without a row gives no point, not a zero.
    for (const QVariantList &r : rows.rows)
        out.append({QDate::fromString(r[date].toString().left(10), Qt::ISODate).month(), r[value].toDouble()});
    return out;
}

BuildResult recost_billing_month(db::Connection &conn, int month, const purchasing::CostProgress &progress)
{
    return run_build(conn, [&](BuildResult &r) {
        // Apart, each is one step along the date index.
        const int first = conn.scalar(QStringLiteral("select min(开单日期) from c_xs")).toString().left(4).toInt();
        const int last = conn.scalar(QStringLiteral("select max(开单日期) from c_xs")).toString().left(4).toInt();
        // An empty c_xs gives null dates, which read as year 0 and stop here, before a condition
        // without ranges could be built.
        if (first <= 0 || last < first)
            return;
        QStringList ranges;
        QVariantList params;
        // Month 2 with years 2022 to 2024 gives three ranges and six parameters, added in step so
        // that each pair meets its own marks. Period::month takes care of leap days.
        for (int y = first; y <= last; ++y) {
            const Period p = Period::month(QDate(y, month, 1));
            ranges << QLatin1Char('(') + range_condition(QStringLiteral("开单日期")) + QLatin1Char(')');
            params << range_params(p);
        }
        // The outer brackets keep the joined ranges one condition wherever cbcl places them.
        const purchasing::CostRun run =
            purchasing::cbcl(conn, QLatin1Char('(') + ranges.join(QStringLiteral(" or ")) + QLatin1Char(')'), params,
                             progress);
        r.lotsNotFound = run.notUnique;
        // No work table is written here, so `rows` carries the number of lines given a cost.
        r.rows = run.assigned;
    });
}

QString margin_total_text(db::Connection &conn)
{
    Money total;
    bool any = false;
    // Freight and crane fees stay out of this figure, unlike in Sums, so it can differ from the
    // profit of the other analyses.
    each_line(conn,
              QStringLiteral("select 总金额, 成本金额 from c_xs where 总金额 is not null and 成本金额 is not null"), {},
              {QStringLiteral("总金额"), QStringLiteral("成本金额")}, [&](const QVariantList &l) {
                  total += money(l[0]) - money(l[1]);
                  any = true;
              });
    // `any` tells no lines from a zero result: the first shows "0", the second "0.00".
    return u(kMarginLabel).arg(any ? common::format_number(total.toDouble(), u"#,##0.00") : QStringLiteral("0"));
}

} // namespace analysis
