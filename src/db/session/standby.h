#pragma once
// A COMMIT that the server stores and holds until its synchronous standby
// confirms waits without a word from the server: while one is watched, a
// session of the watch's own asks whether it waits so, and from the first
// yes its wait says so and Esc in that wait's window gives it up.
#include "db/session/waits.h"

#include <memory>
#include <optional>

struct pg_conn;
typedef struct pg_conn PGconn;

namespace db {

// While it lives, a COMMIT on the session `pg` that the server holds until
// its synchronous standby confirms is told by the words of the wait that
// runs it (Wait::words(), kStandbyWaits), as soon as a session of the
// watch's own finds the COMMIT's session waiting for the standby; Esc in
// that wait's window gives the session up. A COMMIT answered within a
// moment costs no session.
class StandbyWatch {
public:
    explicit StandbyWatch(PGconn *pg);
    ~StandbyWatch();
    // The clerk stopped waiting for it (Esc), and its session was given up.
    bool stoppedWaiting() const;
    StandbyWatch(const StandbyWatch &) = delete;
    StandbyWatch &operator=(const StandbyWatch &) = delete;
    struct Watched;

private:
    std::shared_ptr<Watched> m_watched;
    std::optional<SessionWait> m_wait; // after m_watched: it ends once the watch has
};

} // namespace db
