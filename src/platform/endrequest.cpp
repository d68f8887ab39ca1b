#include "platform/endrequest.h"

#include <atomic>
#include <cerrno>

#include <semaphore.h>

namespace platform {

namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

// Made before main, so that a signal never meets it half made.
struct Wakeup {
    Wakeup() { ::sem_init(&semaphore, 0, 0); }
    sem_t semaphore;
} wakeup;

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
    while (::sem_wait(&wakeup.semaphore) != 0 && errno == EINTR) {
    }
}

void forget_end_request() noexcept
{
    requested.store(false, std::memory_order_release);
}

} // namespace platform
