#include "shell/sets/accountset.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/dialect.h"
#include "ledger/ledger.h"
#include "db/fileguard/filecause.h"
#include "db/lists/queryrows.h"
#include "db/recordset.h"
#include "db/upgrade/schema.h"
#include "db/statistics.h"
#include "db/upgrade/tempbeside.h"
#include "db/stop.h"
#include "db/transaction.h"
#include "platform/datasource.h"
#include "platform/diskroom.h"
#include "platform/endrequest.h"
#include "platform/inifile.h"
#include "platform/osversion.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/ticker.h"
#include "shell/passwords.h"
#include "shell/rights.h"
#include "shell/startup.h"
#include "shell/sets/upgradenotes.h"
#include "shell/writes.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    db::look_before_making(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    db::Connection conn;
    conn.createFile(path);
    upgrade_account_set(conn);
    conn.close();
}

void make_default_account_set(const QString &adminPassword)
{
    const QString target = default_account_set_path();
    // Books made where they can never be opened are refused before anything is written.
    if (const QString where = db::shared_place(target); !where.isEmpty())
        throw db::Error(
            db::Cause::SharedFolder,
            QStringLiteral("默认帐套不能建立在 %1：").arg(QDir::toNativeSeparators(target)) + where
                + db::cause_text(db::Cause::SharedFolder)
                + QStringLiteral("\n本程序没有建立帐套，也没有写入数据源。请这样处理：\n"
                                 "1. 使用这台电脑自己磁盘上的文件夹：由管理员执行 trevanta-accountset template 本机文件夹/帐套.dat"
                                 " 和 trevanta-accountset admin-password 本机文件夹/帐套.dat（为系统管理员设置密码），"
                                 "再执行 trevanta-accountset file-dsn vq 本机文件夹/帐套.dat；\n"
                                 "2. 或者使用 PostgreSQL 帐套服务器上的帐套（几台电脑共用一套帐时都这样做）："
                                 "trevanta-accountset server-dsn vq 主机 端口 数据库 用户；\n"
                                 "3. ")
                + db::own_folder_way() + QStringLiteral("\n然后重新启动本程序。"));
    db::look_before_making(target);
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

namespace {

UpgradeRunner &upgradeRunner()
{
    static UpgradeRunner runner;
    return runner;
}

void runUpgrade(const UpgradeWork &work, bool server)
{
    if (upgradeRunner())
        upgradeRunner()(work, server);
    else
        work({});
}

} // namespace

void set_upgrade_runner(UpgradeRunner runner)
{
    upgradeRunner() = std::move(runner);
}

UpgradeWords upgrade_words(const db::UpgradeProgress &progress, bool server)
{
    const int percent = progress.total > 0 ? int(std::min<qint64>(progress.done, progress.total) * 100 / progress.total) : -1;
    switch (progress.stage) {
    case db::UpgradeProgress::Stage::Waiting:
        return {server ? QStringLiteral("另一台电脑正在升级这个帐套…") : QStringLiteral("另一个程序正在升级这个帐套…"),
                QStringLiteral("等它升级完，本程序就接着启动，不会再升级一次。"), -1};
    case db::UpgradeProgress::Stage::Copying:
        return {QStringLiteral("正在升级帐套…"),
                percent < 0 ? QStringLiteral("升级之前先把帐套复制一份，以便需要时还原。")
                            : QStringLiteral("升级之前先把帐套复制一份，以便需要时还原：已复制 %1%。").arg(percent),
                percent};
    case db::UpgradeProgress::Stage::Tidying:
        return {QStringLiteral("正在升级帐套…"),
                (percent < 0 ? QStringLiteral("帐套已经升级，正在整理它的统计信息，以便查询得快")
                             : QStringLiteral("帐套已经升级，正在整理它的统计信息，以便查询得快：已完成 %1%").arg(percent))
                    + QStringLiteral("。请不要关闭本程序。"),
                percent};
    case db::UpgradeProgress::Stage::Step:
        break;
    }
    QString detail = QStringLiteral("第 %1 步，共 %2 步（升级到版本 %3）").arg(progress.index).arg(progress.count).arg(progress.version);
    if (percent >= 0)
        detail += QStringLiteral("：已完成 %1%").arg(percent);
    return {QStringLiteral("正在升级帐套…"), detail + QStringLiteral("。请不要关闭本程序。"), percent};
}

int upgrade_account_set(db::Connection &conn, const db::UpgradeListener &told)
{
    const int applied = db::upgrade_schema(conn, std::numeric_limits<int>::max(), told);
    if (applied > 0)
        grant_admin_all_rights(conn); // new steps may bring new right codes
    log_upgrade_notes(conn);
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

// Who owns the set's tables, and whether the session's login does.
struct SetOwner {
    bool owned = true;
    QString owner;
    QString login;
};

SetOwner setOwner(db::Connection &conn)
{
    const db::QueryRows rows = db::query_rows(
        conn, QStringLiteral("select pg_has_role(c.relowner, 'USAGE') as owner, pg_get_userbyid(c.relowner) as owner_name, "
                             "current_user as login "
                             "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                             "where n.nspname = current_schema() and c.relname = 'xh'"));
    if (rows.rows.isEmpty())
        return {};
    const QVariantList &row = rows.rows.first();
    return {row.at(rows.columns.indexOf(QStringLiteral("owner"))).toBool(),
            row.at(rows.columns.indexOf(QStringLiteral("owner_name"))).toString(),
            row.at(rows.columns.indexOf(QStringLiteral("login"))).toString()};
}

// What a login that does not own the set is told when the set needs its owner.
db::Error ownerNeeded(const SetOwner &owner, const QString &what, const QString &cannot)
{
    return db::Error(db::Cause::UpgradeFailed,
                     what
                         + QStringLiteral("，但用户 %1 不是帐套的所有者，%3。"
                                          "请先在以帐套所有者（用户 %2）登录的电脑上启动本程序，"
                                          "或由服务器管理员执行 trevanta-accountset server-upgrade 升级帐套，"
                                          "然后重新启动本程序。帐套没有改动。")
                               .arg(owner.login, owner.owner, cannot));
}

// Only the set's owner may change its tables: another login meeting an
// older set is told who can bring it up to date, before any step is tried.
void refuseUpgradeByOtherLogin(db::Connection &conn, int version)
{
    const SetOwner owner = setOwner(conn);
    if (owner.owned)
        return;
    throw ownerNeeded(owner, QStringLiteral("这个帐套是旧版本（版本 %1），要先升级到版本 %2 才能使用")
                                 .arg(version)
                                 .arg(db::latest_schema_version()),
                       QStringLiteral("不能升级它"));
}

} // namespace

void keep_server_functions_current(db::Connection &conn)
{
    if (db::dialect::server_functions_current(conn))
        return;
    // A release's functions go in beside any other release's, whatever step
    // the set is at; only the set's owner may put them in.
    const SetOwner owner = setOwner(conn);
    if (!owner.owned)
        throw ownerNeeded(owner, QStringLiteral("帐套中还没有本版本程序的服务器端查询函数，要先装上才能使用"),
                          QStringLiteral("不能装上它们"));
    db::Transaction tx(conn);
    // Two desks of one release may start at once: the second finds them in.
    db::dialect::lock_schema(conn);
    if (!db::dialect::server_functions_current(conn))
        db::dialect::install_server_functions(conn);
    tx.commit();
}

namespace {

// Opens an account set (`open` makes the connection) and brings it up to
// date; `file` is its file, empty on a server. An upgrade runs where the
// user sees it, on a connection of its own.
void openAndUpgrade(db::Connection &conn, const QString &file, const std::function<void()> &open)
{
    if (!file.isEmpty()) {
        // Where the set lies, who else has it and its folder's log come
        // before anything reads it.
        db::look_before_reading(file);
        // An older set's window comes before the look at every page, which
        // takes a while on a large set; any other file is looked at here.
        const int step = file_set_step(file);
        if (step > 0 && step < db::latest_schema_version()) {
            try {
                runUpgrade(
                    [&file](const db::UpgradeListener &told) {
                        if (db::inspect_account_set_file(file) < db::latest_schema_version())
                            upgrade_file(file, told);
                    },
                    false);
            } catch (const db::Error &e) {
                throw db::file_failure(file, e);
            }
        } else {
            db::inspect_account_set_file(file);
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
        if (conn.backend() == db::Backend::PostgreSQL) {
            const int version = server_account_set_version(conn);
            if (version > db::latest_schema_version())
                throw db::newer_set_error(version);
            if (version < db::latest_schema_version()) {
                refuseUpgradeByOtherLogin(conn, version);
                const db::Connection::Place place = conn.place();
                runUpgrade(
                    [&place](const db::UpgradeListener &told) {
                        db::Connection own;
                        own.openAt(place);
                        upgrade_account_set(own, told);
                        own.close();
                    },
                    true);
            }
            // Up to date now: only notes another program's upgrade left are written.
            log_upgrade_notes(conn);
        } else {
            upgrade_account_set(conn);
        }
        if (conn.backend() == db::Backend::PostgreSQL) {
            keep_server_functions_current(conn);
            refuseMissingTableRights(conn);
            conn.useSaveMarks();
        }
        // The ledger learns the set; it prunes the marks off the start's way.
        ledger::open_set(conn);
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
