#include "db/session/cancels.h"

#include "db/session/settings.h"

#include <libpq-fe.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace db {

namespace {

// The server's lock_timeout holds per lock: a desk queued behind another
// waiting desk waits for the row's tuple lock and then for the holder's
// transaction, each the whole time. A statement that waits for rows is
// cancelled once the transaction's waits together reach the limit. One
// watch thread times every connection's deadlines, so arming and disarming
// cost a lock and no thread is started or joined per statement (the row is
// held meanwhile). A request due is sent from a thread of its own (PQcancel
// connects to the server and waits for its close, however long a server
// that does not answer takes): it holds up no other request, nor the
// statement, nor the window, and ends with its request. The same goes for
// the cancels of the program's end, which nothing waits for.
class LockWatch {
public:
    static LockWatch &instance()
    {
        static LockWatch *watch = new LockWatch; // never ends: a thread of its own
        return *watch;
    }
    // Returns the watch's ticket for disarm.
    quint64 arm(PGcancel *cancel, std::chrono::steady_clock::time_point deadline)
    {
        return add(cancel, deadline, false);
    }
    // Sent at once; the watch frees `cancel` once sent.
    void cancelNow(PGcancel *cancel) { add(cancel, std::chrono::steady_clock::now(), true); }
    // Ends the watch of a statement that has returned, on the statement's
    // own step (behind the wait window): true when it was cancelled. A
    // request still on its way to a session that works is waited for
    // (`mayWait`), so that it never reaches the session's next statement;
    // should it take longer than a connect may, the session is given up (its
    // socket shut, so no later statement can meet it), as it is at once
    // without `mayWait`. One on its way to a session that has ended reaches
    // nothing: it is left to its sender, which frees `cancel` (then set to
    // null here).
    bool disarm(quint64 ticket, PGconn *pg, PGcancel *&cancel, bool mayWait)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto sending = [&] { return std::find(m_sending.begin(), m_sending.end(), ticket) != m_sending.end(); };
        if (sending() && !(pg && PQstatus(pg) == CONNECTION_BAD)) {
            const auto within = std::chrono::seconds(mayWait ? std::max(1, serverSetting("connect_timeout_s")) : 0);
            if (!m_cv.wait_for(lock, within, [&] { return !sending(); })) {
                if (pg)
                    ::shutdown(PQsocket(pg), SHUT_RDWR);
            }
        }
        for (auto it = m_armed.begin(); it != m_armed.end(); ++it) {
            if (it->ticket != ticket)
                continue;
            const bool fired = it->fired;
            if (sending()) {
                it->owned = true;
                cancel = nullptr;
            } else {
                m_armed.erase(it);
            }
            return fired;
        }
        return false;
    }

private:
    struct Armed {
        quint64 ticket;
        PGcancel *cancel;
        std::chrono::steady_clock::time_point deadline;
        bool fired;
        bool owned;
    };
    LockWatch()
    {
        std::thread([this] { watch(); }).detach();
    }
    quint64 add(PGcancel *cancel, std::chrono::steady_clock::time_point deadline, bool owned)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const quint64 ticket = ++m_lastTicket;
        m_armed.push_back({ticket, cancel, deadline, false, owned});
        m_cv.notify_all();
        return ticket;
    }
    // On a thread of its own, which ends with the request.
    void send(quint64 ticket, PGcancel *cancel)
    {
        char why[256];
        const bool sent = PQcancel(cancel, why, int(sizeof why)) == 1;
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::erase(m_sending, ticket);
        for (auto it = m_armed.begin(); it != m_armed.end(); ++it) {
            if (it->ticket == ticket) {
                it->fired = sent;
                if (it->owned) {
                    PQfreeCancel(it->cancel);
                    m_armed.erase(it);
                }
                break;
            }
        }
        m_cv.notify_all();
    }
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            auto next = std::chrono::steady_clock::time_point::max();
            for (Armed &a : m_armed) {
                if (a.deadline <= now) {
                    a.deadline = std::chrono::steady_clock::time_point::max();
                    m_sending.push_back(a.ticket);
                    std::thread([this, ticket = a.ticket, cancel = a.cancel] { send(ticket, cancel); }).detach();
                }
                next = std::min(next, a.deadline);
            }
            if (next == std::chrono::steady_clock::time_point::max())
                m_cv.wait(lock);
            else
                m_cv.wait_until(lock, next);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Armed> m_armed;
    quint64 m_lastTicket = 0;
    std::vector<quint64> m_sending; // the tickets whose requests are on their way
};

} // namespace

void cancel_on_server(PGcancel *cancel)
{
    LockWatch::instance().cancelNow(cancel);
}

WaitDeadline::WaitDeadline(PGconn *pg, qint64 ms) : m_pg(pg), m_cancel(PQgetCancel(pg))
{
    if (m_cancel)
        m_ticket = LockWatch::instance().arm(m_cancel, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

WaitDeadline::~WaitDeadline()
{
    // A statement that threw waits for no request on its way: its session
    // is given up unless it has ended, the request left to its sender.
    if (m_ticket)
        LockWatch::instance().disarm(m_ticket, m_pg, m_cancel, false);
    if (m_cancel)
        PQfreeCancel(m_cancel);
}

bool WaitDeadline::fired()
{
    const bool cancelled = m_ticket && LockWatch::instance().disarm(m_ticket, m_pg, m_cancel, true);
    m_ticket = 0;
    return cancelled;
}

} // namespace db
