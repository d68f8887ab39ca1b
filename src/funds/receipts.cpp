/*
 * Checks, numbers and stores receipt and payment documents in sksj, and lists them with their net
 * total. A save runs from the box tests, which need no database, into one transaction that
 * confirms the counterparty, takes a number, inserts the row and writes the audit record. The sign
 * given by signed_amount is what links saving and listing: payments are stored negative, so
 * net_amount only has to add.
 */
#include "funds/receipts.h"

#include "funds/picklists.h"
#include "funds/writesupport.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "common/textlimit.h"
#include "db/connection.h"
#include "db/like.h"
#include "masterdata/namelists.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/counters.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

namespace funds {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

db::Outcome refused(const char *text)
{
    return db::Outcome::refused(u(text), u(kTitlePrompt));
}

// The boxes the save requires, in the order they are tested.
bool has_empty_box(const ReceiptEntry &e)
{
    // Bill number, due date, receipt nature and remark are left out because they may stay empty.
    // One message covers all the boxes.
    for (const QString *box : {&e.counterparty, &e.date, &e.amount, &e.organisation, &e.bank, &e.kind, &e.billKind,
                               &e.purpose, &e.handler}) {
        if (box->trimmed().isEmpty())
            return true;
    }
    return false;
}

} // namespace

QStringList bill_kinds(db::Connection &conn)
{
    QStringList kinds{u("本票"), u("汇票"), u("银行承兑汇票"), u("同城支票"), u("现金"),
                      u("贴息"), u("代记凭证"), u("电汇"), u("往来结算")};
    return kinds + masterdata::list_names(conn, masterdata::NameList::BillKinds);
}

QStringList purposes()
{
    return {u("货款"), u("贴息"), u("订金"), u("定金"), u("其他"), u("修理费")};
}

double signed_amount(const QString &kind, const QString &amountText)
{
    const double typed = common::leading_number(amountText);
    if (typed == 0)
        return 0; // never a negative zero
    // A 付款 of 1500 becomes -1500; a 收款 of 1500 stays as typed.
    return kind.trimmed() == u(kKindPayment) ? -typed : typed;
}

db::Outcome save_receipt_payment(db::Connection &conn, const ReceiptEntry &e)
{
    if (has_empty_box(e))
        return refused(kReceiptMissing);
    const QString kind = e.kind.trimmed();
    // The kind must match exactly, because it later decides the sign of the amount and the closing
    // message.
    if (kind != u(kKindReceipt) && kind != u(kKindPayment))
        return refused(kReceiptBadKind);
    const QString counterparty = e.picked.trimmed();
    // The pick must still equal the text in the box: picking one name and then typing another is
    // refused here.
    if (counterparty.isEmpty() || counterparty != e.counterparty.trimmed())
        return refused(kReceiptNotPicked);
    const DateText date = date_text(e.date);
    if (!date.valid)
        return refused(kReceiptBadDate);
    // An empty due date is valid and is stored as null. The document date cannot be empty at this
    // point, as has_empty_box has already refused that.
    const DateText due = date_text(e.dueDate);
    if (!due.valid)
        return refused(kReceiptBadDueDate);

    const double amount = signed_amount(kind, e.amount);
    if (const QString tooBig = common::out_of_range_text({{u("金额"), amount}}); !tooBig.isEmpty())
        return shell::unstorable(tooBig);
    if (const QString tooLong = common::too_long_text({{u("银行"), e.bank}}); !tooLong.isEmpty())
        return shell::unstorable(tooLong);

    const QString org = shell::app().login.orgCode;
    return shell::run_write(
        conn, {.text = u(kReceiptFailed), .title = u(kTitlePrompt), .icon = platform::Icon::Information,
               .event = u(kLogReceiptError)},
        [&] {
            // Inside the transaction, so the counterparty cannot go between the test and the row.
            if (!counterparty_exists(conn, counterparty))
                return refused(kReceiptUnknownCounterparty);
            // The number is taken only after the counterparty test, so a refusal there uses none
            // up. With organisation code 01 and a counter text of 000123 it reads S01000123.
            const QString number = QLatin1Char('S') + org + shell::next_receipt_payment_no(org, conn).trimmed();
            // The fourteen values bind by position, so a column added or moved here needs the same
            // change in the list below. 付款单位名称 holds the counterparty for payments too.
            execute_one_row(conn,
                            QStringLiteral("insert into sksj (收款单号, 收款日期, 经收人, 属性, 收款机构名称, 银行, 收据性质, "
                                           "付款单位名称, 款项用途, 票据种类, 票据号, 金额, 承兑到期日, 备注摘要) "
                                           "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                            {number, date.value, e.handler.trimmed(), kind, e.organisation.trimmed(), e.bank.trimmed(),
                             e.receiptNature.trimmed(), counterparty, e.purpose.trimmed(), e.billKind.trimmed(),
                             e.billNumber.trimmed(), amount, due.value, e.remark.trimmed()});
            shell::write_log(conn, u(kLogReceipt), audit_detail(number), 0);
            return db::Outcome::done(u(kind == u(kKindReceipt) ? kReceiptSaved : kPaymentSaved), u(kTitlePrompt))
                .numbered(number);
        });
}

db::QueryRows receipt_payment_list(db::Connection &conn, const ReceiptFilter &f)
{
    QString sql = QStringLiteral("select * from v_sksj where 收款日期>=? and 收款日期<=?");
    QVariantList params{common::iso_date(f.from), common::iso_date(f.to)};
    // An empty name leaves the condition out altogether, so every counterparty is listed.
    if (const QString name = db::search_text(f.counterparty.trimmed()); !name.isEmpty()) {
        sql += QStringLiteral(" and 付款单位名称=?");
        params << name;
    }
    // The escape clause has to follow its like directly. The kind is the last placeholder, so its
    // value is appended after the optional name.
    sql += QStringLiteral(" and 属性 like ?") + QLatin1String(db::kLikeEscape)
           + QStringLiteral(" order by 收款机构名称, 收款单号");
    params << db::like_prefix(f.kind.trimmed());
    return db::query_rows(conn, sql, params);
}

common::Money net_amount(const db::QueryRows &rows)
{
    // The view is read with select *, so the column is found by name; without it the total is 0.
    const qsizetype column = rows.columns.indexOf(QStringLiteral("金额"));
    common::Money total;
    if (column < 0)
        return total;
    // Each amount is rounded to Money before it is added, so the total is a sum of rounded
    // amounts: 1500 and -500 give 1000.
    for (const QVariantList &row : rows.rows)
        total += common::Money::fromDouble(row.value(column).toDouble(), common::Rounding::HalfEven);
    return total;
}

QString total_caption(common::Money total)
{
    return u(kReceiptTotal).arg(common::format_number(total.toDouble(), u"##,##0.000"));
}

} // namespace funds
