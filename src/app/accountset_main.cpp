// trevanta-accountset template FILE   make an empty account set (the build's Template/vq_data.dat)
// trevanta-accountset init-default [--new]   make the default account set when it is missing on
//                                            a new desk (no data source vq yet); --new makes a
//                                            new empty one on a desk that has lost its own
// trevanta-accountset server-create SERVER   make an account set in an empty PostgreSQL database
// trevanta-accountset server-upgrade SERVER  bring a server account set up to date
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
#include "db/connection.h"
#include "db/error.h"
#include "db/filecause.h"
#include "platform/gui/language.h"
#include "platform/paths.h"
#include "db/schema.h"
#include "exchange/central.h"
#include "platform/datasource.h"
#include "shell/accountset.h"
#include "shell/adminpassword.h"
#include "shell/passwords.h"
#include "shell/startup.h"
#include "vouchers/package.h"

#include "build_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <cstdio>
#include <optional>
#include <utility>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kUsage =
    "usage: trevanta-accountset template FILE | init-default [--new] | server-create SERVER | server-upgrade SERVER\n"
    "                           | server-dsn NAME HOST PORT DATABASE USER | file-dsn NAME FILE\n"
    "                           | central-create SERVER ROLE ORGCODE | central-release SERVER ORGCODE\n"
    "                           | central-script\n"
    "                           | accounting FILE|SERVER | access-code rights|price\n"
    "                           | admin-password [NAME|FILE|SERVER] | --help | --version\n";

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
        {"account sets, print hand-off:", folder},
        {"default account set:", shell::default_account_set_path(folder)},
        {"shipped files (template):", platform::shipped_folder()},
        {"access codes (defaults.ini):", platform::shipped_settings_file()},
        {"print program:", platform::print_program_file()},
        {"data sources (registry.ini):", platform::registry_file(platform::config_dir_path())},
    };
    for (const auto &[what, path] : folders)
        std::printf("%-31s%s\n", what, qPrintable(path));
    std::fputs("See man trevanta-accountset for every command.\n", stdout);
    return 0;
}

QString adminPassword(bool &generated)
{
    QString password = qEnvironmentVariable("TREVANTA_ADMIN_PASSWORD");
    generated = password.isEmpty();
    return generated ? shell::generate_password() : password;
}

void printAdmin(const QString &password, bool generated)
{
    if (generated)
        std::printf("administrator login: %s   password (shown once): %s\n", shell::kAdminName, qPrintable(password));
    else
        std::printf("administrator login: %s   password: from TREVANTA_ADMIN_PASSWORD\n", shell::kAdminName);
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
        std::fprintf(stderr, "the new account set has no administrator row\n");
        return 1;
    }
    conn.close();
    std::printf("made the account set on the server, version %d\n", db::latest_schema_version());
    printAdmin(password, generated);
    return 0;
}

int serverUpgrade(const QString &server)
{
    if (refusesPassword(server))
        return 2;
    db::Connection conn;
    conn.open(server);
    if (db::schema_version(conn) == 0) {
        std::fprintf(stderr, "the database holds no account set\n");
        return 1;
    }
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
    std::printf("applied %d step(s); the account set is at version %d\n", applied, db::schema_version(conn));
    conn.close();
    return 0;
}

int serverDsn(const QStringList &a)
{
    bool ok = false;
    const int port = a.at(2).toInt(&ok);
    if (!ok || port <= 0)
        return usage();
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
    const QString path = QFileInfo(file).absoluteFilePath();
    try {
        db::Connection conn;
        shell::open_account_set_file(conn, path);
        conn.close();
    } catch (const db::Error &e) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(e.text()),
                     qPrintable(QStringLiteral("数据源 %1 没有改动。").arg(name)));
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
        std::fputs("cannot make a temporary folder\n", stderr);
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
        std::printf("the central tables are ready; role %s is the branch of organisation code %s and may read, add "
                    "and change only its own rows\n",
                    qPrintable(role), qPrintable(orgCode));
        if (existed)
            std::printf("role %s existed and keeps its password\n", qPrintable(role));
        else if (generated)
            std::printf("role %s password (shown once): %s\n", qPrintable(role), qPrintable(password));
        else
            std::printf("role %s password: from TREVANTA_EXCHANGE_PASSWORD\n", qPrintable(role));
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
        std::printf("organisation code %s (role %s) is released; the next account set that exchanges as %s claims it\n",
                    qPrintable(orgCode.trimmed()), qPrintable(release.login), qPrintable(release.login));
    else
        std::printf("organisation code %s (role %s) was not claimed; nothing changed\n", qPrintable(orgCode.trimmed()),
                    qPrintable(release.login));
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
            std::fprintf(stderr, "the database is not empty (%d tables): make the accounting package in an empty "
                                 "database of its own (createdb)\n",
                         tables);
            return 1;
        }
    } else {
        if (QFileInfo::exists(target)) {
            std::fprintf(stderr, "%s already exists\n", qPrintable(target));
            return 1;
        }
        conn.createFile(target);
    }
    vouchers::create_package(conn, true);
    conn.close();
    std::printf("made the accounting package; name it in connection/accounting of trevanta.conf\n");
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
        std::printf("account set already present: %s\n", qPrintable(target));
        return 0;
    }
    if (!anew) {
        if (const auto record = platform::read_data_source(QStringLiteral("vq"), shell::os_family_setting())) {
            if (record->isServer() || (record->isAccess() && QFileInfo(record->dbq).isFile()))
                return 0;
            std::fprintf(stderr,
                         "the default account set %s is missing, and this desk already has data source vq: it is not "
                         "made again as an empty set. Put the file (or a backup of it) back in its place, choose "
                         "another set with file-dsn vq FILE, or make a new empty one on purpose with: "
                         "trevanta-accountset init-default --new\n",
                         qPrintable(target));
            return shell::kAccountSetUnavailable;
        }
    }
    bool generated = false;
    const QString password = adminPassword(generated);
    shell::make_default_account_set(password);
    std::printf("made the default account set: %s\n", qPrintable(target));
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
        std::fputs("no code given on standard input; nothing changed\n", stderr);
        return 1;
    }
    const QString file = platform::shipped_settings_file();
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
    std::printf("the new code's hash is in %s\n", qPrintable(file));
    return 0;
}

void say(std::FILE *to, const QString &text)
{
    std::fprintf(to, "%s\n", qPrintable(text));
}

// A failure's words and, on a line of their own, the driver's.
QString withDetail(const db::Error &e)
{
    return e.detail().isEmpty() ? e.text() : e.text() + QLatin1Char('\n') + e.detail();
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

// A server account set, opened by `connection`: refused when the login
// lacks a right the change needs or the set is newer than the program.
// Empty when conn is open on it; else what to tell, in the start's words
// where a data source names the server.
QString openServerSet(db::Connection &conn, const QString &connection,
                      const std::optional<platform::DataSourceRecord> &record)
{
    try {
        conn.open(connection, shell::os_family_setting());
        if (const QString refusal = shell::admin_password_refusal(conn); !refusal.isEmpty())
            return refusal;
        if (shell::server_account_set_version(conn) > db::latest_schema_version())
            throw db::Error(db::Cause::TooNew, db::cause_text(db::Cause::TooNew));
    } catch (const db::Error &e) {
        return record ? shell::server_open_failure(*record, &e) : withDetail(e);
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
    } else if (const auto record = platform::read_data_source(target, shell::os_family_setting())) {
        if (record->isServer())
            return openServerSet(conn, QStringLiteral("dsn=") + target, record);
        if (record->isAccess())
            file = record->dbq;
    }
    if (file.isEmpty()) {
        try {
            conn.open(QStringLiteral("dsn=") + target, shell::os_family_setting());
        } catch (const db::Error &e) {
            return e.text(); // no such data source, or one of no known kind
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
        if (shell::check_account_set_file(path) > db::latest_schema_version())
            throw db::file_failure(path, db::Error(db::Cause::TooNew, QString()));
        conn.openFile(path);
    } catch (const db::Error &e) {
        return withDetail(e);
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
        const auto parts = db::parse_connection_string(shell::main_connection_string());
        target = parts.value(QStringLiteral("dsn"), QStringLiteral("vq"));
        if (!platform::read_data_source(target, shell::os_family_setting()))
            target = shell::default_account_set_path();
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
    if (generated)
        say(stdout, QStringLiteral("系统管理员的用户名：%1\n系统管理员的新密码：%2\n"
                                   "这个密码只显示这一次，请现在抄下来，妥善保管，不要告诉别人。")
                        .arg(admin, password));
    else
        say(stdout, QStringLiteral("系统管理员的用户名：%1\n系统管理员的新密码：环境变量 TREVANTA_ADMIN_PASSWORD 中的密码。")
                        .arg(admin));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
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
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return usage();
}
