#pragma once
// Staff rows and right lists for the sign-in and main-window tests.
#include "db/connection.h"
#include "shell/passwords.h"
#include "shell/rights.h"

#include <QString>

namespace testsupport {

// A t_rybm row with the given ID; password null when empty.
inline void add_staff(db::Connection &conn, qint64 id, const QString &login, const QString &name,
                      const QString &password, const QString &orgCode = QStringLiteral("0001"),
                      const QString &orgName = QStringLiteral("总公司"))
{
    conn.execute(QStringLiteral("insert into t_rybm (ID, 人员名称, login, 人员暗码, 机构名称, 机构编码) "
                                "values (?, ?, ?, ?, ?, ?)"),
                 {id, name, login, password.isEmpty() ? QVariant() : QVariant(shell::hash_password(password)),
                  orgName, orgCode});
}

inline void add_rights(db::Connection &conn, const QString &userNumber, const QString &rights)
{
    conn.execute(QStringLiteral("insert into x_ryquanxian (rybh, qx) values (?, ?)"),
                 {userNumber, shell::store_right_list(rights)});
}

} // namespace testsupport
