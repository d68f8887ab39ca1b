#pragma once
// Document number counters: table xh, one row per organisation, one column
// per kind of number. Each call returns the counter's current value (nine
// digits at least) and stores the value plus one, on the connection the engine
// was given, so a caller's transaction takes the change with it.
#include <QString>

namespace db {
class Connection;
}

namespace shell {

enum class Counter {
    PurchaseOrder,   // qc_cgdh
    SalesNote,       // qc_xsdh
    Expense,         // 费用登记号
    ReceiptPayment,  // qc_sksj
    Transfer,        // yksqdh
    Processing,      // kpsqdh
    SalesCard,       // 销售核算卡号
    PurchaseCard,    // 进货核算卡号
    Receipt,         // 入库单
    SalesTransfer,   // 销售调拨单
};

QString counter_column(Counter c);

// Runs in its own (nested) transaction on conn and touches no shared
// recordset. A stored value that is not a number fails before anything is
// written.
QString next_counter(Counter c, const QString &orgCode, db::Connection &conn);

QString next_purchase_order_no(const QString &orgCode, db::Connection &conn);
QString next_sales_note_no(const QString &orgCode, db::Connection &conn);
QString next_expense_no(const QString &orgCode, db::Connection &conn);
QString next_receipt_payment_no(const QString &orgCode, db::Connection &conn);
QString next_transfer_no(const QString &orgCode, db::Connection &conn);
QString next_processing_no(const QString &orgCode, db::Connection &conn);
QString next_sales_card_no(const QString &orgCode, db::Connection &conn);
QString next_purchase_card_no(const QString &orgCode, db::Connection &conn);
QString next_receipt_no(const QString &orgCode, db::Connection &conn);
QString next_sales_transfer_no(const QString &orgCode, db::Connection &conn);

} // namespace shell
