#pragma once
// A request from outside to end the program (the session ending, an
// interrupt, a hang-up). The signal handler notes it here; from then on the
// program asks the user nothing more and long work stops (db/stop.h),
// wherever it is noticed, while the account set is closed as 退出
// closes it.
namespace platform {

// Safe in a signal handler: a flag and a semaphore, nothing else.
void note_end_request() noexcept;
bool end_requested() noexcept;
// Blocks the calling thread until a request is noted; each note wakes one wait.
void await_end_request();
// Tests only: the run goes on as if no request had come.
void forget_end_request() noexcept;

} // namespace platform
