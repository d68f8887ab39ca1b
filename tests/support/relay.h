#pragma once
// A relay on loopback between a desk and its server that a test makes
// misbehave as a network or a server can: it holds the server's answers
// once the desk has sent COMMIT, carries nothing more, cuts every
// connection, or answers new connections as a server that is still starting
// up, or keeps each answer of the server back a while, or answers new
// connections as a web server that has no such page.
#include <QtGlobal>

#include <array>
#include <atomic>
#include <thread>

namespace testsupport {

class Relay {
public:
    explicit Relay(int serverPort);
    ~Relay();
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;

    int port() const { return m_port; }
    // From the next COMMIT a desk sends, the server's bytes stay in the
    // relay until release() or cut(), or at most 20 s, so that a desk that
    // cannot turn its window meanwhile fails its test instead of hanging it.
    void holdAfterCommit() { m_armed = true; }
    // A COMMIT has gone through and its answer is held.
    bool holding() const { return m_holding; }
    void release();
    // From now on what either side sends is thrown away, as by a network
    // that has stopped carrying packets; the connections stay open, so the
    // desk's own timeouts never end them.
    void drop()
    {
        m_droppedFromDesk = 0;
        m_drop = true;
    }
    // Bytes of the desk's thrown away since drop().
    qint64 droppedFromDesk() const { return m_droppedFromDesk; }
    // Closes every connection it relays, as a dropped network would end them.
    void cut() { m_cut = true; }
    // The next `count` connections are refused as a server refuses while it
    // starts up or recovers (SQLSTATE 57P03).
    void answerStartingUp(int count) { m_startingUp = count; }
    // New connections reach no server: each HTTP request on them is answered
    // "404 Not Found" with a page, as a web server named by mistake answers.
    void answerNotFound() { m_notFound = true; }
    // Each answer of the server (HTTP) reaches the desk `ms` late, on the
    // connections made from now on after the next `skip` (`count` of them;
    // -1: every one), once the desk has sent `afterBytes` on it (a
    // document, where the questions are small), or on any connection
    // (`anyConnection`). 0 ms: on time again.
    void slowAnswers(int ms, int skip = 0, int count = -1, qint64 afterBytes = 0, bool anyConnection = false)
    {
        m_slowSkip = skip;
        m_slowCount = count;
        m_slowAfter = afterBytes;
        m_slowAfterAny = anyConnection ? afterBytes : -1;
        m_slowMs = ms;
    }

    // IPP operations a desk asks a print server, by their numbers.
    enum IppOperation { PrintJob = 0x0002, CreateJob = 0x0005, SendDocument = 0x0006, GetJobAttributes = 0x0009 };
    // Which of the print server's answers are held from the desk's first
    // request of an operation on: that request's answer alone, every later
    // one on its connection, or every answer on every connection.
    enum class Held { ThatAnswer, ThatConnection, Every };
    // From the desk's first request of IPP operation `op` on, the answers
    // `held` reach the desk `ms` late each.
    void slowAnswersFrom(int op, int ms, Held held) { armOperation(op, ms, held, false); }
    // From the desk's first request of `op` on, the answers `held` reach the
    // desk only once `ms` have passed since that request (the server silent
    // for that long), then all at once, and on time after that.
    void silenceFrom(int op, int ms, Held held = Held::Every) { armOperation(op, ms, held, true); }
    // The connection that carries the desk's first request of `op` is reset
    // once the server answers it (the request reached the server whole).
    void resetAt(int op) { m_resetOp = op; }
    // From the desk's first request of `op` on, what the desk sends on that
    // connection stays in the relay: the server gets none of that request
    // (`passBody` < 0), or its head and the first `passBody` bytes of its
    // body, and nothing after. The desk has sent it all; the server waits
    // for the rest until the desk's connection ends.
    void holdRequestsFrom(int op, qint64 passBody = -1)
    {
        m_holdPass = passBody;
        m_opSeen = false;
        m_holdOp = op;
    }
    // From the desk's first request of `op` on, for `ms`, everything either
    // side sends on any connection is lost, as on a network that carries
    // nothing; what a connection lost never comes, so only connections
    // made after it carry again. A look sent into it waits for its answer
    // until its own bound.
    void loseFrom(int op, int ms)
    {
        m_loseMs = ms;
        m_opSeen = false;
        m_loseOp = op;
    }
    // Requests of `op` the desk sent while the network carried nothing.
    int lostRequestsOf(int op) const { return op >= 0 && op < kOperations ? m_lost[size_t(op)].load() : 0; }
    // How many requests of IPP operation `op` the desk has sent.
    int requestsOf(int op) const { return op >= 0 && op < kOperations ? m_requests[size_t(op)].load() : 0; }
    // New connections are reset as soon as the desk has sent something.
    void resetEvery() { m_resetEvery = true; }
    // New connections are answered as a port that speaks only TLS answers:
    // a TLS greeting with an alert, anything else by closing.
    void answerAsTls() { m_tls = true; }
    // The desk's first request of the operation armed has come.
    bool operationSeen() const { return m_opSeen; }

private:
    void run();
    void armOperation(int op, int ms, Held held, bool silence)
    {
        m_opMs = ms;
        m_opHeld = int(held);
        m_opSilence = silence;
        m_opSeen = false;
        m_op = op;
    }

    int m_listen = -1;
    int m_port = 0;
    int m_serverPort = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_drop{false};
    std::atomic<qint64> m_droppedFromDesk{0};
    std::atomic<int> m_startingUp{0};
    std::atomic<bool> m_notFound{false};
    std::atomic<int> m_slowMs{0};
    std::atomic<int> m_slowSkip{0};
    std::atomic<int> m_slowCount{-1};
    std::atomic<qint64> m_slowAfter{0};
    std::atomic<qint64> m_slowAfterAny{-1}; // desk bytes on any connection; -1: each its own
    std::atomic<int> m_op{0};
    std::atomic<int> m_opMs{0};
    std::atomic<int> m_opHeld{0};
    std::atomic<bool> m_opSilence{false};
    std::atomic<bool> m_opSeen{false};
    std::atomic<qint64> m_opSeenAtMs{0}; // on the steady clock
    std::atomic<int> m_resetOp{0};
    std::atomic<int> m_holdOp{0};
    std::atomic<qint64> m_holdPass{-1};
    std::atomic<int> m_loseOp{0};
    std::atomic<int> m_loseMs{0};
    static constexpr int kOperations = 64;
    std::array<std::atomic<int>, kOperations> m_requests{};
    std::array<std::atomic<int>, kOperations> m_lost{};
    std::atomic<bool> m_resetEvery{false};
    std::atomic<bool> m_tls{false};
    std::thread m_thread;
};

} // namespace testsupport
