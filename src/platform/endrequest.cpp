/*
 * Signal handlers set a flag, post a semaphore and write a byte into a socket pair. The flag
 * answers end_requested from any thread, the semaphore wakes await_end_request, and the byte wakes
 * the notifier in the event loop. catchSignals has to run before listen, which installs no
 * notifier without the socket pair.
 */
#include "platform/endrequest.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <semaphore.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

// Made before main, so that a signal never meets it half made.
struct Wakeup {
    Wakeup() { ::sem_init(&semaphore, 0, 0); }
    sem_t semaphore;
} wakeup;

int signalFds[2] = {-1, -1};

} // namespace

void note_end_request() noexcept
{
    requested.store(true, std::memory_order_release);
    ::sem_post(&wakeup.semaphore);
}

bool end_requested() noexcept
{
    return requested.load(std::memory_order_acquire);
}

void await_end_request()
{
    // A signal may interrupt the wait before anything is posted, so EINTR starts it again.
    while (::sem_wait(&wakeup.semaphore) != 0 && errno == EINTR) {
    }
}

void forget_end_request() noexcept
{
    requested.store(false, std::memory_order_release);
}

EndRequests::EndRequests() = default;
EndRequests::~EndRequests() = default;

void EndRequests::catchSignals()
{
    // libpq sends without the signal, but its cancel request does not.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    // A second call finds the pair made and changes no handler; if none can be made, the three
    // signals keep their former action.
    if (signalFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalFds) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = [](int) {
        note_end_request();
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(signalFds[1], &byte, 1);
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void EndRequests::listen(std::function<bool()> busy, std::function<void()> end)
{
    m_busy = std::move(busy);
    m_end = std::move(end);
    if (signalFds[0] < 0)
        return;
    // From here on the notifier's lifetime bounds the callbacks, which use this object.
    m_notifier = std::make_unique<QSocketNotifier>(signalFds[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        char byte;
        [[maybe_unused]] const auto n = ::read(signalFds[0], &byte, 1);
        // A repeated signal still has its byte read, but the ending is started once.
        if (m_requested)
            return;
        m_requested = true;
        endWhenNothingIsUnderWay();
    });
}

// Work under way ends first, told to stop: what the program holds is closed
// under nobody's feet.
void EndRequests::endWhenNothingIsUnderWay()
{
    if (m_busy && m_busy()) {
        // With the notifier as context, a pending retry is dropped when it is destroyed.
        QTimer::singleShot(20, m_notifier.get(), [this] { endWhenNothingIsUnderWay(); });
        return;
    }
    if (m_end)
        m_end();
    QCoreApplication::exit(0);
}

} // namespace platform
