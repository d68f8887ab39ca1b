#pragma once
// A request from outside to end the program (the session ending, an
// interrupt, a hang-up). The signal handler notes it here; from then on the
// program asks the user nothing more and long work stops (db/stop.h),
// wherever it is noticed, while the account set is closed as 退出
// closes it.
#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

// Safe in a signal handler: a flag and a semaphore, nothing else.
void note_end_request() noexcept;
bool end_requested() noexcept;
// Blocks the calling thread until a request is noted; each note wakes one wait.
void await_end_request();
// Tests only: the run goes on as if no request had come.
void forget_end_request() noexcept;

// A request to end from outside (the session ending, an interrupt, a
// hang-up: TERM, INT, HUP) ends a program as its own way out does, whatever
// window is up. The signal handler only notes the request and writes a
// byte; noted, it stops long work and asks the user nothing more; the byte
// is acted on by whichever event loop runs next, a message box's or a modal
// window's included. Closing the windows instead would leave it to each of
// them, and a modal one may refuse or be gone.
class EndRequests {
public:
    // First thing in the run, so that no request can kill the program.
    // SIGPIPE is ignored from then on: a write to a connection the other
    // side closed (a cancel request to a server that went away) fails with
    // EPIPE where it is made, and never ends the program.
    static void catchSignals();

    // Once the application object exists: when a request comes and `busy`
    // says no work is under way (asked again every few milliseconds until
    // then), `end` closes what the program holds, and every event loop
    // returns with status 0, one begun from then on at once.
    void listen(std::function<bool()> busy, std::function<void()> end);
    bool requested() const { return m_requested; }

    EndRequests();
    ~EndRequests();
    EndRequests(const EndRequests &) = delete;
    EndRequests &operator=(const EndRequests &) = delete;

private:
    void endWhenNothingIsUnderWay();

    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<bool()> m_busy;
    std::function<void()> m_end;
    bool m_requested = false;
};

} // namespace platform
