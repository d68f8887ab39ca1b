/*
 * Builds purchase and sales vouchers from a settlement card's rows and writes finished ones to the
 * accounting package. A builder makes one goods line per source row, then a tax line and a counter
 * line whose amount is the sum of the others, so a fresh voucher balances. The lines may then be
 * edited, so export_voucher checks them again before it writes. It numbers the voucher, inserts
 * its lines into GL_accvouch and records the export in cw_pz_log on the main connection. Amounts
 * are added and compared as Money, not as double.
 */
#include "vouchers/voucher.h"

#include "vouchers/texts.h"

#include "common/atoc.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "db/lists/queryrows.h"
#include "db/transaction.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

#include <QDateTime>

#include <limits>

namespace vouchers {

using common::Money;
using common::Rounding;

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

QString text_of(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

// A source value as a number: a null or a text without digits is 0.
double number_of(const QVariant &v)
{
    if (v.isNull())
        return 0;
    return common::is_number(v) ? v.toDouble() : common::leading_number(v.toString());
}

QString plain(const Money &m)
{
    return m.toPlainText();
}

// Rounds half to even at three decimals while still a double, then converts, so the Money holds
// the rounded figure.
Money round3(double v)
{
    return Money::fromDouble(common::round_to(v, 3, Rounding::HalfEven), Rounding::HalfEven);
}

VoucherLine line(LineRole role, const QString &summary, const QString &account)
{
    VoucherLine l;
    l.role = role;
    l.cells[Summary] = summary;
    l.cells[Account] = account;
    return l;
}

// Sets the total and its two printed forms. The capitals use the total rounded to two decimals,
// half to even: 117.125 is spelled out as 117.12. If AtoC refuses the amount, its reason is left
// in capitalsRefusal.
void finish(BuiltVoucher &v, const Money &total)
{
    v.total = total;
    v.totalText = common::format_number(total.toDouble(), u"##,##0.000");
    v.capitals = common::AtoC(total.rounded(2, Rounding::HalfEven), &v.capitalsRefusal);
}

} // namespace

// The role does not count: a line with a role but only spaces in its cells is blank.
bool VoucherLine::blank() const
{
    for (int c = Summary; c < ColumnCount; ++c)
        if (!cells[c].trimmed().isEmpty())
            return false;
    return true;
}

ContraAccounts purchase_accounts()
{
    return {QStringLiteral("204"), QStringLiteral("135"), QStringLiteral("3333")};
}

ContraAccounts sales_accounts()
{
    return {QStringLiteral("51101"), QStringLiteral("1020101"), QStringLiteral("22104")};
}

// Debits goods and tax, credits the supplier account. A card without invoices still gets a tax and
// a counter line, with zero amounts and no attachment count.
BuiltVoucher purchase_voucher(db::Connection &conn, const QString &card)
{
    BuiltVoucher v;
    v.cardNo = card;
    v.accounts = purchase_accounts();
    const db::QueryRows rows = db::query_rows(
        conn, u("select rkh, dj, sl, zje from qm_cgfp where hsk_jh=? order by cgfpsqh"), {card.trimmed()});
    Money tax, payable;
    for (const QVariantList &r : rows.rows) {
        // Splits an amount that includes 17% VAT: 117 / 1.17 * 0.17 gives 17 of tax and leaves 100
        // for the goods. Taking the goods by subtraction keeps the two parts equal to the gross
        // amount, whatever the rounding.
        const Money gross = Money::fromValue(r.at(3), Rounding::HalfEven);
        // The invoice amount holds the VAT: the goods take it net, the VAT line the rest.
        const Money share = round3(gross.toDouble() / 1.17 * 0.17);
        VoucherLine l = line(LineRole::Goods, u("采购") + text_of(r.at(0)), v.accounts.goods);
        l.cells[Price] = common::plain_number(number_of(r.at(1)));
        l.cells[Quantity] = common::plain_number(number_of(r.at(2)));
        l.cells[Debit] = plain(gross - share);
        v.lines.append(l);
        tax += share;
        payable += gross;
    }
    v.sourceRows = int(rows.rows.size());
    if (v.sourceRows > 0)
        v.attachments = QString::number(v.sourceRows);
    const db::QueryRows cards =
        db::query_rows(conn, u("select 用户名称, 机构名称 from cw_hsk_jh where 进货核算卡号=?"), {card.trimmed()});
    // Supplier and department stay empty unless exactly one card matches.
    if (cards.rows.size() == 1) {
        v.supplier = text_of(cards.rows.at(0).at(0));
        v.department = text_of(cards.rows.at(0).at(1));
    }
    VoucherLine taxLine = line(LineRole::Tax, u("销售税#"), v.accounts.tax);
    taxLine.cells[Debit] = plain(tax);
    v.lines.append(taxLine);
    VoucherLine counter = line(LineRole::Counter, u("应付帐"), v.accounts.counter);
    counter.cells[Credit] = plain(payable);
    v.lines.append(counter);
    finish(v, payable);
    return v;
}

// The mirror of purchase_voucher: goods and tax are credited and the counter line is debited. Here
// the rows hold a unit price and a quantity instead of an invoice total.
BuiltVoucher sales_voucher(db::Connection &conn, const QString &card)
{
    BuiltVoucher v;
    v.cardNo = card;
    v.accounts = sales_accounts();
    const db::QueryRows cards =
        db::query_rows(conn, u("select 发票号 from cw_hsk_xs where 销售核算卡号=?"), {card.trimmed()});
    // Returns before any line or total is set, so callers must look at found first.
    if (cards.rows.size() != 1) {
        v.found = false;
        return v;
    }
    const QVariant numbers = cards.rows.at(0).at(0);
    // The last five characters of the invoice text go into each summary: 12345678 becomes 45678.
    // The no-invoice text is only four characters long and is kept whole.
    const QString tag = (numbers.isNull() ? u(kNoInvoice) : text_of(numbers)).right(5);
    const db::QueryRows rows =
        db::query_rows(conn,
                       u("select 产地, 实发数量, 销售价格, 销售部门, 购货单位 from c_xs where 销售结算=? "
                         "order by 销售调单, 分录id"),
                       {card.trimmed()});
    Money credits;
    for (const QVariantList &r : rows.rows) {
        const double price = number_of(r.at(2));
        const double quantity = number_of(r.at(1));
        const Money q = Money::fromDouble(quantity, Rounding::HalfEven);
        // Price without VAT, rounded per unit before it is multiplied: a price of 11.70 gives
        // 10.000, and 10 units give a credit of 100.000.
        const Money net = round3(price / 1.17);
        VoucherLine l = line(LineRole::Goods,
                             u("销售") + text_of(r.at(0)) + tag + u("#") + common::plain_number(quantity) + u("吨"),
                             v.accounts.goods);
        l.cells[Price] = plain(net);
        l.cells[Quantity] = common::format_number(quantity, u"##,##0.000");
        const Money amount = Money::product({net, q}, 3, Rounding::HalfEven);
        l.cells[Credit] = plain(amount);
        credits += amount;
        v.lines.append(l);
        // Overwritten on each pass, so the last row's department and customer remain.
        v.department = text_of(r.at(3));
        v.customer = text_of(r.at(4));
    }
    Money tax;
    for (const QVariantList &r : rows.rows) {
        const Money q = Money::fromDouble(number_of(r.at(1)), Rounding::HalfEven);
        // Tax is rounded per unit too: 11.70 holds 1.700, so 10 units add 17.000.
        tax += Money::product({round3(number_of(r.at(2)) / 1.17 * 0.17), q}, 3, Rounding::HalfEven);
    }
    v.sourceRows = int(rows.rows.size());
    if (v.sourceRows > 0)
        v.attachments = QString::number(v.sourceRows);
    VoucherLine taxLine = line(LineRole::Tax, u("销售税#"), v.accounts.tax);
    taxLine.cells[Credit] = plain(tax);
    v.lines.append(taxLine);
    // The tax must be added before the counter line is made: 100.000 of goods and 17.000 of tax
    // give a debit of 117.000.
    credits += tax;
    VoucherLine counter = line(LineRole::Counter, u("购进#?"), v.accounts.counter);
    counter.cells[Debit] = plain(credits);
    v.lines.append(counter);
    finish(v, credits);
    return v;
}

// Sums every line whatever its role, parsing the cell texts, so edits made in the grid count.
Totals voucher_totals(const QVector<VoucherLine> &lines)
{
    Totals t;
    for (const VoucherLine &l : lines) {
        t.debit += Money::fromText(l.cells[Debit], Rounding::HalfEven);
        t.credit += Money::fromText(l.cells[Credit], Rounding::HalfEven);
    }
    return t;
}

// In the order of the log, oldest first. A card exported more than once has several numbers, and
// one never exported gives an empty list.
QVector<qint64> exported_numbers(db::Connection &main, const QString &card)
{
    QVector<qint64> numbers;
    const db::QueryRows rows =
        db::query_rows(main, u("select 凭证号 from cw_pz_log where 核算卡号=? order by id"), {card.trimmed()});
    for (const QVariantList &r : rows.rows)
        numbers.append(r.at(0).toLongLong());
    return numbers;
}

namespace {

// The account a line goes out under: the code the look-up put beside a name,
// else what stands in the account cell.
QString account_code(const VoucherLine &l)
{
    const QString code = l.cells[Code].trimmed();
    return code.isEmpty() ? l.cells[Account].trimmed() : code;
}

double quantity_value(const QString &cell)
{
    // sales_voucher writes quantities with thousands separators, so 1,234.500 must lose its comma
    // to be read as 1234.5.
    QString digits = cell;
    digits.remove(QLatin1Char(','));
    return common::round_to(common::leading_number(digits), 3, Rounding::HalfEven);
}

} // namespace

// Checks run from the cheapest to the database work: open connection, lines present, values in
// range, accounts filled in, sides equal. Nothing is written until all of them pass. On success
// the outcome carries the new voucher number.
db::Outcome export_voucher(db::Connection &package, db::Connection &main, const VoucherExport &voucher,
                           const QDate &today)
{
    if (!package.isOpen())
        return db::Outcome::refused(u(kNoConnect));
    // Blank grid rows are dropped first, so they neither fail the checks nor take a line number.
    QVector<VoucherLine> lines;
    for (const VoucherLine &l : voucher.lines)
        if (!l.blank())
            lines.append(l);
    if (lines.isEmpty())
        return db::Outcome::refused(u(kEmptyVoucher));
    for (const VoucherLine &l : lines) {
        const QString refusal = common::out_of_range_text(
            {{u("借方"), common::leading_number(l.cells[Debit])},
             {u("贷方"), common::leading_number(l.cells[Credit])},
             {u("数量"), quantity_value(l.cells[Quantity])}});
        if (!refusal.isEmpty())
            return shell::unstorable(refusal);
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const VoucherLine &l = lines.at(i);
        // Only a line with a non-zero amount needs an account; a line of pure text may go without.
        const bool amount = !Money::fromText(l.cells[Debit], Rounding::HalfEven).isZero()
                            || !Money::fromText(l.cells[Credit], Rounding::HalfEven).isZero();
        // i + 1 counts the lines that are kept, the same number the line would get as inid.
        if (amount && account_code(l).isEmpty())
            return db::Outcome::refused(u(kNoAccount).arg(i + 1));
    }
    const Totals totals = voucher_totals(lines);
    // An exact comparison without tolerance: a difference of 0.001 already refuses the voucher.
    if (totals.debit != totals.credit)
        return db::Outcome::refused(u(kUnbalanced));

    shell::WriteFailure failure{.text = u(kExportFailed), .event = u(kExportFailedEvent)};
    return shell::run_write(main, failure, [&]() -> db::Outcome {
        // The number is read and the lines are inserted in one transaction on the package; the
        // refusal below returns before the commit.
        db::Transaction tx(package);
        // Held until the transaction ends. Two exports at once would otherwise read the same
        // highest number and use it twice.
        if (package.backend() == db::Backend::PostgreSQL)
            package.execute(u("lock table GL_accvouch in exclusive mode"));
        // An empty table gives null, which makes the first voucher number 1.
        const QVariant highest = package.scalar(u("select max(ino_id) as ypzh from GL_accvouch"));
        const qint64 number = (highest.isNull() ? 0 : highest.toLongLong()) + 1;
        // The number has to fit a 32-bit integer column.
        if (number > std::numeric_limits<qint32>::max())
            return db::Outcome::refused(u(kNumbersFull));
        const QString date = voucher.date.toString(Qt::ISODate);
        const QString preparer = voucher.preparer.trimmed();
        // Each line names the accounts on the opposite side. For a purchase the counter line gets
        // 135,3333 and the other lines get 204.
        const QString equalOther = voucher.accounts.counter;
        const QString equalCounter = voucher.accounts.goods + u(",") + voucher.accounts.tax;
        // Line numbers start at 1 in each voucher and end as the line count written to the log.
        int inid = 0;
        for (const VoucherLine &l : lines) {
            ++inid;
            // Lines of role Free are treated like goods lines. Tax and counter lines bind a null
            // of text type in that column.
            const bool goodsSide = l.role == LineRole::Goods || l.role == LineRole::Free;
            package.execute(
                u("insert into GL_accvouch (iperiod, csign, isignseq, ino_id, inid, dbill_date, idoc, cbill, ibook, "
                  "cdigest, ccode, md, mc, md_f, mc_f, nfrat, nd_s, nc_s, cdept_id, ccus_id, ccode_equal, "
                  "doutbilldate) values (?, ?, 1, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, 0, 0, 0, 0, ?, ?, ?, ?, ?)"),
                {voucher.date.month(), u("收"), number, inid, date, common::leading_number(voucher.attachments),
                 preparer, l.cells[Summary].trimmed(), account_code(l),
                 Money::fromText(l.cells[Debit], Rounding::HalfEven).toDouble(),
                 Money::fromText(l.cells[Credit], Rounding::HalfEven).toDouble(), quantity_value(l.cells[Quantity]),
                 goodsSide ? QVariant(u("501")) : QVariant(QMetaType(QMetaType::QString)),
                 l.role == LineRole::Counter ? QVariant(u("001")) : QVariant(QMetaType(QMetaType::QString)),
                 l.role == LineRole::Counter ? equalCounter : equalOther, today.toString(Qt::ISODate)});
        }
        // Logged before the commit, so an exception here leaves the block with the package lines
        // still uncommitted. exported_numbers reads these rows to find earlier exports of a card.
        main.execute(u("insert into cw_pz_log (核算卡号, 凭证号, 凭证日期, 行数, 借方合计, 制单, 生成时间) "
                       "values (?, ?, ?, ?, ?, ?, ?)"),
                     {voucher.cardNo.trimmed(), number, date, inid, totals.debit.toDouble(), preparer,
                      QDateTime::currentDateTime().toString(u("yyyy-MM-dd hh:mm:ss"))});
        tx.commit();
        return db::Outcome::done(u(kExported)).with(number);
    });
}

} // namespace vouchers
