/*
 * Runs work on a new thread under a local event loop, then passes its exception to the caller.
 */
#include "platform/workthread.h"

#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace platform {

namespace {
constexpr int kTickMs = 30;
// A count, since an event handled in the loop may start another run inside this one.
int underWay = 0; // the window's thread only
} // namespace

bool work_on_thread()
{
    return underWay > 0;
}

void run_on_thread(const std::function<void()> &work, const std::function<void()> &tick,
                   QEventLoop::ProcessEventsFlags flags)
{
    std::exception_ptr failure;
    const std::unique_ptr<QThread> thread(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    // Queued, so the quit of a thread that ends before loop.exec waits as an event and still ends
    // the loop.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer timer;
    timer.setInterval(kTickMs);
    if (tick)
        QObject::connect(&timer, &QTimer::timeout, &loop, tick);
    timer.start();
    ++underWay;
    thread->start();
    loop.exec(flags);
    thread->wait();
    --underWay;
    timer.stop();
    if (tick)
        tick();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace platform
