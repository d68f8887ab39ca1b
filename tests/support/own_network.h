#pragma once
// A network of the test's own: a process that links this moves into a
// network namespace of its own (as root) before any thread starts, whose
// loopback carries the tests' servers and desks, so that a rule dropping a
// desk's packets touches nothing outside the process. The servers its tests
// start (OwnServer) live in it too.
#include <QString>

namespace db {
class Connection;
}

namespace testsupport {

// False with `why` where the process has no network of its own (not root,
// no namespaces, no nft): the caller skips, or fails under CI=true.
bool own_network(QString *why);

// In a test's SetUp: the test's own network, or the test skipped (failed
// under CI=true) with the reason.
#define REQUIRE_OWN_NETWORK()                                                                                          \
    do {                                                                                                               \
        QString ownNetworkMissing;                                                                                     \
        if (!testsupport::own_network(&ownNetworkMissing)) {                                                           \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                                   \
                FAIL() << ownNetworkMissing.toStdString();                                                             \
            GTEST_SKIP() << ownNetworkMissing.toStdString();                                                           \
        }                                                                                                              \
    } while (false)

// From construction until destruction every packet to or from the local TCP
// port is thrown away by the kernel, as by a network that stopped carrying
// them: nothing answers a keepalive, nothing acknowledges a byte.
class DroppedPort {
public:
    explicit DroppedPort(int port);
    ~DroppedPort();
    DroppedPort(const DroppedPort &) = delete;
    DroppedPort &operator=(const DroppedPort &) = delete;
    bool dropping() const { return m_dropping; }

private:
    QString m_table;
    bool m_dropping = false;
};

// From construction until destruction every packet to `address` is thrown
// away, as to a computer that is off: a connect waits its whole timeout.
// With `port`, only the packets of that server port, both ways (the
// address is also the desk's own, 127.0.0.1, whose other sessions go on).
// packets() counts those thrown away on their way to it.
class DroppedAddress {
public:
    explicit DroppedAddress(const QString &address, int port = 0);
    ~DroppedAddress();
    DroppedAddress(const DroppedAddress &) = delete;
    DroppedAddress &operator=(const DroppedAddress &) = delete;
    bool dropping() const { return m_dropping; }
    int packets() const;

private:
    QString m_table;
    bool m_dropping = false;
};

// From construction until destruction every TCP connection over 127.0.0.1
// waits at least `leastMs` before it sends a byte again, and acknowledges
// what it receives at once: the retransmission time of a desk whose round
// trip, its peer's delayed acknowledgement included, adds leastMs - 200 to
// Linux's least, made exact. Connections made meanwhile take it from the
// start.
class SlowRetransmission {
public:
    explicit SlowRetransmission(int leastMs);
    ~SlowRetransmission();
    SlowRetransmission(const SlowRetransmission &) = delete;
    SlowRetransmission &operator=(const SlowRetransmission &) = delete;
    bool slowed() const { return m_slowed; }

private:
    bool m_slowed = false;
};

// The desk's own port of a server connection.
int local_port(const db::Connection &conn);

// The retransmission time the kernel keeps for a server connection now, in
// ms (0 when it cannot be read).
int retransmission_ms(const db::Connection &conn);

} // namespace testsupport
