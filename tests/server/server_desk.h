#pragma once
// A desk whose account set lives on a server of the test's own: data source
// vq names it, the password is in the desk's trevanta.conf, and a signed-in
// clerk saves through the engines as the windows do.
#include "account_set_fixture.h"
#include "main/disk_waits.h"
#include "own_server.h"
#include "relay.h"

#include "db/connection.h"
#include "ledger/ledger.h"
#include "purchasing/purchaseorder.h"
#include "platform/datasource.h"
#include "platform/registry.h"
#include "shell/sets/accountset.h"
#include "shell/appstate.h"
#include "kit/background.h"

#include <QApplication>
#include <QLabel>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <thread>

#include <QElapsedTimer>
#include <QFile>
#include <functional>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace servertest {

inline QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// A purchase order as a clerk enters one.
inline purchasing::OrderEntry order()
{
    using namespace purchasing;
    OrderEntry e = new_entry(QDate(2026, 3, 5));
    const std::pair<int, QString> boxes[] = {
        {SupplierBox, u8("华东钢厂")}, {ProductNameBox, u8("螺纹钢")}, {ProductCodeBox, QStringLiteral("1.01.001.0001")},
        {CertificateBox, QStringLiteral("ZB-7")}, {SpecBox, u8("Φ12")}, {GradeBox, QStringLiteral("HRB400")},
        {ContractBox, QStringLiteral("HT2026-1")}, {ColourBox, u8("黑")}, {ClassBox, u8("一级")},
        {QuantityBox, QStringLiteral("25.125")}, {PiecesBox, QStringLiteral("12")}, {PriceBox, QStringLiteral("3800")},
    };
    for (const auto &[box, value] : boxes)
        e.text[box] = value;
    e.combo[KindCombo] = u8("买断");
    return e;
}

class ServerDesk : public ::testing::Test {
protected:
    // `settings`: more lines of trevanta.conf ([server] values).
    void SetUp() override { startDesk({}); }
    void TearDown() override
    {
        ledger::close();
        shell::app().reset();
        home.reset();
        relay.reset();
    }

    // From now on the desk reaches its server through `relay`, a relay of
    // its own (the set opened again through it).
    void openThroughRelay()
    {
        relay = std::make_unique<testsupport::Relay>(server.port());
        pointVqAt(QStringLiteral("books"), relay->port());
        conn().close();
        shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B"));
    }

    void startDesk(const QString &settings)
    {
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        qunsetenv("PGPASSWORD");
        QString why;
        // The cluster kept holds database books with an account set made by the schema steps.
        const auto books = [](const testsupport::OwnServer &made) {
            if (!made.admin(QStringLiteral("create database books")))
                throw std::runtime_error("create database books failed");
            db::Connection maker;
            maker.open(made.url(QStringLiteral("books")));
            shell::create_server_account_set(maker);
            maker.close();
        };
        if (!server.start(&why, QStringLiteral("books ") + testsupport::schema_key(), books)) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << why.toStdString();
            GTEST_SKIP() << why.toStdString();
        }
        home = std::make_unique<testsupport::TempHome>();
        writeConf(u8("[passwords]\nvq=\"") + testsupport::OwnServer::password() + u8("\"\n") + settings);
        pointVqAt(QStringLiteral("books"), server.port());
        shell::app().reset();
        shell::app().osFamily = QStringLiteral("B");
        shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B"));
        auto &login = shell::app().login;
        login.userName = u8("张三");
        login.userNumber = QStringLiteral("007");
        login.orgCode = QStringLiteral("0001");
        login.orgName = u8("总公司");
    }

    void writeConf(const QString &text)
    {
        QFile conf(home->path() + QStringLiteral("/config/trevanta/trevanta.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write(QByteArray(testsupport::kCheapHashLimits) + "[connection]\nmain=\"dsn=vq\"\n" + text.toUtf8());
    }

    void pointVqAt(const QString &database, int port) { pointVqAs(database, testsupport::OwnServer::superuser(), port); }
    void pointVqAs(const QString &database, const QString &user, int port = 0)
    {
        platform::write_server_data_source(QStringLiteral("vq"), QStringLiteral("127.0.0.1"),
                                           port > 0 ? port : server.port(), database, user, QStringLiteral("B"));
        platform::reset_registry_cache();
    }

    // trevanta-accountset run as an administrator runs it, the server's
    // password in PGPASSWORD: its exit status and what it wrote.
    struct ToolRun {
        int code;
        QString out, err;
    };
    ToolRun accountSetTool(const QStringList &args)
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), testsupport::OwnServer::password());
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(TREVANTA_BUILD_DIR "/trevanta-accountset"), args);
        EXPECT_TRUE(tool.waitForFinished(60000));
        return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()),
                QString::fromUtf8(tool.readAllStandardError())};
    }
    // The SERVER argument for a database of the server, as the superuser.
    QString toolServer(const QString &database) const
    {
        return QStringLiteral("server=127.0.0.1;port=%1;database=%2;uid=postgres").arg(server.port()).arg(database);
    }

    db::Connection &conn() { return shell::app().mainConnection(); }
    // A second desk: a connection of its own to the same account set.
    void openOther(db::Connection &other) { other.open(server.url(QStringLiteral("books"))); }

    testsupport::OwnServer server;
    std::unique_ptr<testsupport::TempHome> home;
    std::unique_ptr<testsupport::Relay> relay; // openThroughRelay's
};

// A timer of the window's thread, ticking while it lives: the longest gap
// between two ticks (the last one up to stop() among them) is the longest
// the thread was held, the disk's real waits included.
class WindowTicks {
public:
    explicit WindowTicks(int everyMs)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_since.restart());
            ++m_ticks;
        });
        m_timer.start(everyMs);
        m_since.start();
        m_whole.start();
    }
    // The time since construction.
    qint64 stop()
    {
        m_timer.stop();
        m_longest = std::max(m_longest, m_since.elapsed());
        return m_whole.elapsed();
    }
    qint64 longestGap() const { return m_longest; }
    int ticks() const { return m_ticks; }

private:
    testsupport::RealDiskWaits m_disk;
    QTimer m_timer;
    QElapsedTimer m_since, m_whole;
    qint64 m_longest = 0;
    int m_ticks = 0;
};

// On the way of each step the desk waits for (every statement of the desk's
// passes the runner, its connection busy meanwhile), `meanwhile` runs once,
// at the first step for which `when` holds of the desk's connection.
struct OnceAtStep {
    OnceAtStep(std::function<bool(const db::Connection &)> when, std::function<void()> meanwhile)
    {
        db::set_wait_runner([this, when = std::move(when), meanwhile = std::move(meanwhile)](
                                const std::function<void()> &blocking, db::Wait &) {
            if (!done && when(shell::app().mainConnection())) {
                done = true;
                meanwhile();
            }
            blocking();
        });
    }
    ~OnceAtStep() { db::set_wait_runner({}); }
    OnceAtStep(const OnceAtStep &) = delete;
    OnceAtStep &operator=(const OnceAtStep &) = delete;
    bool done = false;
};

// The window's thread while a save waits: the program's runner keeps its
// event loop turning (a timer of its own ticks).
class WindowWaits {
public:
    WindowWaits()
    {
        db::set_wait_runner(shell::wait_behind_window);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            ++ticks;
            if (onTick)
                onTick(ticks);
        });
        m_timer.start(5);
    }
    ~WindowWaits() { db::set_wait_runner({}); }
    WindowWaits(const WindowWaits &) = delete;
    WindowWaits &operator=(const WindowWaits &) = delete;
    int ticks = 0;
    std::function<void(int)> onTick;

private:
    QTimer m_timer;
};

// The wait window shown now, or null.
inline QWidget *waitWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("load_ts") && w->isVisible())
            return w;
    return nullptr;
}

inline bool waitWindowShown()
{
    return waitWindow() != nullptr;
}

// What the wait window shown says; empty when none is shown.
inline QString waitWindowText()
{
    if (QWidget *w = waitWindow())
        for (const QLabel *label : w->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                return label->text();
    return {};
}

// The server waits for a synchronous standby of these names for every
// COMMIT that wrote ("": for none); a session reads the setting at its next
// statement.
inline bool waitForStandbys(const testsupport::OwnServer &server, const char *names)
{
    return server.admin(QStringLiteral("alter system set synchronous_standby_names = '%1'").arg(QString::fromUtf8(names)))
           && server.admin(QStringLiteral("select pg_reload_conf()"));
}

// A session reads the setting at its next statement, but COMMITs are held
// only once the server's checkpointer has read it too: true once a probe's
// COMMIT is seen held (then let go).
inline bool holdsCommits(const testsupport::OwnServer &server)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::atomic<bool> committed{false};
        std::thread probe([&] {
            try {
                db::Connection c;
                c.open(server.url(QStringLiteral("postgres")));
                c.execute(QStringLiteral("create temporary table held_probe (x int)")); // a COMMIT that wrote
            } catch (const std::exception &) {
            }
            committed = true;
        });
        bool held = false;
        while (!held && !committed) {
            held = server.admin(QStringLiteral("do $$ begin if not exists (select 1 from pg_stat_activity "
                                               "where wait_event = 'SyncRep') then raise 'none'; end if; end $$"));
            QThread::msleep(held ? 0 : 5);
        }
        if (held)
            server.admin(QStringLiteral("select pg_cancel_backend(pid) from pg_stat_activity where wait_event = 'SyncRep'"));
        probe.join();
        if (held)
            return true;
    }
    return false;
}

} // namespace servertest
