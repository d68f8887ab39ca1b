/*
 * Records what the warehouse received on an order line's c_jh row and reads the lists its window
 * works from. confirm_receipt checks the typed boxes, then inside one run_write call locks the
 * card, passes its stored figures to receipt_figures, checks the results and updates the row.
 * receipt_figures touches no database and leaves the balance rule to left_after_receipt, so
 * earlier draws survive both a first and a repeated receipt. receipt_list and receipt_lookup only
 * read.
 */
#include "purchasing/receipt.h"

#include "purchasing/enginesupport.h"
#include "purchasing/purchaseorder.h"
#include "purchasing/stockmoves.h"
#include "purchasing/texts.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "db/dialect.h"
#include "db/transaction.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

#include <stdexcept>

namespace purchasing {

namespace {

QString tr8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Stock already drawn stays drawn: a card received at 10 with balance 7 has 3 gone, so a new
// receipt of 12 leaves 12 - (10 - 7) = 9. With the default CardBefore nothing was drawn and the
// balance equals the received quantity.
ReceiptFigures receipt_figures(const QString &typedQuantity, const QString &typedPieces, double price,
                               const CardBefore &before)
{
    ReceiptFigures f;
    f.quantity = quantity_value(typedQuantity);
    f.pieces = common::typed_quantity(typedPieces);
    // amount_value takes texts, so the price is turned back into one; the quantity is the typed
    // text, not the four-decimal f.quantity.
    f.amount = amount_value(common::plain_number(price), typedQuantity);
    f.balance = left_after_receipt(common::Money::fromDouble(f.quantity), before.received, before.balance).toDouble();
    f.piecesLeft =
        left_after_receipt(common::Money::fromDouble(f.pieces), before.receivedPieces, before.piecesLeft).toDouble();
    return f;
}

db::Outcome confirm_receipt(db::Connection &conn, const ReceiptEntry &e)
{
    const QString number = trim_spaces(e.number);
    const auto refused = [](const QString &text) {
        return db::Outcome::refused(text, tr8(kTitleSystemBang), platform::Icon::None);
    };
    // Only an exactly empty box is refused; one holding blanks passes. The number is not tested
    // here, an unknown one ends at the card lookup below.
    if (e.quantity.isEmpty() || e.warehouse.isEmpty() || e.keeper.isEmpty())
        return refused(tr8(kReceiptEmptyField));
    // The typed figures are checked before the write starts; those that depend on the card can
    // only be checked once it is read.
    if (const QString bad = common::out_of_range_text({{QStringLiteral("实收数量"), common::leading_number(e.quantity)},
                                                       {QStringLiteral("实收件数"), common::leading_number(e.pieces)}});
        !bad.isEmpty())
        return shell::unstorable(bad);
    const shell::WriteFailure failure{tr8(kReceiptFailed).arg(number), tr8(kTitlePrompt), platform::Icon::Information,
                                      tr8(kLogReceiptError),
                                      shell::app().login.userName + QLatin1Char('/') + number, 0};
    return shell::run_write(conn, failure, [&] {
        db::Recordset card;
        // Locked until the commit: the new balance is computed from this row.
        card.open(QStringLiteral("select 估计进价, 入库数量, 入库件数, 当前库存, 当前件数 from c_jh where 进货号=?")
                      + db::dialect::lock_rows(conn.backend()),
                  conn, db::Recordset::Lock::ReadOnly, {number});
        // Several rows under one number are refused like none at all, so the update by number
        // below cannot rewrite a second card.
        if (card.recordCount() != 1)
            return db::Outcome::notFound(tr8(kReceiptNoCard), tr8(kTitleSystemBang), platform::Icon::None);
        const QVariant price = card.value(QStringLiteral("估计进价"));
        const CardBefore before{card.value(QStringLiteral("入库数量")), card.value(QStringLiteral("入库件数")),
                                card.value(QStringLiteral("当前库存")), card.value(QStringLiteral("当前件数"))};
        card.close();
        // A null price would convert to 0 and the receipt would be stored with an amount of 0.
        if (price.isNull())
            throw std::runtime_error("估计进价为空，无法计算入库金额");
        const ReceiptFigures f = receipt_figures(e.quantity, e.pieces, price.toDouble(), before);
        // Must stay ahead of the update, so that a refusal leaves the card untouched.
        if (const QString bad = common::out_of_range_text({{QStringLiteral("入库金额"), f.amount},
                                                           {QStringLiteral("当前库存"), f.balance},
                                                           {QStringLiteral("当前件数"), f.piecesLeft}});
            !bad.isEmpty())
            return refused(bad);
        // The receipt columns are replaced, not added to, so confirming again corrects the earlier
        // receipt. 传送标记=0 marks the card as changed.
        conn.execute(QStringLiteral("update c_jh set 入库数量=?, 入库件数=?, 入库日期=?, 仓库=?, 当前库存=?, 当前件数=?, "
                                    "入库员=?, 库位编号=?, 入库金额=?, 传送标记=0 where 进货号=?"),
                     {f.quantity, f.pieces, common::iso_date(e.date), trim_spaces(e.warehouse), f.balance,
                      f.piecesLeft, trim_spaces(e.keeper), trim_spaces(e.place), f.amount, number});
        shell::write_log(conn, tr8(kLogReceipt), QStringLiteral("入库卡号/") + number, 0);
        return db::Outcome::done(tr8(kReceiptDone).arg(number), tr8(kTitlePrompt), platform::Icon::Information)
            .numbered(number);
    });
}

db::QueryRows receipt_list(db::Connection &conn, const QString &currentDocKey)
{
    // A 17-character key loses just its "T". The date condition of the other branch does not apply
    // here.
    if (currentDocKey.startsWith(QLatin1Char('T')))
        return db::query_rows(conn, QStringLiteral("select * from v_c_jh_rk where 进货号=?"),
                                      {currentDocKey.right(16)});
    // An unreceived line may hold either null or an empty text as its date, so both are tested.
    return db::query_rows(
        conn, QStringLiteral("select * from v_c_jh_rk where 入库日期 is null or 入库日期 = '' order by 进货号"));
}

db::QueryRows receipt_lookup(db::Connection &conn, const QString &typedNumber)
{
    // No condition on the receipt date, so lines already received are found too.
    return db::query_rows(
        conn,
        QStringLiteral("select 进货号,供应商,输入日期,原进货合同,产品名称,产品编码,规格,材质,数量,件数,单位,进货员,"
                       "入库日期,入库数量,入库件数,入库金额,仓库,库位编号,入库员,打印 from c_jh where 进货号=?"),
        {trim_spaces(typedNumber)});
}

} // namespace purchasing
