#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// Calls `tick` on a thread of its own at once and then every `every`, until
// the object goes (which waits for a tick under way, never for a whole
// period); `last` runs on that thread after the last tick, for what the ticks
// opened there. Progress of work that cannot tell it itself (a file being
// written, a server inside one statement) is read so.
class Ticker {
public:
    Ticker(std::chrono::milliseconds every, std::function<void()> tick, std::function<void()> last = {});
    ~Ticker();
    Ticker(const Ticker &) = delete;
    Ticker &operator=(const Ticker &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_ended = false;
    std::thread m_thread;
};

} // namespace platform
