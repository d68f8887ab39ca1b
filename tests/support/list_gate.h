#pragma once
// A point inside the rest of a paged list as a thread of work reads it from
// an SQLite file: `act` runs once, on that thread, after the read has stepped
// `row` rows, while its statement is still open. Handles opened while the
// gate lives are watched (the work's connection is opened for the work).
#include <atomic>
#include <functional>

namespace testsupport {

class ListRestGate {
public:
    ListRestGate(int row, std::function<void()> act);
    ~ListRestGate();
    ListRestGate(const ListRestGate &) = delete;
    ListRestGate &operator=(const ListRestGate &) = delete;

    bool reached() const { return m_reached.load(); }

private:
    friend struct ListRestGateHook;
    int m_row;
    std::function<void()> m_act;
    std::atomic<bool> m_reached{false};
};

} // namespace testsupport
