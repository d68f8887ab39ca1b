/*
 * Closes and reopens stock cards in c_jh and lists the candidates for closing and the cards
 * already closed. The column 标记 carries the state: 0 is open, 1 is closed, and the lists select on
 * it. Closing reads the mark under a row lock, then writes the mark, the negated balance, the day
 * and the user in a single update; reopening resets only the mark. Date spans include their first
 * day and exclude their last, with month_range giving the bounds for a calendar month.
 */
#include "inventory/closing.h"

#include "inventory/texts.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/like.h"
#include "db/textprefix.h"
#include "shell/options.h"
#include "shell/writes.h"

namespace inventory {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

const QString kClosingColumns =
    QStringLiteral("进货号, 质保书号, 产品名称, 产品编码, 规格, 材质, 当前库存, 销售限价, 产地, 库位编号, 入库日期");

// The card's closing mark, read for rewriting; empty when there is no such card.
QVariant closing_mark(db::Connection &conn, const QString &number)
{
    // The lock clause for the backend in use keeps the row from changing between this read and the
    // caller's update, so call it inside the transaction that does the update.
    const db::QueryRows r = db::query_rows(
        conn, QStringLiteral("select 标记 from c_jh where 进货号 = ?") + db::dialect::lock_rows(conn.backend()), {number});
    if (r.rows.size() != 1)
        return {};
    const QVariant mark = r.rows.front().at(int(r.columns.indexOf(QStringLiteral("标记"))));
    // A null mark is returned as 0, because an invalid variant is what tells close_card that no
    // card was found.
    return mark.isNull() ? QVariant(0) : mark;
}

} // namespace

double closing_threshold()
{
    // Blank text gives 0, and closing_list then offers only cards whose balance is zero or
    // negative.
    return common::leading_number(shell::write_off_minimum_text().trimmed());
}

db::QueryRows closing_list(db::Connection &conn, const QString &branch, double threshold)
{
    // A card with a null 当前库存 is not listed, since comparing null with the threshold is never true
    // in SQL.
    return db::query_rows(conn,
                          QStringLiteral("select ") + kClosingColumns +
                              QStringLiteral(" from c_jh where 分公司 = ? and 标记 = 0 and 当前库存 <= ? order by 进货号"),
                          {branch.trimmed(), threshold});
}

db::QueryRows closed_cards(db::Connection &conn, const QString &typed)
{
    QVariantList params;
    QString where = QStringLiteral("标记 = 1");
    // prefix_condition adds its own values to params as it builds the text, so its condition must
    // be appended in the same order. An empty result leaves the mark as the only condition.
    if (const QString range = db::prefix_condition(QStringLiteral("进货号"), db::search_text(typed).trimmed(), params); !range.isEmpty())
        where += QStringLiteral(" and ") + range;
    return db::query_rows(conn, QStringLiteral("select ") + kClosingColumns + QStringLiteral(" from c_jh where ") +
                                    where + QStringLiteral(" order by 进货号"),
                          params);
}

db::QueryRows receipt_lookup(db::Connection &conn, const QString &organisation, const QString &typed)
{
    // The organisation goes in first because its placeholder comes first in the statement; the
    // prefix values follow it.
    QVariantList params{organisation.trimmed()};
    QString where = QStringLiteral("进货分公司 = ? and 入库单号 not like '%+%'");
    if (const QString range = db::prefix_condition(QStringLiteral("入库单号"), db::search_text(typed).trimmed(), params); !range.isEmpty())
        where += QStringLiteral(" and ") + range;
    return db::query_rows(conn, QStringLiteral("select * from v_rkd_kkxh where ") + where +
                                    QStringLiteral(" order by 入库单号"),
                          params);
}

db::Outcome close_card(db::Connection &conn, const QString &typed, const QString &user, const QDate &day)
{
    const QString number = typed.trimmed();
    if (number.isEmpty())
        return db::Outcome::refused(u(kPickCardFirst));
    return shell::run_write(conn, {.text = u(kClosingFailed), .title = u(kTitlePrompt)}, [&] {
        const QVariant mark = closing_mark(conn, number);
        if (!mark.isValid())
            return db::Outcome::notFound(u(kNoSuchCard), u(kTitlePrompt));
        // The mark is tested before the update so that a second closing cannot overwrite the first
        // one's quantity, day and user.
        if (mark.toInt() != 0)
            return db::Outcome::refused(u(kAlreadyClosed), u(kTitlePrompt));
        // A balance of 3.5 is booked as -3.5, a loss, and a balance of -2 as 2, a gain; a null
        // balance counts as 0. 当前库存 itself is left alone, and the closed-card lists rely on that
        // when they filter on a balance other than 0.
        const int changed = conn.execute(
            QStringLiteral("update c_jh set 标记 = 1, 溢亏数量 = -coalesce(当前库存, 0), 销卡日期 = ?, 销卡人 = ? "
                           "where 进货号 = ? and 标记 = 0"),
            {common::iso_date(day), user.trimmed(), number});
        if (changed != 1)
            return db::Outcome::notFound(u(kNoSuchCard), u(kTitlePrompt));
        return db::Outcome::done(u(kClosed));
    });
}

db::Outcome reopen_card(db::Connection &conn, const QString &typed)
{
    const QString number = typed.trimmed();
    if (number.isEmpty())
        return db::Outcome::refused(u(kPickCardFirst));
    return shell::run_write(conn, {.text = u(kReopeningFailed), .title = u(kTitlePrompt)}, [&] {
        // Although 销卡日期 and 溢亏数量 stay filled, the card leaves the gain and loss lists at once,
        // because they also require 标记 = 1.
        if (conn.execute(QStringLiteral("update c_jh set 标记 = 0 where 进货号 = ?"), {number}) != 1)
            return db::Outcome::notFound(u(kNoSuchCard), u(kTitlePrompt));
        return db::Outcome::done(u(kReopened));
    });
}

db::QueryRows gain_loss_list(db::Connection &conn, const QDate &from, const QDate &until)
{
    QVariantList params{common::iso_date(from)};
    QString where = QStringLiteral("标记 = 1 and 销卡日期 >= ?");
    // The end day is excluded, so a single day, 5 March, is asked for with 5 March and 6 March.
    // The condition and its parameter are added together to keep placeholders and values matched.
    if (until.isValid()) {
        where += QStringLiteral(" and 销卡日期 < ?");
        params << common::iso_date(until);
    }
    return db::query_rows(conn,
                          QStringLiteral("select 进货号, 入库日期, 分公司, 产品名称, 规格, 材质, 等级, 颜色, 当前库存, 溢亏数量 "
                                         "from c_jh where ") +
                              where + QStringLiteral(" and 当前库存 <> 0 order by 销卡日期, 进货号"),
                          params);
}

MonthRange month_range(int year, int month)
{
    // addMonths carries over the year: December 2024 gives 1 December 2024 and 1 January 2025.
    // Comparing with "before the next first day" spares callers the length of the month.
    const QDate first(year, month, 1);
    return {common::iso_date(first), common::iso_date(first.addMonths(1))};
}

db::QueryRows closed_in_month(db::Connection &conn, int year, int month)
{
    const MonthRange m = month_range(year, month);
    return db::query_rows(conn,
                          QStringLiteral("select 进货号, 入库日期, 分公司, 产品名称, 产品编码, 规格, 材质, 等级, 颜色, 当前库存, "
                                         "溢亏数量, 供应商 from c_jh where 标记 = 1 and 销卡日期 >= ? and 销卡日期 < ? "
                                         "and 当前库存 <> 0 order by 销卡日期, 进货号"),
                          {m.first, m.next});
}

} // namespace inventory
