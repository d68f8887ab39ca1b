#include "kit/background.h"

#include "ledger/ledger.h"
#include "platform/endrequest.h"
#include "platform/prompt.h"
#include "kit/formkit.h"
#include "kit/fromshell.h"
#include "kit/waitwindows.h"
#include "platform/workthread.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProgressBar>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace shell {

namespace {

constexpr int kTickMs = 30;

// The stop Esc asks for, while one is offered.
StopOnEscape *escapeStops = nullptr;

// While the work runs, the windows paint, but clicks, keys, wheel turns and
// the user's close requests are swallowed, so nothing starts a second piece
// of work or closes a window under the first. Esc stops the wait shown,
// and nothing of another's.
class InputBlocker : public QObject {
public:
    explicit InputBlocker(db::Wait &wait) : m_wait(wait) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                if (escapeStops)
                    escapeStops->ask();
                // Its connect waiting for a host that does not answer gives
                // up; its save held for a server's standby that is gone is
                // looked up instead.
                m_wait.stop();
            }
            return true;
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            return true;
        case QEvent::Close:
            if (event->spontaneous()) {
                event->ignore();
                return true;
            }
            return false;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    db::Wait &m_wait;
};

// How many waits of the window's thread are under way (they nest).
int underWay = 0;

class UnderWay {
public:
    UnderWay() { ++underWay; }
    ~UnderWay() { --underWay; }
    UnderWay(const UnderWay &) = delete;
    UnderWay &operator=(const UnderWay &) = delete;
};

} // namespace

StopOnEscape::StopOnEscape() : m_outer(escapeStops)
{
    escapeStops = this;
}

StopOnEscape::~StopOnEscape()
{
    escapeStops = m_outer;
}

bool work_under_way()
{
    return underWay > 0;
}

void run_in_background(db::Connection &source, const std::function<void(db::Connection &)> &work,
                       const std::function<void()> &tick)
{
    if (source.inTransaction()) {
        // The last tick comes as it does after a worker, failed or not.
        std::exception_ptr failure;
        try {
            work(source);
        } catch (...) {
            failure = std::current_exception();
        }
        if (tick)
            tick();
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
    const db::Connection::Place place = source.place();
    run_in_background(
        [&] {
            db::Connection own;
            own.openAt(place);
            work(own);
        },
        tick);
}

void run_in_background(const std::function<void()> &work, const std::function<void()> &tick)
{
    const UnderWay waiting;
    // The work's steps are the window's one wait: Esc stops its connects
    // and its COMMIT held for a standby, never another thread's.
    db::Wait wait;
    InputBlocker blocker(wait);
    qApp->installEventFilter(&blocker);
    const auto unblock = qScopeGuard([&] { qApp->removeEventFilter(&blocker); });
    // Socket notifiers wait: the end-of-program signal closes the account
    // set, which must not happen under the work's feet. Where the event
    // dispatcher lets them through all the same, the end waits for
    // work_under_way(); the work itself stops when told (db/stop.h).
    platform::run_on_thread(
        [&] {
            const db::Wait::Steps steps(wait);
            work();
        },
        tick, QEventLoop::ExcludeSocketNotifiers);
}

namespace {

// Waking a sleeping thread costs a wake-up of an idle processor, tens of
// microseconds on a virtual machine, and a save hands over several
// statements, each there and back. So both sides look for the other's word
// for a moment before they sleep: a save's statements follow one another
// within it, and most answers come within it. Looking pays only on a
// processor nobody else wants: on a crowded machine it takes time from the
// server and the thread looked for, so a yield that gave the processor away
// ends the look, and there is no looking for a while.
constexpr auto kLookBeforeSleep = std::chrono::microseconds(1000);
// A yield comes back at once on an idle processor, and after a sibling
// thread's moment when one was waiting; after a whole time slice when
// something else wanted the processor.
constexpr auto kGivenAway = std::chrono::microseconds(500);
constexpr auto kNoLookingFor = std::chrono::milliseconds(200);

std::atomic<std::chrono::steady_clock::rep> noLookingUntil{0};

inline void pause_briefly()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// True as soon as `ready` is, false once `budget` has passed without it.
template <typename Ready>
bool look_for(std::chrono::microseconds budget, Ready ready)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    if (start.time_since_epoch().count() < noLookingUntil.load(std::memory_order_relaxed))
        return ready();
    const Clock::time_point until = start + budget;
    for (unsigned i = 1;; ++i) {
        if (ready())
            return true;
        if (i % 64 == 0) {
            const Clock::time_point before = Clock::now();
            if (before >= until)
                return false;
            std::this_thread::yield();
            const Clock::time_point after = Clock::now();
            if (after - before > kGivenAway) {
                noLookingUntil.store((after + kNoLookingFor).time_since_epoch().count(), std::memory_order_relaxed);
                return ready();
            }
        } else {
            pause_briefly();
        }
    }
}

// A thread kept for the blocking steps of wait_behind_window: every server
// statement of the window's thread passes through one, so handing it over
// must cost far less than starting a thread. A step that comes while all
// are busy (a timer's statement during another's wait) gets one more.
class WaitWorker {
public:
    static WaitWorker &take()
    {
        {
            std::lock_guard<std::mutex> lock(poolMutex());
            auto &idle = pool();
            if (!idle.empty()) {
                WaitWorker *w = idle.back();
                idle.pop_back();
                return *w;
            }
        }
        return *new WaitWorker; // never ends: kept for the next step
    }
    void giveBack()
    {
        std::lock_guard<std::mutex> lock(poolMutex());
        pool().push_back(this);
    }
    void start(const std::function<void()> &step, std::exception_ptr &failure)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_step = &step;
        m_failure = &failure;
        m_done = false;
        m_ended.store(false, std::memory_order_relaxed);
        m_posted.store(true, std::memory_order_release);
        m_cv.notify_all();
    }
    // True when the step has ended within `ms`.
    bool waitDone(int ms)
    {
        if (look_for(std::min<std::chrono::microseconds>(kLookBeforeSleep, std::chrono::milliseconds(ms)),
                     [this] { return m_ended.load(std::memory_order_acquire); }))
            return true;
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; });
    }
    bool done()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_done;
    }
    // Called on the worker's thread when the step ends (under the worker's lock).
    void onDone(std::function<void()> wake)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wake = std::move(wake);
    }

private:
    WaitWorker()
    {
        std::thread([this] { serve(); }).detach();
    }
    static std::mutex &poolMutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<WaitWorker *> &pool()
    {
        static std::vector<WaitWorker *> p;
        return p;
    }
    void serve()
    {
        for (;;) {
            look_for(kLookBeforeSleep, [this] { return m_posted.load(std::memory_order_acquire); });
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [this] { return m_step != nullptr; });
            m_posted.store(false, std::memory_order_relaxed);
            const std::function<void()> *step = m_step;
            std::exception_ptr *failure = m_failure;
            lock.unlock();
            try {
                (*step)();
            } catch (...) {
                *failure = std::current_exception();
            }
            lock.lock();
            m_step = nullptr;
            m_done = true;
            m_ended.store(true, std::memory_order_release);
            if (m_wake)
                m_wake();
            m_cv.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    const std::function<void()> *m_step = nullptr;
    std::exception_ptr *m_failure = nullptr;
    bool m_done = true;
    // The same two facts, read without the lock while looking.
    std::atomic<bool> m_posted{false};
    std::atomic<bool> m_ended{true};
    std::function<void()> m_wake;
};

} // namespace

void wait_behind_window(const std::function<void()> &blocking, db::Wait &wait)
{
    if (!qApp || QThread::currentThread() != qApp->thread()) {
        blocking();
        return;
    }
    // Most waits are over at once (a plain statement, no other desk holds the
    // row): they keep the window's thread as a plain statement would.
    constexpr int kAtOnceMs = 20;
    constexpr int kWindowAfterMs = 300;
    const UnderWay waiting;
    std::exception_ptr failure;
    WaitWorker &worker = WaitWorker::take();
    worker.start(blocking, failure);
    if (!worker.waitDone(kAtOnceMs)) {
        QEventLoop loop;
        // Taken back (under the worker's lock) before the loop goes.
        worker.onDone([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
        std::unique_ptr<load_ts> window;
        QString told;
        QElapsedTimer clock;
        clock.start();
        QTimer timer;
        timer.setInterval(kTickMs);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            if (worker.done()) {
                loop.quit();
                return;
            }
            const bool showing = !window && clock.elapsed() >= kWindowAfterMs;
            if (showing) {
                window = std::make_unique<load_ts>();
                window->setProgressVisible(false);
            }
            // What holds this wait up, where its step or a watch of it said it
            // (another program's lock on the set, a computer that left it, a
            // server's standby): shown with the window, or as soon as it is said.
            if (const QString why = wait.words(); window && !why.isEmpty() && why != told) {
                told = why;
                window->setText(why);
            }
            if (showing)
                window->show();
        });
        InputBlocker blocker(wait);
        qApp->installEventFilter(&blocker);
        timer.start();
        if (!worker.done())
            loop.exec(QEventLoop::ExcludeSocketNotifiers);
        worker.waitDone(std::numeric_limits<int>::max());
        worker.onDone({});
        timer.stop();
        qApp->removeEventFilter(&blocker);
    }
    worker.giveBack();
    if (failure)
        std::rethrow_exception(failure);
}

void run_under_wait(WaitWindow &wait, db::Connection &source,
                    const std::function<void(db::Connection &, WorkProgress &)> &work)
{
    WorkProgress progress;
    if (!wait.isVisible())
        wait.show();
    QProgressBar *bar = wait.progressBar();
    const auto tick = [&] {
        if (!bar)
            return;
        const qint64 total = progress.total();
        if (total <= 0) {
            bar->setRange(0, 0); // busy: the work has not said how much there is
            return;
        }
        // A bar holds ints: big totals are shown in proportion.
        const qint64 scale = total > 1000000 ? total / 1000000 + 1 : 1;
        bar->setRange(0, int(total / scale));
        bar->setValue(int(std::min(progress.done(), total) / scale));
    };
    run_in_background(source, [&](db::Connection &c) { work(c, progress); }, tick);
}

db::Outcome wait_for_outcome(const std::function<db::Outcome(db::Connection &, WorkProgress &)> &work, QWidget *parent)
{
    db::Outcome outcome = db::Outcome::failed({}, {});
    load_ts wait(parent);
    wait.show();
    kit::guarded([&] { outcome = under_wait(wait, kit::from_shell().mainConnection(), work); });
    return outcome;
}

SaveFateTeller::SaveFateTeller(QObject *parent, int everyMs, int settleEveryMs) : QObject(parent)
{
    ledger::start_settling(settleEveryMs);
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { tell(); });
    timer->start(everyMs);
}

SaveFateTeller::~SaveFateTeller()
{
    ledger::stop_settling();
}

void SaveFateTeller::tell()
{
    // A box inside a save would hold the save's wait up.
    db::Connection &conn = kit::from_shell().mainConnection();
    if (m_telling || platform::end_requested() || work_under_way() || conn.busy() || conn.inTransaction())
        return;
    const std::optional<ledger::Telling> telling = ledger::next_telling(conn);
    if (!telling)
        return;
    m_telling = true;
    const auto done = qScopeGuard([this] { m_telling = false; });
    // The box opens over the active window, a modal one included. Told once
    // its button was pressed: a box closed otherwise is shown again, or, the
    // program ended meanwhile, at the next start.
    const quint64 id = telling->id;
    platform::prompt().mustRead(telling->outcome.text, telling->outcome.title, telling->outcome.icon,
                                [id] { ledger::told(id); });
}

} // namespace shell
