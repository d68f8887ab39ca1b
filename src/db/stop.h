#pragma once
// Work stops when the program is asked to end (platform/endrequest.h).
// Work on a thread other than the window's stops at once: a file statement
// is interrupted, a server session is given up (its statement cancelled on
// the server and its socket shut, so the server rolls back what it held
// open and frees its locks), and every later statement of that thread
// fails with kWorkStopped; the work's transaction rolls back on it.
// The window's own server statements get a moment to end as they would (a
// save that is answered is saved or not, and says which); then their
// session is given up as well, so the exit record waits only that long on a
// server that does not answer. A connection that was given up is not
// connected again while the program ends.
#include "db/session/waits.h"

#include <QString>

#include <thread>

struct sqlite3;

namespace db {

// How long the window's thread's server statements may go on after the request.
inline constexpr int kWindowStepGraceMs = 1500;
// A statement the window's thread begins later (the exit record) gets this much.
inline constexpr int kLateStepMs = 500;

// True once the program is asked to end, on any thread but the window's,
// and on a thread stopped on its own (stop_thread).
bool stopping();
// A thread of work the program no longer waits for (a background round at
// a close): its waiting server session is given up at once, and its work
// stops as the program's end stops work, while the program goes on.
// forget_stopped_thread once it has ended.
void stop_thread(std::thread::id thread);
void forget_stopped_thread(std::thread::id thread);
// Throws the error of stopped work when stopping() (with a connection:
// throw_if_stopping(conn), db/connection.h).
void throw_if_stopping();
// The handle's statements are interrupted when stopping() (files opened with
// sqlite3 directly, such as a backup's copy; db::Connection does it itself).
void stop_statements_when_stopping(sqlite3 *handle);
// Starts the thread that gives up waiting server sessions once the program
// is asked to end: work's at once, the window's after its grace. Called
// once, at start.
void give_up_sessions_when_asked_to_end();

// While it lives, a file statement of work on this handle is interrupted
// (sqlite3_interrupt) by that thread as soon as the request comes, rather
// than at the engine's next look at the progress handler.
class InterruptedWhenAskedToEnd {
public:
    explicit InterruptedWhenAskedToEnd(sqlite3 *handle);
    ~InterruptedWhenAskedToEnd();
    InterruptedWhenAskedToEnd(const InterruptedWhenAskedToEnd &) = delete;
    InterruptedWhenAskedToEnd &operator=(const InterruptedWhenAskedToEnd &) = delete;

private:
    sqlite3 *m_handle;
};

} // namespace db
