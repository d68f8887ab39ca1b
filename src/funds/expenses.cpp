/*
 * Stores expense and freight registrations in cw_yzf and later confirms their actual amounts.
 * Input is checked before any write starts, so a refusal there uses up no registration number.
 * Each write then runs inside shell::run_write together with its audit record. The sign of 金额
 * carries the direction between the two steps: save_expense sets it, and confirm_expense reads it
 * back and keeps it. A row counts as unconfirmed while its 实际金额 is null, which is how
 * unconfirmed_expenses finds it.
 */
#include "funds/expenses.h"

#include "funds/writesupport.h"

#include "common/money.h"
#include "common/numbers.h"
#include "common/textlimit.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/recordset.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/counters.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

#include <cmath>

namespace funds {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Weight, price, document number, route, final bearer and note are absent here and may stay blank.
// The entries index ExpenseEntry::box.
constexpr int kRequiredBoxes[] = {ClerkBox, ApplicantBox, DateBox, ExpenseNameBox, DocumentKindBox,
                                  AmountBox, BearerBox, BankBox};

double number_of(const QString &text)
{
    return common::leading_number(text.trimmed());
}

} // namespace

QStringList document_kinds()
{
    return {u("进货单"), u("销售单"), u("其他")};
}

QString expense_amount_text(const QString &priceText, const QString &weightText)
{
    const double price = number_of(priceText);
    const double weight = number_of(weightText);
    // Beyond the storable range the product is only shown; the save refuses it.
    if (!common::storable(price) || !common::storable(weight) || !common::storable(price * weight))
        return common::plain_number(price * weight);
    // The texts are parsed again as decimals, so 0.1 by 3 is not worked out as the double
    // 0.30000000000000004. The doubles above serve only the range test.
    return common::Money::fromText(priceText.trimmed()).mul(common::Money::fromText(weightText.trimmed())).toPlainText();
}

db::Outcome save_expense(db::Connection &conn, const ExpenseEntry &e)
{
    for (int box : kRequiredBoxes) {
        // Trimmed first, so a box holding only spaces counts as empty.
        if (e.box[box].trimmed().isEmpty())
            return db::Outcome::refused({});
    }
    const DateText date = date_text(e.box[DateBox]);
    if (!date.valid)
        return db::Outcome::refused(u(kExpenseBadDate), u(kTitlePrompt));
    double amount = number_of(e.box[AmountBox]);
    // A ticked receipt of 200 is stored as -200. The zero test keeps a negative zero out of the
    // row.
    if (e.receipt && amount != 0)
        amount = -amount;
    const double weight = number_of(e.box[WeightBox]);
    const double price = number_of(e.box[PriceBox]);
    // Price and weight are checked as well as the amount, because all three go into the row as
    // numbers.
    if (const QString tooBig = common::out_of_range_text({{u("重量"), weight}, {u("单价"), price}, {u("金额"), amount}});
        !tooBig.isEmpty())
        return shell::unstorable(tooBig);
    if (const QString tooLong = common::too_long_text({{u("申请机构"), e.box[ApplicantBox]},
                                                       {u("最终承担用户"), e.box[FinalBearerBox]},
                                                       {u("银行"), e.box[BankBox]}});
        !tooLong.isEmpty())
        return shell::unstorable(tooLong);

    const QString org = shell::app().login.orgCode;
    const auto t = [&](int box) { return e.box[box].trimmed(); };
    return shell::run_write(
        conn, {.text = u(kExpenseFailed), .title = u(kTitlePrompt), .icon = platform::Icon::Information}, [&] {
            // Numbered inside the write, so the counter, the row and the audit record stand or
            // fall together.
            const QString number = org + shell::next_expense_no(org, conn).trimmed();
            // The values are bound by position and must follow the column list exactly; sixteen
            // columns, sixteen marks.
            execute_one_row(conn,
                            QStringLiteral("insert into cw_yzf (费用登记号, 申请机构名称, 记帐人员, 申请日期, 费用名称, 相关单据, "
                                           "单据号, 重量, 运输起点, 运输终点, 单价, 金额, 费用承担机构, 最终承担用户, 银行, "
                                           "简要说明) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                            {number, t(ApplicantBox), t(ClerkBox), date.value, t(ExpenseNameBox), t(DocumentKindBox),
                             t(DocumentBox), weight, t(FromBox), t(ToBox), price, amount, t(BearerBox),
                             t(FinalBearerBox), t(BankBox), t(NoteBox)});
            shell::write_log(conn, u(kLogExpense), audit_detail(number), 0);
            return db::Outcome::done(u(kExpenseSaved), u(kTitlePrompt)).numbered(number);
        });
}

db::QueryRows expense_list(db::Connection &conn)
{
    return db::query_rows(conn, QStringLiteral("select * from v_cw_yzf order by 费用登记号"));
}

db::QueryRows unconfirmed_expenses(db::Connection &conn, const QString &orgName)
{
    // Once confirm_expense fills 实际金额, the row drops out of this result. The grid addresses
    // columns by position, so their order matters.
    return db::query_rows(conn,
                          QStringLiteral("select 费用登记号, 申请机构名称, 记帐人员, 申请日期, 费用名称, 相关单据, 单据号, 重量, "
                                         "运输起点, 运输终点, 单价, 金额, 费用承担机构, 最终承担用户, 简要说明, 原因, 银行 "
                                         "from cw_yzf where 申请机构名称=? and 实际金额 is null order by 费用登记号"),
                          {orgName.trimmed()});
}

db::Outcome confirm_expense(db::Connection &conn, const QString &number, const QString &actualText)
{
    if (actualText.isEmpty())
        return db::Outcome::refused({});
    const QString key = number.trimmed();
    // The typed sign is dropped; the direction comes from the stored row below.
    const double typed = std::fabs(number_of(actualText));
    if (const QString tooBig = common::out_of_range_text({{u("实际金额"), typed}}); !tooBig.isEmpty())
        return shell::unstorable(tooBig);
    const auto notSaved = [] { return db::Outcome::notFound(u(kConfirmNotSaved), u(kTitleSystemShort)); };
    return shell::run_write(
        conn, {.text = u(kConfirmNotSaved), .title = u(kTitleSystemShort), .icon = platform::Icon::Information}, [&] {
            // Locked until the commit: the stored amount takes this row's direction.
            db::Recordset rs;
            rs.open(QStringLiteral("select 金额 from cw_yzf where 费用登记号=?") + db::dialect::lock_rows(conn.backend()),
                    conn, db::Recordset::Lock::ReadOnly, {key});
            // Exactly one match is required, since the update uses the same key and would
            // otherwise change several rows.
            const bool one = rs.recordCount() == 1;
            const bool receipt = one && rs.number(QStringLiteral("金额")) < 0;
            rs.close();
            if (!one)
                return notSaved();
            // With -200 stored, typing 180 or -180 gives -180; with 200 stored, both give 180.
            const double actual = receipt && typed != 0 ? -typed : typed;
            // Both columns get the same signed value, so a later confirmation still finds the
            // direction in 金额.
            if (conn.execute(QStringLiteral("update cw_yzf set 金额=?, 实际金额=? where 费用登记号=?"), {actual, actual, key})
                != 1)
                return notSaved();
            shell::write_log(conn, u(kLogConfirm), audit_detail(key), 0);
            return db::Outcome::done(u(kConfirmSaved), u(kTitleSystemShort));
        });
}

} // namespace funds
