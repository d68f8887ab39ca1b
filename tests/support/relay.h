#pragma once
// A relay on loopback between a desk and its server that a test makes
// misbehave as a network or a server can: it holds the server's answers
// once the desk has sent COMMIT, carries nothing more, cuts every
// connection, or answers new connections as a server that is still starting
// up, or keeps each answer of the server back a while, or answers new
// connections as a web server that has no such page.
#include <QtGlobal>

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

private:
    void run();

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
    std::thread m_thread;
};

} // namespace testsupport
