#pragma once
// A PostgreSQL server of the test's own, on a free loopback port, that the
// test may stop and start: the shared server of the run stays untouched.
// Every login needs the password (scram), as on a real branch server.
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class OwnServer {
public:
    OwnServer();
    ~OwnServer();
    OwnServer(const OwnServer &) = delete;
    OwnServer &operator=(const OwnServer &) = delete;

    // Makes and starts the server; false with `why` when it cannot (no
    // server binaries). The caller skips, or fails under CI=true.
    bool start(QString *why);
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

private:
    bool pgctl(const QStringList &args) const;

    QTemporaryDir m_dir;
    QString m_bin;
    int m_port = 0;
    bool m_running = false;
};

} // namespace testsupport
