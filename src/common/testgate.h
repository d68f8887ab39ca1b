#pragma once
// A point in the program's work where a test acts at the moment it names (removes a file,
// holds a thread, cuts a server). Only tests set one; unset, passing it costs a lock. It is
// passed on any thread, its action run outside the lock, so an action may set it again.
#include <functional>
#include <mutex>
#include <utility>

namespace common {

template <typename... Args>
class TestGate {
public:
    void set(std::function<void(Args...)> action)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_action = std::move(action);
    }

    void pass(Args... args)
    {
        std::function<void(Args...)> action;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            action = m_action;
        }
        if (action)
            action(args...);
    }

private:
    std::mutex m_mutex;
    std::function<void(Args...)> m_action;
};

} // namespace common
