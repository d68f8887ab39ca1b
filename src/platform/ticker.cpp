/*
 * A thread alternates tick and a timed wait until the destructor raises a flag and joins it.
 */
#include "platform/ticker.h"

namespace platform {

Ticker::Ticker(std::chrono::milliseconds every, std::function<void()> tick, std::function<void()> last)
{
    m_thread = std::thread([this, every, tick = std::move(tick), last = std::move(last)] {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_ended) {
            // The mutex is held here, so m_ended cannot change between its test and the wait.
            tick();
            m_cv.wait_for(lock, every);
        }
        if (last)
            last();
    });
}

Ticker::~Ticker()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

} // namespace platform
