#include "shell/startup.h"

#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "ledger/ledger.h"
#include "platform/datasource.h"
#include "platform/prompt.h"
#include "platform/registry.h"
#include "shell/sets/accountset.h"
#include "shell/appstate.h"
#include "shell/writes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

QString settings_subkey()
{
    return QStringLiteral("Software\\vq_ob\\ob2002");
}

void create_settings_key()
{
    platform::reg_create_key(platform::HKEY_CURRENT_USER, settings_subkey());
}

QString os_family_setting()
{
    return platform::reg_get_setting(platform::HKEY_CURRENT_USER, settings_subkey(), QStringLiteral("xver"))
        .toString()
        .trimmed();
}

void open_main_connection()
{
    AppState &state = app();
    open_account_set(state.mainConnection(), main_connection_string(), state.osFamily);
}

void close_main_connection()
{
    db::Connection &main = app().mainConnection();
    if (!main.isOpen())
        return;
    ledger::leave_set(main);
    main.close();
}

namespace {

// libpq's password file when it is there and others may read it: libpq
// then leaves it unread. Empty otherwise.
QString pgpassOpenToOthers()
{
    QString path = qEnvironmentVariable("PGPASSFILE");
    if (path.isEmpty())
        path = QDir::homePath() + QStringLiteral("/.pgpass");
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return (info.st_mode & (S_IRWXG | S_IRWXO)) != 0 ? path : QString();
}

// The file's permission bits, as chmod writes them.
int filemode(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : 0;
}

} // namespace

QString server_open_failure(const platform::DataSourceRecord &record, const db::Error *failure)
{
    const db::Cause cause = failure ? failure->cause() : db::Cause::Other;
    const QString dsn = record.name.isEmpty() ? QStringLiteral("vq") : record.name;
    switch (cause) {
    case db::Cause::Unreachable:
        return QStringLiteral("无法连接帐套服务器 %1（端口 %2，数据库 %3）：服务器没有响应。"
                              "请检查网络和服务器地址，确认服务器已经启动，然后重新启动本程序。")
            .arg(record.server)
            .arg(record.port > 0 ? record.port : 5432)
            .arg(record.database);
    case db::Cause::ServerStarting:
    case db::Cause::ReadOnly:
    case db::Cause::WaitStopped: // the clerk's own stop: no network to check
        return QStringLiteral("无法连接帐套服务器 %1（端口 %2，数据库 %3）：%4")
            .arg(record.server)
            .arg(record.port > 0 ? record.port : 5432)
            .arg(record.database, db::cause_text(cause));
    case db::Cause::NoPassword:
        if (const QString pgpass = pgpassOpenToOthers(); !pgpass.isEmpty())
            return QStringLiteral("帐套服务器 %1 要求用户 %2 的登录口令。口令文件 %3 别人也能读（权限 %4），"
                                  "所以 libpq 不用它：请执行 chmod 600 %3（只有自己能读写），"
                                  "或者在 trevanta.conf 的 [passwords] 中写上 %5=\"口令\"，然后重新启动本程序。")
                .arg(record.server, record.uid, pgpass,
                     QString::number(filemode(pgpass), 8), dsn);
        return QStringLiteral("帐套服务器 %1 要求用户 %2 的登录口令，但本机没有设置。请在 trevanta.conf 的 [passwords] 中"
                              "写上 %3=\"口令\"（或写在 ~/.pgpass 中），然后重新启动本程序。")
            .arg(record.server, record.uid, dsn);
    case db::Cause::WrongPassword:
        return QStringLiteral("帐套服务器 %1 拒绝了用户 %2 的登录口令。请改正 trevanta.conf 的 [passwords] 中的 %3"
                              "（或 ~/.pgpass 中的口令），然后重新启动本程序。")
            .arg(record.server, record.uid, dsn);
    case db::Cause::DatabaseMissing:
        return QStringLiteral("帐套服务器 %1 上没有数据库 %2。请检查数据源 %3 的数据库名（trevanta-accountset server-dsn），"
                              "或请服务器管理员建立这个数据库和其中的帐套（trevanta-accountset server-create），"
                              "然后重新启动本程序。")
            .arg(record.server, record.database, dsn);
    case db::Cause::NoConnectRight:
        return QStringLiteral("帐套服务器 %1 上的用户 %2 没有连接数据库 %3 的权限。请服务器管理员授予这个权限"
                              "（grant connect on database %3 to %2），然后重新启动本程序。")
            .arg(record.server, record.uid, record.database);
    case db::Cause::NoTableRights:
        return QStringLiteral("帐套服务器 %1 上的用户 %2 可以连接数据库 %3，但没有读写其中帐套表的权限。"
                              "请服务器管理员用建立帐套的用户（数据库 %3 的所有者）登录数据库 %3，授予这些权限：\n"
                              "grant select, insert, update, delete on all tables in schema public to %2;\n"
                              "grant usage, select, update on all sequences in schema public to %2;\n"
                              "（只需授予一次：帐套升级增加的表会得到同样的权限）；或者让数据源 %4 改用数据库的所有者登录"
                              "（trevanta-accountset server-dsn），然后重新启动本程序。")
            .arg(record.server, record.uid, record.database, dsn);
    case db::Cause::LoginRefused:
        return QStringLiteral("帐套服务器 %1 不让用户 %2 登录。请检查数据源 %3 的用户名，并请服务器管理员检查这个用户能否登录"
                              "以及服务器的访问设置（pg_hba.conf），然后重新启动本程序。")
            .arg(record.server, record.uid, dsn);
    case db::Cause::NotAccountSet:
        return QStringLiteral("服务器 %1 上的数据库 %2 不是本程序的帐套。请让数据源 %3 指向帐套的数据库"
                              "（trevanta-accountset server-dsn），或用 trevanta-accountset server-create 在空数据库中建立帐套，"
                              "然后重新启动本程序。")
            .arg(record.server, record.database, dsn);
    case db::Cause::UpgradeFailed:
        // A refused or failed upgrade is no network failure: its own words say what to do.
        return QStringLiteral("服务器 %1 上的帐套（数据库 %2）没有升级：").arg(record.server, record.database)
               + failure->message();
    case db::Cause::TooNew:
        return QStringLiteral("服务器 %1 上的帐套（数据库 %2）是新版本的程序建立或升级的，本程序不能打开。"
                              "请先安装新版本的程序，然后重新启动。")
            .arg(record.server, record.database);
    default:
        return QStringLiteral("无法连接帐套服务器 %1（数据库 %2），请检查网络和服务器后重新启动本程序。")
            .arg(record.server, record.database);
    }
}

namespace {

bool sameFile(const QString &a, const QString &b)
{
    if (QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath()))
        return true;
    std::error_code ec;
    return std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(a).toStdString()),
                                       std::filesystem::path(QFile::encodeName(b).toStdString()), ec);
}

// The file and why it did not open, as every place says it, then only what
// can be done without signing in: the desk cannot start. The driver's words
// follow where they add anything.
db::Outcome fileStartFailure(const QString &path, const db::Error *failure)
{
    const db::Error told = db::file_failure(path, failure ? *failure : db::Error(QString()));
    return db::Outcome::failed(
        told.message()
            + QStringLiteral("\n数据源 vq 没有改动，本程序不会自动改用别的帐套。问题排除以后，"
                             "或者用 trevanta-accountset file-dsn vq 帐套文件 改用另一个帐套以后"
                             "（默认帐套是 %1），请重新启动本程序。")
                  .arg(QDir::toNativeSeparators(default_account_set_path())),
        told.detail(), QStringLiteral("系统提示"), platform::Icon::Critical);
}

// The desk has used its default set (data source vq names it) and the file
// is gone: a new empty set in its place would let the clerk sign in to
// empty books without a word.
QString missingDefaultSet(const QString &path)
{
    return QStringLiteral("默认帐套文件 %1 不存在。\n"
                          "这台电脑的数据源 vq 指向这个帐套，但文件已经不在了：可能被移走、改名或删除，"
                          "或者它所在的磁盘没有接上。本程序不会自动新建一个空帐套代替它。\n"
                          "请这样处理：\n"
                          "1. 如果文件还在别处（或磁盘没有接上），请把它放回原处（或接上磁盘）；\n"
                          "2. 如果有备份，请把备份文件复制为 %1；\n"
                          "3. 如果要改用另一个帐套，请用 trevanta-accountset file-dsn vq 帐套文件 选择它；\n"
                          "4. 如果确实要从一个空帐套重新开始，请执行 trevanta-accountset init-default --new。\n"
                          "然后重新启动本程序。")
        .arg(QDir::toNativeSeparators(path));
}

// Shown once: only the hash is kept.
db::Outcome firstAdministrator(const QString &password)
{
    return db::Outcome::done(
        QStringLiteral("这是您在这台电脑上第一次启动本程序，已经为您建立了默认帐套 %1"
                       "（这台电脑的每个用户都有自己的帐套）。\n\n"
                       "系统管理员的用户名：%2\n"
                       "系统管理员的密码：%3\n\n"
                       "这个密码只显示这一次，请现在抄下来，妥善保管，不要告诉别人。"
                       "登录后请在 系统管理 › 人员设置 中为每位工作人员建立自己的登录号和密码，"
                       "日常工作不要用 %2 登录。\n\n"
                       "如果忘记了这个密码，或者担心它被别人看到了，请在终端中执行下面这条命令，"
                       "为 %2 设置一个新密码（新密码也只显示一次）：\n\n"
                       // On a line of its own, so the box never breaks it at its hyphen.
                       "trevanta-accountset admin-password")
            .arg(QDir::toNativeSeparators(default_account_set_path()), QString::fromLatin1(kAdminName), password),
        QStringLiteral("系统提示"), platform::Icon::Information);
}

db::Outcome startFailure(const QString &text, const db::Error *failure)
{
    return db::Outcome::failed(text, failure && failure->cause() == db::Cause::TooNew ? failure->text() : QString(),
                               QStringLiteral("系统提示"), platform::Icon::Critical)
        .logging(failure ? failure->logged() : QString());
}

} // namespace

FailedStart handle_failed_start(const db::Error *failure)
{
    AppState &state = app();
    if (state.mainConnection().isOpen())
        state.mainConnection().close();
    const auto record = platform::read_data_source(QStringLiteral("vq"), app().osFamily);
    // A server that cannot be reached is no broken data source: rewriting it
    // would send the next start to a local file and split the books.
    if (record && record->isServer())
        return {{startFailure(server_open_failure(*record, failure), failure)},
                failure && failure->cause() == db::Cause::UpgradeFailed ? kAccountSetUnavailable : kServerUnreachable};
    // Nor is a file chosen in the options: moved to the default set, the desk
    // would go on in other books without being told. The default set itself
    // is no exception: another start would fail the same way, and a missing
    // one is no first start.
    if (record && record->isAccess() && !record->dbq.trimmed().isEmpty()) {
        const QString path = default_account_set_path();
        if (sameFile(record->dbq, path) && !QFileInfo::exists(path))
            return {{startFailure(missingDefaultSet(path), failure)}, kAccountSetUnavailable};
        return {{fileStartFailure(record->dbq, failure)}, kAccountSetUnavailable};
    }

    QList<db::Outcome> said;
    // A new desk (no data source ever written, no default set) started from
    // the menu has no one to run the account-set tool: its first start makes
    // the default set from the shipped template, as an installer would have.
    // A folder without a template has nothing to make it from.
    if (!record && !QFileInfo::exists(default_account_set_path())
        && QFileInfo::exists(template_account_set_path())) {
        const QString password = generate_password();
        try {
            make_default_account_set(password);
        } catch (const db::Error &e) {
            // The data source stays unwritten, so the next start tries again.
            return {{startFailure(e.text(), &e)}, kAccountSetUnavailable};
        }
        said << firstAdministrator(password);
    }
    const DataSourceRepair repair = repair_data_source();
    if (!repair.familyKnown)
        said << db::Outcome::refused(QStringLiteral("Error"), {}, platform::Icon::None);
    said << db::Outcome::done(repair.locatorWritten
                                  ? QStringLiteral("数据源已经设置好，请重新启动本程序。")
                                  : QStringLiteral("数据源已经设置好，但打印定位文件无法写入。请重新启动本程序。"),
                              QStringLiteral("系统提示"), platform::Icon::Information);
    return {said, kRestartAfterRepair};
}

} // namespace shell
