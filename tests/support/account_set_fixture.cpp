/*
 * Gives a test a private home folder and a new account set, in a file or in a PostgreSQL database,
 * and takes both away afterwards. For the server, a template database is built from the schema
 * steps under a lock, and the fresh and shared databases are copied from it. The server helpers
 * create, rename and drop databases through one connection, admin(). SetUp() writes data source vq
 * for the chosen backend and then opens it by that name, so a test reaches its account set the
 * same way on either.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/upgrade/schema.h"
#include "ledger/ledger.h"
#include "platform/datasource.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "shell/sets/accountset.h"
#include "shell/appstate.h"
#include "shell/startup.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <QFile>

namespace testsupport {

// The old values are read in the initialisers, before the body overwrites them. The two flags are
// kept because qgetenv returns an empty value both for an unset variable and for one set to
// nothing, and the destructor must restore the right one.
TempHome::TempHome()
    : m_oldHome(qgetenv("TREVANTA_HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME")),
      m_hadHome(qEnvironmentVariableIsSet("TREVANTA_HOME")), m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
{
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    QDir(m_dir.path()).mkpath(QStringLiteral("work"));
    QDir(m_dir.path()).mkpath(QStringLiteral("tmp"));
    qputenv("TREVANTA_HOME", m_dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
    platform::reset_registry_cache();
    // Tests hash with the cheapest limits; the one test of the shipped limits sets its own.
    QDir(m_dir.path()).mkpath(QStringLiteral("config/trevanta"));
    QFile conf(m_dir.path() + QStringLiteral("/config/trevanta/trevanta.conf"));
    if (conf.open(QIODevice::WriteOnly))
        conf.write(kCheapHashLimits);
}

TempHome::~TempHome()
{
    if (m_hadHome)
        qputenv("TREVANTA_HOME", m_oldHome);
    else
        qunsetenv("TREVANTA_HOME");
    if (m_hadConfig)
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
    platform::reset_registry_cache();
}

bool on_server()
{
    return qEnvironmentVariable("TREVANTA_TEST_BACKEND") == QLatin1String("postgresql");
}

QString server_url()
{
    const QString url = qEnvironmentVariable("TREVANTA_TEST_PG");
    if (url.isEmpty() && qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << "TREVANTA_TEST_PG is not set: the PostgreSQL server did not start";
    return url;
}

// QFile::copy does not overwrite, so a file already at `path` leads to create_account_set() just
// as a missing build template does.
void empty_account_set(const QString &path)
{
    const QString made = QStringLiteral(TREVANTA_BUILD_DIR "/Template/vq_data.dat");
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFileInfo::exists(made) || !QFile::copy(made, path)) {
        shell::create_account_set(path);
        return;
    }
    // The copy takes over the permissions of the build's file, so they are set separately here.
    platform::make_owner_only(path);
}

void shipped_program_folder()
{
    // Removed first because QFile::copy fails on an existing target, which a second call would
    // meet.
    QFile::remove(platform::program_folder() + QStringLiteral("/defaults.ini"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TREVANTA_SOURCE_DIR "/config/defaults.ini"),
                            platform::program_folder() + QStringLiteral("/defaults.ini")));
    empty_account_set(shell::template_account_set_path());
    shell::create_settings_key();
}

// The first 16 of the 40 hex digits keep database names short: the longest one made from it,
// trevanta_tpl_ with the key, _shared and _wip, has 40 characters, within PostgreSQL's limit of 63
// bytes.
QString schema_key()
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const db::SchemaStep &step : db::schema_steps())
        hash.addData((step.schemaSql + step.seedSql).toUtf8());
    for (const QString &fn : db::dialect::server_functions())
        hash.addData(fn.toUtf8());
    return QString::fromLatin1(hash.result().toHex().left(16));
}

QString server_url_of(const QString &database)
{
    QUrl url(qEnvironmentVariable("TREVANTA_TEST_PG"));
    url.setPath(QLatin1Char('/') + database);
    return url.toString();
}

namespace {

// The run's own server database (TREVANTA_TEST_PG) stays connected for
// creating and dropping the per-test ones; never destroyed, because Qt's SQL
// registry is gone by the time static objects are.
db::Connection &admin()
{
    static auto *conn = new db::Connection;
    if (!conn->isOpen())
        conn->open(qEnvironmentVariable("TREVANTA_TEST_PG"));
    return *conn;
}

// Database names cannot be bound as parameters in create, alter or drop, so they go into the
// statement's text; `name` must not contain a double quote itself.
QString quotedName(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

bool databaseExists(const QString &name)
{
    return admin().scalar(QStringLiteral("select count(*) from pg_database where datname = ?"), {name}).toInt() > 0;
}

// Named after the steps and functions it holds, so that a changed step gets
// a template of its own on a server that outlives the run.
QString templateName()
{
    return QStringLiteral("trevanta_tpl_") + schema_key();
}

// Runs `make` unless the database exists, under a lock that the test
// processes of the run share: the first one makes it while the others wait.
// A half-made one (a process that died) is made again.
void ensureDatabase(const QString &wanted, const std::function<void(const QString &)> &make)
{
    // Advisory locks are local to a database, so this one works between processes because each
    // takes it through admin(), connected to the same database. The existence check comes after
    // it, so a process that waited finds the finished database and makes nothing.
    admin().scalar(QStringLiteral("select pg_advisory_lock(7302)"));
    try {
        if (!databaseExists(wanted)) {
            const QString wip = wanted + QStringLiteral("_wip");
            admin().execute(QStringLiteral("drop database if exists ") + quotedName(wip));
            make(wip);
            // Renaming comes last, so `wanted` never names a half-made database. PostgreSQL
            // refuses to rename a database that has sessions, so `make` must have closed its
            // connections by now.
            admin().execute(QStringLiteral("alter database ") + quotedName(wip) + QStringLiteral(" rename to ")
                            + quotedName(wanted));
        }
    } catch (...) {
        // The lock belongs to the session, not to a transaction, and admin() stays connected, so
        // without this a failed `make` would keep the other processes waiting until this one ends.
        admin().scalar(QStringLiteral("select pg_advisory_unlock(7302)"));
        throw;
    }
    admin().scalar(QStringLiteral("select pg_advisory_unlock(7302)"));
}

// The account set every test copies, built from the schema steps.
QString ensureTemplate()
{
    static QString name;
    if (!name.isEmpty())
        return name;
    const QString wanted = templateName();
    ensureDatabase(wanted, [](const QString &wip) {
        admin().execute(QStringLiteral("create database ") + quotedName(wip));
        db::Connection build;
        build.open(server_url_of(wip));
        shell::create_server_account_set(build);
        build.close();
    });
    // Set only after success: if the build throws, the next call in this process tries again.
    name = wanted;
    return name;
}

} // namespace

namespace {

QString newDatabaseName()
{
    static QAtomicInteger<int> serial;
    // The process number keeps parallel test processes apart and the serial keeps one process's
    // databases apart: process 4120 makes trevanta_t_4120_1, then trevanta_t_4120_2.
    return QStringLiteral("trevanta_t_%1_%2").arg(QCoreApplication::applicationPid()).arg(serial.fetchAndAddRelaxed(1) + 1);
}

} // namespace

// Finds the step by the end of its name, so renumbering the steps does not matter; returns 0 when
// no step matches.
int sales_lines_rebuild_step()
{
    const QList<db::SchemaStep> steps = db::schema_steps();
    const auto it = std::find_if(steps.begin(), steps.end(), [](const db::SchemaStep &step) {
        return step.name.endsWith(QStringLiteral("-sales-line-keys"));
    });
    return it == steps.end() ? 0 : it->number;
}

QString empty_server_database()
{
    const QString name = newDatabaseName();
    admin().execute(QStringLiteral("create database ") + quotedName(name));
    return name;
}

QString fresh_server_database()
{
    const QString name = newDatabaseName();
    const QString create = QStringLiteral("create database ") + quotedName(name) + QStringLiteral(" template ")
                           + quotedName(ensureTemplate());
    // Copying the template's files is several times faster than the WAL-logged copy for a
    // small database; servers before 15 know only that one and refuse the option.
    static bool fileCopy = true;
    if (fileCopy) {
        try {
            admin().execute(create + QStringLiteral(" strategy file_copy"));
            return name;
        } catch (const db::Error &) {
            // One failure turns the option off for the rest of the process. If the cause was
            // something else, the plain create below meets it again and its error reaches the
            // caller.
            fileCopy = false;
        }
    }
    admin().execute(create);
    return name;
}

QString shared_server_database()
{
    const QString source = ensureTemplate();
    const QString wanted = source + QStringLiteral("_shared");
    // The copy's name contains the template's, and so the schema key: changed steps get a new
    // shared database as well.
    ensureDatabase(wanted, [&](const QString &wip) {
        admin().execute(QStringLiteral("create database ") + quotedName(wip) + QStringLiteral(" template ")
                        + quotedName(source));
    });
    return wanted;
}

void drop_server_database(const QString &name)
{
    // Without force, a connection still open on the database would make the drop fail.
    admin().execute(QStringLiteral("drop database if exists ") + quotedName(name) + QStringLiteral(" with (force)"));
}

void AccountSetTest::SetUp()
{
    // The home comes first, because the paths and data sources used below must resolve inside the
    // temporary folder.
    home = std::make_unique<TempHome>();
    prompt = std::make_unique<ScopedPrompt>();
    shell::app().reset();
    shell::app().osFamily = QStringLiteral("B");
    if (on_server()) {
        // The skip returns from SetUp() with serverDatabase still empty. GoogleTest runs
        // TearDown() all the same, which then has no database to drop.
        if (server_url().isEmpty())
            GTEST_SKIP() << "no PostgreSQL server (TREVANTA_TEST_PG unset)";
        serverDatabase = fresh_server_database();
        const QUrl url(qEnvironmentVariable("TREVANTA_TEST_PG"));
        // The URL gives the host, port and user, with 5432 when it names no port; the database is
        // this test's own, not the one in the URL.
        platform::write_server_data_source(QStringLiteral("vq"), url.host(), url.port(5432), serverDatabase,
                                           url.userName(), QStringLiteral("B"));
    } else {
        const QString path = shell::default_account_set_path();
        empty_account_set(path);
        platform::write_access_data_source(QStringLiteral("vq"), path, shell::workgroup_file_path(), QStringLiteral("B"));
    }
    shell::app().mainConnection().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
    signIn();
}

void AccountSetTest::TearDown()
{
    // The ledger's records and tellings are the program's, not the test's.
    ledger::close();
    // The program's state is reset while the temporary home is still in place. Releasing home then
    // restores the environment and deletes the folder, and the database goes last, when the
    // program should be done with it.
    shell::app().reset();
    prompt.reset();
    home.reset();
    if (!serverDatabase.isEmpty())
        drop_server_database(serverDatabase);
}

// Writes the login fields directly, checking no password. Arguments left out take their defaults,
// so a second call without `rights` clears those given before.
void AccountSetTest::signIn(const QString &userName, const QString &userNumber, const QString &orgCode,
                            const QString &orgName, const QString &rights)
{
    auto &login = shell::app().login;
    login.userName = userName;
    login.userNumber = userNumber;
    login.orgCode = orgCode;
    login.orgName = orgName;
    login.rightsList = rights;
}

db::Connection &AccountSetTest::conn()
{
    return shell::app().mainConnection();
}

int AccountSetTest::count(const QString &sql, const QVariantList &params)
{
    // The query becomes a subselect, so `sql` must be one select without a closing semicolon. The
    // alias is there because PostgreSQL servers may demand one.
    return conn().scalar(QStringLiteral("select count(*) from (") + sql + QStringLiteral(") as counted"), params).toInt();
}

void AccountSetTest::refuse(const QString &event, const QString &table, const QString &message, const QString &when)
{
    // The name depends on the table alone and skip() uses the same one, so a table can have one
    // such trigger at a time; call allow() before setting another.
    const QString name = QStringLiteral("refuse_") + table;
    // The message ends up inside a quoted SQL literal, so "can't" must become "can''t". `when` is
    // SQL itself and goes in unchanged.
    const QString text = QString(message).replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString condition = when.isEmpty() ? QString() : QStringLiteral(" when (") + when + QStringLiteral(")");
    if (conn().backend() == db::Backend::SQLite) {
        conn().execute(QStringLiteral("create trigger %1 %2 on %3 for each row%4 begin select raise(abort, '%5'); end")
                           .arg(name, event, table, condition, text));
        return;
    }
    // A PostgreSQL trigger can only call a function, so the function is created first, under the
    // trigger's name.
    conn().execute(QStringLiteral("create function %1() returns trigger language plpgsql as $$ begin raise exception '%2'; end $$")
                       .arg(name, text));
    conn().execute(QStringLiteral("create trigger %1 %2 on %3 for each row%4 execute function %1()")
                       .arg(name, event, table, condition));
}

void AccountSetTest::skip(const QString &event, const QString &table)
{
    const QString name = QStringLiteral("refuse_") + table;
    if (conn().backend() == db::Backend::SQLite) {
        conn().execute(QStringLiteral("create trigger %1 %2 on %3 for each row begin select raise(ignore); end")
                           .arg(name, event, table));
        return;
    }
    // Returning null from a "before" row trigger makes PostgreSQL pass over that row without an
    // error; after the write the return value would be ignored.
    conn().execute(QStringLiteral("create function %1() returns trigger language plpgsql as $$ begin return null; end $$")
                       .arg(name));
    conn().execute(QStringLiteral("create trigger %1 %2 on %3 for each row execute function %1()").arg(name, event, table));
}

void AccountSetTest::allow(const QString &table)
{
    const QString name = QStringLiteral("refuse_") + table;
    if (conn().backend() == db::Backend::SQLite) {
        conn().execute(QStringLiteral("drop trigger %1").arg(name));
        return;
    }
    // The trigger depends on the function and must go first. The function has to go too, or the
    // next refuse() or skip() on this table would fail on its name.
    conn().execute(QStringLiteral("drop trigger %1 on %2").arg(name, table));
    conn().execute(QStringLiteral("drop function %1()").arg(name));
}

} // namespace testsupport
