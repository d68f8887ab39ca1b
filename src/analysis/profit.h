#pragma once
// The profit analyses. Each 处理 is one transaction: it replaces the work
// table's rows of the period it builds, re-costs exactly the sales lines it is
// about to sum (purchasing::cbcl_period), sums them from v_xs_cbfx in
// common::Money and writes the rows with their gross profit and margin. The
// windows only show the stored rows (the *_rows functions) and what a build
// returned.
//
// Sums: a line's sales amount is 总金额, its cost 成本金额 + 运费 + 吊费 (an
// empty part counts 0); a key without any sales amount in the period gets no
// row. The margin is (sales - cost) / sales, empty when the sales are 0.
#include "db/outcome.h"
#include "db/lists/queryrows.h"
#include "purchasing/costassignment.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace db {
class Connection;
}

namespace analysis {

// Whose lines a total or a detail is about.
enum class Key {
    Customer,    // 购货单位, registered in t_yhda with 性质 "外"
    Supplier,    // the line's stock card's 供应商, registered with 性质 "上"
    Department,  // 销售部门, an organisation unit of t_jgsz
    Salesperson, // 业务员, a staff member of t_rybm other than "sys"
};

// Which date places a line in a period.
using LineDate = purchasing::CostDate; // Billing: 开单日期; Confirmation: 报表日期

// Both ends included.
struct Period {
    QDate from, to;
    static Period year(int y) { return {QDate(y, 1, 1), QDate(y, 12, 31)}; }
    static Period month(QDate d) { return {QDate(d.year(), d.month(), 1), QDate(d.year(), d.month(), d.daysInMonth())}; }
};

// What a build did besides its rows: the stock card numbers of the lines
// that kept their cost ("进货号重复!" is said for each, after the commit).
struct BuildResult {
    db::Outcome outcome;
    QStringList lotsNotFound;
    int rows = 0; // work-table rows written
};

// The names a key's totals are kept for, each once, in table order.
QStringList key_names(db::Connection &conn, Key key);

// The rankings (qm_xsfx, qm_xsfx_gys): the picked year's rows are replaced by
// one per registered partner with sales in the year; rq is the picked date.
BuildResult build_ranking(db::Connection &conn, Key partner, QDate picked, LineDate by);
db::QueryRows ranking_rows(db::Connection &conn, Key partner, int year);

// The assessments (qm_xskh_bm, qm_xskh_gr): every row is replaced by one per
// unit or staff member with sales in the range, in the order of key_names.
BuildResult build_assessment(db::Connection &conn, Key unit, Period range, LineDate by);
// Every row, or (`onlyName` given) the rows of that name.
db::QueryRows assessment_rows(db::Connection &conn, Key unit, const std::optional<QString> &onlyName = {});

// The line details (qm_xsfx_mx, qm_xsfx_mx_gys, qm_xskh_bm_mx, qm_xskh_gr_mx):
// one row per line of the key in the range with its summary text; rq is the
// line's date. A partner's rows of the range are replaced; a unit's or staff
// member's rows are replaced whatever their date. No re-cost: the lines'
// cost is taken as it stands.
BuildResult build_detail(db::Connection &conn, Key key, const QString &name, Period range, LineDate by);
db::QueryRows detail_rows(db::Connection &conn, Key key, const QString &name, Period range);

// The summary text of a line: number/product/规格/grade, the
// delivered quantity (or the note quantity and "没有实发！"), freight and crane fee.
QString line_summary(const QVariant &note, const QVariant &product, const QVariant &spec, const QVariant &grade,
                     const QVariant &noteQuantity, const QVariant &delivered, const QVariant &freight,
                     const QVariant &crane);

// The yearly statistics: qm_year_xstjfx by confirmation month, qm_year_xstj by
// billing month (optionally delivered lines only). A build replaces the
// picked month's row of the picked year.
enum class YearTable { Delivery, Billing };
BuildResult build_month(db::Connection &conn, YearTable table, QDate picked, bool deliveredOnly);
db::QueryRows year_rows(db::Connection &conn, YearTable table, int year);

// The chart's points: the month of each statistics row of the year (by
// confirmation month) and its gross profit without VAT, in date order.
struct ChartPoint {
    int month = 0;
    double value = 0;
};
QList<ChartPoint> chart_points(db::Connection &conn, int year);

// The margin tool: re-costs the lines billed in the month number of every
// year (one transaction; progress from 1 to the line count).
BuildResult recost_billing_month(db::Connection &conn, int month, const purchasing::CostProgress &progress = {});
// Sales amount less cost amount of every line that has both, as the label
// shows it: "销售毛利： 1,234,567.89 元", "销售毛利： 0 元" without such a line.
QString margin_total_text(db::Connection &conn);

} // namespace analysis
