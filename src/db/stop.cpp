// Work stops when the program is asked to end: server sessions that wait
// are given up by a thread of their own, which acts while the window's
// thread may itself be waiting for one of them.
#include "db/stop.h"

#include "db/connection_parts.h"
#include "db/error.h"
#include "platform/endrequest.h"

#include <QCoreApplication>
#include <QThread>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace db {

namespace {

using Clock = std::chrono::steady_clock;

bool onWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Threads of work stopped on their own while the program goes on.
class StoppedThreads {
public:
    static StoppedThreads &instance()
    {
        static StoppedThreads *threads = new StoppedThreads; // outlives every thread that works
        return *threads;
    }
    void add(std::thread::id thread)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.push_back(thread);
        m_any = true;
    }
    void remove(std::thread::id thread)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::erase(m_threads, thread);
        m_any = !m_threads.empty();
    }
    bool has(std::thread::id thread)
    {
        if (!m_any)
            return false;
        const std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_threads.begin(), m_threads.end(), thread) != m_threads.end();
    }

private:
    std::mutex m_mutex;
    std::vector<std::thread::id> m_threads;
    std::atomic<bool> m_any = false;
};

// The server sessions waiting for an answer. One given up is sent a cancel
// request, so that the server ends its statement, rolls back and frees its
// locks at once (not when it next looks at the client or writes to it), and
// its socket is shut, so that its thread stops waiting at once too.
class WaitingSessions {
public:
    static WaitingSessions &instance()
    {
        static WaitingSessions *sessions = new WaitingSessions; // outlives every thread that waits
        return *sessions;
    }
    // Takes `cancel` (PQgetCancel's, made on the session's own thread).
    quint64 add(PGcancel *cancel, int socket)
    {
        const bool window = onWindowThread();
        const std::thread::id thread = std::this_thread::get_id();
        const bool stopped = StoppedThreads::instance().has(thread);
        const std::lock_guard<std::mutex> lock(m_mutex);
        const quint64 ticket = ++m_lastTicket;
        m_waiting.push_back({ticket, cancel, socket, window, thread, Clock::now()});
        // Work that goes on after the request never waits at all.
        if (stopped || (!window && platform::end_requested()))
            giveUp(m_waiting.back());
        return ticket;
    }
    void remove(quint64 ticket)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::erase_if(m_waiting, [ticket](const Waiting &w) {
            if (w.ticket != ticket)
                return false;
            if (w.cancel)
                PQfreeCancel(w.cancel);
            return true;
        });
    }
    // Gives up the sessions that are due: work's at once, the window's after
    // its grace. A session is removed before its connection may close, and
    // under the same lock, so no other session is cancelled nor file shut.
    void giveUpDue(Clock::time_point askedAt)
    {
        const Clock::time_point now = Clock::now();
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (Waiting &w : m_waiting) {
            const Clock::time_point due =
                w.window ? std::max(askedAt + std::chrono::milliseconds(kWindowStepGraceMs),
                                    w.since + std::chrono::milliseconds(kLateStepMs))
                         : w.since;
            if (now >= due)
                giveUp(w);
        }
    }

    // Gives up the sessions of a thread stopped on its own, at once.
    void giveUpThread(std::thread::id thread)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (Waiting &w : m_waiting)
            if (w.thread == thread)
                giveUp(w);
    }

private:
    struct Waiting {
        quint64 ticket;
        PGcancel *cancel; // null once sent
        int socket;
        bool window;
        std::thread::id thread;
        Clock::time_point since;
    };
    static void giveUp(Waiting &w)
    {
        if (w.cancel)
            cancel_on_server(std::exchange(w.cancel, nullptr));
        ::shutdown(w.socket, SHUT_RDWR);
    }
    std::mutex m_mutex;
    std::vector<Waiting> m_waiting;
    quint64 m_lastTicket = 0;
};

int stopWhenStopping(void *)
{
    return stopping() ? 1 : 0;
}

// The file handles of work whose statements the request interrupts.
class InterruptedHandles {
public:
    static InterruptedHandles &instance()
    {
        static InterruptedHandles *handles = new InterruptedHandles; // outlives every thread that works
        return *handles;
    }
    void add(sqlite3 *handle)
    {
        if (onWindowThread())
            return;
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_handles.push_back(handle);
        if (platform::end_requested())
            sqlite3_interrupt(handle);
    }
    void remove(sqlite3 *handle)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::erase(m_handles, handle);
    }
    // A handle is removed before it may close, under the same lock.
    void interruptAll()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (sqlite3 *handle : m_handles)
            sqlite3_interrupt(handle);
    }

private:
    std::mutex m_mutex;
    std::vector<sqlite3 *> m_handles;
};

} // namespace

bool stopping()
{
    return (platform::end_requested() && !onWindowThread()) || StoppedThreads::instance().has(std::this_thread::get_id());
}

bool asked_to_stop()
{
    return platform::end_requested() || StoppedThreads::instance().has(std::this_thread::get_id());
}

void stop_thread(std::thread::id thread)
{
    StoppedThreads::instance().add(thread);
    WaitingSessions::instance().giveUpThread(thread);
}

void forget_stopped_thread(std::thread::id thread)
{
    StoppedThreads::instance().remove(thread);
}

void throw_if_stopping()
{
    if (stopping())
        throw Error(QString::fromUtf8(kWorkStopped));
}

void throw_if_stopping(Connection &conn)
{
    if (!stopping())
        return;
    conn.giveUp();
    throw Error(QString::fromUtf8(kWorkStopped));
}

void stop_statements_when_stopping(sqlite3 *handle)
{
    // Looked at every few thousand steps of the engine.
    sqlite3_progress_handler(handle, 4000, stopWhenStopping, nullptr);
}

void give_up_sessions_when_asked_to_end()
{
    static std::once_flag started;
    std::call_once(started, [] {
        std::thread([] {
            for (;;) {
                platform::await_end_request();
                const Clock::time_point askedAt = Clock::now();
                // Once: what runs then is stopped; what begins later stops at its own look.
                InterruptedHandles::instance().interruptAll();
                while (platform::end_requested()) {
                    WaitingSessions::instance().giveUpDue(askedAt);
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
        }).detach();
    });
}

InterruptedWhenAskedToEnd::InterruptedWhenAskedToEnd(sqlite3 *handle) : m_handle(handle)
{
    if (m_handle)
        InterruptedHandles::instance().add(m_handle);
}

InterruptedWhenAskedToEnd::~InterruptedWhenAskedToEnd()
{
    if (m_handle)
        InterruptedHandles::instance().remove(m_handle);
}

ServerWait::ServerWait(Connection &conn)
{
    if (conn.backend() != Backend::PostgreSQL || conn.lost())
        return;
    const QSqlDatabase db = conn.database();
    PGconn *pg = db.isValid() ? serverHandle(db) : nullptr;
    const int socket = pg ? PQsocket(pg) : -1;
    if (socket >= 0)
        m_ticket = WaitingSessions::instance().add(PQgetCancel(pg), socket);
}

ServerWait::~ServerWait()
{
    if (m_ticket)
        WaitingSessions::instance().remove(m_ticket);
}

} // namespace db
