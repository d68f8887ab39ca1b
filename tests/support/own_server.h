#pragma once
// A PostgreSQL server of the test's own, on a free loopback port, that the
// test may stop and start: the shared server of the run stays untouched.
// Every login needs the password (scram), as on a real branch server.
#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace testsupport {

// A loopback port nobody listens on now.
int free_port();

class OwnServer {
public:
    // `address`: the loopback address it listens on (127.0.0.2 for a
    // standby beside its primary, on the same port).
    explicit OwnServer(QString address = QStringLiteral("127.0.0.1"));
    ~OwnServer();
    OwnServer(const OwnServer &) = delete;
    OwnServer &operator=(const OwnServer &) = delete;

    // Makes and starts the server; false with `why` when it cannot (no
    // server binaries). The caller skips, or fails under CI=true.
    // The server's files are a copy of a cluster made once per build folder
    // and `kind` (initdb, then `prepare` run on it, started, which may throw,
    // and a clean stop): a test starts from the same files as if it had made
    // them, without initdb and the schema steps each time. `kind` names
    // everything `prepare` depends on.
    bool start(QString *why, const QString &kind = {}, const std::function<void(const OwnServer &)> &prepare = {});
    // Makes and starts a streaming standby of `primary` (pg_basebackup -R)
    // on this server's address and the primary's port.
    bool startStandbyOf(const OwnServer &primary, QString *why);
    // The standby stops receiving its primary's changes (as a standby whose
    // link broke), or becomes a primary of its own.
    bool stopReceiving() const;
    bool promote() const;
    QString address() const { return m_address; }
    // Stops it: "fast" ends every session as a restart would; "immediate"
    // as a crash would.
    void stop(const char *mode = "fast");
    bool startAgain();
    bool running() const { return m_running; }

    int port() const { return m_port; }
    static QString superuser() { return QStringLiteral("postgres"); }
    static QString password() { return QStringLiteral("Srv;pw'9%x"); }
    // postgresql:// URL of a database as the superuser, password included.
    QString url(const QString &database) const;
    // Runs a statement as the superuser on database postgres; false on failure.
    bool admin(const QString &sql) const;
    // Whether another session of the server's shows `condition` (SQL over
    // pg_stat_activity's columns), asked on one session every 5 ms for at
    // most `ms`; false also where the server cannot be reached.
    bool showsWithin(const QString &condition, int ms) const;
    // The server's log (pg_ctl -l).
    QString logFile() const { return m_dir.filePath(QStringLiteral("log")); }

private:
    bool pgctl(const QStringList &args) const;
    bool makeCluster(QString *why, const std::function<void(const OwnServer &)> &prepare);
    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }

    QTemporaryDir m_dir;
    QString m_address;
    QString m_bin;
    int m_port = 0;
    bool m_running = false;
};

} // namespace testsupport
