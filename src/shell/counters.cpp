/*
 * Hands out document numbers from table xh, where a row belongs to a 部门 and a column to a kind of
 * counter. The column holds the next number to give: the caller receives the stored value and the
 * row moves on by one, so a new counter starts at 000000000. next_counter chooses the route by
 * backend, a single update statement on PostgreSQL and a read and rewrite inside a transaction
 * otherwise. The functions at the end only fix the kind.
 */
#include "shell/counters.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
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

namespace {

// The server moves the counter on in one statement, which takes the row's
// lock, so the number costs one round trip, the transaction's BEGIN going
// with it. A stored value that is not a number matches nothing and is told as on
// a file.
QString nextOnServer(const QString &column, const QString &orgCode, db::Connection &conn)
{
    // '000000041' becomes '42' here, and the update pads it back to '000000042'. The length test
    // in the update is needed because lpad cuts a longer text: 1000000000 would lose its last
    // digit.
    const QString next = QStringLiteral("(btrim(%1)::numeric + 1)::text").arg(column);
    const QString update =
        QStringLiteral("update xh set %1 = case when %1 is null then '000000001' when length(%2) >= 9 then %2 "
                       "else lpad(%2, 9, '0') end where 部门=? and (%1 is null or btrim(%1) ~ '^[0-9]+$') "
                       "returning %1 as counter")
            .arg(column, next);
    const db::Connection::LockWaits waits(conn);
    // The second round is for a row that was missing: the insert below leaves the counter column
    // to its default, and the update is then tried again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const db::QueryRows moved = conn.openingRows(update, {orgCode});
        if (!moved.rows.isEmpty()) {
            bool ok = false;
            const QString stored = moved.rows.at(0).at(0).toString();
            const quint64 value = stored.toULongLong(&ok);
            // Zero is refused because value - 1 below would wrap around to the largest quint64.
            if (!ok || value == 0)
                throw db::Error(QStringLiteral("编号计数器“%1”的值“%2”不是数字。").arg(column, stored));
            // The update returns the value after the move, so the number given out is one less: a
            // stored 000000042 yields 000000041.
            return nineDigits(value - 1);
        }
        // The update takes null and plain digits, so a value found here is text it would not
        // match.
        const QVariant held = conn.scalar(QStringLiteral("select %1 from xh where 部门=?").arg(column), {orgCode});
        if (held.isValid())
            throw db::Error(QStringLiteral("编号计数器“%1”的值“%2”不是数字。").arg(column, held.toString()));
        // A missing row is made first (by whichever desk comes first).
        conn.execute(QStringLiteral("insert into xh (部门) values (?) on conflict (部门) do nothing"), {orgCode});
    }
    throw db::Error(QStringLiteral("编号计数器“%1”无法更新。").arg(column));
}

} // namespace

QString next_counter(Counter c, const QString &orgCode, db::Connection &conn)
{
    const QString column = counter_column(c);
    if (conn.backend() == db::Backend::PostgreSQL)
        return nextOnServer(column, orgCode, conn);
    // Several desks take numbers at once: the file's writers queue on
    // BEGIN IMMEDIATE, so the row read here is the row rewritten.
    db::Transaction tx(conn);
    db::Recordset rs;
    const QString text = QStringLiteral("select * from xh where 部门=?");
    rs.open(text, conn, db::Recordset::Lock::Optimistic, {orgCode});

    QString result;
    if (rs.recordCount() <= 0) {
        // The new row already points at 1, since 0 is the number given out now.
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
            // isDigit() also accepts digits of other scripts, so the limit of 128 keeps to ASCII 0
            // to 9.
            for (QChar ch : digits)
                ok = ok && ch.isDigit() && ch.unicode() < 128;
            quint64 value = ok ? digits.toULongLong(&ok) : 0;
            // toULongLong clears ok when the digits overflow. The largest quint64 is refused as
            // well, because value + 1 would wrap to 0 and the numbering would start over.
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

// Each use defines one function that passes its arguments on to next_counter with a fixed Counter
// value.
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
