#pragma once
// Work on a thread of its own while the calling thread, the window's, turns
// its event loop: the windows paint and a tick follows the work.
#include <QEventLoop>

#include <functional>

namespace platform {

// Runs work on a thread of its own and returns when it has ended; tick runs
// on the calling thread every few milliseconds meanwhile and once at the
// end. The loop handles the events `flags` let through. An exception the
// work throws is thrown again here.
void run_on_thread(const std::function<void()> &work, const std::function<void()> &tick,
                   QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
// True while run_on_thread waits for its work (the program's end waits for it).
bool work_on_thread();

} // namespace platform
