/*
 * Lists, checks and stores the rows that open a year in qm_jxc, and finds a product's name from
 * its code. save_year_start takes the texts of the entry boxes and inserts or rewrites one row,
 * while year_start_row turns a stored row back into such texts by its serial. Saving and listing
 * meet in kYearStartMark: the save writes it into 库存数 and year_start_rows selects on it.
 */
#include "statements/yearstart.h"

#include "statements/generation.h"
#include "statements/texts.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "db/like.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

namespace statements {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Shared by both reads of qm_jxc. year_start_row finds its cells by these names, so a name dropped
// here would leave its indexOf with -1.
const char *const kColumns = "流水号,颜色,年初数,物资名称,物资代码,规格,材质,等级,期初数,本期进货数,累计进货数,本期销售数,"
                             "累计销售数,报表日期,分公司,库存数,供货单位名称,调整数,累计调整数,加工数,累计加工数,库存金额";

QString plain(double v)
{
    return common::plain_number(v);
}

} // namespace

// The date is worked out from `today`: any day in 2024 asks for 2023-12-31. Rows of that date with
// another 库存数 stay out.
db::QueryRows year_start_rows(db::Connection &conn, const QDate &today)
{
    return db::query_rows(conn,
                          QStringLiteral("select ") + u(kColumns)
                              + QStringLiteral(" from qm_jxc where 报表日期=? and 库存数=? order by 流水号"),
                          {common::iso_date(QDate(today.year() - 1, 12, 31)), kYearStartMark});
}

db::Outcome save_year_start(db::Connection &conn, const YearStartFields &f, std::optional<qint64> serial)
{
    // The branch is the one field missing from this list, so it may be stored empty.
    for (const QString *box : {&f.code, &f.name, &f.spec, &f.grade, &f.klass, &f.opening, &f.colour, &f.date, &f.received,
                               &f.sold, &f.supplier})
        if (box->isEmpty())
            return db::Outcome::refused(u(kNotEmpty), {}, platform::Icon::Information);
    const QDate date = common::parse_date(f.date.trimmed());
    if (!date.isValid())
        return db::Outcome::refused(u(kDateWrong), {}, platform::Icon::Information);
    const double opening = common::leading_number(f.opening);
    const double received = common::leading_number(f.received);
    const double sold = common::leading_number(f.sold);
    // Checked before run_write, so an out-of-range number is refused with its column's name and no
    // statement is sent.
    const QString range = common::out_of_range_text({{u("年初数"), opening}, {u("累计进货数"), received}, {u("累计销售数"), sold}});
    if (!range.isEmpty())
        return shell::unstorable(range);
    // The order is that of the placeholders in both the update and the insert below: 13 values,
    // the mark last. A column moved in one place must move in all three. The supplier is trimmed
    // before it is cut, so leading spaces do not use up its four characters.
    const QVariantList values{f.code.trimmed(),  f.name.trimmed(),  f.spec.trimmed(),   f.grade.trimmed(),
                              f.klass.trimmed(), opening,           f.colour.trimmed(), common::iso_date(date),
                              received,          sold,              f.branch.trimmed(), f.supplier.trimmed().left(4),
                              kYearStartMark};
    const QString columns = u("物资代码=?,物资名称=?,规格=?,材质=?,等级=?,年初数=?,颜色=?,报表日期=?,累计进货数=?,累计销售数=?,"
                              "分公司=?,供货单位名称=?,库存数=?");
    // A serial number no row can have: the server would refuse the statement.
    if (serial && !common::integer_key(double(*serial)))
        return db::Outcome::notFound(u(kChangeMissing), u(kTitlePrompt), platform::Icon::Information);
    return shell::run_write(conn, {.text = u(kSaveFailed), .title = u(kTitlePrompt)}, [&] {
        if (serial) {
            QVariantList params = values;
            params << *serial;
            // The serial is bound after the 13 values because its placeholder comes last. A count
            // of 0 is reported as a missing row.
            if (conn.execute(QStringLiteral("update qm_jxc set ") + columns + QStringLiteral(" where 流水号=?"), params) == 0)
                return db::Outcome::notFound(u(kChangeMissing), u(kTitlePrompt), platform::Icon::Information);
            return db::Outcome::done(u(kChanged), u(kTitlePrompt), platform::Icon::Information);
        }
        conn.execute(u("insert into qm_jxc (物资代码,物资名称,规格,材质,等级,年初数,颜色,报表日期,累计进货数,累计销售数,分公司,"
                       "供货单位名称,库存数) values (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                     values);
        return db::Outcome::done(u(kSaved), u(kTitlePrompt), platform::Icon::Information);
    });
}

std::optional<YearStartFields> year_start_row(db::Connection &conn, qint64 serial)
{
    const db::QueryRows rows = db::query_rows(conn, QStringLiteral("select ") + u(kColumns) + QStringLiteral(" from qm_jxc where 流水号=?"),
                                              {serial});
    if (rows.empty())
        return std::nullopt;
    // Numbers go through plain_number and everything else is trimmed text, so the boxes can be
    // handed back to save_year_start.
    auto cell = [&](const char *name) {
        const QVariant v = rows.rows.first().at(rows.columns.indexOf(u(name)));
        return common::is_number(v) ? plain(v.toDouble()) : v.toString().trimmed();
    };
    // Filled by position in the order YearStartFields declares: supplier before branch. All are
    // strings, so the compiler would not notice a swap.
    return YearStartFields{cell("物资代码"), cell("物资名称"), cell("规格"),     cell("材质"),     cell("等级"),
                           cell("年初数"),   cell("颜色"),     cell("报表日期"), cell("累计进货数"), cell("累计销售数"),
                           cell("供货单位名称"), cell("分公司")};
}

} // namespace statements

namespace statements {

QString product_name_for_code(db::Connection &conn, const QString &typedCode)
{
    // Two rows are enough to tell one match from several: with codes A10 and A11, typing "A1"
    // reads both and gives an empty name, while "A10" gives the name.
    const db::QueryRows rows = db::query_rows(conn, QStringLiteral("select 名称 from pc_cp where 编码 like ?") + db::kLikeEscape
                                                        + QStringLiteral(" limit 2"),
                                              {db::like_prefix(typedCode.trimmed())});
    return rows.rows.size() == 1 ? rows.rows.first().first().toString().trimmed() : QString();
}

} // namespace statements
