// Statements that wait on a server run behind the window through the
// runner the program sets.
#include "db/connection_parts.h"

#include "common/textlimit.h"

#include "db/binding.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/sqlfunctions.h"
#include "db/statement.h"
#include "platform/datasource.h"
#include "platform/endrequest.h"
#include "platform/paths.h"
#include "platform/settings.h"

#include <QAtomicInteger>
#include <algorithm>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <poll.h>
#include <sys/socket.h>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace db {

namespace {

thread_local QString waitWords;
// The wait whose steps run on this thread.
thread_local Wait *currentWait = nullptr;

WaitRunner &waitRunner()
{
    static WaitRunner runner;
    return runner;
}

// Whether a COMMIT of `conn` is found held for its standby now; Esc gives
// such a COMMIT's session up.
bool standby_told(const Connection *conn);
bool stop_standby_wait(const Connection *conn);

} // namespace

void Wait::stop()
{
    m_stopped.store(true, std::memory_order_relaxed);
    if (const Connection *on = m_on.load())
        stop_standby_wait(on);
}

QString Wait::words() const
{
    if (const Connection *on = m_on.load(); on && standby_told(on))
        return QString::fromUtf8(kStandbyWaits);
    return m_words;
}

bool Wait::currentStopped()
{
    return currentWait && currentWait->stopped();
}

Wait::Steps::Steps(Wait &wait) : m_before(std::exchange(currentWait, &wait)) {}

Wait::Steps::~Steps()
{
    currentWait = m_before;
}

void set_wait_runner(WaitRunner runner)
{
    waitRunner() = std::move(runner);
}

// A step of the wait that already runs on this thread (work behind a wait
// window, a step within a step) is part of it; any other is a wait of its
// own, whose step runs with it as the thread's wait.
void run_waiting_for(const Connection *conn, const std::function<void()> &blocking)
{
    const WaitRunner &runner = waitRunner();
    if (Wait *own = currentWait) {
        const Connection *before = own->m_on.exchange(conn);
        const auto back = qScopeGuard([&] { own->m_on.store(before); });
        if (runner)
            runner(blocking, *own);
        else
            blocking();
        return;
    }
    Wait wait;
    wait.m_words = waitWords;
    wait.m_on.store(conn);
    const auto step = [&] {
        const Wait::Steps mine(wait);
        blocking();
    };
    if (runner)
        runner(step, wait);
    else
        step();
}

void run_waiting(const std::function<void()> &blocking)
{
    run_waiting_for(nullptr, blocking);
}

WaitingFor::WaitingFor(const QString &words) : m_before(waitWords)
{
    waitWords = words;
}

WaitingFor::~WaitingFor()
{
    waitWords = m_before;
}

void run_waiting_on(Connection &conn, const std::function<void()> &step)
{
    const ServerWait waiting(conn);
    conn.setBusy(true);
    try {
        run_waiting_for(&conn, step);
    } catch (...) {
        conn.setBusy(false);
        throw;
    }
    conn.setBusy(false);
}

// A COMMIT that the server has stored and holds until its synchronous
// standby confirms it waits without a word from the server; a session of
// the watch's own asks pg_stat_activity whether the COMMIT's session waits
// for the standby (SyncRep). One thread serves every watch of the process.

struct StandbyWatch::Watched {
    std::vector<QByteArray> keys, values; // the COMMIT's own server, database and login
    const Connection *owner = nullptr;
    int pid = 0;
    int socket = -1;
    std::chrono::steady_clock::time_point lookAt;
    PGconn *session = nullptr; // the watch's own, on the watch's thread
    bool looked = false; // a session of the watch's own may be open
    bool told = false;
    bool done = false;
    bool stopped = false; // its session given up by Esc in its wait's window
};

namespace {

// A COMMIT answered by then opens no session.
constexpr auto kLookAfter = std::chrono::milliseconds(1500);
constexpr auto kLookEvery = std::chrono::milliseconds(1000);
// The watch's own connect, polled so that the program's end stops it.
constexpr qint64 kConnectWithinMs = 5000;

// COMMITs found waiting for their standby now, whatever thread sends them:
// while there are none, nobody asks under the lock.
std::atomic<int> standbyWaitsTold{0};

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
        if (w.told)
            --standbyWaitsTold;
        if (w.looked)
            m_cv.notify_one(); // its session ends now
    }
    bool told(const Connection *owner)
    {
        const std::lock_guard lock(m_mutex);
        return std::any_of(m_watched.begin(), m_watched.end(),
                           [owner](const auto &w) { return w->owner == owner && w->told && !w->done; });
    }
    bool stop(const Connection *owner)
    {
        // Under the lock: the COMMIT cannot end, and its connection close
        // the socket, while it is shut.
        const std::lock_guard lock(m_mutex);
        bool stopped = false;
        for (const auto &w : m_watched) {
            if (w->owner == owner && w->told && !w->done) {
                ::shutdown(w->socket, SHUT_RDWR);
                w->stopped = stopped = true;
            }
        }
        return stopped;
    }
    bool stopped(const StandbyWatch::Watched &w)
    {
        const std::lock_guard lock(m_mutex);
        return w.stopped;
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
                    PQfinish(w->session);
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
            if (waits) {
                PQfinish(due->session);
                due->session = nullptr;
            }
            lock.lock();
            if (waits && !due->done) {
                due->told = true;
                ++standbyWaitsTold;
            }
        }
    }
    // Whether the COMMIT's session waits for its standby now.
    static bool look(StandbyWatch::Watched &w)
    {
        // A program that is ending opens no session more.
        if (platform::end_requested())
            return false;
        if (!w.session || PQstatus(w.session) != CONNECTION_OK) {
            PQfinish(w.session);
            std::vector<const char *> k, v;
            for (size_t i = 0; i < w.keys.size(); ++i) {
                k.push_back(w.keys[i].constData());
                v.push_back(w.values[i].constData());
            }
            k.push_back(nullptr);
            v.push_back(nullptr);
            w.session = connect_verbose(k.data(), v.data(), kConnectWithinMs);
        }
        const QByteArray pid = QByteArray::number(w.pid);
        const char *params[] = {pid.constData()};
        PGresult *r = PQexecParams(w.session, "select 1 from pg_stat_activity where pid = $1 and wait_event = 'SyncRep'",
                                   1, nullptr, params, nullptr, nullptr, 0);
        const bool waits = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
        PQclear(r);
        return waits;
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::shared_ptr<StandbyWatch::Watched>> m_watched;
    std::chrono::steady_clock::time_point m_wakeAt = std::chrono::steady_clock::time_point::min(); // awake
};

} // namespace

StandbyWatch::StandbyWatch(const Connection &owner, PGconn *pg)
{
    if (!pg || PQstatus(pg) != CONNECTION_OK)
        return;
    m_watched = std::make_shared<Watched>();
    Watched &w = *m_watched;
    w.owner = &owner;
    if (PQconninfoOption *options = PQconninfo(pg)) {
        for (const PQconninfoOption *o = options; o->keyword; ++o) {
            // The server the session is on, and a name of the watch's own: the
            // look-up of a lost COMMIT ends the sessions that carry the desk's.
            static const char *const kOwn[] = {"host", "hostaddr", "port", "application_name"};
            if (!o->val || !*o->val
                || std::any_of(std::begin(kOwn), std::end(kOwn), [o](const char *k) { return qstrcmp(o->keyword, k) == 0; }))
                continue;
            w.keys.emplace_back(o->keyword);
            w.values.emplace_back(o->val);
        }
        PQconninfoFree(options);
    }
    const std::pair<const char *, QByteArray> own[] = {
        {"host", PQhost(pg)}, {"hostaddr", PQhostaddr(pg)}, {"port", PQport(pg)},
        {"application_name", "trevanta-watch"}};
    for (const auto &[key, value] : own) {
        if (value.isEmpty())
            continue;
        w.keys.emplace_back(key);
        w.values.push_back(value);
    }
    w.pid = PQbackendPID(pg);
    w.socket = PQsocket(pg);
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
    return m_watched && StandbyWatches::instance().stopped(*m_watched);
}

namespace {

// While no COMMIT is found waiting, nothing is asked under the watches' lock.
bool standby_told(const Connection *conn)
{
    return standbyWaitsTold.load() > 0 && StandbyWatches::instance().told(conn);
}

bool stop_standby_wait(const Connection *conn)
{
    return standbyWaitsTold.load() > 0 && StandbyWatches::instance().stop(conn);
}

} // namespace

} // namespace db
