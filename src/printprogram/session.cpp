#include "printprogram/session.h"

#include "db/error.h"
#include "db/filecause.h"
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
    // it, and what keeps it from opening is said in the same words.
    const auto record = platform::read_data_source(dataSource.trimmed(), {});
    const QString file = record && record->isAccess() ? record->dbq : QString();
    try {
        if (!file.isEmpty())
            db::check_file_usable(file);
        conn.open(text);
        db::check_pages(conn);
    } catch (const db::Error &e) {
        if (conn.isOpen())
            conn.close();
        if (file.isEmpty())
            throw;
        throw db::file_failure(file, e);
    }
}

} // namespace docjet
