// A desk on a password-protected server: each way a start can fail has its
// own message saying what to do; a database that would sort text otherwise
// than a file is refused; the small server chores work with awkward
// passwords and refuse what they cannot do.
#include "server_desk.h"

#include "admin/backup.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/upgrade/schema.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "relay.h"
#include "scripted_prompt.h"
#include "shell/sets/accountset.h"
#include "shell/forms/frmmain.h"
#include "shell/startup.h"
#include "shell/sets/upgradenotes.h"
#include "db/upgrade/storedtexts.h"
#include "vouchers/package.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <optional>

namespace servertest {
namespace {

// What a start would show after `open_main_connection` failed.
db::Outcome failedStart()
{
    shell::app().reset();
    shell::app().osFamily = QStringLiteral("B");
    try {
        shell::open_main_connection();
    } catch (const db::Error &e) {
        const QList<db::Outcome> said = shell::handle_failed_start(&e).said;
        if (said.size() != 1 || said.first().kind != db::Outcome::Kind::Failed)
            return db::Outcome::failed(QStringLiteral("<not one failure>"), {});
        return said.first();
    }
    return db::Outcome::failed(QStringLiteral("<it opened>"), {});
}

QString startFailure()
{
    return failedStart().text;
}

TEST_F(ServerDesk, EachStartFailureHasItsOwnMessage)
{
    const QString password = u8("vq=\"") + testsupport::OwnServer::password() + u8("\"\n");
    ASSERT_TRUE(server.admin(QStringLiteral("create database other")));
    {
        db::Connection other;
        other.open(server.url(QStringLiteral("other")));
        other.execute(QStringLiteral("create table invoices (id integer)"));
        other.close();
    }
    struct Case {
        const char *name;
        std::function<void()> arrange;
        const char *says;
    };
    const Case cases[] = {
        {"no password", [&] { writeConf(QStringLiteral("[passwords]\n")); }, "但本机没有设置"},
        {"password file open to others",
         [&] {
             // libpq leaves a password file that others may read unread.
             const QString pgpass = home->path() + QStringLiteral("/pgpass");
             QFile file(pgpass);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QStringLiteral("127.0.0.1:*:books:postgres:%1\n").arg(testsupport::OwnServer::password()).toUtf8());
             file.close();
             QFile::setPermissions(pgpass, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                               | QFileDevice::ReadOther);
             qputenv("PGPASSFILE", pgpass.toLocal8Bit());
         },
         "chmod 600"},
        {"wrong password",
         [&] {
             qputenv("PGPASSFILE", "/nonexistent/pgpass");
             writeConf(QStringLiteral("[passwords]\nvq=\"wrong\"\n"));
         },
         "拒绝了用户 postgres 的登录口令"},
        {"database missing",
         [&] {
             writeConf(QStringLiteral("[passwords]\n") + password);
             pointVqAt(QStringLiteral("nowhere"), server.port());
         },
         "上没有数据库 nowhere"},
        {"no CONNECT right",
         [&] {
             writeConf(QStringLiteral("[passwords]\nvq=\"clerk-pw\"\n"));
             pointVqAs(QStringLiteral("books"), QStringLiteral("clerk"));
         },
         "上的用户 clerk 没有连接数据库 books 的权限"},
        {"no rights on the tables",
         [&] {
             writeConf(QStringLiteral("[passwords]\nvq=\"reader-pw\"\n"));
             pointVqAs(QStringLiteral("books"), QStringLiteral("reader"));
         },
         "grant select, insert, update, delete on all tables in schema public to reader"},
        {"login refused",
         [&] {
             writeConf(QStringLiteral("[passwords]\nvq=\"guest-pw\"\n"));
             pointVqAs(QStringLiteral("books"), QStringLiteral("guest"));
         },
         "不让用户 guest 登录"},
        {"another program's database",
         [&] {
             writeConf(QStringLiteral("[passwords]\n") + password);
             pointVqAt(QStringLiteral("other"), server.port());
         },
         "不是本程序的帐套"},
        {"too new",
         [&] {
             pointVqAt(QStringLiteral("books"), server.port());
             db::Connection owner;
             owner.open(server.url(QStringLiteral("books")));
             owner.execute(QStringLiteral("update schema_version set version = 9999"));
             owner.close();
         },
         "新版本的程序"},
        {"unreachable", [&] { server.stop("fast"); }, "服务器没有响应"},
    };
    ASSERT_TRUE(server.admin(QStringLiteral("create role clerk login password 'clerk-pw'")));
    ASSERT_TRUE(server.admin(QStringLiteral("revoke connect on database books from public")));
    ASSERT_TRUE(server.admin(QStringLiteral("create role guest nologin password 'guest-pw'")));
    ASSERT_TRUE(server.admin(QStringLiteral("create role reader login password 'reader-pw'")));
    ASSERT_TRUE(server.admin(QStringLiteral("grant connect on database books to reader")));
    QSet<QString> texts;
    for (const Case &c : cases) {
        c.arrange();
        const QString text = startFailure();
        EXPECT_TRUE(text.contains(u8(c.says))) << c.name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(u8("重新启动"))) << c.name;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), int(std::size(cases)));
}

// A second login, reader, granted every table by the owner as the README
// says; then `more` runs as the owner.
void grantReader(const testsupport::OwnServer &server, const QString &more)
{
    ASSERT_TRUE(server.admin(QStringLiteral("create role reader login password 'reader-pw'")));
    db::Connection owner;
    owner.open(server.url(QStringLiteral("books")));
    owner.execute(QStringLiteral("grant select, insert, update, delete on all tables in schema public to reader"));
    owner.execute(more);
    owner.close();
}

// A server that refuses connections as one does while it starts up or
// recovers after a crash, for the whole of the start's connect (2 s here):
// the start says so and blames no login. A server that is ready by the
// second try lets the start go on.
TEST_F(ServerDesk, AStartWhileTheServerIsStartingUpIsSaidAsSuch)
{
    writeConf(u8("[passwords]\nvq=\"") + testsupport::OwnServer::password() + u8("\"\n[server]\nconnect_timeout_s=\"2\"\n"));
    testsupport::Relay relay(server.port());
    pointVqAt(QStringLiteral("books"), relay.port());
    relay.answerStartingUp(1000);
    const QString text = startFailure();
    EXPECT_TRUE(text.contains(u8("服务器正在启动，请稍后再试"))) << text.toStdString();
    EXPECT_FALSE(text.contains(u8("不让用户"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("pg_hba"))) << text.toStdString();

    relay.answerStartingUp(1);
    shell::app().reset();
    shell::app().osFamily = QStringLiteral("B");
    ASSERT_NO_THROW(shell::open_main_connection());
    EXPECT_EQ(conn().backend(), db::Backend::PostgreSQL);
    EXPECT_GT(conn().scalar(QStringLiteral("select count(*) from xh")).toInt(), -1);
}

// A second login granted every table but one: the start names that table
// with the grants to give, before any save can fail on it.
TEST_F(ServerDesk, ALoginThatCannotWriteOneTableIsNamedAtStart)
{
    grantReader(server, u8("revoke insert on 保存标记 from reader"));
    writeConf(QStringLiteral("[passwords]\nvq=\"reader-pw\"\n"));
    pointVqAs(QStringLiteral("books"), QStringLiteral("reader"));
    const db::Outcome said = failedStart();
    EXPECT_TRUE(said.text.contains(
        QStringLiteral("grant select, insert, update, delete on all tables in schema public to reader")))
        << said.text.toStdString();
    EXPECT_TRUE(said.text.contains(u8("上的用户 reader 可以连接数据库 books"))) << said.text.toStdString();
    EXPECT_TRUE(said.driverWords.contains(u8("不能读写的表：保存标记"))) << said.driverWords.toStdString();
}

// The owner granted a second login once, on all tables; an upgrade then
// makes tables and views anew (the steps that move the save marks and the
// sales lines): the login keeps every right and starts.
TEST_F(ServerDesk, TablesAnUpgradeAddsCarryTheGrantsGivenOnce)
{
    grantReader(server, QStringLiteral("update schema_version set version = 119"));
    shell::app().reset();
    shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B")); // the owner upgrades
    EXPECT_EQ(db::schema_version(conn()), db::latest_schema_version());
    for (const char *granted : {"select has_table_privilege('reader', '保存标记', 'insert')",
                                "select has_table_privilege('reader', 'c_xs', 'insert')",
                                "select has_table_privilege('reader', 'v_xs', 'select')",
                                "select has_table_privilege('reader', 'v_jxc_xs', 'select')"})
        EXPECT_TRUE(conn().scalar(u8(granted)).toBool()) << granted;

    writeConf(QStringLiteral("[passwords]\nvq=\"reader-pw\"\n"));
    pointVqAs(QStringLiteral("books"), QStringLiteral("reader"));
    EXPECT_EQ(startFailure(), QStringLiteral("<it opened>"));
}

// A second login granted every table, meeting a set older than the program:
// it may not change the owner's tables, so the start says who can bring the
// set up to date, as an upgrade not made, never as a network failure, and
// leaves the set as it was.
TEST_F(ServerDesk, ALoginThatIsNotTheOwnerIsToldWhoUpgradesAnOlderSet)
{
    grantReader(server, QStringLiteral("update schema_version set version = 119"));
    writeConf(QStringLiteral("[passwords]\nvq=\"reader-pw\"\n"));
    pointVqAs(QStringLiteral("books"), QStringLiteral("reader"));
    shell::app().reset();
    shell::app().osFamily = QStringLiteral("B");
    std::optional<db::Error> failure;
    try {
        shell::open_main_connection();
    } catch (const db::Error &e) {
        failure = e;
    }
    ASSERT_TRUE(failure.has_value());
    const shell::FailedStart start = shell::handle_failed_start(&*failure);
    ASSERT_EQ(start.said.size(), 1);
    const QString text = start.said.first().text;
    EXPECT_TRUE(text.contains(u8("但用户 reader 不是帐套的所有者，不能升级它"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("trevanta-accountset server-upgrade"))) << text.toStdString();
    EXPECT_FALSE(text.contains(u8("请检查网络"))) << text.toStdString();
    EXPECT_EQ(start.status, shell::kAccountSetUnavailable);

    db::Connection owner;
    owner.open(server.url(QStringLiteral("books")));
    EXPECT_EQ(db::schema_version(owner), 119);
    owner.close();
}

// Another release's functions: len counts a hundred more, a change its
// desks' answers show.
QStringList otherReleaseFunctions(int plus)
{
    QStringList texts = db::dialect::server_functions();
    for (QString &sql : texts)
        if (sql.contains(QLatin1String("FUNCTION len(")))
            sql = QStringLiteral("CREATE OR REPLACE FUNCTION len(x text) RETURNS integer LANGUAGE sql IMMUTABLE AS "
                                 "$$ SELECT char_length(x) + %1 $$").arg(plus);
    return texts;
}

struct OwnRelease {
    ~OwnRelease() { db::dialect::use_release_functions({}); }
};

// Desks of two releases work side by side on one set, whichever opened last:
// each calls its own functions, and neither's open replaces the other's.
TEST_F(ServerDesk, DesksOfTwoReleasesEachCallTheirOwnFunctions)
{
    const OwnRelease restore;
    const auto len = [](db::Connection &c) { return c.scalar(QStringLiteral("select len(?)"), {QStringLiteral("abc")}).toInt(); };
    shell::app().reset();
    shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B"));
    const QString older = db::dialect::server_function_name(QStringLiteral("len"));
    ASSERT_EQ(len(conn()), 3);

    db::dialect::use_release_functions(otherReleaseFunctions(100));
    const QString newer = db::dialect::server_function_name(QStringLiteral("len"));
    ASSERT_NE(newer, older);
    // What every open of a server set does, on a desk of the newer release.
    db::Connection newerDesk;
    newerDesk.open(server.url(QStringLiteral("books")));
    shell::keep_server_functions_current(newerDesk);
    EXPECT_EQ(len(newerDesk), 103);

    db::dialect::use_release_functions({});
    EXPECT_EQ(len(conn()), 3) << "the older desk, open meanwhile";
    db::Connection olderDesk;
    olderDesk.open(server.url(QStringLiteral("books")));
    shell::keep_server_functions_current(olderDesk);
    EXPECT_EQ(len(olderDesk), 3) << "an older desk opened after the newer one";
    const QString both = QStringLiteral("select %1('abc') * 1000 + %2('abc')").arg(older, newer);
    EXPECT_EQ(olderDesk.scalar(both).toInt(), 3103);
    olderDesk.close();
    db::dialect::use_release_functions(otherReleaseFunctions(100));
    EXPECT_EQ(len(newerDesk), 103) << "the newer desk after the older one opened again";
    newerDesk.close();
    conn().close();

    // A login that does not own the set, of a release whose functions are not
    // there yet, is told what the owner must do, and nothing changes.
    db::dialect::use_release_functions(otherReleaseFunctions(200));
    grantReader(server, QStringLiteral("select 1"));
    writeConf(QStringLiteral("[passwords]\nvq=\"reader-pw\"\n"));
    pointVqAs(QStringLiteral("books"), QStringLiteral("reader"));
    const QString text = startFailure();
    EXPECT_TRUE(text.contains(u8("帐套中还没有本版本程序的服务器端查询函数"))) << text.toStdString();
    EXPECT_TRUE(text.contains(u8("但用户 reader 不是帐套的所有者，不能装上它们"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("trevanta-accountset server-upgrade"))) << text.toStdString();
    db::Connection owner;
    owner.open(server.url(QStringLiteral("books")));
    EXPECT_FALSE(db::dialect::server_functions_current(owner));
    owner.close();
}

// server-upgrade prints what the upgrade renamed, as each desk is then told
// it at its next start.
TEST_F(ServerDesk, TheServerUpgradePrintsTheRenames)
{
    {
        db::Connection owner;
        owner.open(server.url(QStringLiteral("books")));
        for (const char *code : {"610162", "610262"}) // a<U+0001>b, a<U+0002>b
            owner.execute(QStringLiteral("insert into t_yhda (用户编码, 用户名称) values (convert_from(decode('%1', 'hex'), 'UTF8'), '客户')")
                              .arg(QString::fromLatin1(code)));
        owner.execute(QStringLiteral("update schema_version set version = 120"));
        owner.close();
    }
    conn().close();
    const ToolRun run = accountSetTool({QStringLiteral("server-upgrade"), toolServer(QStringLiteral("books"))});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(u8("客户编码“a<U+0001>b”改为“ab”"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(u8("客户编码“a<U+0002>b”改为“ab~2”"))) << run.out.toStdString();

    shell::app().reset();
    shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B"));
    const shell::UntoldNotes untold = shell::untold_upgrade_notes(conn());
    ASSERT_EQ(untold.upgrades.size(), 1);
    EXPECT_TRUE(untold.lines.contains(u8("客户编码“a<U+0002>b”改为“ab~2”")));
}

// The data source is set up by the tool, as the README tells; the desk then
// starts and signs in as a desk on a file does, with no box of its own.
TEST_F(ServerDesk, ADeskSetUpForTheServerStartsWithoutABox)
{
    platform::reg_save_setting(platform::HKEY_CURRENT_USER, shell::settings_subkey(), QStringLiteral("xver"), QString(),
                               platform::REG_SZ);
    platform::reset_registry_cache();
    ASSERT_EQ(shell::os_family_setting(), QString());
    QProcess tool;
    tool.start(QStringLiteral(TREVANTA_BUILD_DIR "/trevanta-accountset"),
               {QStringLiteral("server-dsn"), QStringLiteral("vq"), QStringLiteral("127.0.0.1"),
                QString::number(server.port()), QStringLiteral("books"), testsupport::OwnServer::superuser()});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    platform::reset_registry_cache();
    EXPECT_EQ(shell::os_family_setting(), QStringLiteral("B"));

    ScopedPrompt prompt;
    shell::app().reset();
    shell::app().osFamily = shell::os_family_setting();
    shell::open_main_connection();
    ASSERT_EQ(conn().backend(), db::Backend::PostgreSQL);
    shell::frmmain w;
    w.activate();
    w.activate();
    EXPECT_TRUE(prompt->shown.isEmpty()) << prompt->lastMessage().toStdString();
}

TEST_F(ServerDesk, AnAccountSetNeedsADatabaseThatSortsByBytes)
{
    ASSERT_TRUE(server.admin(QStringLiteral("create database icu_books template template0 "
                                            "locale_provider icu icu_locale 'en'")));
    db::Connection icu;
    icu.open(server.url(QStringLiteral("icu_books")));
    try {
        shell::create_server_account_set(icu);
        FAIL() << "an account set was made in a database with another collation";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("--locale=C"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(u8("的排序规则是 ICU en，"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("createdb"))) << e.text().toStdString();
    }
    EXPECT_EQ(icu.scalar(QStringLiteral("select count(*) from information_schema.tables "
                                        "where table_schema = current_schema()")).toInt(),
              0);
    EXPECT_EQ(shell::collation_refusal(conn()), QString());
}

TEST_F(ServerDesk, TheAccountingPackagesPasswordMayHoldASemicolon)
{
    const QString awkward = QStringLiteral("pk;g'=1 x");
    ASSERT_TRUE(server.admin(QStringLiteral("create role pkg login password 'pk;g''=1 x'")));
    ASSERT_TRUE(server.admin(QStringLiteral("create database package owner pkg")));
    writeConf(QStringLiteral("[connection]\naccounting=\"server=127.0.0.1;port=%1;database=package;uid=pkg\"\n"
                             "[passwords]\naccounting=\"%2\"\n")
                  .arg(server.port())
                  .arg(awkward));
    db::Connection package;
    vouchers::open_package(package, vouchers::package_setting());
    ASSERT_TRUE(package.isOpen());
    vouchers::create_package(package, true);
    EXPECT_TRUE(vouchers::account_name(package, QStringLiteral("135")).has_value());
}

TEST_F(ServerDesk, TheAccountingPackageGoesOnlyIntoAnEmptyDatabase)
{
    ASSERT_TRUE(server.admin(QStringLiteral("create database package")));
    const auto make = [&](const QString &database) {
        const ToolRun run = accountSetTool({QStringLiteral("accounting"), toolServer(database)});
        return std::make_pair(run.code, run.err);
    };
    EXPECT_EQ(make(QStringLiteral("package")).first, 0);
    for (const QString &full : {QStringLiteral("package"), QStringLiteral("books")}) {
        const auto [code, said] = make(full);
        EXPECT_EQ(code, 1) << full.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8("数据库不是空的"))) << said.toStdString();
    }
}

TEST_F(ServerDesk, TheRestoreWindowPointsAServerBackupAtPgRestore)
{
    const QString dump = home->path() + QStringLiteral("/vq_data.obn");
    {
        QFile f(dump);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PGDMP\x01\x0e\x00rest of a dump");
    }
    const QString target = home->path() + QStringLiteral("/work/restored.dat");
    const db::Outcome r = admin::restore_account_set(conn(), dump, target, false);
    EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
    EXPECT_TRUE(r.text.contains(QStringLiteral("pg_restore -h 127.0.0.1 -U postgres"))) << r.text.toStdString();
    EXPECT_FALSE(QFile::exists(target));
}

TEST(UserSettings, TheFileWithServerPasswordsIsTheOwnersAlone)
{
    testsupport::TempHome home;
    const QString path = platform::config_dir() + QStringLiteral("/trevanta.conf");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);
    platform::config_value(QStringLiteral("passwords/vq"));
    EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace
} // namespace servertest
