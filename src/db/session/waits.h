#pragma once
// Who can end a wait on the server. The clerk's wait (`Wait`: Esc in its
// window), the program's end and the stop of one thread of work each end
// the server sessions that wait for them: every session that waits for its
// server is registered here while it waits (`SessionWait`), with the thread
// and the wait it belongs to, and given up by whichever of them comes first
// (its statement cancelled on the server, its socket shut).
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

struct pg_conn;
typedef struct pg_conn PGconn;

namespace db {

// What stopped work says: the program is ending (or its thread was stopped).
inline constexpr const char *kWorkStopped = "程序正在退出，这项工作已经停止。";

// One wait the clerk sees behind the wait window: a step of the window's
// thread (a statement, a connect, the look-up of a lost COMMIT), or work on a
// thread of its own behind a wait window. Esc in that window stops this
// wait alone, never another thread's connect or COMMIT, and the window says
// what this wait waits for, never what another waits for.
class Wait {
public:
    Wait() = default;
    Wait(const Wait &) = delete;
    Wait &operator=(const Wait &) = delete;
    // Esc: a connect of this wait stops at its next look (a tenth of a
    // second), as if no host had answered, and so does every later connect
    // of it; its sessions that Esc ends (a look-up's, a COMMIT found held
    // for a synchronous standby) are given up at once.
    void stop();
    bool stopped() const { return m_stopped.load(std::memory_order_relaxed); }
    // What it waits for, in the user's words: its COMMIT held for a
    // synchronous standby that is gone, or what its step said (WaitingFor);
    // empty: nothing said.
    QString words() const;
    // True when the calling thread's wait was stopped (Esc): a look-up or a
    // connect of it gives up at its next look.
    static bool currentStopped();
    // The calling thread's wait, or null.
    static Wait *current();

    // While one lives, the calling thread's steps belong to `wait`: work on
    // a thread of its own that a wait window shows.
    class Steps {
    public:
        explicit Steps(Wait &wait);
        ~Steps();
        Steps(const Steps &) = delete;
        Steps &operator=(const Steps &) = delete;

    private:
        Wait *m_before;
    };

private:
    friend void run_waiting(const std::function<void()> &);
    std::atomic<bool> m_stopped{false};
    QString m_words;
};

// Runs `blocking` to its end. The program sets a runner that keeps the
// window's event loop turning meanwhile (input blocked, a wait window
// shown, Esc there stopping `wait`); without one, or on another thread, it
// runs right here. Used for every statement on a server (its prepare and
// its run; COMMIT and ROLLBACK among them) and for the look-up of a lost
// COMMIT. Each such step of the window's thread is a wait of its own; a step
// on a thread whose steps belong to a wait (Wait::Steps) is part of that one.
using WaitRunner = std::function<void(const std::function<void()> &blocking, Wait &wait)>;
void set_wait_runner(WaitRunner runner);
void run_waiting(const std::function<void()> &blocking);
// What a wait of this thread waits for, in the user's words, while it
// lives (the wait window says it).
class WaitingFor {
public:
    explicit WaitingFor(const QString &words);
    ~WaitingFor();
    WaitingFor(const WaitingFor &) = delete;
    WaitingFor &operator=(const WaitingFor &) = delete;

private:
    QString m_before;
};

// True once the program is asked to end, on any thread, and on a thread
// stopped on its own: a connect or a look-up gives up at its next look.
bool asked_to_stop();
// Whether the calling thread was stopped on its own (db/stop.h, stop_thread).
bool thread_stopped();
// Ending, or the clerk stopped the calling thread's wait (Esc): a connect
// or a look-up gives up at its next look.
bool connect_stopped();
void note_thread_stopped(std::thread::id thread, bool stopped);

// A server session while it waits for its server, registered on the thread
// whose work it is. A given-up session's statement is cancelled on the
// server and its socket shut, so its thread waits no more.
class SessionWait {
public:
    enum class Ends {
        // The program's end (work's at once, the window's thread's after a
        // grace, db/stop.h) and the stop of its thread (at once).
        AtStop,
        // Those, and Esc in its wait's window.
        AtStopOrEsc,
        // Only Esc in its wait's window, and only once escEnds() said so, by
        // its socket alone: a COMMIT the server holds for its standby,
        // which keeps what it stored (the statement's own registration
        // answers the program's end).
        AtEscOnceTold,
    };
    SessionWait(PGconn *pg, Ends ends);
    ~SessionWait();
    SessionWait(const SessionWait &) = delete;
    SessionWait &operator=(const SessionWait &) = delete;
    // From now on Esc in its wait's window gives it up, and that wait says
    // `words` (a COMMIT found held for a synchronous standby).
    void escEnds(const char *words);
    // Esc in its wait's window gave it up.
    bool endedByEsc() const;

private:
    quint64 m_ticket = 0;
};

// The sessions a request to end the program gives up now: work's once
// asked, the window's thread's `windowGraceMs` after the request and no
// sooner than `lateMs` after they began waiting.
void give_up_sessions_due(std::chrono::steady_clock::time_point askedAt, int windowGraceMs, int lateMs);
// Gives up every waiting session of `thread`, at once.
void give_up_sessions_of(std::thread::id thread);

} // namespace db
