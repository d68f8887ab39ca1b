// Who can end a wait on the server: the registry of sessions that wait, by
// thread and by the clerk's wait, and the threads stopped on their own.
#include "db/session/waits.h"

#include "db/session/cancels.h"
#include "platform/endrequest.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>

#include <libpq-fe.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace db {

namespace {

using Clock = std::chrono::steady_clock;

thread_local QString waitWords;
// The wait whose steps run on this thread.
thread_local Wait *currentWait = nullptr;

WaitRunner &waitRunner()
{
    static WaitRunner runner;
    return runner;
}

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
    void note(std::thread::id thread, bool stopped)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::erase(m_threads, thread);
        if (stopped)
            m_threads.push_back(thread);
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
// its socket is shut, so that its thread stops waiting at once too. A
// session is removed before its connection may close, under the same lock,
// so no other session is cancelled nor file shut.
class WaitingSessions {
public:
    static WaitingSessions &instance()
    {
        static WaitingSessions *sessions = new WaitingSessions; // outlives every thread that waits
        return *sessions;
    }
    // Takes `cancel` (PQgetCancel's, made on the session's own thread; null: shut only).
    quint64 add(PGcancel *cancel, int socket, bool escEnds, bool atStop)
    {
        const bool window = onWindowThread();
        const std::thread::id thread = std::this_thread::get_id();
        const bool stopped = StoppedThreads::instance().has(thread);
        const std::lock_guard<std::mutex> lock(m_mutex);
        const quint64 ticket = ++m_lastTicket;
        m_waiting.push_back(
            {ticket, cancel, socket, window, thread, currentWait, escEnds, atStop, nullptr, false, Clock::now()});
        // Work that goes on after the request, or on a stopped thread, never waits at all.
        if (atStop && (stopped || (!window && platform::end_requested())))
            giveUp(m_waiting.back());
        // A wait stopped already stops what it begins.
        else if (escEnds && currentWait && currentWait->stopped())
            giveUp(m_waiting.back(), true);
        return ticket;
    }
    void remove(quint64 ticket)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::erase_if(m_waiting, [this, ticket](const Waiting &w) {
            if (w.ticket != ticket)
                return false;
            if (w.cancel)
                PQfreeCancel(w.cancel);
            if (w.words)
                --m_worded;
            return true;
        });
    }
    void escEnds(quint64 ticket, const char *words)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (Waiting &w : m_waiting) {
            if (w.ticket != ticket)
                continue;
            w.escEnds = true;
            if (words && !w.words)
                ++m_worded;
            w.words = words;
            if (w.wait && w.wait->stopped())
                giveUp(w, true);
        }
    }
    bool endedByEsc(quint64 ticket)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return std::any_of(m_waiting.begin(), m_waiting.end(),
                           [ticket](const Waiting &w) { return w.ticket == ticket && w.byEsc; });
    }
    void giveUpDue(Clock::time_point askedAt, int windowGraceMs, int lateMs)
    {
        const Clock::time_point now = Clock::now();
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (Waiting &w : m_waiting) {
            const Clock::time_point due =
                w.window ? std::max(askedAt + std::chrono::milliseconds(windowGraceMs), w.since + std::chrono::milliseconds(lateMs))
                         : w.since;
            if (w.atStop && now >= due)
                giveUp(w);
        }
    }
    void giveUpThread(std::thread::id thread)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (Waiting &w : m_waiting)
            if (w.atStop && w.thread == thread)
                giveUp(w);
    }
    void giveUpWait(const Wait *wait)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (Waiting &w : m_waiting)
            if (w.wait == wait && w.escEnds)
                giveUp(w, true);
    }
    // The sessions this thread registered outside any wait (a COMMIT's,
    // its standby watch's, registered before its step) belong to `wait`.
    void adopt(std::thread::id thread, const Wait *wait)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (Waiting &w : m_waiting)
            if (w.thread == thread && !w.wait)
                w.wait = wait;
    }
    // A wait that ends leaves no session pointing at it.
    void release(const Wait *wait)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (Waiting &w : m_waiting)
            if (w.wait == wait)
                w.wait = nullptr;
    }
    const char *words(const Wait *wait)
    {
        if (m_worded.load() == 0)
            return nullptr;
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (const Waiting &w : m_waiting)
            if (w.wait == wait && w.words)
                return w.words;
        return nullptr;
    }

private:
    struct Waiting {
        quint64 ticket;
        PGcancel *cancel; // null once sent, or where it is only shut
        int socket;
        bool window;
        std::thread::id thread;
        const Wait *wait;
        bool escEnds;
        bool atStop;
        const char *words; // what its wait says meanwhile
        bool byEsc;
        Clock::time_point since;
    };
    void giveUp(Waiting &w, bool byEsc = false)
    {
        if (w.cancel)
            cancel_on_server(std::exchange(w.cancel, nullptr));
        ::shutdown(w.socket, SHUT_RDWR);
        w.byEsc = w.byEsc || byEsc;
    }
    std::mutex m_mutex;
    std::vector<Waiting> m_waiting;
    quint64 m_lastTicket = 0;
    std::atomic<int> m_worded{0}; // entries with words: while none, nobody asks under the lock
};

} // namespace

void Wait::stop()
{
    m_stopped.store(true, std::memory_order_relaxed);
    WaitingSessions::instance().giveUpWait(this);
}

QString Wait::words() const
{
    if (const char *said = WaitingSessions::instance().words(this))
        return QString::fromUtf8(said);
    return m_words;
}

bool Wait::currentStopped()
{
    return currentWait && currentWait->stopped();
}

Wait *Wait::current()
{
    return currentWait;
}

Wait::Steps::Steps(Wait &wait) : m_before(std::exchange(currentWait, &wait)) {}

Wait::Steps::~Steps()
{
    currentWait = m_before;
}

void set_wait_runner(WaitRunner runner)
{
    waitRunner() = std::move(runner);
}

// A step of the wait that already runs on this thread (work behind a wait
// window, a step within a step) is part of it; any other is a wait of its
// own, whose step runs with it as the thread's wait.
void run_waiting(const std::function<void()> &blocking)
{
    const WaitRunner &runner = waitRunner();
    if (Wait *own = currentWait) {
        if (runner)
            runner(blocking, *own);
        else
            blocking();
        return;
    }
    Wait wait;
    wait.m_words = waitWords;
    WaitingSessions::instance().adopt(std::this_thread::get_id(), &wait);
    const auto ended = qScopeGuard([&] { WaitingSessions::instance().release(&wait); });
    const auto step = [&] {
        const Wait::Steps mine(wait);
        blocking();
    };
    if (runner)
        runner(step, wait);
    else
        step();
}

WaitingFor::WaitingFor(const QString &words) : m_before(waitWords)
{
    waitWords = words;
}

WaitingFor::~WaitingFor()
{
    waitWords = m_before;
}

bool asked_to_stop()
{
    return platform::end_requested() || thread_stopped();
}

bool thread_stopped()
{
    return StoppedThreads::instance().has(std::this_thread::get_id());
}

bool connect_stopped()
{
    return asked_to_stop() || Wait::currentStopped();
}

void note_thread_stopped(std::thread::id thread, bool stopped)
{
    StoppedThreads::instance().note(thread, stopped);
}

SessionWait::SessionWait(PGconn *pg, Ends ends)
{
    const int socket = pg ? PQsocket(pg) : -1;
    if (socket >= 0)
        m_ticket = WaitingSessions::instance().add(ends == Ends::AtEscOnceTold ? nullptr : PQgetCancel(pg), socket,
                                                   ends == Ends::AtStopOrEsc, ends != Ends::AtEscOnceTold);
}

SessionWait::~SessionWait()
{
    if (m_ticket)
        WaitingSessions::instance().remove(m_ticket);
}

void SessionWait::escEnds(const char *words)
{
    if (m_ticket)
        WaitingSessions::instance().escEnds(m_ticket, words);
}

bool SessionWait::endedByEsc() const
{
    return m_ticket && WaitingSessions::instance().endedByEsc(m_ticket);
}

void give_up_sessions_due(std::chrono::steady_clock::time_point askedAt, int windowGraceMs, int lateMs)
{
    WaitingSessions::instance().giveUpDue(askedAt, windowGraceMs, lateMs);
}

void give_up_sessions_of(std::thread::id thread)
{
    WaitingSessions::instance().giveUpThread(thread);
}

} // namespace db
