#include "funds/expenses.h"

#include "funds/writesupport.h"

#include "common/money.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/recordset.h"
#include "db/transaction.h"
#include "purchasing/enginesupport.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/counters.h"

#include <cmath>

namespace funds {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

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
    const common::Money price = common::Money::fromText(priceText.trimmed());
    const common::Money weight = common::Money::fromText(weightText.trimmed());
    return price.mul(weight).toPlainText();
}

db::Outcome save_expense(db::Connection &conn, const ExpenseEntry &e)
{
    for (int box : kRequiredBoxes) {
        if (e.box[box].trimmed().isEmpty())
            return db::Outcome::refused({});
    }
    const DateText date = date_text(e.box[DateBox]);
    if (!date.valid)
        return db::Outcome::refused(u(kExpenseBadDate), u(kTitlePrompt));
    double amount = number_of(e.box[AmountBox]);
    if (e.receipt && amount != 0)
        amount = -amount;

    shell::AppState &a = shell::app();
    const auto t = [&](int box) { return e.box[box].trimmed(); };
    try {
        return db::retrying(
            conn,
            [&] {
                db::Transaction tx(conn);
                const QString number =
                    a.login.orgCode + shell::next_expense_no(a.login.orgCode, conn, a.rs(1)).trimmed();
                execute_one_row(conn,
                                QStringLiteral("insert into cw_yzf (费用登记号, 申请机构名称, 记帐人员, 申请日期, 费用名称, "
                                               "相关单据, 单据号, 重量, 运输起点, 运输终点, 单价, 金额, 费用承担机构, "
                                               "最终承担用户, 银行, 简要说明) "
                                               "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                {number, t(ApplicantBox), t(ClerkBox), date.value, t(ExpenseNameBox),
                                 t(DocumentKindBox), t(DocumentBox), number_of(e.box[WeightBox]), t(FromBox), t(ToBox),
                                 number_of(e.box[PriceBox]), amount, t(BearerBox), t(FinalBearerBox), t(BankBox),
                                 t(NoteBox)});
                shell::write_log(u(kLogExpense), audit_detail(number), 0);
                tx.commit();
                return db::Outcome::done(u(kExpenseSaved), u(kTitlePrompt)).with(number);
            },
            purchasing::free_shared_recordset);
    } catch (const std::exception &ex) {
        return write_failed(ex, nullptr, kExpenseFailed, kTitlePrompt);
    }
}

db::QueryRows expense_list(db::Connection &conn)
{
    return db::query_rows(conn, QStringLiteral("select * from v_cw_yzf order by 费用登记号"));
}

db::QueryRows unconfirmed_expenses(db::Connection &conn, const QString &orgName)
{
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
    const auto notSaved = [] {
        return db::Outcome::notFound(u(kConfirmNotSaved), u(kTitleSystemShort));
    };
    try {
        return db::retrying(conn, [&] {
            db::Transaction tx(conn);
            // Locked until the commit: the stored amount takes this row's direction.
            db::Recordset rs;
            rs.open(QStringLiteral("select 金额 from cw_yzf where 费用登记号=?") + db::dialect::lock_rows(conn.backend()),
                    conn, db::Recordset::Lock::ReadOnly, {key});
            const bool one = rs.recordCount() == 1;
            const bool receipt = one && rs.number(QStringLiteral("金额")) < 0;
            rs.close();
            if (!one)
                return notSaved();
            double actual = std::fabs(number_of(actualText));
            if (receipt && actual != 0)
                actual = -actual;
            execute_one_row(conn, QStringLiteral("update cw_yzf set 金额=?, 实际金额=? where 费用登记号=?"),
                            {actual, actual, key});
            shell::write_log(u(kLogConfirm), audit_detail(key), 0);
            tx.commit();
            return db::Outcome::done(u(kConfirmSaved), u(kTitleSystemShort));
        });
    } catch (const std::exception &ex) {
        return write_failed(ex, nullptr, kConfirmNotSaved, kTitleSystemShort);
    }
}

} // namespace funds
