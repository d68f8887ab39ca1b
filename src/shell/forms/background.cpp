#include "shell/forms/background.h"

#include "shell/appstate.h"
#include "shell/forms/formkit.h"
#include "shell/forms/waitwindows.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace shell {

namespace {

constexpr int kTickMs = 30;

// While the work runs, the windows paint, but clicks, keys, wheel turns and
// the user's close requests are swallowed, so nothing starts a second piece
// of work or closes a window under the first.
class InputBlocker : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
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
};

} // namespace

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

namespace {

// A thread that runs the work and keeps what it threw, to be thrown again on
// the window's thread once the thread has ended.
std::unique_ptr<QThread> failure_keeping_thread(const std::function<void()> &work, std::exception_ptr &failure)
{
    return std::unique_ptr<QThread>(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
}

} // namespace

void run_in_background(const std::function<void()> &work, const std::function<void()> &tick)
{
    std::exception_ptr failure;
    const std::unique_ptr<QThread> thread = failure_keeping_thread(work, failure);

    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer timer;
    timer.setInterval(kTickMs);
    if (tick)
        QObject::connect(&timer, &QTimer::timeout, &loop, tick);
    InputBlocker blocker;
    qApp->installEventFilter(&blocker);
    timer.start();
    thread->start();
    // Socket notifiers wait: the end-of-program signal closes windows, which
    // must not happen under the work's feet.
    loop.exec(QEventLoop::ExcludeSocketNotifiers);
    thread->wait();
    timer.stop();
    qApp->removeEventFilter(&blocker);
    if (tick)
        tick();
    if (failure)
        std::rethrow_exception(failure);
}

void wait_behind_window(const std::function<void()> &blocking)
{
    if (!qApp || QThread::currentThread() != qApp->thread()) {
        blocking();
        return;
    }
    // Most waits are over at once (no other desk holds the row): they keep
    // the window's thread as a plain statement would.
    constexpr int kAtOnceMs = 20;
    constexpr int kWindowAfterMs = 300;
    std::exception_ptr failure;
    const std::unique_ptr<QThread> thread = failure_keeping_thread(blocking, failure);
    thread->start();
    if (!thread->wait(QDeadlineTimer(kAtOnceMs))) {
        QEventLoop loop;
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        std::unique_ptr<load_ts> window;
        QElapsedTimer clock;
        clock.start();
        QTimer timer;
        timer.setInterval(kTickMs);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            if (thread->isFinished())
                loop.quit();
            if (!window && clock.elapsed() >= kWindowAfterMs && thread->isRunning()) {
                window = std::make_unique<load_ts>();
                window->setProgressVisible(false);
                window->show();
            }
        });
        InputBlocker blocker;
        qApp->installEventFilter(&blocker);
        timer.start();
        if (thread->isRunning())
            loop.exec(QEventLoop::ExcludeSocketNotifiers);
        thread->wait();
        timer.stop();
        qApp->removeEventFilter(&blocker);
    }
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
    kit::guarded([&] { outcome = under_wait(wait, app().mainConnection(), work); });
    return outcome;
}

} // namespace shell
