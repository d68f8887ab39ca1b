// trevanta-accountset template FILE   make an empty account set (the build's Template/vq_data.dat)
// trevanta-accountset init-default [--new]   make the default account set when it is missing on
//                                            a new desk (no data source vq yet); --new makes a
//                                            new empty one on a desk that has lost its own
// trevanta-accountset server-create SERVER   make an account set in an empty PostgreSQL database
// trevanta-accountset server-upgrade SERVER  bring a server account set up to date
// trevanta-accountset server-move FILE SERVER   move a whole file set into an empty database
// trevanta-accountset server-dsn NAME HOST PORT DATABASE USER   point data source NAME at it
// trevanta-accountset file-dsn NAME FILE   point data source NAME at an account-set file
// trevanta-accountset central-create SERVER ROLE ORGCODE   make or update the exchange's central
//                                                  tables and make ROLE the branch of organisation
//                                                  code ORGCODE, which may change only its own rows
// trevanta-accountset central-release SERVER ORGCODE   let the next account set that exchanges
//                                                  under ORGCODE claim it
// trevanta-accountset central-script                print the central tables' statements
// trevanta-accountset accounting FILE|SERVER  make an accounting package (voucher table and a small
//                                             chart of accounts) in a new file or an empty database
//
// trevanta-accountset access-code rights|price   set the rights-save code or the price-override code;
//                                              the new code is read from standard input
// trevanta-accountset admin-password [NAME|FILE|SERVER]   give the administrator sys a new password
//                                              in the set data source vq opens, data source NAME,
//                                              the account-set FILE or a server account set
// trevanta-accountset --help   the usage and the folders this desk uses
// trevanta-accountset --version   this build's version
//
// SERVER is "server=HOST;port=PORT;database=DB;uid=USER" or postgresql://USER@HOST:PORT/DB;
// its password comes from PGPASSWORD or ~/.pgpass, never from the command line.
// The administrator's password is never built in: init-default, server-create and
// admin-password take it from TREVANTA_ADMIN_PASSWORD or generate one and print it once; a new
// exchange role's password likewise comes from TREVANTA_EXCHANGE_PASSWORD or is generated.
#include "admin/servermove.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/stop.h"
#include "platform/gui/language.h"
#include "platform/paths.h"
#include "db/upgrade/schema.h"
#include "db/upgrade/storedtexts.h"
#include "exchange/central.h"
#include "ledger/ledger.h"
#include "platform/datasource.h"
#include "platform/endrequest.h"
#include "shell/sets/accountset.h"
#include "shell/sets/adminpassword.h"
#include "shell/passwords.h"
#include "shell/startup.h"
#include "vouchers/package.h"

#include "build_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kUsage =
    "用法：trevanta-accountset 命令 [参数]\n"
    "  template 文件                             建立一个空帐套（程序的 Template/vq_data.dat）\n"
    "  init-default [--new]                      在新电脑上建立默认帐套；--new：在丢失了默认帐套的电脑上有意重新建立一个空帐套\n"
    "  server-create 服务器                      在服务器的空数据库中建立帐套\n"
    "  server-upgrade 服务器                     把服务器上的帐套升级到本程序的版本\n"
    "  server-move 文件 服务器                   把整个帐套文件移到服务器的空数据库中（文件不变）\n"
    "  server-dsn 数据源 主机 端口 数据库 用户   让数据源指向服务器上的帐套\n"
    "  file-dsn 数据源 文件                      让数据源指向帐套文件\n"
    "  central-create 服务器 登录名 机构编码     建立或更新数据交换的中心表，登录名成为这个机构编码的分支\n"
    "  central-release 服务器 机构编码           释放机构编码，下一个用它交换的帐套占用它\n"
    "  central-script                            显示建立中心表的语句\n"
    "  accounting 文件|服务器                    在新文件或空数据库中建立会计帐套（凭证表和一个小科目表）\n"
    "  access-code rights|price                  设置保存权限的访问码或修改价格的访问码（从标准输入读入）\n"
    "  admin-password [数据源|文件|服务器]       为系统管理员设置新密码\n"
    "  --help                                    显示用法和本机使用的文件夹\n"
    "  --version                                 显示程序的版本\n"
    "服务器写作 \"server=主机;port=端口;database=数据库;uid=用户\" 或 postgresql://用户@主机:端口/数据库；"
    "口令写在 PGPASSWORD 或 ~/.pgpass 中，不写在命令行上。\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// The usage and the folders this tree uses, so a desk can see where its
// sets and settings are. It only tells: no folder is made.
int help()
{
    std::fputs(kUsage, stdout);
    std::fputs("\n", stdout);
    const QString folder = platform::program_folder_path();
    const std::pair<const char *, QString> folders[] = {
        {"帐套和打印交接文件：", folder},
        {"还没有告诉用户结果的打印的记录：", folder + QStringLiteral("/printjobs")},
        {"默认帐套：", shell::default_account_set_path(folder)},
        {"随程序安装的文件（模板）：", platform::shipped_folder()},
        {"本机设置和访问码（defaults.ini）：", platform::desk_settings_file()},
        {"打印程序：", platform::print_program_file()},
        {"数据源（registry.ini）：", platform::registry_file(platform::config_dir_path())},
    };
    for (const auto &[what, path] : folders)
        std::printf("%s%s\n", what, qPrintable(path));
    std::fputs("每个命令的详细说明见 man trevanta-accountset。\n", stdout);
    return 0;
}

QString adminPassword(bool &generated)
{
    QString password = qEnvironmentVariable("TREVANTA_ADMIN_PASSWORD");
    generated = password.isEmpty();
    return generated ? shell::generate_password() : password;
}

void say(std::FILE *to, const QString &text)
{
    std::fprintf(to, "%s\n", qPrintable(text));
}

// The administrator's login and password, told once.
void printAdmin(const QString &password, bool generated)
{
    const QString admin = QString::fromLatin1(shell::kAdminName);
    if (generated)
        say(stdout, QStringLiteral("系统管理员的用户名：%1\n系统管理员的新密码：%2\n"
                                   "这个密码只显示这一次，请现在抄下来，妥善保管，不要告诉别人。")
                        .arg(admin, password));
    else
        say(stdout, QStringLiteral("系统管理员的用户名：%1\n系统管理员的新密码：环境变量 TREVANTA_ADMIN_PASSWORD 中的密码。")
                        .arg(admin));
}

bool holdsChinese(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x3000; });
}

// A failure as the tool tells it: the program's own words first, the
// driver's once after them.
QString told(const db::Error &e)
{
    QString text = e.message();
    if (!holdsChinese(text))
        text = text.isEmpty() ? QStringLiteral("命令没有完成。") : QStringLiteral("命令没有完成。\n") + text;
    if (!e.detail().isEmpty() && !text.contains(e.detail()))
        text += QLatin1Char('\n') + e.detail();
    return text;
}

// A password typed into the command line would show in every process list.
bool refusesPassword(const QString &server)
{
    if (db::parse_connection_string(server).contains(QStringLiteral("pwd")) || !QUrl(server).password().isEmpty()) {
        std::fprintf(stderr, "%s\n",
                     qPrintable(QStringLiteral("服务器的口令不能写在命令行上（任何人都能在进程列表中看到它），"
                                               "请写在 PGPASSWORD 或 ~/.pgpass 中。")));
        return true;
    }
    return false;
}

bool isServerString(const QString &target)
{
    return db::parse_connection_string(target).contains(QStringLiteral("server"))
           || target.startsWith(QLatin1String("postgresql://"));
}

int serverCreate(const QString &server)
{
    if (refusesPassword(server))
        return 2;
    db::Connection conn;
    conn.open(server);
    shell::create_server_account_set(conn);
    bool generated = false;
    const QString password = adminPassword(generated);
    if (!shell::set_admin_password(conn, password)) {
        say(stderr, QStringLiteral("新帐套中没有系统管理员的记录，无法设置密码。"));
        return 1;
    }
    conn.close();
    say(stdout, QStringLiteral("已经在服务器上建立了帐套，版本 %1。").arg(db::latest_schema_version()));
    printAdmin(password, generated);
    return 0;
}

// The whole file set into an empty database, told as it goes: a line for
// each table copied or checked, and within a table each tenth of the way.
// A request to end (TERM, INT, HUP) stops the move, which then says what
// became of it; a server that does not answer is given up shortly after.
int serverMove(const QString &file, const QString &server)
{
    if (refusesPassword(server))
        return 2;
    platform::EndRequests::catchSignals();
    db::give_up_sessions_when_asked_to_end();
    db::Connection conn;
    try {
        conn.open(server);
    } catch (const db::Error &) {
        if (!platform::end_requested())
            throw;
        say(stderr, QStringLiteral("收到了结束的请求，移动没有开始，没有写入任何数据。"));
        return 1;
    }
    QString last;
    const QList<admin::TableCheck> checks = admin::move_to_server(file, conn, [&last](const admin::MoveProgress &p) {
        const int percent = p.total > 0 ? int(p.done * 100 / p.total) : 100;
        const QString key = QStringLiteral("%1 %2 %3").arg(int(p.stage)).arg(p.index).arg(percent / 10);
        if (key == last)
            return;
        last = key;
        std::printf("%s\n", qPrintable(QStringLiteral("%1表 %2（第 %3 个，共 %4 个）：全部已完成 %5%")
                                           .arg(p.stage == admin::MoveProgress::Stage::Copying ? QStringLiteral("正在复制")
                                                                                               : QStringLiteral("正在核对"),
                                                p.table)
                                           .arg(p.index)
                                           .arg(p.tables)
                                           .arg(percent)));
        std::fflush(stdout);
    });
    conn.close();
    qint64 rows = 0;
    for (const admin::TableCheck &check : checks)
        rows += check.rows;
    say(stdout, QStringLiteral("帐套已经移到服务器上：%1 个表，%2 行，每个表的行数和每一列的校验和都与帐套文件相同。"
                               "帐套文件 %3 没有改动。请在每台电脑上执行 trevanta-accountset server-dsn，让它们连接服务器上的帐套。")
                    .arg(checks.size())
                    .arg(rows)
                    .arg(QDir::toNativeSeparators(file)));
    return 0;
}

int serverUpgrade(const QString &server)
{
    if (refusesPassword(server))
        return 2;
    db::Connection conn;
    conn.open(server);
    if (db::schema_version(conn) == 0) {
        say(stderr, QStringLiteral("服务器数据库中没有帐套。"));
        return 1;
    }
    QStringList before;
    for (const db::UpgradeNotes &notes : db::upgrade_notes(conn))
        before << notes.id;
    // The words the upgrade window shows: a line for each step, and within
    // it each tenth of the way.
    QString last;
    const int applied = shell::upgrade_account_set(conn, [&last](const db::UpgradeProgress &progress) {
        const shell::UpgradeWords words = shell::upgrade_words(progress, true);
        const QString key = QStringLiteral("%1 %2 %3").arg(int(progress.stage)).arg(progress.version).arg(words.percent / 10);
        if (key != last) {
            std::printf("%s%s\n", qPrintable(words.headline), qPrintable(words.detail));
            std::fflush(stdout);
        }
        last = key;
    });
    shell::keep_server_functions_current(conn);
    say(stdout, QStringLiteral("升级了 %1 步，帐套现在的版本是 %2。").arg(applied).arg(db::schema_version(conn)));
    // What this upgrade renamed, as each desk is told it at its next start.
    QStringList ran;
    for (const db::UpgradeNotes &notes : db::upgrade_notes(conn))
        if (!before.contains(notes.id))
            ran << notes.id;
    if (!ran.isEmpty())
        say(stdout, db::upgrade_notes_text(db::upgrade_notes_as_now(conn, ran)));
    conn.close();
    return 0;
}

// A data source is looked up by its name: an empty one names none.
bool refusesName(const QString &name)
{
    if (!name.trimmed().isEmpty())
        return false;
    say(stderr, QStringLiteral("数据源的名称不能为空，什么也没有改动。"));
    return true;
}

int serverDsn(const QStringList &a)
{
    if (refusesName(a.at(0)))
        return usage();
    bool ok = false;
    const int port = a.at(2).toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        say(stderr, QStringLiteral("端口“%1”不是 1 到 65535 之间的整数，数据源 %2 没有改动。").arg(a.at(2), a.at(0)));
        return usage();
    }
    platform::write_server_data_source(a.at(0), a.at(1), port, a.at(3), a.at(4), shell::set_up_desk());
    std::printf("%s\n", qPrintable(QStringLiteral("数据源 %1 现在以用户 %5 打开服务器 %2（端口 %3）上的数据库 %4。")
                                      .arg(a.at(0), a.at(1), QString::number(port), a.at(3), a.at(4))));
    return 0;
}

// Points a data source at an account-set file once it opens as the start
// opens it: how a desk whose start failed chooses another set without
// signing in. A file the start would refuse is refused in the words the
// start, the options and the print program use, and nothing is changed; an
// older set is copied and brought up to date as the start would. The desk
// is set up as a first start sets it up.
int fileDsn(const QString &name, const QString &file)
{
    if (refusesName(name))
        return usage();
    const QString path = QFileInfo(file).absoluteFilePath();
    try {
        db::Connection conn;
        shell::open_account_set_file(conn, path);
        conn.close();
    } catch (const db::Error &e) {
        say(stderr, told(e) + QLatin1Char('\n') + QStringLiteral("数据源 %1 没有改动。").arg(name));
        return 1;
    }
    platform::write_access_data_source(name, path, shell::workgroup_file_path(), shell::set_up_desk());
    std::printf("%s\n", qPrintable(QStringLiteral("数据源 %1 现在打开帐套文件 %2。").arg(name, path)));
    return 0;
}

// The central tables take the columns of an account set as this program
// makes it; a throw-away one is built for the purpose.
template <typename Use>
int withModelAccountSet(Use &&use)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        say(stderr, QStringLiteral("无法建立临时文件夹，什么也没有改动。"));
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("model.dat"));
    shell::create_account_set(path);
    db::Connection model;
    model.openFile(path);
    return use(model);
}

int centralScript()
{
    return withModelAccountSet([](db::Connection &model) {
        for (const QString &statement : exchange::central_schema(model))
            std::printf("%s;\n", qPrintable(statement));
        return 0;
    });
}

int centralCreate(const QString &server, const QString &role, const QString &orgCode)
{
    if (refusesPassword(server))
        return 2;
    QString password = qEnvironmentVariable("TREVANTA_EXCHANGE_PASSWORD");
    const bool generated = password.isEmpty();
    if (generated)
        password = shell::generate_password();
    return withModelAccountSet([&](db::Connection &model) {
        db::Connection conn;
        conn.open(server);
        const bool existed =
            conn.scalar(QStringLiteral("select count(*) from pg_roles where rolname = ?"), {role}).toInt() > 0;
        exchange::create_central(conn, model, role, password, orgCode);
        conn.close();
        say(stdout, QStringLiteral("中心表已经建立好；登录名 %1 是机构编码 %2 的分支，只能读、增加和修改本分支的行。")
                        .arg(role, orgCode));
        if (existed)
            say(stdout, QStringLiteral("登录名 %1 原来就有，口令没有改动。").arg(role));
        else if (generated)
            say(stdout, QStringLiteral("登录名 %1 的口令（只显示这一次）：%2").arg(role, password));
        else
            say(stdout, QStringLiteral("登录名 %1 的口令：环境变量 TREVANTA_EXCHANGE_PASSWORD 中的口令。").arg(role));
        return 0;
    });
}

int centralRelease(const QString &server, const QString &orgCode)
{
    if (refusesPassword(server))
        return 2;
    db::Connection conn;
    conn.open(server);
    const exchange::Release release = exchange::release_branch(conn, orgCode);
    conn.close();
    if (release.wasClaimed)
        say(stdout, QStringLiteral("机构编码 %1（登录名 %2）已经释放；下一个以 %2 交换的帐套占用它。")
                        .arg(orgCode.trimmed(), release.login));
    else
        say(stdout, QStringLiteral("机构编码 %1（登录名 %2）没有被占用，什么也没有改动。").arg(orgCode.trimmed(), release.login));
    return 0;
}

int makeAccounting(const QString &target)
{
    if (refusesPassword(target))
        return 2;
    const auto parts = db::parse_connection_string(target);
    db::Connection conn;
    if (isServerString(target)) {
        conn.open(target);
        // An account set, a package made by an earlier run or another program's tables:
        // the package goes into a database of its own.
        const int tables = conn.scalar(QStringLiteral("select count(*) from information_schema.tables "
                                                      "where table_schema = current_schema()"))
                               .toInt();
        if (tables > 0) {
            say(stderr, QStringLiteral("数据库不是空的（有 %1 个表），没有改动：请在一个单独的空数据库（用 createdb 建立）"
                                       "中建立会计帐套。")
                            .arg(tables));
            return 1;
        }
    } else {
        if (QFileInfo::exists(target)) {
            say(stderr, QStringLiteral("文件 %1 已经存在，没有改动。").arg(target));
            return 1;
        }
        conn.createFile(target);
    }
    vouchers::create_package(conn, true);
    conn.close();
    say(stdout, QStringLiteral("已经建立了会计帐套；请把它写在 trevanta.conf 的 connection/accounting 中。"));
    return 0;
}

// On a new desk (no data source vq yet) makes the default set when it is
// missing. A desk with a data source has used a set: a missing default set
// there is lost books, told by trevanta at start, and made again empty only
// when asked for on purpose (`anew`). A desk whose data source names
// another set that is there works in that one: nothing to do.
int makeDefault(bool anew)
{
    const QString target = shell::default_account_set_path();
    if (QFileInfo::exists(target)) {
        say(stdout, QStringLiteral("默认帐套已经存在：%1").arg(target));
        return 0;
    }
    if (!anew) {
        if (const auto record = platform::read_data_source(QStringLiteral("vq"), shell::os_family_setting())) {
            if (record->isServer() || (record->isAccess() && QFileInfo(record->dbq).isFile()))
                return 0;
            say(stderr, QStringLiteral("默认帐套 %1 不存在，而这台电脑已经有数据源 vq：不会重新建立一个空帐套。"
                                       "请把这个文件（或它的备份）放回原处，或者用 trevanta-accountset file-dsn vq 文件 "
                                       "选择另一个帐套，或者有意重新建立一个空帐套：trevanta-accountset init-default --new")
                            .arg(target));
            return shell::kAccountSetUnavailable;
        }
    }
    bool generated = false;
    const QString password = adminPassword(generated);
    shell::make_default_account_set(password);
    say(stdout, QStringLiteral("已经建立了默认帐套：%1").arg(target));
    printAdmin(password, generated);
    return 0;
}

// The code comes from standard input, never the command line, which every
// process list shows; only its hash is written.
int accessCode(const QString &which)
{
    const char *key = which == QLatin1String("rights") ? shell::kRightsSaveCode
                      : which == QLatin1String("price") ? shell::kPriceOverrideCode
                                                        : nullptr;
    if (!key)
        return usage();
    QTextStream in(stdin);
    const QString code = in.readLine();
    if (code.isEmpty()) {
        say(stderr, QStringLiteral("标准输入中没有访问码，什么也没有改动。"));
        return 1;
    }
    const QString file = platform::desk_settings_file();
    if (!shell::set_access_code(QString::fromLatin1(key), code)) {
        // The codes guard every user of the desk: the file is the
        // administrator's, and the text says so.
        if (QFileInfo::exists(file) && !QFileInfo(file).isWritable())
            std::fprintf(stderr, "%s\n",
                         qPrintable(QStringLiteral("没有修改 %1 的权限，访问码没有改动。访问码只能由系统管理员设置，"
                                                   "请用管理员身份执行：sudo trevanta-accountset access-code %2")
                                        .arg(file, which)));
        else
            std::fprintf(stderr, "%s\n",
                         qPrintable(QStringLiteral("无法写入 %1，访问码没有改动。").arg(file)));
        return 1;
    }
    say(stdout, QStringLiteral("新访问码的散列值已经写入 %1。").arg(file));
    return 0;
}


QString userName(uid_t uid)
{
    const passwd *entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

// Only the user whose set it is gives its administrator a new password; root
// may act for that user. The work then runs as that user, so the file keeps
// its owner and modes and what SQLite makes beside it (-wal, -shm) is theirs
// too. Empty when the work may go on; a file that cannot be looked at is
// left to the check that follows, which says why.
QString actForOwner(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || info.st_uid == ::geteuid())
        return {};
    const QString owner = userName(info.st_uid);
    if (::geteuid() != 0)
        return QStringLiteral("帐套文件 %1 属于用户 %2：只有这个用户才能为其中的系统管理员设置新密码"
                              "（root 也可以代这个用户设置）。")
            .arg(QDir::toNativeSeparators(path), owner);
    const passwd *entry = ::getpwuid(info.st_uid);
    const gid_t group = entry ? entry->pw_gid : info.st_gid;
    const QByteArray name = entry ? QByteArray(entry->pw_name) : QByteArray();
    const bool becameOwner = (entry ? ::initgroups(name.constData(), group) : ::setgroups(0, nullptr)) == 0
                             && ::setgid(group) == 0 && ::setuid(info.st_uid) == 0;
    if (!becameOwner)
        return QStringLiteral("无法以帐套文件 %1 的所有者 %2 的身份修改它。").arg(QDir::toNativeSeparators(path), owner);
    return {};
}

// Whether this user's settings folder is there. Reading a setting or a data
// source makes it: a command asks first, so that one refused makes nothing.
bool deskSettingsMade()
{
    return QFileInfo(platform::config_dir_path()).isDir();
}

// The data source `name` of this desk, looked up only where it can be.
std::optional<platform::DataSourceRecord> dataSource(const QString &name)
{
    if (!deskSettingsMade())
        return std::nullopt;
    return platform::read_data_source(name, shell::os_family_setting());
}

// A server account set, opened by `connection`: refused when the login
// lacks a right the change needs or the set is newer than the program.
// Empty when conn is open on it; else what to tell, in the start's words
// where a data source names the server.
QString openServerSet(db::Connection &conn, const QString &connection,
                      const std::optional<platform::DataSourceRecord> &record)
{
    try {
        conn.open(connection, deskSettingsMade() ? shell::os_family_setting() : QString());
        if (const QString refusal = shell::admin_password_refusal(conn); !refusal.isEmpty())
            return refusal;
        if (shell::server_account_set_version(conn) > db::latest_schema_version())
            throw db::Error(db::Cause::TooNew, db::cause_text(db::Cause::TooNew));
    } catch (const db::Error &e) {
        return record ? shell::server_open_failure(*record, &e) : told(e);
    }
    return {};
}

// The set the command works on: a file opened as it is (no upgrade, nothing
// made beside it but SQLite's own files), or a server account set. Empty
// when conn is open on it; else what to tell, in the start's words.
QString openForAdminPassword(db::Connection &conn, const QString &target)
{
    if (isServerString(target))
        return openServerSet(conn, target, std::nullopt);
    QString file;
    if (target.contains(QLatin1Char('/')) || target.endsWith(QLatin1String(".dat"))) {
        file = target;
    } else if (const auto record = dataSource(target)) {
        if (record->isServer())
            return openServerSet(conn, QStringLiteral("dsn=") + target, record);
        if (record->isAccess())
            file = record->dbq;
    }
    if (file.isEmpty()) {
        try {
            if (!deskSettingsMade())
                throw db::Error(QStringLiteral("数据源“%1”不存在。").arg(target));
            conn.open(QStringLiteral("dsn=") + target, shell::os_family_setting());
        } catch (const db::Error &e) {
            return told(e); // no such data source, or one of no known kind
        }
        return {};
    }
    const QString path = QFileInfo(file).absoluteFilePath();
    if (const QString refusal = actForOwner(path); !refusal.isEmpty())
        return refusal;
    // Refused in the start's words, by reading the file only; a refusal
    // leaves it byte for byte as it was. The set is then opened as it is:
    // no upgrade, no statistics, nothing but the new password written.
    try {
        if (const int version = db::check_account_set_file(path); version > db::latest_schema_version())
            throw db::file_failure(path, db::newer_set_error(version));
        conn.openFile(path);
    } catch (const db::Error &e) {
        return told(e);
    }
    return {};
}

// Gives the administrator a new password: an office that has lost it, or
// fears it was seen, has no other way back into its books. The password is
// never an argument, which every process list shows.
int adminPasswordCommand(const QString &given)
{
    const QString admin = QString::fromLatin1(shell::kAdminName);
    QString target = given;
    if (target.isEmpty()) {
        // The set this desk's trevanta opens; before its first start has
        // written the data source, the default set it then points it at.
        // Only looked up: a desk without its settings folder has no data
        // source, and no folder is made for a command that may be refused.
        if (deskSettingsMade()) {
            const auto parts = db::parse_connection_string(shell::main_connection_string());
            target = parts.value(QStringLiteral("dsn"), QStringLiteral("vq"));
        }
        if (target.isEmpty() || !dataSource(target))
            target = shell::default_account_set_path(platform::program_folder_path());
    }
    const QString unchanged = QStringLiteral("系统管理员 %1 的密码没有改动。").arg(admin);
    if (isServerString(target) && refusesPassword(target)) {
        say(stderr, unchanged);
        return 2;
    }
    const QString systemUser = userName(::getuid());
    db::Connection conn;
    if (const QString refusal = openForAdminPassword(conn, target); !refusal.isEmpty()) {
        say(stderr, refusal + QLatin1Char('\n') + unchanged);
        return 1;
    }
    bool generated = false;
    const QString password = adminPassword(generated);
    const db::Outcome outcome = shell::give_admin_password(conn, password, systemUser);
    conn.close();
    if (!outcome.ok()) {
        say(stderr, outcome.dbWords.isEmpty() || outcome.text.contains(outcome.dbWords)
                        ? outcome.text
                        : outcome.text + QLatin1Char('\n') + outcome.dbWords);
        return 1;
    }
    say(stdout, outcome.text);
    printAdmin(password, generated);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Whatever a command saved, the tool ends as the program does: its
    // ledger of saves closes, so no record of it reads as an abnormal end.
    const auto closed = qScopeGuard([] { ledger::close(); });
    // The driver's own words, where they follow a cause, in the users' language.
    platform::use_chinese_language();
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 1 && (args.at(0) == QLatin1String("--help") || args.at(0) == QLatin1String("-h")))
            return help();
        if (args.size() == 1 && args.at(0) == QLatin1String("--version")) {
            std::printf("trevanta-accountset %s\n", trevanta::kBuildVersion);
            return 0;
        }
        if (args.size() == 2 && args.at(0) == QLatin1String("template")) {
            shell::create_account_set(args.at(1));
            return 0;
        }
        if (args.size() == 1 && args.at(0) == QLatin1String("init-default"))
            return makeDefault(false);
        if (args.size() == 2 && args.at(0) == QLatin1String("init-default") && args.at(1) == QLatin1String("--new"))
            return makeDefault(true);
        if (args.size() == 2 && args.at(0) == QLatin1String("server-create"))
            return serverCreate(args.at(1));
        if (args.size() == 3 && args.at(0) == QLatin1String("server-move"))
            return serverMove(args.at(1), args.at(2));
        if (args.size() == 2 && args.at(0) == QLatin1String("server-upgrade"))
            return serverUpgrade(args.at(1));
        if (args.size() == 4 && args.at(0) == QLatin1String("central-create"))
            return centralCreate(args.at(1), args.at(2), args.at(3));
        if (args.size() == 3 && args.at(0) == QLatin1String("central-release"))
            return centralRelease(args.at(1), args.at(2));
        if (args.size() == 1 && args.at(0) == QLatin1String("central-script"))
            return centralScript();
        if (args.size() == 2 && args.at(0) == QLatin1String("accounting"))
            return makeAccounting(args.at(1));
        if (args.size() == 2 && args.at(0) == QLatin1String("access-code"))
            return accessCode(args.at(1));
        if (args.size() == 6 && args.at(0) == QLatin1String("server-dsn"))
            return serverDsn(args.mid(1));
        if (args.size() == 3 && args.at(0) == QLatin1String("file-dsn"))
            return fileDsn(args.at(1), args.at(2));
        if (args.size() <= 2 && !args.isEmpty() && args.at(0) == QLatin1String("admin-password"))
            return adminPasswordCommand(args.value(1));
    } catch (const db::Error &e) {
        say(stderr, told(e));
        return 1;
    }
    return usage();
}
