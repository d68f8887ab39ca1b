/*
 * Takes a typed login name and password to an outcome and a login context, in steps that hand a
 * candidate from one to the next. find_sign_in reads the staff row, the password is checked
 * against the stored value without the database, and finish_sign_in accepts that check and reads
 * the right list. check_sign_in runs these in one call. The program's own login context stays
 * untouched until complete_sign_in, which belongs after a SignedIn result.
 */
#include "shell/signin.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/recordset.h"
#include "shell/auditlog.h"
#include "shell/passwords.h"
#include "shell/rights.h"
#include "shell/writes.h"

namespace shell {

QString format_user_number(qint64 id)
{
    // Three is a least width, not a limit. The result is also the key read_rights looks up in
    // x_ryquanxian, so another padding would leave users without their right list.
    return QStringLiteral("%1").arg(id, 3, 10, QLatin1Char('0'));
}

namespace {

// The user's one right-list row; anything else is no rights at all.
SignInOutcome read_rights(db::Connection &conn, LoginContext &login)
{
    try {
        db::Recordset rs;
        rs.open(QStringLiteral("select qx from x_ryquanxian where rybh=?"), conn, db::Recordset::Lock::ReadOnly,
                {login.userNumber});
        const int rows = rs.recordCount();
        // Two rows are not merged and neither is picked: they give NoRights with an empty list,
        // just as no row does.
        if (rows == 1)
            login.rightsList = read_right_list(rs.value(QStringLiteral("qx")).toString());
        rs.close();
        return rows == 1 ? SignInOutcome::SignedIn : SignInOutcome::NoRights;
    } catch (const db::Error &) {
        // A failed read becomes an outcome here, while a database error in find_sign_in passes on
        // to the caller.
        return SignInOutcome::RightsReadFailed;
    }
}

} // namespace

SignInCandidate find_sign_in(db::Connection &conn, const QString &typedName)
{
    SignInCandidate who;
    db::Recordset rs;
    rs.open(QStringLiteral("select ID, 人员暗码, 机构编码, 机构名称, 人员名称 from t_rybm where login=?"), conn,
            db::Recordset::Lock::ReadOnly, {typedName.trimmed()});
    const int rows = rs.recordCount();
    if (rows != 1) {
        rs.close();
        who.outcome = rows == 0 ? SignInOutcome::UnknownUser : SignInOutcome::DuplicateUser;
        return who;
    }
    who.outcome = SignInOutcome::SignedIn;
    who.id = rs.value(QStringLiteral("ID")).toLongLong();
    // Read exactly as stored: a scrambled value may begin or end with a blank.
    who.stored = rs.value(QStringLiteral("人员暗码")).toString();
    who.login.orgCode = rs.text(QStringLiteral("机构编码")).trimmed();
    who.login.orgName = rs.text(QStringLiteral("机构名称")).trimmed();
    who.login.userName = rs.text(QStringLiteral("人员名称")).trimmed();
    who.login.userNumber = format_user_number(who.id);
    rs.close();
    return who;
}

SignInResult finish_sign_in(db::Connection &conn, const SignInCandidate &candidate, const PasswordCheck &check)
{
    SignInResult result;
    result.outcome = candidate.outcome;
    // Returns before `check` is looked at, which is why check_sign_in may pass an empty one for an
    // unknown or duplicate name.
    if (candidate.outcome != SignInOutcome::SignedIn)
        return result;
    if (!accept_password(conn, candidate.id, check)) {
        result.outcome = SignInOutcome::WrongPassword;
        return result;
    }
    LoginContext login = candidate.login;
    result.outcome = read_rights(conn, login);
    result.login = login;
    return result;
}

SignInResult check_sign_in(db::Connection &conn, const QString &typedName, const QString &typedPassword)
{
    const SignInCandidate who = find_sign_in(conn, typedName);
    if (who.outcome != SignInOutcome::SignedIn)
        return finish_sign_in(conn, who, {});
    return finish_sign_in(conn, who, check_password(who.stored, typedPassword));
}

void complete_sign_in(db::Connection &conn, const LoginContext &login)
{
    // Set before the record is written: should write_log throw, the user is already signed in, the
    // case unrecorded_sign_in_text puts into words.
    app().login = login;
    write_log(conn, QStringLiteral("登录系统"), QStringLiteral("--"), 0);
}

QString unrecorded_sign_in_text(const db::Connection &conn, const db::Error &failure)
{
    const QString signedIn = QStringLiteral("已经登录，但是这次登录没有记入系统日志：");
    const bool file = conn.backend() == db::Backend::SQLite;
    // A lock holder is named only for a file; on a server the text reads "另一台电脑正在保存，等待超过了时限。"
    if (failure.cause() == db::Cause::LockTimeout)
        return signedIn + (file ? db::lock_holder_text(failure.lockHolder()) : QStringLiteral("另一台电脑"))
               + QStringLiteral("正在保存，等待超过了时限。");
    if (db::out_of_room(failure, conn.filePath()))
        return signedIn
               + (file ? disk_full_text(conn.filePath())
                       : QStringLiteral("磁盘空间已满：帐套服务器 %1（数据库 %2）的磁盘没有剩余空间。请让服务器的管理员腾出磁盘空间。")
                             .arg(conn.database().hostName(), conn.database().databaseName()))
               + QLatin1Char('\n') + failure.text();
    return signedIn + failure.text();
}

} // namespace shell
