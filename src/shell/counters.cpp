#include "shell/counters.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/recordset.h"
#include "db/transaction.h"

namespace shell {

QString counter_column(Counter c)
{
    switch (c) {
    case Counter::PurchaseOrder: return QStringLiteral("qc_cgdh");
    case Counter::SalesNote: return QStringLiteral("qc_xsdh");
    case Counter::Expense: return QStringLiteral("费用登记号");
    case Counter::ReceiptPayment: return QStringLiteral("qc_sksj");
    case Counter::Transfer: return QStringLiteral("yksqdh");
    case Counter::Processing: return QStringLiteral("kpsqdh");
    case Counter::SalesCard: return QStringLiteral("销售核算卡号");
    case Counter::PurchaseCard: return QStringLiteral("进货核算卡号");
    case Counter::Receipt: return QStringLiteral("入库单");
    case Counter::SalesTransfer: return QStringLiteral("销售调拨单");
    }
    return {};
}

namespace {

QString nineDigits(quint64 v)
{
    // Pads to nine digits and never cuts a longer value.
    return QStringLiteral("%1").arg(v, 9, 10, QLatin1Char('0'));
}

} // namespace

QString next_counter(Counter c, const QString &orgCode, db::Connection &conn)
{
    const QString column = counter_column(c);
    // Several desks take numbers at once: the organisation's row is read under
    // a lock that holds until the caller's transaction (or the counter's own)
    // ends, so no two get the same number. A missing row is made first (by
    // whichever desk comes first) so that there is a row to lock.
    db::Transaction tx(conn);
    db::Recordset rs;
    const QString text = QStringLiteral("select * from xh where 部门=?") + db::dialect::lock_rows(conn.backend());
    rs.open(text, conn, db::Recordset::Lock::Optimistic, {orgCode});
    if (rs.recordCount() <= 0) {
        rs.close();
        conn.execute(QStringLiteral("insert into xh (部门) values (?) on conflict (部门) do nothing"), {orgCode});
        rs.open(text, conn, db::Recordset::Lock::Optimistic, {orgCode});
    }

    QString result;
    if (rs.recordCount() <= 0) {
        rs.addNew({{QStringLiteral("部门"), orgCode}, {column, QStringLiteral("000000001")}});
        result = QStringLiteral("000000000");
    } else {
        const QVariant stored = rs.value(column);
        if (stored.isNull()) {
            result = QStringLiteral("000000000");
            rs.setValue(column, QStringLiteral("000000001"));
        } else {
            const QString digits = stored.toString().trimmed();
            bool ok = !digits.isEmpty();
            for (QChar ch : digits)
                ok = ok && ch.isDigit() && ch.unicode() < 128;
            quint64 value = ok ? digits.toULongLong(&ok) : 0;
            if (!ok || value == std::numeric_limits<quint64>::max())
                throw db::Error(QStringLiteral("编号计数器“%1”的值“%2”不是数字。").arg(column, stored.toString()));
            result = nineDigits(value);
            rs.setValue(column, nineDigits(value + 1));
        }
    }
    rs.update();
    rs.close();
    tx.commit();
    return result;
}

#define TREVANTA_COUNTER(fn, kind) \
    QString fn(const QString &orgCode, db::Connection &conn) \
    { \
        return next_counter(Counter::kind, orgCode, conn); \
    }

TREVANTA_COUNTER(next_purchase_order_no, PurchaseOrder)
TREVANTA_COUNTER(next_sales_note_no, SalesNote)
TREVANTA_COUNTER(next_expense_no, Expense)
TREVANTA_COUNTER(next_receipt_payment_no, ReceiptPayment)
TREVANTA_COUNTER(next_transfer_no, Transfer)
TREVANTA_COUNTER(next_processing_no, Processing)
TREVANTA_COUNTER(next_sales_card_no, SalesCard)
TREVANTA_COUNTER(next_purchase_card_no, PurchaseCard)
TREVANTA_COUNTER(next_receipt_no, Receipt)
TREVANTA_COUNTER(next_sales_transfer_no, SalesTransfer)

#undef TREVANTA_COUNTER

} // namespace shell
