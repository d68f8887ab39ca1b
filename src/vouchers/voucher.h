#pragma once
// An accounting voucher as the voucher windows show it: lines of eight text
// cells (stub, 摘要, 科目, 编码, 单价, 数量, 借方, 贷方), built from a purchase or
// sales settlement card and written out to the accounting package.
#include "common/money.h"
#include "db/outcome.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <array>

namespace db {
class Connection;
}

namespace vouchers {

enum Column { Stub = 0, Summary, Account, Code, Price, Quantity, Debit, Credit, ColumnCount };

// What a line is, fixed when the builder writes it, so that lines the user
// adds later never take the place of the tax or counter line in the export.
enum class LineRole { Free, Goods, Tax, Counter };

struct VoucherLine {
    std::array<QString, ColumnCount> cells;
    LineRole role = LineRole::Free;
    bool blank() const;
};

// The accounts the export writes into ccode_equal.
struct ContraAccounts {
    QString counter, goods, tax;
};
ContraAccounts purchase_accounts(); // 204 / 135 / 3333
ContraAccounts sales_accounts();    // 51101 / 1020101 / 22104

struct BuiltVoucher {
    bool found = true;       // sales: the card stands exactly once
    QVector<VoucherLine> lines; // grid rows 2 onwards
    int sourceRows = 0;
    QString cardNo, department, supplier, customer, attachments;
    common::Money total;     // the counter line: the other side's sum
    QString totalText;       // "##,##0.000"
    QString capitals;        // AtoC of the total at cents; empty when refused
    QString capitalsRefusal; // AtoC's own message, when it refused
    ContraAccounts accounts;
};

// Goods lines at the invoice amount net of VAT, the VAT line, and the payable
// at the invoices' total.
BuiltVoucher purchase_voucher(db::Connection &conn, const QString &card);
// One credit line per sales line at the net price, the VAT line, and the
// receivable debit that balances them.
BuiltVoucher sales_voucher(db::Connection &conn, const QString &card);

// The sums of the debit and credit cells (leading-number rule, four decimals).
struct Totals {
    common::Money debit, credit;
};
Totals voucher_totals(const QVector<VoucherLine> &lines);

struct VoucherExport {
    QVector<VoucherLine> lines;
    QDate date;
    QString attachments;
    QString preparer;
    QString cardNo;
    ContraAccounts accounts;
};

// The voucher numbers a card has gone out under, oldest first.
QVector<qint64> exported_numbers(db::Connection &main, const QString &card);

// Appends the voucher to GL_accvouch in one transaction on the package
// connection, numbered one above the table's highest, and records it in the
// local log cw_pz_log. Wholly empty lines are skipped; an unbalanced voucher
// or an amount without an account is refused. Done carries the number.
db::Outcome export_voucher(db::Connection &package, db::Connection &main, const VoucherExport &voucher,
                           const QDate &today);

} // namespace vouchers
