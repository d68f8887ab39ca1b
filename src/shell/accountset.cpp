#include "shell/accountset.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"
#include "db/schema.h"
#include "db/transaction.h"
#include "platform/datasource.h"
#include "platform/inifile.h"
#include "platform/osversion.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "shell/passwords.h"
#include "shell/rights.h"

#include <QDir>
#include <QFileInfo>

#include <sodium.h>

namespace shell {

QString default_account_set_path()
{
    return platform::program_folder() + QStringLiteral("/work/vq_datax.dat");
}

QString template_account_set_path()
{
    return platform::program_folder() + QStringLiteral("/Template/vq_data.dat");
}

QString workgroup_file_path()
{
    return platform::program_folder() + QStringLiteral("/work/temp.mdw");
}

void create_account_set(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    db::Connection conn;
    conn.createFile(path);
    upgrade_account_set(conn);
    conn.close();
}

int upgrade_account_set(db::Connection &conn)
{
    const int applied = db::upgrade_schema(conn);
    if (applied > 0)
        grant_admin_all_rights(conn); // new steps may bring new right codes
    return applied;
}

void create_server_account_set(db::Connection &conn)
{
    if (conn.backend() != db::Backend::PostgreSQL)
        throw db::Error(QStringLiteral("只能在服务器数据库上建立服务器帐套。"));
    if (conn.scalar(QStringLiteral("select count(*) from information_schema.tables where table_schema = current_schema()"))
            .toInt()
        > 0)
        throw db::Error(QStringLiteral("服务器数据库不是空的，不能在其中建立帐套。"));
    upgrade_account_set(conn);
}

void open_account_set(db::Connection &conn, const QString &connectionString, const QString &osFamily)
{
    conn.open(connectionString, osFamily);
    try {
        // A server database becomes an account set only through
        // create_server_account_set, never by being opened.
        if (conn.backend() == db::Backend::PostgreSQL && db::schema_version(conn) == 0)
            throw db::Error(QStringLiteral("服务器数据库中没有帐套。"));
        upgrade_account_set(conn);
    } catch (...) {
        conn.close();
        throw;
    }
}

void grant_admin_all_rights(db::Connection &conn)
{
    QString list;
    {
        db::Recordset codes;
        codes.open(QStringLiteral("select 编号 from x_quanxian order by 编号"), conn);
        // Entries in the form the rights window writes: five characters each.
        for (; !codes.eof(); codes.moveNext()) {
            const QString code = codes.text(QStringLiteral("编号")).trimmed();
            if (!code.isEmpty())
                list += right_list_entry(QStringLiteral(".") + code) + QLatin1Char('/');
        }
        codes.close();
    }
    const QString stored = store_right_list(list);

    db::Transaction tx(conn);
    db::Recordset admins;
    admins.open(QStringLiteral("select ID from t_rybm where 人员名称=?"), conn, db::Recordset::Lock::ReadOnly,
                {QString::fromLatin1(kAdminName)});
    for (; !admins.eof(); admins.moveNext()) {
        const QString number = QStringLiteral("%1").arg(admins.value(0).toLongLong(), 3, 10, QLatin1Char('0'));
        conn.execute(QStringLiteral("delete from x_ryquanxian where rybh=?"), {number});
        conn.execute(QStringLiteral("insert into x_ryquanxian (rybh, qx) values (?, ?)"), {number, stored});
    }
    admins.close();
    tx.commit();
}

bool set_admin_password(db::Connection &conn, const QString &password)
{
    const QVariant id = conn.scalar(QStringLiteral("select ID from t_rybm where 人员名称=? order by ID"),
                                    {QString::fromLatin1(kAdminName)});
    if (!id.isValid())
        return false;
    set_password(conn, id.toLongLong(), password);
    return true;
}

QString generate_password(int length)
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    if (sodium_init() < 0)
        throw db::Error(QStringLiteral("密码模块初始化失败。"));
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
    return out;
}

QString main_connection_string()
{
    return platform::config_value(QStringLiteral("connection/main"));
}

QString detect_os_family()
{
    switch (platform::os_platform_id()) {
    case 0:
    case 1:
        return QStringLiteral("A");
    case 2:
        return QStringLiteral("B");
    default:
        return {};
    }
}

DataSourceRepair repair_data_source()
{
    const QString family = detect_os_family().trimmed();
    platform::reg_save_setting(platform::HKEY_CURRENT_USER, QStringLiteral("Software\\vq_ob\\ob2002"),
                               QStringLiteral("xver"), family, platform::REG_SZ);
    platform::write_access_data_source(QStringLiteral("vq"), default_account_set_path(), workgroup_file_path(),
                                       family);
    return {!family.isEmpty(), platform::write_print_locator()};
}

} // namespace shell
