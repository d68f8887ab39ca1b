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
#include <QUrl>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <poll.h>
#include <sys/socket.h>
#include <QThread>

#include <mutex>
#include <vector>
#include <thread>
#include <memory>
#include <condition_variable>
#include <chrono>

namespace db {

namespace {

thread_local QString waitWords;
QString toldWords;
std::mutex toldMutex;

WaitRunner &waitRunner()
{
    static WaitRunner runner;
    return runner;
}

} // namespace

void set_wait_runner(WaitRunner runner)
{
    waitRunner() = std::move(runner);
}

void run_waiting(const std::function<void()> &blocking)
{
    if (const WaitRunner &runner = waitRunner())
        runner(blocking);
    else
        blocking();
}

QString waiting_for()
{
    {
        const std::lock_guard lock(toldMutex);
        if (!toldWords.isEmpty())
            return toldWords;
    }
    return waitWords;
}

void tell_wait(const QString &words)
{
    const std::lock_guard lock(toldMutex);
    toldWords = words;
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
        run_waiting(step);
    } catch (...) {
        conn.setBusy(false);
        throw;
    }
    conn.setBusy(false);
}

Alarms &Alarms::instance()
{
    static Alarms *alarms = new Alarms; // never ends: a thread of its own
    return *alarms;
}

Alarms::Alarms()
{
    std::thread([this] { watch(); }).detach();
}

quint64 Alarms::arm(std::chrono::steady_clock::time_point at, std::function<bool()> action)
{
    const std::lock_guard lock(m_mutex);
    const quint64 ticket = ++m_lastTicket;
    m_armed.push_back({ticket, at, std::move(action), false, false});
    m_cv.notify_one();
    return ticket;
}

bool Alarms::disarm(quint64 ticket)
{
    const std::lock_guard lock(m_mutex);
    for (auto it = m_armed.begin(); it != m_armed.end(); ++it) {
        if (it->ticket == ticket) {
            const bool did = it->did;
            m_armed.erase(it);
            return did;
        }
    }
    return false;
}

void Alarms::watch()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        auto next = std::chrono::steady_clock::time_point::max();
        const auto now = std::chrono::steady_clock::now();
        for (Armed &a : m_armed) {
            if (a.ran)
                continue;
            if (a.at <= now) {
                a.ran = true;
                a.did = a.action();
                continue;
            }
            next = std::min(next, a.at);
        }
        if (next == std::chrono::steady_clock::time_point::max())
            m_cv.wait(lock);
        else
            m_cv.wait_until(lock, next);
    }
}

// A COMMIT that the server holds until its synchronous standby confirms it
// is told in words while it waits: the server has stored it and waits for a
// standby that may be gone.

namespace {

// A save answered by then never opens the second session.
constexpr auto kLookAfter = std::chrono::milliseconds(1500);
constexpr auto kLookEvery = std::chrono::milliseconds(1000);

} // namespace

struct StandbyWatch::State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool told = false;
    std::vector<QByteArray> keys, values; // the session's own settings
    int pid = 0;
};

namespace {

// Looks through a second session until the watch ends: whether the
// statement waits for the synchronous standby.
void look(const std::shared_ptr<StandbyWatch::State> &state)
{
    std::vector<const char *> k, v;
    for (size_t i = 0; i < state->keys.size(); ++i) {
        k.push_back(state->keys[i].constData());
        v.push_back(state->values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    PGconn *second = PQconnectdbParams(k.data(), v.data(), 0);
    const QByteArray pidText = QByteArray::number(state->pid);
    const char *params[] = {pidText.constData()};
    while (PQstatus(second) == CONNECTION_OK && !platform::end_requested()) {
        PGresult *r = PQexecParams(second, "select 1 from pg_stat_activity where pid = $1 and wait_event = 'SyncRep'", 1,
                                   nullptr, params, nullptr, nullptr, 0);
        const bool waits = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
        PQclear(r);
        std::unique_lock lock(state->mutex);
        if (state->done)
            break;
        if (waits && !state->told) {
            state->told = true;
            tell_wait(QString::fromUtf8(kStandbyWaits));
        }
        if (state->ended.wait_for(lock, kLookEvery, [&] { return state->done; }))
            break;
    }
    PQfinish(second);
}

} // namespace

StandbyWatch::StandbyWatch(PGconn *pg) : m_state(std::make_shared<State>())
{
    if (!pg || PQstatus(pg) != CONNECTION_OK)
        return;
    if (PQconninfoOption *options = PQconninfo(pg)) {
        for (PQconninfoOption *o = options; o->keyword; ++o) {
            // A name of its own: the look-up of a lost COMMIT waits for the
            // sessions that carry the desk's.
            if (!o->val || !*o->val || qstrcmp(o->keyword, "connect_timeout") == 0
                || qstrcmp(o->keyword, "application_name") == 0)
                continue;
            m_state->keys.emplace_back(o->keyword);
            m_state->values.emplace_back(o->val);
        }
        PQconninfoFree(options);
    }
    m_state->keys.emplace_back("connect_timeout");
    m_state->values.emplace_back("5");
    m_state->keys.emplace_back("application_name");
    m_state->values.emplace_back("trevanta-watch");
    m_state->pid = PQbackendPID(pg);
    // A COMMIT answered sooner costs neither a thread nor a session.
    m_ticket = Alarms::instance().arm(std::chrono::steady_clock::now() + kLookAfter, [state = m_state] {
        // A program that is ending opens no session more.
        if (platform::end_requested())
            return false;
        std::thread(look, state).detach();
        return true;
    });
}

StandbyWatch::~StandbyWatch()
{
    if (m_ticket)
        Alarms::instance().disarm(m_ticket);
    const std::lock_guard lock(m_state->mutex);
    m_state->done = true;
    if (m_state->told)
        tell_wait({});
    m_state->ended.notify_all();
}

} // namespace db
