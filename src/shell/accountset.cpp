#include "shell/accountset.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/filecause.h"
#include "db/queryrows.h"
#include "db/recordset.h"
#include "db/schema.h"
#include "db/statistics.h"
#include "db/transaction.h"
#include "platform/datasource.h"
#include "platform/inifile.h"
#include "platform/osversion.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "shell/passwords.h"
#include "shell/rights.h"
#include "shell/startup.h"
#include "shell/writes.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <functional>

#include <sodium.h>

namespace shell {

QString default_account_set_path()
{
    return default_account_set_path(platform::program_folder());
}

QString default_account_set_path(const QString &programFolder)
{
    return programFolder + QStringLiteral("/work/vq_datax.dat");
}

QString template_account_set_path()
{
    return platform::shipped_folder() + QStringLiteral("/Template/vq_data.dat");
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

void make_default_account_set(const QString &adminPassword)
{
    const QString target = default_account_set_path();
    const QString source = template_account_set_path();
    if (!QFileInfo::exists(source))
        throw db::Error(QStringLiteral("空帐套模板 %1 不存在，无法建立默认帐套。请重新安装本程序。")
                            .arg(QDir::toNativeSeparators(source)));
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString partial = target + QStringLiteral(".new");
    QFile::remove(partial);
    const auto cannotWrite = [&](const QString &path) {
        QFile::remove(partial);
        return db::Error(no_room_at(path) ? disk_full_text(path) + QStringLiteral("默认帐套没有建立。")
                                          : QStringLiteral("无法写入 %1（没有权限，或者文件夹无法建立），默认帐套没有建立。")
                                                .arg(QDir::toNativeSeparators(path)));
    };
    if (!QFile::copy(source, partial))
        throw cannotWrite(partial);
    platform::make_owner_only(partial);
    {
        db::Connection conn;
        conn.openFile(partial);
        const bool set = set_admin_password(conn, adminPassword);
        conn.close();
        if (!set) {
            QFile::remove(partial);
            throw db::Error(QStringLiteral("空帐套模板 %1 中没有系统管理员，无法建立默认帐套。请重新安装本程序。")
                                .arg(QDir::toNativeSeparators(source)));
        }
    }
    if (!QFile::rename(partial, target))
        throw cannotWrite(target);
}

QString copy_before_upgrade_path(const QString &path, int version)
{
    const QFileInfo info(path);
    const QString stem = info.dir().filePath(info.completeBaseName() + QStringLiteral(".step%1").arg(version));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString candidate = stem + suffix;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = stem + QStringLiteral("-%1").arg(n) + suffix;
    return candidate;
}

int upgrade_account_set(db::Connection &conn)
{
    const int applied = db::upgrade_schema(conn);
    if (applied > 0)
        grant_admin_all_rights(conn); // new steps may bring new right codes
    return applied;
}

QString collation_refusal(db::Connection &conn)
{
    if (conn.backend() != db::Backend::PostgreSQL)
        return {};
    // Prefix searches are ranges in byte order and lists sort in it: any
    // other collation finds and orders other rows than a file does. An ICU
    // provider (PostgreSQL 15 on) never sorts by bytes.
    const db::QueryRows rows = db::query_rows(
        conn, QStringLiteral("select datcollate, coalesce(to_jsonb(d)->>'datlocprovider', 'c') as provider, "
                             "coalesce(to_jsonb(d)->>'daticulocale', to_jsonb(d)->>'datlocale', '') as icu "
                             "from pg_database d where datname = current_database()"));
    const QString collation = rows.rows.isEmpty() ? QString() : rows.rows.at(0).at(0).toString();
    const QString provider = rows.rows.isEmpty() ? QString() : rows.rows.at(0).at(1).toString();
    // An ICU database sorts by its ICU locale, whatever datcollate says.
    const QString icuLocale = rows.rows.isEmpty() ? QString() : rows.rows.at(0).at(2).toString();
    static const QStringList binary{QStringLiteral("C"), QStringLiteral("POSIX"), QStringLiteral("C.UTF-8"),
                                    QStringLiteral("C.utf8")};
    if (provider == QLatin1String("c") && binary.contains(collation))
        return {};
    const QSqlDatabase db = conn.database();
    return QStringLiteral("数据库 %1 的排序规则是 %2，不是 C：按开头查找会找不到数据，列表的次序也会不同。"
                          "请建立一个 C 排序规则的空数据库，再在其中建立帐套：\n"
                          "createdb -h %3 -p %4 -U %5 --owner=%5 --template=template0 --encoding=UTF8 --locale=C %6")
        .arg(db.databaseName(), provider == QLatin1String("i") ? QStringLiteral("ICU ") + icuLocale : collation,
             db.hostName(), QString::number(db.port()), db.userName(), db.databaseName() + QStringLiteral("_c"));
}

void create_server_account_set(db::Connection &conn)
{
    if (conn.backend() != db::Backend::PostgreSQL)
        throw db::Error(QStringLiteral("只能在服务器数据库上建立服务器帐套。"));
    if (conn.scalar(QStringLiteral("select count(*) from information_schema.tables where table_schema = current_schema()"))
            .toInt()
        > 0)
        throw db::Error(QStringLiteral("服务器数据库不是空的，不能在其中建立帐套。"));
    if (const QString refusal = collation_refusal(conn); !refusal.isEmpty())
        throw db::Error(refusal);
    upgrade_account_set(conn);
}

int check_account_set_file(const QString &path)
{
    return db::check_account_set_file(path);
}

namespace {

// The file a connection string reaches through an Access-driver data
// source; empty for a server or a string without a data source.
QString accountSetFileOf(const QString &connectionString, const QString &osFamily)
{
    const auto parts = db::parse_connection_string(connectionString.trimmed());
    if (!parts.contains(QStringLiteral("dsn")))
        return {};
    const auto record = platform::read_data_source(parts.value(QStringLiteral("dsn")), osFamily);
    return record && record->isAccess() ? record->dbq : QString();
}

// A mark serves only the look-up right after a lost COMMIT: a week is
// plenty, whatever the desks' clocks say.
void forget_old_save_marks(db::Connection &conn)
{
    try {
        conn.execute(QStringLiteral("delete from 保存标记 where 保存时间 < ?"),
                     {QDateTime::currentDateTime().addDays(-7).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))});
    } catch (const db::Error &) {
        // Another desk is at it: the marks go next time.
    }
}

// The account set's version on a server; a login that may connect but not
// read its tables (insufficient_privilege) is told as such.
int serverSchemaVersion(db::Connection &conn)
{
    try {
        return db::schema_version(conn);
    } catch (const db::Error &e) {
        if (e.nativeCode() == QLatin1String("42501"))
            throw db::Error(db::Cause::NoTableRights, QStringLiteral("没有读写帐套表的权限。"), e.detail());
        throw;
    }
}

// The copy is read through SQLite, so rows still in a -wal file come along;
// it appears under its name only once whole. The file is opened as the
// upgrade opens it (VACUUM INTO writes its copy with the source's rights).
// A copy that cannot be made stops the upgrade before anything changed,
// and says why in the user's words.
void copyBeforeUpgrade(const QString &file, int version)
{
    const QString copy = copy_before_upgrade_path(file, version);
    const QString partial = copy + QStringLiteral(".new");
    const auto notCopied = [&](const QString &why, const QString &detail) {
        QFile::remove(partial);
        return db::Error(db::Cause::UpgradeNotCopied,
                         QStringLiteral("升级帐套之前无法把它复制为 %1，帐套没有升级。").arg(QDir::toNativeSeparators(copy))
                             + why,
                         detail);
    };
    QFile::remove(partial);
    if (QFileInfo(partial).exists() || QFileInfo(partial).isSymLink())
        throw notCopied(QStringLiteral("%1 已经存在，无法删除。").arg(QDir::toNativeSeparators(partial)), {});
    db::Connection source;
    source.openFile(file);
    try {
        // A file name goes as its bytes: a bound text is mended as stored
        // texts are, which would name another file.
        source.execute(QStringLiteral("vacuum into cast(? as text)"), {QFile::encodeName(partial)});
    } catch (const db::Error &e) {
        source.close();
        const QString words = e.detail().isEmpty() ? e.text() : e.detail();
        if (out_of_room(e, partial))
            throw notCopied(db::cause_text(db::Cause::DiskFull), words);
        throw notCopied({}, words);
    }
    source.close();
    platform::make_owner_only(partial);
    if (!QFile::rename(partial, copy))
        throw notCopied({}, {});
}

// A login that may read the account set but not write every one of its
// tables would lose each save that reaches such a table, and redoing it
// cannot help: the start names the tables and the grants instead.
void refuseMissingTableRights(db::Connection &conn)
{
    const db::QueryRows rows = db::query_rows(
        conn, QStringLiteral("select c.relname as name from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                             "where n.nspname = current_schema() and c.relkind in ('r', 'p') "
                             "and not (has_table_privilege(c.oid, 'select') and has_table_privilege(c.oid, 'insert') "
                             "and has_table_privilege(c.oid, 'update') and has_table_privilege(c.oid, 'delete')) "
                             "order by c.relname"));
    if (rows.rows.isEmpty())
        return;
    QStringList tables;
    const qsizetype name = rows.columns.indexOf(QStringLiteral("name"));
    for (const QVariantList &row : rows.rows)
        tables << row.at(name).toString();
    throw db::Error(db::Cause::NoTableRights, QStringLiteral("没有读写帐套表的权限。"),
                    QStringLiteral("不能读写的表：%1").arg(tables.join(QStringLiteral("、"))));
}

} // namespace

int server_account_set_version(db::Connection &conn)
{
    const int version = serverSchemaVersion(conn);
    if (version == 0)
        throw db::Error(db::Cause::NotAccountSet, QStringLiteral("服务器数据库中没有帐套。"));
    return version;
}

namespace {

// Opens an account set (`open` makes the connection) and brings it up to
// date; `file` is its file, empty on a server.
void openAndUpgrade(db::Connection &conn, const QString &file, const std::function<void()> &open)
{
    if (!file.isEmpty()) {
        const int version = check_account_set_file(file);
        if (version < db::latest_schema_version()) {
            try {
                copyBeforeUpgrade(file, version);
            } catch (const db::Error &e) {
                throw db::file_failure(file, e);
            }
        }
    }
    try {
        open();
    } catch (const db::Error &e) {
        if (file.isEmpty())
            throw;
        throw db::file_failure(file, e);
    }
    try {
        // A server database becomes an account set only through
        // create_server_account_set, never by being opened.
        if (conn.backend() == db::Backend::PostgreSQL)
            server_account_set_version(conn);
        upgrade_account_set(conn);
        if (conn.backend() == db::Backend::PostgreSQL) {
            refuseMissingTableRights(conn);
            conn.useSaveMarks();
            forget_old_save_marks(conn);
        }
    } catch (const db::Error &e) {
        conn.close();
        if (file.isEmpty())
            throw;
        throw db::file_failure(file, e);
    } catch (...) {
        conn.close();
        throw;
    }
    try {
        db::gather_missing_statistics(conn);
    } catch (const db::Error &) {
        // Another desk holding the file: the lists are slower, not wrong.
    }
}

} // namespace

void open_account_set(db::Connection &conn, const QString &connectionString, const QString &osFamily)
{
    const QString file = accountSetFileOf(connectionString, osFamily);
    openAndUpgrade(conn, file, [&] { conn.open(connectionString, osFamily); });
}

void open_account_set_file(db::Connection &conn, const QString &path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    openAndUpgrade(conn, file, [&] { conn.openFile(file); });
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

QString set_up_desk()
{
    // The main window reads the flag on every activation and asks for the
    // administrator when it is missing.
    create_settings_key();
    const QString family = detect_os_family().trimmed();
    platform::reg_save_setting(platform::HKEY_CURRENT_USER, settings_subkey(), QStringLiteral("xver"), family,
                               platform::REG_SZ);
    platform::write_print_locator();
    return family;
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
