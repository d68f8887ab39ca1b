/*
 * Lists, saves, changes and deletes the company's bank accounts in qm_bank, found by the trimmed
 * number the user typed. A write tests the typed boxes before it touches the database, then hands
 * shell::run_write a lambda that runs the statements and returns the outcome to show. The audit
 * line is written last, on the same connection and after the row has changed, so a refused or
 * not-found result returns before it.
 */
#include "masterdata/bankaccounts.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "common/textlimit.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

namespace masterdata {

namespace {

// The order is a contract with the SQL below: bh, bank, zh, qc, qcrq, bm in both the insert and
// the update. An invalid date is bound as null.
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

// Logs the bank as typed in the box, so a delete records that text and not the name held in the
// deleted row.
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
    // The number is bound twice, first as the new bh and last for the where clause, so a rewrite
    // leaves the key as it was.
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

db::QueryRows bank_accounts(db::Connection &conn)
{
    // No order by is given, so a caller cannot count on the order of the rows.
    return db::query_rows(conn,
                      QStringLiteral("select bh as 编号,bank as 开户银行,zh as 帐号,qcrq as 期初日期,qc as 期初 from qm_bank"));
}

namespace {

db::Outcome warn(const char *text)
{
    return db::Outcome::refused(QString::fromUtf8(text), QString::fromUtf8(kBankTitle), platform::Icon::Warning);
}

// The boxes every write needs, before anything is read.
db::Outcome check(const BankEntry &e)
{
    // The tests run in turn and the first that fails gives the message, so an empty box is
    // reported before a balance out of range.
    if (bank_entry_incomplete(e))
        return db::Outcome::refused(QString::fromUtf8(kBankMissing), QString::fromUtf8(kBankTitle),
                                    platform::Icon::None);
    if (const QString bad = common::out_of_range_text({{QStringLiteral("期初款"), common::leading_number(e.openingBalance)}});
        !bad.isEmpty())
        return shell::unstorable(bad);
    if (const QString bad = common::too_long_text({{QStringLiteral("编号"), e.number}, {QStringLiteral("开户银行"), e.bank}});
        !bad.isEmpty())
        return shell::unstorable(bad);
    return db::Outcome::done();
}

shell::WriteFailure failure(const char *event)
{
    return {QStringLiteral("%1"), {}, platform::Icon::Information, QString::fromUtf8(event)};
}

} // namespace

db::Outcome save_bank_account(db::Connection &conn, const BankEntry &entry)
{
    if (db::Outcome refused = check(entry); !refused.ok())
        return refused;
    return shell::run_write(conn, failure("银行录入"), [&] {
        const int found = rows_with_number(conn, entry.number.trimmed());
        // An update by bh would give all the duplicates the same values, so a number carried twice
        // stops here before anything is written.
        if (found > 1)
            return warn(kBankAmbiguous);
        if (found == 0)
            conn.execute(QStringLiteral("insert into qm_bank (bh,bank,zh,qc,qcrq,bm) values (?,?,?,?,?,?)"),
                         field_values(entry));
        else
            rewrite(conn, entry);
        audit(conn, "银行录入", entry);
        return db::Outcome::done(QString::fromUtf8(kBankSaved), QString::fromUtf8(kBankDoneTitle), platform::Icon::None);
    });
}

db::Outcome modify_bank_account(db::Connection &conn, const BankEntry &entry)
{
    if (db::Outcome refused = check(entry); !refused.ok())
        return refused;
    return shell::run_write(conn, failure("银行修改"), [&] {
        const int found = rows_with_number(conn, entry.number.trimmed());
        if (found == 0)
            return db::Outcome::notFound(QString::fromUtf8(kBankModifyNotFound), QString::fromUtf8(kBankTitle),
                                         platform::Icon::Warning);
        if (found > 1)
            return warn(kBankAmbiguous);
        rewrite(conn, entry);
        audit(conn, "银行修改", entry);
        return db::Outcome::done(QString::fromUtf8(kBankModified), QString::fromUtf8(kBankDoneTitle),
                                 platform::Icon::None);
    });
}

db::Outcome delete_bank_account(db::Connection &conn, const BankEntry &entry)
{
    // check() is called only for its refusal: its first test is the one just made, so it cannot
    // come back ok here. Range and length are not tested, since the delete binds nothing but the
    // number.
    if (bank_entry_incomplete(entry))
        return check(entry);
    return shell::run_write(conn, failure("银行删除"), [&] {
        // The count of deleted rows replaces a lookup beforehand. Duplicates are not refused as in
        // save and modify: if two rows carry the number, both go.
        if (conn.execute(QStringLiteral("delete from qm_bank where bh=?"), {entry.number.trimmed()}) == 0)
            return db::Outcome::notFound(QString::fromUtf8(kBankDeleteNotFound), QString::fromUtf8(kBankTitle),
                                         platform::Icon::Warning);
        audit(conn, "银行删除", entry);
        return db::Outcome::done(QString::fromUtf8(kBankDeleted), {}, platform::Icon::None);
    });
}

} // namespace masterdata
