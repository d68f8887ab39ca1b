#include "own_network.h"

#include "db/connection.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>

#include <libpq-fe.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace testsupport {

namespace {

// True only for a normal exit with code 0 within 20 seconds. Both output channels are merged, so
// `said` also carries the error text that own_network() passes on.
bool run(const QString &program, const QStringList &args, QString *said = nullptr, const QByteArray &input = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!input.isEmpty()) {
        p.write(input);
        // nft reading its script from "-" waits for the end of input, so an open channel would
        // hold it until the timeout.
        p.closeWriteChannel();
    }
    const bool ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (said)
        *said = QString::fromLocal8Bit(p.readAll()).trimmed();
    return ok;
}

// A namespace belongs to a thread, and a thread made later takes its
// maker's: a thread the program keeps (the wait runner's, the lock watch,
// the standby watch), made before a namespace was entered, would connect
// outside it. So the process enters one before any thread exists, and every
// test of the process shares it.
const char *const networkMissing = [] {
    if (::geteuid() != 0)
        return "a network of the test's own needs root";
    if (::unshare(CLONE_NEWNET) != 0)
        return "no network namespace: unshare failed";
    // A new namespace's loopback starts down. The flags are read first and IFF_UP added, so the
    // others keep their values.
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &lo) == 0;
    lo.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &lo) == 0;
    if (fd >= 0)
        ::close(fd);
    return up ? static_cast<const char *>(nullptr) : "loopback not brought up";
}();

} // namespace

bool own_network(QString *why)
{
    if (networkMissing) {
        *why = QString::fromLatin1(networkMissing);
        return false;
    }
    QString said;
    if (!run(QStringLiteral("nft"), {QStringLiteral("list"), QStringLiteral("tables")}, &said)) {
        *why = QStringLiteral("nft does not work here: ") + said;
        return false;
    }
    return true;
}

DroppedPort::DroppedPort(int port)
{
    static std::atomic<int> made{0};
    // A number per object gives tables that live side by side different names, so each destructor
    // removes its own rules alone.
    m_table = QStringLiteral("dropped%1").arg(++made);
    // One script, so that both ways stop at once and one process is started.
    const QString script = QStringLiteral("table inet %1 {\n chain in {\n  type filter hook input priority 0;\n"
                                          "  tcp sport %2 drop\n  tcp dport %2 drop\n }\n}\n")
                               .arg(m_table)
                               .arg(port);
    // Over loopback both directions arrive at the input hook, so one chain catches them: for port
    // 5432, packets sent to it match dport and its answers match sport. Port 0, which local_port()
    // gives on failure, loads no rule and leaves dropping() false.
    m_dropping = port > 0 && run(QStringLiteral("nft"), {QStringLiteral("-f"), QStringLiteral("-")}, nullptr, script.toUtf8());
}

DroppedPort::~DroppedPort()
{
    run(QStringLiteral("nft"), {QStringLiteral("delete"), QStringLiteral("table"), QStringLiteral("inet"), m_table});
}

DroppedAddress::DroppedAddress(const QString &address, int port)
{
    static std::atomic<int> made{0};
    m_table = QStringLiteral("silent%1").arg(++made);
    const QString toIt = port > 0 ? QStringLiteral("ip daddr %1 tcp dport %2").arg(address).arg(port)
                                  : QStringLiteral("ip daddr %1").arg(address);
    const QString fromIt = port > 0 ? QStringLiteral("  ip saddr %1 tcp sport %2 drop\n").arg(address).arg(port) : QString();
    // Only the rule towards the address has a counter, so packets() finds one number in the
    // listing.
    const QString script = QStringLiteral("table ip %1 {\n chain in {\n  type filter hook input priority 0;\n"
                                          "  %2 counter drop\n%3 }\n}\n")
                               .arg(m_table, toIt, fromIt);
    m_dropping = run(QStringLiteral("nft"), {QStringLiteral("-f"), QStringLiteral("-")}, nullptr, script.toUtf8());
}

DroppedAddress::~DroppedAddress()
{
    run(QStringLiteral("nft"), {QStringLiteral("delete"), QStringLiteral("table"), QStringLiteral("ip"), m_table});
}

int DroppedAddress::packets() const
{
    QString said;
    if (!run(QStringLiteral("nft"), {QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("ip"), m_table}, &said))
        return -1;
    // A listing with "packets 3 bytes 180" gives 3; -1 stands for no answer, apart from a real
    // count of 0.
    static const QRegularExpression counted(QStringLiteral("packets (\\d+)"));
    const QRegularExpressionMatch m = counted.match(said);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

namespace {

// The loopback address's own route, as the kernel makes it, with `more`.
QStringList loopbackRoute(const QStringList &more)
{
    // `change` replaces the route's attributes as a whole, so an empty `more` takes rto_min and
    // quickack off again.
    return QStringList{QStringLiteral("route"), QStringLiteral("change"), QStringLiteral("local"),
                       QStringLiteral("127.0.0.1"), QStringLiteral("dev"), QStringLiteral("lo"),
                       QStringLiteral("table"), QStringLiteral("local"), QStringLiteral("proto"),
                       QStringLiteral("kernel"), QStringLiteral("scope"), QStringLiteral("host"),
                       QStringLiteral("src"), QStringLiteral("127.0.0.1")}
           + more;
}

int socketOf(const db::Connection &conn)
{
    const QVariant handle = conn.database().driver()->handle();
    if (!handle.isValid())
        return -1;
    // The variant holds the PGconn pointer itself, so constData() points to a pointer. The cast
    // checks nothing: the connection must be a PostgreSQL one.
    PGconn *pg = *static_cast<PGconn *const *>(handle.constData());
    return pg ? PQsocket(pg) : -1;
}

} // namespace

SlowRetransmission::SlowRetransmission(int leastMs)
{
    // Only a network of the test's own may be changed.
    m_slowed = !networkMissing
               && run(QStringLiteral("ip"), loopbackRoute({QStringLiteral("rto_min"), QStringLiteral("%1ms").arg(leastMs),
                                                           QStringLiteral("quickack"), QStringLiteral("1")}));
}

SlowRetransmission::~SlowRetransmission()
{
    // This resets the one shared route, so the lifetimes of two objects must not overlap.
    if (m_slowed)
        run(QStringLiteral("ip"), loopbackRoute({}));
}

int local_port(const db::Connection &conn)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    const int fd = socketOf(conn);
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

int retransmission_ms(const db::Connection &conn)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    const int fd = socketOf(conn);
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return 0;
    // The kernel gives tcpi_rto in microseconds: 204000 becomes 204.
    return int(info.tcpi_rto / 1000);
}

} // namespace testsupport
