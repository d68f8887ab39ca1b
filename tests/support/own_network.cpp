#include "own_network.h"

#include "db/connection.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlDriver>

#include <libpq-fe.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace testsupport {

namespace {

bool run(const QString &program, const QStringList &args, QString *said = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (said)
        *said = QString::fromLocal8Bit(p.readAll()).trimmed();
    return ok;
}

} // namespace

bool own_network(QString *why)
{
    if (::geteuid() != 0) {
        *why = QStringLiteral("a network of the test's own needs root");
        return false;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        *why = QStringLiteral("no network namespace: unshare failed");
        return false;
    }
    QString said;
    if (!run(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")},
             &said)) {
        *why = QStringLiteral("loopback not brought up: ") + said;
        return false;
    }
    if (!run(QStringLiteral("nft"), {QStringLiteral("list"), QStringLiteral("tables")}, &said)) {
        *why = QStringLiteral("nft does not work here: ") + said;
        return false;
    }
    return true;
}

DroppedPort::DroppedPort(int port)
{
    static std::atomic<int> made{0};
    m_table = QStringLiteral("dropped%1").arg(++made);
    const QString chain = QStringLiteral("{ type filter hook input priority 0; }");
    m_dropping = port > 0 && run(QStringLiteral("nft"), {QStringLiteral("add"), QStringLiteral("table"), QStringLiteral("inet"), m_table})
                 && run(QStringLiteral("nft"), {QStringLiteral("add"), QStringLiteral("chain"), QStringLiteral("inet"), m_table,
                                                QStringLiteral("in"), chain})
                 && run(QStringLiteral("nft"), {QStringLiteral("add"), QStringLiteral("rule"), QStringLiteral("inet"), m_table,
                                                QStringLiteral("in"), QStringLiteral("tcp"), QStringLiteral("sport"),
                                                QString::number(port), QStringLiteral("drop")})
                 && run(QStringLiteral("nft"), {QStringLiteral("add"), QStringLiteral("rule"), QStringLiteral("inet"), m_table,
                                                QStringLiteral("in"), QStringLiteral("tcp"), QStringLiteral("dport"),
                                                QString::number(port), QStringLiteral("drop")});
}

DroppedPort::~DroppedPort()
{
    run(QStringLiteral("nft"), {QStringLiteral("delete"), QStringLiteral("table"), QStringLiteral("inet"), m_table});
}

int local_port(const db::Connection &conn)
{
    const QVariant handle = conn.database().driver()->handle();
    if (!handle.isValid())
        return 0;
    PGconn *pg = *static_cast<PGconn *const *>(handle.constData());
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (!pg || ::getsockname(PQsocket(pg), reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

} // namespace testsupport
