#include "platform/workthread.h"

#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace platform {

namespace {
constexpr int kTickMs = 30;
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
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer timer;
    timer.setInterval(kTickMs);
    if (tick)
        QObject::connect(&timer, &QTimer::timeout, &loop, tick);
    timer.start();
    thread->start();
    loop.exec(flags);
    thread->wait();
    timer.stop();
    if (tick)
        tick();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace platform
