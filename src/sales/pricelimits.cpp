/*
 * Reads stock cards for the price window and writes their 销售限价. Both lists share one column set
 * and differ in their conditions. Both writes check their input before the transaction opens, then
 * pair each card's update with an audit record inside it, so a limit and its record stand or fall
 * together.
 */
#include "sales/pricelimits.h"

#include "common/numbers.h"
#include "db/connection.h"
#include "db/like.h"
#include "purchasing/texts.h"
#include "shell/auditlog.h"
#include "shell/writes.h"

namespace sales {

namespace {

QString listSelect()
{
    // The column order is also the grid's: the price window finds its cells by position in
    // kLimitListColumns. The closing space lets callers append their where directly.
    return QStringLiteral("select ") + kLimitListColumns.join(QStringLiteral(", ")) + QStringLiteral(" from c_jh ");
}

QString prefix(const QString &typed)
{
    return db::like_prefix(purchasing::trim_spaces(typed));
}

QString cardDetail(const QString &number)
{
    return QStringLiteral("进货号=") + number;
}

// A failed limit change is told; no error record is written for it.
shell::WriteFailure limitFailure()
{
    return {u(kLimitFailed), u(kTitlePrompt), platform::Icon::Information};
}

db::Outcome refusal(const QString &text)
{
    return db::Outcome::refused(text, u(kTitlePrompt));
}

} // namespace

db::QueryRows cards_without_limit(db::Connection &conn)
{
    // The brackets keep the received test on both cases; without them, and would bind only to the
    // test for 0.
    return db::query_rows(conn, listSelect() + QStringLiteral("where (销售限价 is null or 销售限价=0) and 入库数量>0 "
                                                              "order by 进货号"));
}

db::QueryRows query_cards(db::Connection &conn, const QString &codeText, const QString &originText,
                          const QString &specText)
{
    // The escape clause belongs to a single like, so it is repeated with each of the three. The
    // values are bound in the order of the question marks: code, origin, specification.
    const QString like = QStringLiteral(" like ?") + QLatin1String(db::kLikeEscape);
    return db::query_rows(conn,
                          listSelect() + QStringLiteral("where 产品编码") + like + QStringLiteral(" and 产地") + like
                              + QStringLiteral(" and 入库数量>0 and 标记=0 and 规格") + like
                              + QStringLiteral(" order by 进货号"),
                          {prefix(codeText), prefix(originText), prefix(specText)});
}

db::Outcome set_limit(db::Connection &conn, const QString &cardText, const QString &priceText)
{
    const QString card = purchasing::trim_spaces(cardText);
    if (card.isEmpty())
        return refusal(u(kLimitNoCard));
    if (purchasing::trim_spaces(priceText).isEmpty())
        return refusal(u(kLimitNoPrice));
    // A text such as "12.5元" gives 12.5, and one without a leading number gives 0, which puts the
    // card back among those without a limit.
    const double price = common::leading_number(priceText);
    if (const QString bad = common::out_of_range_text({{QStringLiteral("销售价格"), price}}); !bad.isEmpty())
        return refusal(bad);
    return shell::run_write(conn, limitFailure(), [&] {
        // Anything but exactly one updated row ends the write before the audit record.
        if (conn.execute(QStringLiteral("update c_jh set 销售限价=? where 进货号=?"), {price, card}) != 1)
            return db::Outcome::notFound(u(kLimitCardMissing).arg(card), u(kTitlePrompt));
        shell::write_log(conn, u(kLogLimit), cardDetail(card), 0);
        return db::Outcome::done(u(kLimitSaved), u(kTitleSystemBang));
    });
}

db::Outcome change_limits(db::Connection &conn, BulkChange change, const QStringList &cardNumbers,
                          const QString &amountText, const BulkProgress &progress)
{
    if (cardNumbers.isEmpty() || amountText.isEmpty())
        return db::Outcome::refused({});
    const double amount = common::leading_number(amountText);
    if (const QString bad = common::out_of_range_text({{u(change == BulkChange::Add ? "价格加价" : "修改价格"), amount}});
        !bad.isEmpty())
        return refusal(bad);
    // With an amount of 5, a limit of 100 becomes 105 under Add and 5 under Set.
    const QString sql = change == BulkChange::Add
                            ? QStringLiteral("update c_jh set 销售限价=销售限价+? where 进货号=?")
                            : QStringLiteral("update c_jh set 销售限价=? where 进货号=?");
    const QString event = u(change == BulkChange::Add ? kLogBulkAdd : kLogBulkSet);
    return shell::run_write(conn, limitFailure(), [&] {
        int done = 0;
        // If the third of five cards is missing, the first two updates and their records are
        // undone as well. Under Add, a number listed twice would be raised twice.
        for (const QString &text : cardNumbers) {
            const QString card = purchasing::trim_spaces(text);
            if (conn.execute(sql, {amount, card}) != 1)
                return db::Outcome::notFound(u(kLimitCardMissing).arg(card), u(kTitlePrompt));
            shell::write_log(conn, event, cardDetail(card), 0);
            // The callback is optional, and calling an empty std::function would throw.
            if (progress)
                progress(++done, int(cardNumbers.size()));
        }
        return db::Outcome::done();
    });
}

} // namespace sales
