/*
 * Searches stock cards by prefix and stores a corrected purchase price for one of them.
 * verify_price checks its input before it opens the write, then inside one transaction locks the
 * card, computes the amount, updates the card, writes the audit record and has cbcl re-cost the
 * sales lines. A refusal comes back as an outcome.
 */
#include "purchasing/priceverification.h"

#include "purchasing/enginesupport.h"
#include "purchasing/texts.h"

#include "common/numbers.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/like.h"
#include "db/lists/queryrows.h"
#include "db/recordset.h"
#include "db/textprefix.h"
#include "db/dialect.h"
#include "db/transaction.h"
#include "shell/auditlog.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

namespace purchasing {

db::QueryRows price_search(db::Connection &conn, const QString &codeText, const QString &originText,
                           const QString &specText)
{
    const QString like = QStringLiteral(" like ?") + QLatin1String(db::kLikeEscape);
    // The window qm_rkd_jg reads these columns by position, so a column added or moved here must
    // be matched in its Col values.
    QString sql = QStringLiteral(
        "select 进货号,输入日期,进货方式,供应商,原进货合同,产品名称,产品编码,规格,材质,颜色,数量,单位,进货员,入库数量,"
        "仓库,入库日期,当前库存,估计进价,销售限价,入库员,产地,库位编号,标记 from c_jh "
        "where 产品编码") + like + QStringLiteral(" and 产地") + like;
    // The values must stand in the order of the question marks. prefix_condition is given the same
    // list, so its condition joins the text before the one for 规格.
    QVariantList params{db::like_prefix(trim_spaces(codeText)), db::like_prefix(trim_spaces(originText))};
    // The code's range lets the index find the cards; the like decides.
    const QString codeRange = db::prefix_condition(QStringLiteral("产品编码"), trim_spaces(codeText), params, true);
    if (!codeRange.isEmpty())
        sql += QStringLiteral(" and ") + codeRange;
    // An empty box leaves the condition out, so cards whose 规格 is NULL are listed too; a like
    // never matches NULL.
    if (!specText.isEmpty()) {
        sql += QStringLiteral(" and 规格") + like;
        params << db::like_prefix(trim_spaces(specText));
    }
    sql += QStringLiteral(" order by 进货号");
    return db::query_rows(conn, sql, params);
}

VerifyResult verify_price(db::Connection &conn, const QString &numberText, const QString &priceText,
                          const CostProgress &progress)
{
    const auto info = platform::Icon::Information;
    if (numberText.isEmpty())
        return {db::Outcome::refused(QString::fromUtf8(kPriceNoCard), QString::fromUtf8(kPriceTitle), info), {}};
    if (priceText.isEmpty())
        return {db::Outcome::refused(QString::fromUtf8(kPriceNoPrice), QString::fromUtf8(kPriceTitle), info), {}};
    const QString number = trim_spaces(numberText);
    const double price = common::leading_number(priceText);
    if (const QString bad = common::out_of_range_text({{QStringLiteral("核实价格"), price}}); !bad.isEmpty())
        return {shell::unstorable(bad), {}};
    // Declared outside the lambda because run_write hands back only the outcome.
    CostRun cost;
    // The number is joined in with +, so the %1 after it stays open for the error text.
    const shell::WriteFailure failure{QStringLiteral("%1"), {}, info, QString::fromUtf8(kLogPriceVerified),
                                      QStringLiteral("进货号/") + number + QStringLiteral("/%1")};
    db::Outcome outcome = shell::run_write(conn, failure, [&] {
        db::Recordset card;
        // Locked until the commit: the amount is computed from this row's quantity.
        card.open(QStringLiteral("select 入库数量, 数量 from c_jh where 进货号=?") + db::dialect::lock_rows(conn.backend()),
                  conn, db::Recordset::Lock::ReadOnly, {number});
        // More than one card with the number is treated like none, because the update below would
        // change them all.
        if (card.recordCount() != 1)
            return db::Outcome::notFound(QString::fromUtf8(kPriceCardGone).arg(number), QString::fromUtf8(kPriceTitle),
                                         info);
        // The received quantity counts first, and the ordered one only when it is NULL. A received
        // quantity of 0 is not NULL and gives an amount of 0.
        QVariant quantity = card.value(QStringLiteral("入库数量"));
        if (quantity.isNull())
            quantity = card.value(QStringLiteral("数量"));
        card.close();
        if (quantity.isNull())
            throw db::Error(QStringLiteral("进货号 %1 没有数量，无法计算入库金额").arg(number));
        // A price of 3500 and a quantity of 12.5 give 43750. The price passed its range check
        // above, but the product can still be too large for the column.
        const double amount = quantity.toDouble() * price;
        if (const QString bad = common::out_of_range_text({{QStringLiteral("入库金额"), amount}}); !bad.isEmpty())
            return shell::unstorable(bad);
        conn.execute(QStringLiteral("update c_jh set 估计进价=?, 入库金额=? where 进货号=?"), {price, amount, number});
        shell::write_log(conn, QString::fromUtf8(kLogPriceVerified), QStringLiteral("进货号/") + number, 0);
        // Comes after the update on the same connection, so the re-costing can already see the new
        // price within the transaction.
        cost = cbcl(conn, QStringLiteral("进货单号=?"), {number}, progress);
        return db::Outcome::done(QString::fromUtf8(kPriceDone), QString::fromUtf8(kPriceDoneTitle), info);
    });
    return {std::move(outcome), std::move(cost)};
}

} // namespace purchasing
