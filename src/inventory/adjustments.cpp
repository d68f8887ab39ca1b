/*
 * Books one gain or loss note against a closed stock card and lists the notes of a month or a
 * year. Saving trims and range-checks the typed values before touching the database, then makes
 * both card checks and the insert inside one run_write call. The two lists share a single query
 * over a half-open span of dates, whose bounds come from month_range in the closing code.
 */
#include "inventory/adjustments.h"

#include "inventory/closing.h"
#include "inventory/texts.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

#include <stdexcept>

namespace inventory {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

db::Outcome save_adjustment(db::Connection &conn, const AdjustmentNote &n)
{
    const QString card = n.card.trimmed();
    const QString title = u(kTitleSystem);
    if (card.isEmpty())
        return db::Outcome::refused(u(kPickClosedCard), title);
    // Only the number at the start of the text counts, and text without one gives 0, which is
    // stored as a quantity of 0.
    const double quantity = common::leading_number(n.quantity.trimmed());
    if (const QString tooBig = common::out_of_range_text({{QStringLiteral("数量"), quantity}}); !tooBig.isEmpty())
        return shell::unstorable(tooBig);
    return shell::run_write(conn, {.text = u(kAdjustmentFailed), .title = title}, [&] {
        if (conn.scalar(QStringLiteral("select count(*) from c_jh where 进货号 = ? and 标记 = 1"), {card}).toInt() != 1)
            return db::Outcome::refused(u(kNoClosedCard), title);
        if (conn.scalar(QStringLiteral("select count(*) from qm_tzd where jhh = ?"), {card}).toInt() != 0)
            return db::Outcome::refused(u(kAlreadyAdjusted), title);
        // Values bind by position: grade goes into cz, which the lists show as 材质, and quality
        // into dj, shown as 等级. Changing the column list means changing the values in step.
        if (conn.execute(QStringLiteral("insert into qm_tzd (jhh, tzrq, fgs, cp, bm, gg, cz, dj, ys, sl, gys, tzr) "
                                        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         {card, common::iso_date(n.date), n.branch.trimmed(), n.product.trimmed(), n.code.trimmed(),
                          n.spec.trimmed(), n.grade.trimmed(), n.quality.trimmed(), n.colour.trimmed(), quantity,
                          n.supplier.trimmed(), n.maker.trimmed()})
            != 1)
            throw std::runtime_error("qm_tzd: no row inserted");
        return db::Outcome::done(u(kAdjustmentSaved));
    });
}

namespace {

// The notes dated from `first` up to the day before `next`.
db::QueryRows adjustments_between(db::Connection &conn, const QString &first, const QString &next)
{
    return db::query_rows(conn,
                          QStringLiteral("select jhh as 进货号, tzrq as 调整日期, fgs as 部门, cp as 产品, bm as 编码, gg as 规格, "
                                         "cz as 材质, dj as 等级, ys as 颜色, sl as 数量, gys as 供应商, tzr as 制单人 "
                                         "from qm_tzd where tzrq >= ? and tzrq < ? order by tzrq, jhh"),
                          {first, next});
}

} // namespace

db::QueryRows adjustments_of_month(db::Connection &conn, int year, int month)
{
    const MonthRange m = month_range(year, month);
    return adjustments_between(conn, m.first, m.next);
}

db::QueryRows adjustments_of_year(db::Connection &conn, int year)
{
    // The end is the next year's first day and is itself excluded: 2024 runs from 1 January 2024
    // up to 1 January 2025.
    return adjustments_between(conn, month_range(year, 1).first, month_range(year + 1, 1).first);
}

} // namespace inventory
