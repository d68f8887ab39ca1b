#include "purchasing/receipt.h"

#include "purchasing/enginesupport.h"
#include "purchasing/purchaseorder.h"
#include "purchasing/texts.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "db/dialect.h"
#include "db/transaction.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"

#include <stdexcept>

namespace purchasing {

namespace {

QString tr8(const char *text)
{
    return QString::fromUtf8(text);
}

double nz(const QVariant &v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

} // namespace

ReceiptFigures receipt_figures(const QString &typedQuantity, const QString &typedPieces, double price,
                               const CardBefore &before)
{
    ReceiptFigures f;
    f.quantity = quantity_value(typedQuantity);
    f.pieces = common::leading_number(typedPieces);
    f.amount = amount_value(common::plain_number(price), typedQuantity);
    const double drawn = before.received.isNull() ? 0.0 : nz(before.received) - nz(before.balance);
    const double piecesDrawn =
        before.receivedPieces.isNull() ? 0.0 : nz(before.receivedPieces) - nz(before.piecesLeft);
    // With nothing drawn the balances are the received figures themselves;
    // only a difference is cleared of the noise of the subtraction.
    f.balance = drawn == 0 ? f.quantity : common::round_to(f.quantity - drawn, 4, common::Rounding::HalfAwayFromZero);
    f.piecesLeft =
        piecesDrawn == 0 ? f.pieces : common::round_to(f.pieces - piecesDrawn, 4, common::Rounding::HalfAwayFromZero);
    return f;
}

QString ReceiptResult::message() const
{
    switch (status) {
    case ReceiptStatus::Received: return tr8(kReceiptDone).arg(number);
    case ReceiptStatus::EmptyField: return tr8(kReceiptEmptyField);
    case ReceiptStatus::NoCard: return tr8(kReceiptNoCard);
    case ReceiptStatus::Failed: return tr8(kReceiptFailed).arg(number);
    }
    return {};
}

const char *ReceiptResult::title() const
{
    return status == ReceiptStatus::Received || status == ReceiptStatus::Failed ? kTitlePrompt : kTitleSystemBang;
}

ReceiptResult confirm_receipt(db::Connection &conn, const ReceiptEntry &e)
{
    ReceiptResult r;
    r.number = trim_spaces(e.number);
    if (e.quantity.isEmpty() || e.warehouse.isEmpty() || e.keeper.isEmpty()) {
        r.status = ReceiptStatus::EmptyField;
        return r;
    }
    try {
        r.status = db::retrying(conn, [&] {
            db::Transaction tx(conn);
            db::Recordset card;
            // Locked until the commit: the new balance is computed from this row.
            card.open(QStringLiteral("select 估计进价, 入库数量, 入库件数, 当前库存, 当前件数 from c_jh where 进货号=?")
                          + db::dialect::lock_rows(conn.backend()),
                      conn, db::Recordset::Lock::ReadOnly, {r.number});
            if (card.recordCount() != 1) {
                card.close();
                tx.commit();
                return ReceiptStatus::NoCard;
            }
            const QVariant price = card.value(QStringLiteral("估计进价"));
            const CardBefore before{card.value(QStringLiteral("入库数量")), card.value(QStringLiteral("入库件数")),
                                    card.value(QStringLiteral("当前库存")), card.value(QStringLiteral("当前件数"))};
            card.close();
            if (price.isNull())
                throw std::runtime_error("估计进价为空，无法计算入库金额");
            const ReceiptFigures f = receipt_figures(e.quantity, e.pieces, price.toDouble(), before);
            conn.execute(QStringLiteral("update c_jh set 入库数量=?, 入库件数=?, 入库日期=?, 仓库=?, 当前库存=?, 当前件数=?, "
                                        "入库员=?, 库位编号=?, 入库金额=?, 传送标记=0 where 进货号=?"),
                         {f.quantity, f.pieces, common::iso_date(e.date), trim_spaces(e.warehouse), f.balance,
                          f.piecesLeft, trim_spaces(e.keeper), trim_spaces(e.place), f.amount, r.number});
            shell::write_log(tr8(kLogReceipt), QStringLiteral("入库卡号/") + r.number, 0);
            tx.commit();
            return ReceiptStatus::Received;
        }, free_shared_recordset);
        return r;
    } catch (const std::exception &ex) {
        r.error = error_text(ex);
    }
    record_failure(tr8(kLogReceiptError), shell::app().login.userName + QLatin1Char('/') + r.number, 0);
    r.status = ReceiptStatus::Failed;
    return r;
}

db::QueryRows receipt_list(db::Connection &conn, const QString &currentDocKey)
{
    if (currentDocKey.startsWith(QLatin1Char('T')))
        return db::query_rows(conn, QStringLiteral("select * from v_c_jh_rk where 进货号=?"),
                                      {currentDocKey.right(16)});
    return db::query_rows(
        conn, QStringLiteral("select * from v_c_jh_rk where 入库日期 is null or 入库日期 = '' order by 进货号"));
}

db::QueryRows receipt_lookup(db::Connection &conn, const QString &typedNumber)
{
    return db::query_rows(
        conn,
        QStringLiteral("select 进货号,供应商,输入日期,原进货合同,产品名称,产品编码,规格,材质,数量,件数,单位,进货员,"
                       "入库日期,入库数量,入库件数,入库金额,仓库,库位编号,入库员,打印 from c_jh where 进货号=?"),
        {trim_spaces(typedNumber)});
}

} // namespace purchasing
