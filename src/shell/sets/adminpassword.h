#pragma once
// A new password for the built-in administrator, given without signing in:
// by the account-set tool, on a file by the user whose file it is, on a
// server by a login that may write the staff table.
#include "db/outcome.h"

#include <QStringList>

namespace db {
class Connection;
}

namespace shell {

// The audit event of the change; its failure is recorded under the same
// words followed by "错误！".
inline constexpr const char *kAdminPasswordEvent = "修改系统管理员密码";

// What the connection's login lacks on a server to change the password and
// record it, each as "表 的 权限" (for instance "t_rybm 的 UPDATE"); empty
// when it lacks nothing, and always on a file.
QStringList missing_admin_password_rights(db::Connection &conn);
// The same told to the user, naming the login; empty when nothing lacks.
QString admin_password_refusal(db::Connection &conn);

// Finds the administrator as the sign-in finds it (login "sys") and acts as
// that user for the audit record, as a sign-in would. Then, in one
// transaction, stores the hash of `password` as the account set's creation
// stores it, with one audit row (mark 0) whose 号码 is who gave it: on a
// server the session's login, on a file `systemUser`, the system account
// that ran the change. Refused before anything is written when the login
// lacks a right, or when the login "sys" is not one row; NotFound when the
// set has no such row.
db::Outcome give_admin_password(db::Connection &conn, const QString &password, const QString &systemUser);

} // namespace shell
