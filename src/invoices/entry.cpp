/*
 * Records and deletes invoice rows against the lines of settlement cards, lists what the two
 * windows show, and stamps a card as audited. A save checks the typed boxes first, then opens a
 * write in which it locks the line, checks that the line carries the card's number, draws a
 * serial, inserts the row and raises the line's total. A delete undoes the row and its share of
 * the total. The audit sums the rows again from the database. Row and total must change in the
 * same transaction, or the line no longer matches its invoices. Deletion and audit serve both
 * sides through SideTables.
 */
#include "invoices/entry.h"

#include "invoices/arithmetic.h"
#include "invoices/texts.h"

#include "common/numbers.h"
#include "common/textlimit.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "purchasing/picklists.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/counters.h"
#include "shell/lookups.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

#include <stdexcept>

namespace invoices {

namespace {

// The values are positional and follow the field order of SideTables. The fields are plain
// character pointers, so two swapped names still compile and end up as the wrong column in a
// statement. Names cannot be bound as parameters and are pasted into the SQL, so they have to
// remain constants and never come from typed text.
const SideTables kPurchase{"qm_cgfp", "cgfpsqh", "hsk_jh", "rkh", "gys", "jse", "c_jh", "进货号", "进货结算",
                           "发票总金额", "供应商", "cw_hsk_jh", "进货核算卡号", "进货发票号", "FJ",
                           kLogPurchaseSaved, kLogPurchaseDeleted, kLogPurchaseAudit};
const SideTables kSales{"qm_xsfp", "xsfpsqh", "jsh", "xsdh", "yh", "xse", "c_xs", "销售调单", "销售结算",
                        "发票金额", "购货单位", "cw_hsk_xs", "销售核算卡号", "发票号", "FX",
                        kLogSalesSaved, kLogSalesDeleted, kLogSalesAudit};

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QString iso(const QDate &d)
{
    // Gives yyyy-MM-dd; an invalid date gives an empty text.
    return d.toString(Qt::ISODate);
}

// A statement that must change exactly one row; any other count rolls the write back.
void execute_one(db::Connection &conn, const QString &sql, const QVariantList &params)
{
    // Zero means the row is gone, more than one means the key is not unique. The exception leaves
    // the run_write callback, so statements already executed in the same write do not stay behind.
    if (const int n = conn.execute(sql, params); n != 1)
        throw std::runtime_error(QStringLiteral("%1 rows changed where one was expected").arg(n).toStdString());
}

// The first value out of the storable range, as its refusal; figures only come
// from a price and quantity a box can store.
db::Outcome out_of_range(const std::optional<InvoiceFigures> &f, const QString &price, const QString &quantity)
{
    // Without figures the total is estimated as price times quantity, before VAT, which is enough
    // to name the value at fault when the product alone is too large. Price and quantity come
    // first in the list, so that an oversized box is reported ahead of the total it causes.
    const double p = common::leading_number(price), q = common::leading_number(quantity);
    const QString tooBig = common::out_of_range_text(
        {{QStringLiteral("单价"), p}, {QStringLiteral("数量"), q}, {QStringLiteral("总金额"), f ? f->total.toDouble() : p * q}});
    if (!tooBig.isEmpty())
        return shell::unstorable(tooBig);
    // Reached when price, quantity and their product fit but the total with VAT does not: a
    // product of 0.9 times the bound becomes about 1.053 times the bound. The estimate above finds
    // nothing to report then, so the bound itself is passed to obtain the text for 总金额. Without
    // this branch the callers would go on to dereference empty figures.
    if (!f)
        return shell::unstorable(common::out_of_range_text({{QStringLiteral("总金额"), common::kStorableBound}}));
    return db::Outcome::done();
}

// The line as the row locks it: whether it stands on the card, and its running total.
struct LineState {
    // Stays false when the line is not found, so a missing line is refused in the same way as a
    // line of another card.
    bool onCard = false;
    common::Money total;
    QVariant partner;
};

LineState line_state(db::Connection &conn, const SideTables &t, const QString &line, const QString &card)
{
    // The backend's locking suffix is added because the total read here is raised and written back
    // later in the same write. Two saves on one line could otherwise both start from the same old
    // total, and one amount would be lost. Call this only inside run_write, and before the total
    // is updated.
    const db::QueryRows rows = db::query_rows(
        conn,
        QStringLiteral("select %1, %2, %3 from %4 where %5=?")
                .arg(s(t.lineStamp), s(t.lineTotal), s(t.linePartner), s(t.lineTable),
                     s(t.lineKey))
            + db::dialect::lock_rows(conn.backend()),
        {line});
    LineState state;
    if (rows.rows.size() != 1)
        return state;
    const QVariantList &r = rows.rows.first();
    // An empty card never matches. save_purchase_invoice does not test the card box itself, so
    // without this condition a line with an empty stamp would pass as standing on an empty card.
    state.onCard = !card.isEmpty() && r.value(0).toString() == card;
    state.total = common::Money::fromValue(r.value(1));
    state.partner = r.value(2);
    return state;
}

shell::WriteFailure failure(const char *text, const char *title, const char *event)
{
    // Bundles what run_write gets for a write that fails; the event is the same one the successful
    // write logs, except in the audit, which passes an event of its own.
    return {.text = s(text), .title = s(title), .icon = platform::Icon::Information, .event = s(event)};
}

} // namespace

const SideTables &tables(Side side)
{
    return side == Side::Purchase ? kPurchase : kSales;
}

QStringList partner_entries(db::Connection &conn, Side side, const QString &typed)
{
    // The typed text goes to the purchase list as it is, while the sales branch trims it and
    // matches it anywhere.
    if (side == Side::Purchase)
        return purchasing::supplier_pick_list(conn, typed);
    return shell::lookup::entries(
        shell::lookup::counterparties(conn, typed.trimmed(), QStringLiteral("外"), shell::lookup::Match::Anywhere));
}

QString partner_from_entry(const QString &entry)
{
    // Used for customers too, since the entries of both sides have the same shape, 用户名称.用户编码.
    return purchasing::supplier_from_entry(entry);
}

db::QueryRows purchase_cards(db::Connection &conn, const QString &orgName, const QString &supplier, bool audited)
{
    // The null test is part of the statement's grammar and cannot be a bound value, so one of two
    // fixed literals is joined in. An empty supplier is compared as such and does not widen the
    // list, unlike the empty customer in sales_card_numbers.
    return db::query_rows(conn,
                          QStringLiteral("select 进货核算卡号, 用户名称, 核算数量, 核算金额 as 总金额, 机构名称 from cw_hsk_jh "
                                         "where 用户名称=? and 机构名称=? and 财务审核 is ")
                              + (audited ? QStringLiteral("not null") : QStringLiteral("null"))
                              + QStringLiteral(" order by 进货核算卡号"),
                          {supplier.trimmed(), orgName.trimmed()});
}

db::QueryRows purchase_card_lines(db::Connection &conn, const QString &card)
{
    // In SQL a comparison with null is not true, so a line whose 进货方式 is null is left out together
    // with the 移库 and 开平 cards.
    return db::query_rows(
        conn,
        QStringLiteral("select 进货号, 供应商, 进货方式, 输入日期, 分公司, 质保书号, 产品名称, 产品编码, 规格, 材质, 颜色, 等级, "
                       "数量, 件数, 单位, 进货员, 入库日期, 入库数量, 入库件数, 入库金额, 仓库, 当前库存, 估计进价 from c_jh "
                       "where 进货结算=? and 入库日期 is not null and 进货方式<>'移库' and 进货方式<>'开平' order by 进货号"),
        {card.trimmed()});
}

db::QueryRows purchase_card_invoices(db::Connection &conn, const QString &card)
{
    // The inner join matches the one in audit_card, so the rows shown here are those the audit
    // adds up. The serial breaks ties between invoices of one day.
    return db::query_rows(
        conn,
        QStringLiteral("select f.fph as 发票号, f.gys as 供应商, f.sl as 数量, f.dj as 单价, f.jse as 进项税额, f.zje as 总金额, "
                       "f.rq as 日期, f.kpr as 开票人, f.bz as 备注, f.cgfpsqh as 发票序号, l.进货号, l.产品名称, l.规格, "
                       "l.材质, l.颜色 from qm_cgfp f join c_jh l on l.进货号=f.rkh where f.hsk_jh=? order by f.rq, f.cgfpsqh"),
        {card.trimmed()});
}

db::Outcome save_purchase_invoice(db::Connection &conn, const PurchaseInvoice &in)
{
    const QString card = in.card.trimmed(), line = in.line.trimmed(), number = in.number.trimmed();
    const QString clerk = in.clerk.trimmed();
    if (line.isEmpty())
        return db::Outcome::refused({}); // no line chosen: nothing happens, nothing is said
    // Quantity is not among the required boxes on this side; an empty one is read as 0 and gives a
    // total of 0.
    if (number.isEmpty() || in.price.trimmed().isEmpty() || clerk.isEmpty())
        return db::Outcome::refused(s(kPurchaseMissing));
    const std::optional<InvoiceFigures> figures = invoice_figures(in.price, in.quantity);
    if (db::Outcome tooBig = out_of_range(figures, in.price, in.quantity); !tooBig)
        return tooBig;
    // Relies on out_of_range having refused empty figures just above; keep the two in this order.
    const InvoiceFigures &f = *figures;
    if (const QString tooLong = common::too_long_text({{QStringLiteral("发票号"), number}}); !tooLong.isEmpty())
        return shell::unstorable(tooLong);

    const shell::LoginContext &login = shell::app().login;
    // From here on a refusal, an exception and a success all leave through run_write. The line is
    // checked inside the write rather than before it, because its stamp may have changed since the
    // window showed it.
    return shell::run_write(conn, failure(kPurchaseSaveFailed, kTitleSystem, kLogPurchaseSaved), [&] {
        const LineState state = line_state(conn, kPurchase, line, card);
        if (!state.onCard)
            return db::Outcome::refused(s(kPurchaseLineNotOnCard).arg(line, card), s(kTitleSystem));
        // The counter is drawn after the line check, so a refused line uses up no number. With
        // organisation code 01 and counter 0007 the serial is FJ010007.
        const QString serial = QStringLiteral("FJ") + login.orgCode + shell::next_receipt_no(login.orgCode, conn).trimmed();
        execute_one(conn,
                    QStringLiteral("insert into qm_cgfp (cgfpsqh, fph, sl, dj, jse, zje, rkh, rq, kpr, gys, bz, hsk_jh) "
                                   "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {serial, number, common::Money::fromText(in.quantity).toDouble(),
                     common::Money::fromText(in.price).toDouble(), f.tax.toDouble(), f.total.toDouble(), line,
                     iso(in.date), clerk, state.partner.toString().trimmed(), in.remark.trimmed(), card});
        // The new total builds on the value read under the lock: 500.00 on the line and an invoice
        // of 35.28 give 535.28. 发票价格 is replaced by the price of this latest invoice, not
        // accumulated. If the line is not updated exactly once, the inserted row must not stay
        // either, which execute_one ensures by throwing.
        execute_one(conn, QStringLiteral("update c_jh set 发票价格=?, 发票总金额=? where 进货号=?"),
                    {line_price_text(f.linePrice), (state.total + f.total).toDouble(), line});
        shell::write_log(conn, s(kLogPurchaseSaved), login.userName + QLatin1Char('/') + number + QLatin1Char('/') + line, 0);
        return db::Outcome::done(s(kPurchaseSaved), s(kTitleSystemPlain)).numbered(serial);
    });
}

QStringList sales_card_numbers(db::Connection &conn, const QString &orgName, const QString &customer, bool audited)
{
    QString sql = QStringLiteral("select 销售核算卡号 from cw_hsk_xs where 机构名称=? and 作废标记=5 and 财务审核 is ")
                  + (audited ? QStringLiteral("not null") : QStringLiteral("null"));
    QVariantList params{orgName.trimmed()};
    // The condition and its parameter are added together, after the organisation, because
    // parameters are bound in the order of the question marks. An empty customer drops the filter
    // and lists the cards of every customer.
    if (!customer.trimmed().isEmpty()) {
        sql += QStringLiteral(" and 用户名称=?");
        params << customer.trimmed();
    }
    QStringList out;
    for (const QVariantList &r : db::query_rows(conn, sql + QStringLiteral(" order by 销售核算卡号"), params).rows)
        out << r.first().toString().trimmed();
    return out;
}

db::QueryRows sales_card_header(db::Connection &conn, const QString &card)
{
    return db::query_rows(conn,
                          QStringLiteral("select 销售核算卡号, 用户名称, 机构名称, 申请时间, 销售数量, 销售金额 from cw_hsk_xs "
                                         "where 销售核算卡号=?"),
                          {card.trimmed()});
}

db::QueryRows sales_card_invoices(db::Connection &conn, const QString &card)
{
    return db::query_rows(
        conn,
        QStringLiteral("select f.yh as 用户名, f.fph as 发票号, f.sl as 开票数量, f.zje as 开票总金额, f.xse as 销项税, "
                       "f.rq as 开票日期, f.kpr as 开票人, f.bz as 备注, f.xsfpsqh as 发票序号, l.销售调单, l.产品名称, "
                       "l.规格, l.材质, l.颜色 from qm_xsfp f join c_xs l on l.销售调单=f.xsdh where f.jsh=? "
                       "order by f.rq, f.xsfpsqh"),
        {card.trimmed()});
}

db::QueryRows sales_card_lines(db::Connection &conn, const QString &card)
{
    // 毛利 is worked out by the database and is null when either 总金额 or 成本金额 is null.
    return db::query_rows(conn,
                          QStringLiteral("select 销售调单, 销售类别, 业务员, 产品名称, 规格, 材质, 调拨数量, 实发数量, 销售价格, "
                                         "总金额, 成本金额, (总金额-成本金额) as 毛利, 发票号 from c_xs where 销售结算=? "
                                         "order by 销售调单"),
                          {card.trimmed()});
}

db::Outcome save_sales_invoice(db::Connection &conn, const SalesInvoice &in)
{
    const QString card = in.card.trimmed(), line = in.line.trimmed(), number = in.number.trimmed();
    // Unlike the purchase side, card and quantity are required here, and the clerk is not. The
    // boxes are trimmed in the loop because price and quantity still hold the raw text.
    for (const QString *box : {&number, &card, &in.quantity, &line, &in.price})
        if (box->trimmed().isEmpty())
            return db::Outcome::refused(s(kSalesMissing), s(kTitlePrompt));
    // The remark has its own text, since the user must enter something even when there is nothing
    // to say, such as "-".
    if (in.remark.trimmed().isEmpty())
        return db::Outcome::refused(s(kSalesRemarkMissing), s(kTitlePrompt));
    const std::optional<InvoiceFigures> figures = invoice_figures(in.price, in.quantity);
    if (db::Outcome tooBig = out_of_range(figures, in.price, in.quantity); !tooBig)
        return tooBig;
    const InvoiceFigures &f = *figures;
    if (const QString tooLong = common::too_long_text({{QStringLiteral("发票号"), number}}); !tooLong.isEmpty())
        return shell::unstorable(tooLong);

    const shell::LoginContext &login = shell::app().login;
    return shell::run_write(conn, failure(kSalesSaveFailed, kTitlePrompt, kLogSalesSaved), [&] {
        const LineState state = line_state(conn, kSales, line, card);
        if (!state.onCard)
            return db::Outcome::refused(s(kSalesLineNotOnCard).arg(line, card), s(kTitlePrompt));
        // The row takes its customer from the card, not from the partner that line_state read off
        // the line. A line can carry the number of a card that has no row, and that is refused
        // before a serial is drawn.
        const QVariant customer =
            conn.scalar(QStringLiteral("select 用户名称 from cw_hsk_xs where 销售核算卡号=?"), {card});
        if (!customer.isValid())
            return db::Outcome::refused(s(kNoSuchCard).arg(card), s(kTitlePrompt));
        const QString serial =
            QStringLiteral("FX") + login.orgCode + shell::next_sales_transfer_no(login.orgCode, conn).trimmed();
        // The columns run in a different order from the purchase insert: the total precedes the
        // tax, and the unit price is not stored. Keep the value list in step with this statement.
        execute_one(conn,
                    QStringLiteral("insert into qm_xsfp (xsfpsqh, fph, zje, xse, sl, jsh, rq, kpr, yh, bz, xsdh) "
                                   "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {serial, number, f.total.toDouble(), f.tax.toDouble(), common::Money::fromText(in.quantity).toDouble(),
                     card, iso(in.date), in.clerk.trimmed(), customer.toString().trimmed(), in.remark.trimmed(), line});
        // Only the running total changes on a sales line; no price is written back as on the
        // purchase side.
        execute_one(conn, QStringLiteral("update c_xs set 发票金额=? where 销售调单=?"),
                    {(state.total + f.total).toDouble(), line});
        shell::write_log(conn, s(kLogSalesSaved), login.userName + QLatin1Char('/') + number + QLatin1Char('/') + line, 0);
        return db::Outcome::done(s(kSalesSaved), s(kTitleSalesSaved)).numbered(serial);
    });
}

db::Outcome delete_invoice(db::Connection &conn, Side side, const QString &serialText)
{
    const SideTables &t = tables(side);
    const QString serial = serialText.trimmed();
    if (serial.isEmpty())
        return db::Outcome::refused(s(kPickInvoiceFirst), s(kTitleSystem));
    return shell::run_write(conn, failure(kDeleteFailed, kTitleSystem, t.logDeleted), [&] {
        // Line and amount must be read before the row is deleted, since they exist nowhere else in
        // this write. The lock makes a second deletion of the same serial wait; it then finds no
        // row and reports the invoice as gone instead of lowering the total twice.
        const db::QueryRows row = db::query_rows(
            conn,
            QStringLiteral("select %1, zje from %2 where %3=?").arg(s(t.line), s(t.table), s(t.serial))
                + db::dialect::lock_rows(conn.backend()),
            {serial});
        if (row.empty())
            return db::Outcome::notFound(s(kInvoiceGone).arg(serial), s(kTitleSystem));
        const QString line = row.rows.first().value(0).toString();
        const common::Money amount = common::Money::fromValue(row.rows.first().value(1));
        execute_one(conn, QStringLiteral("delete from %1 where %2=?").arg(s(t.table), s(t.serial)), {serial});
        // The line may be gone (a row of an import); then there is no total to lower.
        const db::QueryRows total = db::query_rows(
            conn,
            QStringLiteral("select %1 from %2 where %3=?").arg(s(t.lineTotal), s(t.lineTable), s(t.lineKey))
                + db::dialect::lock_rows(conn.backend()),
            {line});
        // Subtracts the stored amount of the row rather than working it out anew, so the total
        // falls by what the save added: 535.28 less 35.28 gives 500.00 again.
        if (total.rows.size() == 1)
            execute_one(conn, QStringLiteral("update %1 set %2=? where %3=?").arg(s(t.lineTable), s(t.lineTotal), s(t.lineKey)),
                        {(common::Money::fromValue(total.rows.first().value(0)) - amount).toDouble(), line});
        shell::write_log(conn, s(t.logDeleted), QStringLiteral("发票号/") + serial, 0);
        return db::Outcome::done(s(kDeleted).arg(serial), s(kTitleSystem));
    });
}

QString invoice_number_list(db::Connection &conn, Side side, const QString &card)
{
    const SideTables &t = tables(side);
    QString list;
    // Reads the invoice table alone, without joining the lines. Empty and null numbers are skipped
    // so that no bare comma appears in the list.
    const db::QueryRows rows = db::query_rows(
        conn,
        QStringLiteral("select distinct fph from %1 where %2=? and fph is not null and fph<>'' order by fph")
            .arg(s(t.table), s(t.card)),
        {card.trimmed()});
    // Each number brings its own comma in front: A1 and A2 give ",A1,A2". No rows give an empty
    // text, which audit_card takes as the sign to leave the card's list alone.
    for (const QVariantList &r : rows.rows)
        list += QLatin1Char(',') + r.first().toString().trimmed();
    return list;
}

db::Outcome audit_card(db::Connection &conn, Side side, const QString &cardText)
{
    const SideTables &t = tables(side);
    const QString card = cardText.trimmed();
    if (card.isEmpty())
        return db::Outcome::refused(s(kPickCard));
    const QString user = shell::app().login.userName.trimmed();
    return shell::run_write(conn, failure(kAuditFailed, kTitlePrompt, kLogAuditFailed), [&] {
        // Selects just the key, because the purpose is to prove that the card exists and to lock
        // it before the sums are taken.
        const db::QueryRows found = db::query_rows(
            conn,
            QStringLiteral("select %1 from %2 where %1=?").arg(s(t.cardNumber), s(t.cardTable))
                + db::dialect::lock_rows(conn.backend()),
            {card});
        if (found.empty())
            return db::Outcome::notFound(s(kNoSuchCard).arg(card), s(kTitleSystem));
        // The sums are read inside the transaction: a row saved since the card was shown counts.
        const db::QueryRows rows = db::query_rows(
            conn,
            QStringLiteral("select f.sl, f.zje from %1 f join %2 l on l.%3=f.%4 where f.%5=?")
                .arg(s(t.table), s(t.lineTable), s(t.lineKey), s(t.line), s(t.card)),
            {card});
        // column_sum finds its column by name, so the names here must match those the select
        // returns; a renamed column would give 0 without an error.
        const common::Money quantity = column_sum(rows, QStringLiteral("sl"));
        const common::Money amount = column_sum(rows, QStringLiteral("zje"));
        const QString list = invoice_number_list(conn, side, card);
        // The statement and its parameters grow in step: user, quantity and amount, then the list
        // if there is one, and the card last for the where clause. A card without rows is still
        // stamped, with 0 for both sums, and its stored number list is not overwritten.
        QString sql = QStringLiteral("update %1 set 财务审核=?, 发票数量=?, 发票金额=?").arg(s(t.cardTable));
        QVariantList params{user, quantity.toDouble(), amount.toDouble()};
        if (!list.isEmpty()) {
            sql += QStringLiteral(", %1=?").arg(s(t.cardNumbers));
            params << list;
        }
        params << card;
        execute_one(conn, sql + QStringLiteral(" where %1=?").arg(s(t.cardNumber)), params);
        shell::write_log(conn, s(t.logAudit), QStringLiteral("结算号/") + card, 0);
        // The list travels back as the outcome's value, so the caller gets what was stored without
        // another query.
        return db::Outcome::done(s(kAuditDone).arg(user), s(kTitleAudit)).with(list);
    });
}

common::Money column_sum(const db::QueryRows &rows, const QString &column)
{
    common::Money sum;
    const qsizetype at = rows.columns.indexOf(column);
    if (at < 0)
        return sum;
    // Values are added in Money, not in double, so that long columns gather no binary rounding
    // error. No rows give 0, the same as a missing column.
    for (const QVariantList &r : rows.rows)
        sum += common::Money::fromValue(r.value(at), common::Rounding::HalfEven);
    return sum;
}

bool differ_at_cents(common::Money a, common::Money b)
{
    // Each side is rounded before the comparison, so a small gap can count and a larger one may
    // not: 1.0049 and 1.0050 become 1.00 and 1.01 and differ, while 1.0050 and 1.0149 both become
    // 1.01.
    return a.rounded(2, common::Rounding::HalfAwayFromZero) != b.rounded(2, common::Rounding::HalfAwayFromZero);
}

} // namespace invoices
