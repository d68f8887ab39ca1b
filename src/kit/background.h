#pragma once
// Long work (generations, rebuilds, rankings, imports, backups, the data
// exchange) runs on a thread of its own with a connection of its own, while
// the window's thread keeps painting: the wait window's bar moves and other
// windows take no input until the work has ended. The work's transaction
// commits or rolls back on its thread; its outcome is shown afterwards, here.
#include "db/connection.h"
#include "db/outcome.h"
#include "db/stop.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <type_traits>

class QWidget;

namespace shell {

class WaitWindow;

// How far the work has come: written by the work's thread, read by the
// window's timer. Work that reports it stops there once the program is
// asked to end (db/stop.h): the report throws, and the work's transaction
// rolls back on it.
class WorkProgress {
public:
    void report(qint64 done, qint64 total)
    {
        db::throw_if_stopping();
        m_total.store(total, std::memory_order_relaxed);
        m_done.store(done, std::memory_order_relaxed);
    }
    qint64 done() const { return m_done.load(std::memory_order_relaxed); }
    qint64 total() const { return m_total.load(std::memory_order_relaxed); }
    // For engines that take a (done, total) callback.
    std::function<void(int, int)> callback()
    {
        return [this](int done, int total) { report(done, total); };
    }

private:
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
};

// While one lives on the window's thread, Esc pressed during work behind
// the window asks that work to stop: the work reads asked() between its
// steps, on its own thread, and ends there with what it has done.
class StopOnEscape {
public:
    StopOnEscape();
    ~StopOnEscape();
    StopOnEscape(const StopOnEscape &) = delete;
    StopOnEscape &operator=(const StopOnEscape &) = delete;
    bool asked() const { return m_asked.load(std::memory_order_relaxed); }
    void ask() { m_asked.store(true, std::memory_order_relaxed); }

private:
    StopOnEscape *m_outer;
    std::atomic<bool> m_asked{false};
};

// Runs work on a thread of its own with a connection of its own to the
// account set `source` is open on, and returns when it has ended; tick runs
// on the window's thread every few milliseconds meanwhile. Window input is
// swallowed while it runs. An exception the work throws (the connection
// that cannot open among them) is thrown again here. When source is in a
// transaction, a second connection would wait for it: the work then runs
// here, on source, and the last tick still comes.
void run_in_background(db::Connection &source, const std::function<void(db::Connection &)> &work,
                       const std::function<void()> &tick = {});
// The same for work that needs no connection of the window's (a file copy).
void run_in_background(const std::function<void()> &work, const std::function<void()> &tick = {});

// The same under a wait window that is shown meanwhile, its bar following
// the progress (a busy bar until the work reports a total). work takes the
// connection, and the WorkProgress when it reports one; what it returns is
// returned.
void run_under_wait(WaitWindow &wait, db::Connection &source,
                    const std::function<void(db::Connection &, WorkProgress &)> &work);

template <typename F>
auto under_wait(WaitWindow &wait, db::Connection &source, F &&work)
{
    if constexpr (std::is_invocable_v<F, db::Connection &, WorkProgress &>) {
        using R = std::invoke_result_t<F, db::Connection &, WorkProgress &>;
        R result{};
        run_under_wait(wait, source, [&](db::Connection &c, WorkProgress &p) { result = work(c, p); });
        return result;
    } else {
        using R = std::invoke_result_t<F, db::Connection &>;
        R result{};
        run_under_wait(wait, source, [&](db::Connection &c, WorkProgress &) { result = work(c); });
        return result;
    }
}

// True while the window's thread waits for work or a server statement
// behind the window: the end of the program waits until it has ended, which
// it soon does, being told to stop.
bool work_under_way();

// Runs the ledger's settler while it lives and shows what the ledger of
// saves has to tell (ledger::next_telling) as soon as it is known, above
// whatever window is up (a modal entry window included), never inside a
// save or work under way; each in a box the clerk must have read
// (platform::Prompt::mustRead), marked told the moment its button is
// pressed, and shown again while it is not.
class SaveFateTeller : public QObject {
public:
    explicit SaveFateTeller(QObject *parent, int everyMs = 250, int settleEveryMs = 1000);
    ~SaveFateTeller() override;

private:
    void tell();
    bool m_telling = false;
};

// The runner of db::run_waiting (every server statement, the look-up of a
// lost COMMIT) for the window's thread: the blocking step runs on a kept
// thread while the window's thread waits a moment for it and then turns its
// event loop with input swallowed, and the wait window comes up once the
// wait is long enough to be seen, saying what `wait` waits for; Esc there
// stops `wait`. Off the window's thread it runs inline.
void wait_behind_window(const std::function<void()> &blocking, db::Wait &wait);

// The common case: load_ts over a write on the main connection's account
// set. A work that could not run (its connection did not open) is told here
// and comes back as a silent failure, so the window shows nothing more.
db::Outcome wait_for_outcome(const std::function<db::Outcome(db::Connection &, WorkProgress &)> &work,
                             QWidget *parent = nullptr);
inline db::Outcome wait_for_outcome(const std::function<db::Outcome(db::Connection &)> &work, QWidget *parent = nullptr)
{
    return wait_for_outcome([&](db::Connection &c, WorkProgress &) { return work(c); }, parent);
}

} // namespace shell
