#pragma once
// A save that takes its number from the set, as an order takes the next
// order number: the next after the highest saved, read and written in one
// transaction. A computer that did not read another's last saves hands
// their numbers out again.
#include "db/connection.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace holdertest {

// Saves the next number, written by `who`, and returns it; `inside` runs
// with the transaction's write lock held, before the commit. Throws as the
// connection does; rolled back then.
inline int save_next_number(db::Connection &conn, const QString &who, const std::function<void(int)> &inside = {})
{
    conn.begin();
    try {
        const int number = conn.scalar(QStringLiteral("select coalesce(max(cast(substr(号码, 2) as integer)), 0) + 1 "
                                                      "from rz where 号码 like 'n%'"))
                               .toInt();
        conn.execute(QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码, 标记) values ('001', ?, ?, ?, 0)"),
                     {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), who,
                      QStringLiteral("n%1").arg(number)});
        if (inside)
            inside(number);
        conn.commit();
        return number;
    } catch (...) {
        if (conn.inTransaction())
            conn.rollback();
        throw;
    }
}

} // namespace holdertest
