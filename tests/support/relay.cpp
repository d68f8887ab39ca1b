#include "relay.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace testsupport {

namespace {

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool readAll(int fd, char *into, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, into, size);
        if (n <= 0)
            return false;
        into += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, const char *from, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, from, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        from += n;
        size -= size_t(n);
    }
    return true;
}

// Declines the encryption requests and answers the start-up packet with the
// error a server sends while it cannot take connections yet.
void refuseAsStartingUp(int fd)
{
    for (;;) {
        char head[4];
        if (!readAll(fd, head, 4))
            return;
        quint32 length = 0;
        std::memcpy(&length, head, 4);
        length = ntohl(length);
        if (length < 8 || length > 10000)
            return;
        QByteArray body(int(length - 4), '\0');
        if (!readAll(fd, body.data(), size_t(body.size())))
            return;
        quint32 code = 0;
        std::memcpy(&code, body.constData(), 4);
        code = ntohl(code);
        if (code == 80877103 || code == 80877104) { // SSL or GSS encryption asked for
            writeAll(fd, "N", 1);
            continue;
        }
        QByteArray fields;
        for (const char *f : {"SFATAL", "VFATAL", "C57P03", "Mthe database system is starting up"})
            fields.append(f, qsizetype(std::strlen(f) + 1));
        fields.append('\0');
        QByteArray message("E");
        const quint32 size = htonl(quint32(fields.size() + 4));
        message.append(reinterpret_cast<const char *>(&size), 4);
        message.append(fields);
        writeAll(fd, message.constData(), size_t(message.size()));
        return;
    }
}

// What the desk sent on a connection answered as a web server's: the part
// of a request still to come, and the body still to pass over.
struct WebRequest {
    QByteArray got;
    qint64 skip = 0;
};

// Answers each complete request head "404 Not Found" at once (as a web
// server does, before any body it does not want) and passes over its body.
bool answer_not_found(int desk, WebRequest &request, const char *bytes, ssize_t n)
{
    request.got.append(bytes, qsizetype(n));
    for (;;) {
        const qint64 skipped = std::min<qint64>(request.skip, request.got.size());
        request.got.remove(0, qsizetype(skipped));
        request.skip -= skipped;
        const qsizetype end = request.got.indexOf("\r\n\r\n");
        if (request.skip > 0 || end < 0)
            return true;
        const QByteArray head = request.got.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        request.skip = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        request.got.remove(0, end + 4);
        static const char page[] = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 22\r\n\r\n"
                                   "<h1>404 Not Found</h1>";
        if (!writeAll(desk, page, sizeof page - 1))
            return false;
    }
}

// The IPP operation of each request a desk sends a print server, read as
// its bytes pass: the head up to its blank line, then the body's first four
// bytes (version, operation), then the rest of Content-Length passed over.
struct IppRequests {
    QByteArray got;
    qint64 base = 0; // the desk's byte `got` starts with, counted from the connection's first
    qint64 skip = 0;
    bool wantOperation = false;
    qint64 headAt = 0; // where the request being read starts
    qint64 bodyAt = 0; // and its body

    // seen(operation, where its request starts, where its body starts)
    template <typename Seen>
    void feed(const char *bytes, ssize_t n, Seen seen)
    {
        got.append(bytes, qsizetype(n));
        for (;;) {
            if (wantOperation) {
                if (got.size() < 4)
                    return;
                wantOperation = false;
                seen((int(quint8(got.at(2))) << 8) | int(quint8(got.at(3))), headAt, bodyAt);
            }
            const qint64 skipped = std::min<qint64>(skip, got.size());
            got.remove(0, qsizetype(skipped));
            base += skipped;
            skip -= skipped;
            if (skip > 0)
                return;
            const qsizetype end = got.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = got.left(end).toLower();
            const qsizetype at = head.indexOf("content-length:");
            skip = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            headAt = base;
            got.remove(0, end + 4);
            base += end + 4;
            bodyAt = base;
            wantOperation = skip >= 4;
        }
    }
    // Up to where the desk's bytes belong to requests whose operation is
    // known, of `fed` bytes so far.
    qint64 known(qint64 fed) const
    {
        if (wantOperation)
            return headAt;
        return skip > 0 ? fed : base;
    }
};

// Ends a connection with a reset rather than a close.
void reset_close(int fd)
{
    const linger abrupt{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    ::close(fd);
}

} // namespace

Relay::Relay(int serverPort) : m_serverPort(serverPort)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(m_listen, 16) == 0
        && ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

Relay::~Relay()
{
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
}

void Relay::release()
{
    m_armed = false;
    m_holding = false;
}

void Relay::run()
{
    using Clock = std::chrono::steady_clock;
    struct Late {
        Clock::time_point due;
        QByteArray bytes;
    };
    struct Pair {
        int desk;
        int server;
        int slowMs = 0;
        qint64 after = 0;      // desk bytes before answers are kept back
        bool keptBack = false; // the answer under way is kept back
        std::deque<Late> late; // the server's bytes kept back
        std::unique_ptr<WebRequest> web; // answered as a web server's, without a server
        std::unique_ptr<IppRequests> ipp = std::make_unique<IppRequests>();
        bool heldAnswer = false;   // the answer to the request seen is held
        bool heldAll = false;      // every answer on it from then on is held
        bool resetOnAnswer = false;
        int refuseAs = 0; // 1: reset at the desk's first bytes; 2: a port that speaks only TLS
        qint64 fed = 0;       // desk bytes read
        qint64 forwarded = 0; // desk bytes passed on to the server
        QByteArray pending{}; // desk bytes read and not passed on yet
        qint64 cut = -1;      // where the desk's bytes stop reaching the server
        bool lost = false;    // it lost bytes to a network that carried nothing: it never carries again
    };
    const auto sinceStart = [start = Clock::now()] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };
    std::vector<Pair> pairs;
    const auto closeAll = [&] {
        for (const Pair &p : pairs) {
            if (p.desk >= 0)
                ::close(p.desk);
            if (p.server >= 0)
                ::close(p.server);
        }
        pairs.clear();
    };
    char buffer[65536];
    auto heldSince = std::chrono::steady_clock::time_point::max();
    // A network that carries nothing, until then.
    auto losingUntil = Clock::time_point::min();
    while (!m_stop) {
        const bool losing = Clock::now() < losingUntil;
        if (!losing && losingUntil != Clock::time_point::min()) {
            // What the connections of the while lost never comes.
            for (Pair &p : pairs)
                p.lost = true;
            losingUntil = Clock::time_point::min();
        }
        if (!m_holding)
            heldSince = std::chrono::steady_clock::time_point::max();
        else if (heldSince == std::chrono::steady_clock::time_point::max())
            heldSince = std::chrono::steady_clock::now();
        else if (std::chrono::steady_clock::now() - heldSince > std::chrono::seconds(20))
            release();
        if (m_cut) {
            closeAll();
            m_cut = false;
            m_drop = false;
            m_holding = false;
            m_armed = false;
        }
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
        const bool holding = m_holding;
        for (const Pair &p : pairs) {
            fds.push_back({p.desk, POLLIN, 0});
            // Held: the server's bytes wait in the socket.
            fds.push_back({p.server, short(holding ? 0 : POLLIN), 0});
        }
        // Kept-back answers fall due while nothing moves.
        if (::poll(fds.data(), nfds_t(fds.size()), 5) < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int desk = ::accept(m_listen, nullptr, nullptr);
            if (desk >= 0 && m_startingUp > 0) {
                --m_startingUp;
                refuseAsStartingUp(desk);
                ::close(desk);
            } else if (desk >= 0 && m_notFound) {
                pairs.push_back({desk, -1, 0, 0, false, {}, std::make_unique<WebRequest>()});
            } else if (desk >= 0 && (m_resetEvery || m_tls)) {
                Pair refused{desk, -1, 0, 0, false, {}, nullptr};
                refused.refuseAs = m_resetEvery ? 1 : 2;
                pairs.push_back(std::move(refused));
            } else if (desk >= 0) {
                const int server = connectTo(m_serverPort);
                int slow = 0;
                if (m_slowSkip > 0)
                    --m_slowSkip;
                else if (m_slowCount != 0) {
                    slow = m_slowMs;
                    if (m_slowCount > 0)
                        --m_slowCount;
                }
                if (server < 0)
                    ::close(desk);
                else
                    pairs.push_back({desk, server, slow, m_slowAfter, false, {}, nullptr});
            }
        }
        std::vector<size_t> ended;
        for (size_t i = 0; i < pairs.size() && 1 + 2 * i + 1 < fds.size(); ++i) {
            const pollfd &fromDesk = fds[1 + 2 * i];
            const pollfd &fromServer = fds[2 + 2 * i];
            bool open = true;
            bool dropping = m_drop || losing || pairs[i].lost;
            if (fromDesk.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(pairs[i].desk, buffer, sizeof buffer);
                // The requests read first: one may stop what follows it.
                if (n > 0 && pairs[i].ipp && pairs[i].refuseAs == 0) {
                    Pair &p = pairs[i];
                    p.ipp->feed(buffer, n, [&](int op, qint64 headAt, qint64 bodyAt) {
                        if (op >= 0 && op < kOperations)
                            ++m_requests[size_t(op)];
                        p.heldAnswer = false; // a request after the one held: its answer came
                        if (op == m_resetOp) {
                            m_resetOp = 0;
                            p.resetOnAnswer = true;
                        }
                        if (op == m_loseOp) {
                            m_loseOp = 0;
                            m_opSeen = true;
                            losingUntil = Clock::now() + std::chrono::milliseconds(m_loseMs);
                            dropping = true;
                        }
                        if ((dropping && Clock::now() < losingUntil) && op >= 0 && op < kOperations)
                            ++m_lost[size_t(op)];
                        if (op == m_holdOp) {
                            m_holdOp = 0;
                            m_opSeen = true;
                            p.cut = m_holdPass < 0 ? headAt : bodyAt + m_holdPass;
                        }
                        if (op != m_op || m_opSeen)
                            return;
                        m_opSeen = true;
                        m_opSeenAtMs = sinceStart();
                        p.heldAnswer = true;
                        p.heldAll = m_opHeld != int(Held::ThatAnswer);
                    });
                }
                if (dropping && n > 0)
                    m_droppedFromDesk += n;
                if (n > 0 && pairs[i].refuseAs == 1) {
                    reset_close(pairs[i].desk);
                    pairs[i].desk = -1;
                    open = false;
                } else if (n > 0 && pairs[i].refuseAs == 2) {
                    static const char alert[] = {0x15, 0x03, 0x03, 0x00, 0x02, 0x02, 0x28};
                    if (quint8(buffer[0]) == 0x16)
                        writeAll(pairs[i].desk, alert, sizeof alert);
                    open = false;
                } else if (pairs[i].refuseAs != 0) {
                    open = false;
                } else if (pairs[i].web)
                    open = n > 0 && answer_not_found(pairs[i].desk, *pairs[i].web, buffer, n);
                else if (n <= 0 || dropping)
                    open = n > 0;
                else {
                    // Passed on as far as the requests may go: all of it,
                    // but while a request is to be held, only what belongs
                    // to requests known to be others, and once one is
                    // held, nothing past its cut.
                    Pair &p = pairs[i];
                    p.fed += n;
                    p.pending.append(buffer, qsizetype(n));
                    const qint64 upTo = std::min(p.fed, p.cut >= 0      ? p.cut
                                                        : m_holdOp != 0 ? p.ipp->known(p.fed)
                                                                        : p.fed);
                    if (upTo > p.forwarded) {
                        open = writeAll(p.server, p.pending.constData(), size_t(upTo - p.forwarded));
                        p.pending.remove(0, qsizetype(upTo - p.forwarded));
                        p.forwarded = upTo;
                    }
                }
                if (n > 0) {
                    pairs[i].after -= n;
                    if (m_slowAfterAny > 0)
                        m_slowAfterAny = std::max<qint64>(0, m_slowAfterAny - n);
                }
                if (open && m_armed && QByteArray::fromRawData(buffer, qsizetype(n)).contains("COMMIT")) {
                    m_armed = false;
                    m_holding = true;
                }
            }
            Pair &pair = pairs[i];
            if (open && pair.server >= 0 && (fromServer.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::read(pair.server, buffer, sizeof buffer);
                if (n > 0 && QByteArray::fromRawData(buffer, qsizetype(n)).startsWith("HTTP/")) {
                    pair.keptBack = pair.slowMs > 0 && (m_slowAfterAny >= 0 ? m_slowAfterAny <= 0 : pair.after <= 0);
                }
                // Held from a request of the operation armed on.
                const bool held = m_opSeen && (pair.heldAnswer || pair.heldAll || m_opHeld == int(Held::Every));
                const auto due = m_opSilence ? Clock::now() + std::chrono::milliseconds(std::max<qint64>(
                                                                  0, m_opSeenAtMs + m_opMs - sinceStart()))
                                             : Clock::now() + std::chrono::milliseconds(m_opMs);
                if (n > 0 && pair.resetOnAnswer) {
                    reset_close(pair.desk);
                    pair.desk = -1;
                    open = false;
                } else if (n > 0 && held && !dropping)
                    pair.late.push_back({due, QByteArray(buffer, n)});
                else if (n > 0 && (pair.keptBack || !pair.late.empty()) && !dropping)
                    pair.late.push_back({Clock::now() + std::chrono::milliseconds(pair.slowMs), QByteArray(buffer, n)});
                else
                    open = n > 0 && (dropping || writeAll(pair.desk, buffer, size_t(n)));
            }
            while (open && !pair.late.empty() && pair.late.front().due <= Clock::now()) {
                open = writeAll(pair.desk, pair.late.front().bytes.constData(), size_t(pair.late.front().bytes.size()));
                pair.late.pop_front();
            }
            if (!open)
                ended.push_back(i);
        }
        for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
            if (pairs[*it].desk >= 0)
                ::close(pairs[*it].desk);
            if (pairs[*it].server >= 0)
                ::close(pairs[*it].server);
            pairs.erase(pairs.begin() + std::ptrdiff_t(*it));
        }
    }
    closeAll();
}

} // namespace testsupport
