#include "printprogram/session.h"

#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "platform/datasource.h"
#include "platform/settings.h"

namespace docjet {

void Session::reset()
{
    if (sqlca.isOpen())
        sqlca.close();
    ls_dw.clear();
    ls_ry.clear();
}

Session &session()
{
    // Never destroyed: at exit Qt's registry of database connections is
    // gone before function statics are, and the connection's destructor
    // would reach into it. The run closes the connection (reset) while the
    // application object still exists.
    static auto *s = new Session;
    return *s;
}

void connect_data_source(db::Connection &conn, const QString &dataSource)
{
    if (dataSource.trimmed().isEmpty() || dataSource.contains(QLatin1Char(';')) || dataSource.contains(QLatin1Char('=')))
        throw db::Error(QStringLiteral("数据源“%1”不存在。").arg(dataSource));
    // The same login as the main program's connection, never written here.
    const auto main = db::parse_connection_string(platform::config_value(QStringLiteral("connection/main")));
    QString text = QStringLiteral("dsn=") + dataSource.trimmed();
    for (const char *part : {"uid", "pwd"}) {
        const QString key = QString::fromLatin1(part);
        if (main.contains(key))
            text += QLatin1Char(';') + key + QLatin1Char('=') + main.value(key);
    }
    if (conn.isOpen())
        conn.close();
    // An account-set file is looked at as the main program's start looks at
    // it, refused in the same words, and read only: printing writes nothing,
    // and a file that is no set stays as it was.
    const auto record = platform::read_data_source(dataSource.trimmed(), {});
    if (record && record->isAccess() && !record->dbq.isEmpty()) {
        db::open_account_set_to_read(conn, record->dbq);
        return;
    }
    conn.open(text);
}

} // namespace docjet
