#include "masterdata/bankaccounts.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"

namespace masterdata {

namespace {

QVariantList field_values(const BankEntry &e)
{
    return {
        e.number.trimmed(),
        e.bank.trimmed(),
        e.account.trimmed(),
        common::leading_number(e.openingBalance),
        e.openingDate.isValid() ? QVariant(common::iso_date(e.openingDate)) : QVariant(),
        shell::app().login.orgName.trimmed(),
    };
}

void audit(db::Connection &conn, const char *event, const BankEntry &e)
{
    shell::write_log(conn, QString::fromUtf8(event), shell::app().login.userName + QLatin1Char('/') + e.bank.trimmed(), 0);
}

int rows_with_number(db::Connection &conn, const QString &number)
{
    return conn.scalar(QStringLiteral("select count(*) from qm_bank where bh=?"), {number}).toInt();
}

void rewrite(db::Connection &conn, const BankEntry &e)
{
    QVariantList params = field_values(e);
    params.append(e.number.trimmed());
    conn.execute(QStringLiteral("update qm_bank set bh=?,bank=?,zh=?,qc=?,qcrq=?,bm=? where bh=?"), params);
}

} // namespace

bool bank_entry_incomplete(const BankEntry &e)
{
    // As typed: blanks pass and are stored empty.
    return e.number.isEmpty() || e.bank.isEmpty() || e.account.isEmpty();
}

QString bank_delete_question(const QString &bankText)
{
    return QStringLiteral("系统将删除  <") + bankText.trimmed() +
           QStringLiteral("> ,如果此银行已录入记录，则此银行的记录不在有效！是否要继续?");
}

ListRows bank_accounts(db::Connection &conn)
{
    return query_rows(conn,
                      QStringLiteral("select bh as 编号,bank as 开户银行,zh as 帐号,qcrq as 期初日期,qc as 期初 from qm_bank"));
}

BankOutcome save_bank_account(db::Connection &conn, const BankEntry &entry)
{
    if (bank_entry_incomplete(entry))
        return BankOutcome::MissingField;
    db::Transaction tx(conn);
    const int found = rows_with_number(conn, entry.number.trimmed());
    if (found > 1)
        return BankOutcome::Ambiguous;
    if (found == 0)
        conn.execute(QStringLiteral("insert into qm_bank (bh,bank,zh,qc,qcrq,bm) values (?,?,?,?,?,?)"),
                     field_values(entry));
    else
        rewrite(conn, entry);
    audit(conn, "银行录入", entry);
    tx.commit();
    return BankOutcome::Saved;
}

BankOutcome modify_bank_account(db::Connection &conn, const BankEntry &entry)
{
    if (bank_entry_incomplete(entry))
        return BankOutcome::MissingField;
    db::Transaction tx(conn);
    const int found = rows_with_number(conn, entry.number.trimmed());
    if (found != 1)
        return found == 0 ? BankOutcome::NotFound : BankOutcome::Ambiguous;
    rewrite(conn, entry);
    audit(conn, "银行修改", entry);
    tx.commit();
    return BankOutcome::Modified;
}

BankOutcome delete_bank_account(db::Connection &conn, const BankEntry &entry)
{
    if (bank_entry_incomplete(entry))
        return BankOutcome::MissingField;
    db::Transaction tx(conn);
    if (conn.execute(QStringLiteral("delete from qm_bank where bh=?"), {entry.number.trimmed()}) == 0)
        return BankOutcome::NotFound;
    audit(conn, "银行删除", entry);
    tx.commit();
    return BankOutcome::Deleted;
}

} // namespace masterdata
