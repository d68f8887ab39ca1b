#include "shell/sets/adminpassword.h"

#include "db/connection.h"
#include "db/error.h"
#include "shell/sets/accountset.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/passwords.h"
#include "shell/signin.h"
#include "shell/writes.h"

namespace shell {

namespace {

// What the change reads and writes. The password's column alone is enough
// to write: a login granted only that column may do it.
struct Need {
    const char *table;
    const char *column; // nullptr: the table as a whole
    const char *right;
};
constexpr Need kNeeds[] = {
    {"schema_version", nullptr, "SELECT"},
    {"t_rybm", nullptr, "SELECT"},
    {"t_rybm", "人员暗码", "UPDATE"},
    {"rz", nullptr, "INSERT"},
};

} // namespace

QStringList missing_admin_password_rights(db::Connection &conn)
{
    QStringList missing;
    if (conn.backend() != db::Backend::PostgreSQL)
        return missing;
    for (const Need &need : kNeeds) {
        const QString table = QString::fromUtf8(need.table);
        const QString right = QString::fromUtf8(need.right);
        // A table that is not there is no right missing: the database is
        // then no account set, which the version says.
        const bool held =
            need.column
                ? conn.scalar(QStringLiteral("select to_regclass(cast(? as text)) is null or has_column_privilege("
                                             "cast(? as text), cast(? as text), cast(? as text))"),
                              {table, table, QString::fromUtf8(need.column), right})
                      .toBool()
                : conn.scalar(QStringLiteral("select to_regclass(cast(? as text)) is null or has_table_privilege("
                                             "cast(? as text), cast(? as text))"),
                              {table, table, right})
                      .toBool();
        if (!held)
            missing << QStringLiteral("%1 的 %2").arg(table, right);
    }
    return missing;
}

QString admin_password_refusal(db::Connection &conn)
{
    const QStringList missing = missing_admin_password_rights(conn);
    if (missing.isEmpty())
        return {};
    return QStringLiteral("帐套服务器上的用户 %1 没有修改系统管理员密码所需的权限：缺少 %2。"
                          "请用帐套数据库的所有者执行这个命令，或者请所有者授予这些权限。")
        .arg(conn.scalar(QStringLiteral("select current_user")).toString(), missing.join(QStringLiteral("、")));
}

namespace {

// What the change reads before it writes: the rights (on a server) and the
// administrator's row. Refused or NotFound with the reason, else Done.
db::Outcome findAdmin(db::Connection &conn, SignInCandidate &found)
{
    const QString admin = QString::fromLatin1(kAdminName);
    if (const QString refusal = admin_password_refusal(conn); !refusal.isEmpty())
        return db::Outcome::refused(refusal + QStringLiteral("系统管理员 %1 的密码没有改动。").arg(admin));
    found = find_sign_in(conn, admin);
    if (found.outcome == SignInOutcome::UnknownUser)
        return db::Outcome::notFound(QStringLiteral("这个帐套中没有系统管理员：人员表中没有登录号为 %1 的人员。"
                                                    "密码没有改动。")
                                         .arg(admin));
    if (found.outcome == SignInOutcome::DuplicateUser)
        return db::Outcome::refused(QStringLiteral("这个帐套的人员表中有不止一个登录号为 %1 的人员，登录时会被拒绝。"
                                                   "密码没有改动。")
                                        .arg(admin));
    return db::Outcome::done();
}

} // namespace

db::Outcome give_admin_password(db::Connection &conn, const QString &password, const QString &systemUser)
{
    const QString admin = QString::fromLatin1(kAdminName);
    const QString event = QString::fromUtf8(kAdminPasswordEvent);
    const WriteFailure failure{QStringLiteral("系统管理员 %1 的密码没有改动，错误原因是：%2").arg(admin, QStringLiteral("%1")),
                               {}, platform::Icon::Critical, event + QStringLiteral("错误！")};
    SignInCandidate found;
    try {
        const QString acting =
            conn.backend() == db::Backend::PostgreSQL ? conn.scalar(QStringLiteral("select current_user")).toString()
                                                      : systemUser;
        if (db::Outcome told = findAdmin(conn, found); !told.ok())
            return told;
        // Nobody signs in: the record is the administrator's own, as after a sign-in.
        app().login = found.login;
        return run_write(conn, failure, [&] {
            if (!set_password(conn, found.id, password))
                return db::Outcome::notFound(
                    QStringLiteral("系统管理员 %1 的人员记录已经不在了，密码没有改动。").arg(admin));
            write_log(conn, event, acting, 0);
            return db::Outcome::done(QStringLiteral("系统管理员 %1 的密码已经改好，原来的密码不能再登录。").arg(admin));
        });
    } catch (const db::Error &e) {
        // A read before the write failed: nothing was written, nothing to record.
        return db::Outcome::failed(failure.text.arg(e.text()), {}).logging(e.logged());
    }
}

} // namespace shell
