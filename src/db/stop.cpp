// Work stops when the program is asked to end: server sessions that wait
// are given up by a thread of their own (db/session/waits.h), which acts
// while the window's thread may itself be waiting for one of them; file
// statements of work are interrupted.
#include "db/stop.h"

#include "db/error.h"
#include "platform/endrequest.h"

#include <QCoreApplication>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace db {

namespace {

bool onWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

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
    return (platform::end_requested() && !onWindowThread()) || thread_stopped();
}

void stop_thread(std::thread::id thread)
{
    note_thread_stopped(thread, true);
    give_up_sessions_of(thread);
}

void forget_stopped_thread(std::thread::id thread)
{
    note_thread_stopped(thread, false);
}

void throw_if_stopping()
{
    if (stopping())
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
                const auto askedAt = std::chrono::steady_clock::now();
                // Once: what runs then is stopped; what begins later stops at its own look.
                InterruptedHandles::instance().interruptAll();
                while (platform::end_requested()) {
                    give_up_sessions_due(askedAt, kWindowStepGraceMs, kLateStepMs);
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

} // namespace db
