// One thread serves every watch of the process.
#include "db/session/standby.h"

#include "db/error.h"
#include "db/session/plainsession.h"
#include "platform/endrequest.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace db {

// A COMMIT that the server has stored and holds until its synchronous
// standby confirms it waits without a word from the server; a session of
// the watch's own asks pg_stat_activity whether the COMMIT's session waits
// for the standby (SyncRep). One thread serves every watch of the process.

struct StandbyWatch::Watched {
    ServerLogin login; // the COMMIT's own server, database and login
    SessionWait *wait = nullptr; // the COMMIT's registration, while not done
    int pid = 0;
    std::chrono::steady_clock::time_point lookAt;
    std::unique_ptr<PlainSession> session; // the watch's own, on the watch's thread
    bool looked = false; // a session of the watch's own may be open
    bool told = false;
    bool done = false;
};

namespace {

// A COMMIT answered by then opens no session.
constexpr auto kLookAfter = std::chrono::milliseconds(1500);
constexpr auto kLookEvery = std::chrono::milliseconds(1000);
// The watch's own session: connected, and each look answered, within this.
constexpr qint64 kConnectWithinMs = 5000;

class StandbyWatches {
public:
    static StandbyWatches &instance()
    {
        static StandbyWatches *watches = new StandbyWatches; // never ends: a thread of its own
        return *watches;
    }
    // A save's COMMIT wakes the thread only where it sleeps past the look.
    void add(const std::shared_ptr<StandbyWatch::Watched> &w)
    {
        const std::lock_guard lock(m_mutex);
        m_watched.push_back(w);
        if (w->lookAt < m_wakeAt)
            m_cv.notify_one();
    }
    void end(StandbyWatch::Watched &w)
    {
        const std::lock_guard lock(m_mutex);
        w.done = true;
        if (w.looked)
            m_cv.notify_one(); // its session ends now
    }

private:
    StandbyWatches()
    {
        std::thread([this] { watch(); }).detach();
    }
    void watch()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            std::erase_if(m_watched, [](const auto &w) {
                if (w->done)
                    w->session.reset();
                return w->done;
            });
            auto next = std::chrono::steady_clock::time_point::max();
            std::shared_ptr<StandbyWatch::Watched> due;
            for (const auto &w : m_watched) {
                if (w->told)
                    continue;
                if (w->lookAt <= std::chrono::steady_clock::now()) {
                    due = w;
                    break;
                }
                next = std::min(next, w->lookAt);
            }
            if (!due) {
                m_wakeAt = next;
                if (next == std::chrono::steady_clock::time_point::max())
                    m_cv.wait(lock);
                else
                    m_cv.wait_until(lock, next);
                m_wakeAt = std::chrono::steady_clock::time_point::min();
                continue;
            }
            due->lookAt = std::chrono::steady_clock::now() + kLookEvery;
            due->looked = true;
            lock.unlock();
            const bool waits = look(*due);
            if (waits)
                due->session.reset();
            lock.lock();
            if (waits && !due->done) {
                // From now on the COMMIT's wait says so, and Esc there gives its session up.
                due->told = true;
                due->wait->escEnds(kStandbyWaits);
            }
        }
    }
    // Whether the COMMIT's session waits for its standby now.
    static bool look(StandbyWatch::Watched &w)
    {
        // A program that is ending opens no session more.
        if (platform::end_requested())
            return false;
        if (!w.session || !w.session->isOpen())
            w.session = std::make_unique<PlainSession>(w.login, "trevanta-watch", kConnectWithinMs);
        else
            w.session->renew(kConnectWithinMs);
        const std::optional<QString> waiting = w.session->ask(
            "select 1 from pg_stat_activity where pid = $1 and wait_event = 'SyncRep'", {QByteArray::number(w.pid)});
        const bool waits = waiting && !waiting->isEmpty();
        return waits;
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::shared_ptr<StandbyWatch::Watched>> m_watched;
    std::chrono::steady_clock::time_point m_wakeAt = std::chrono::steady_clock::time_point::min(); // awake
};

} // namespace

StandbyWatch::StandbyWatch(PGconn *pg)
{
    if (!pg || PQstatus(pg) != CONNECTION_OK)
        return;
    m_watched = std::make_shared<Watched>();
    Watched &w = *m_watched;
    // Esc gives the COMMIT up by its socket alone: the server keeps what it stored.
    w.wait = &m_wait.emplace(pg, SessionWait::Ends::AtEscOnceTold);
    // The server the COMMIT's session is on, asked by a session of the
    // watch's own name: the look-up of a lost COMMIT ends the sessions that
    // carry the desk's.
    w.login = {QString::fromUtf8(PQhost(pg)), QString::fromUtf8(PQdb(pg)), QString::fromUtf8(PQuser(pg)),
               QString::fromUtf8(PQpass(pg)), QByteArray(PQport(pg)).toInt()};
    w.pid = PQbackendPID(pg);
    w.lookAt = std::chrono::steady_clock::now() + kLookAfter;
    StandbyWatches::instance().add(m_watched);
}

StandbyWatch::~StandbyWatch()
{
    if (m_watched)
        StandbyWatches::instance().end(*m_watched);
}

bool StandbyWatch::stoppedWaiting() const
{
    return m_wait && m_wait->endedByEsc();
}

} // namespace db
