#include "db/session/hosts.h"

#include "db/error.h"
#include "db/session/settings.h"
#include "db/session/waits.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <limits>
#include <mutex>

namespace db {

namespace {

// A connect under way, polled with others a moment at a time.
struct Connecting {
    PGconn *pg = nullptr;
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    bool over() const
    {
        return !pg || PQstatus(pg) == CONNECTION_BAD || state == PGRES_POLLING_OK || state == PGRES_POLLING_FAILED;
    }
    // Its computer took the connection: a server is there, answering.
    bool reached() const { return pg && PQstatus(pg) != CONNECTION_STARTED && PQstatus(pg) != CONNECTION_NEEDED; }
};

// Verbose errors must be asked for before the first answer comes.
Connecting startConnect(const char *const *keys, const char *const *values)
{
    Connecting c;
    c.pg = PQconnectStartParams(keys, values, 0);
    if (c.pg && PQstatus(c.pg) != CONNECTION_BAD)
        PQsetErrorVerbosity(c.pg, PQERRORS_VERBOSE);
    return c;
}

// Waits at most `ms` for any of the connects not over, and moves those that
// are ready on.
void pollConnects(std::vector<Connecting> &all, int ms)
{
    std::vector<pollfd> fds;
    std::vector<size_t> which;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].over())
            continue;
        const int socket = PQsocket(all[i].pg);
        if (socket < 0) {
            all[i].state = PGRES_POLLING_FAILED;
            continue;
        }
        fds.push_back({socket, short(all[i].state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0});
        which.push_back(i);
    }
    if (fds.empty())
        return;
    if (::poll(fds.data(), fds.size(), ms) < 0) {
        for (const size_t i : which)
            all[i].state = PGRES_POLLING_FAILED;
        return;
    }
    for (size_t k = 0; k < fds.size(); ++k)
        if (fds[k].revents)
            all[which[k]].state = PQconnectPoll(all[which[k]].pg);
}

constexpr int kConnectSliceMs = 100;

} // namespace

SessionKeys::SessionKeys(const ServerLogin &login, const QString &host, int port, const QByteArray &name,
                         const std::vector<std::pair<QByteArray, QByteArray>> &more)
{
    std::vector<std::pair<QByteArray, QByteArray>> all{
        {"host", host.toUtf8()},
        {"port", QByteArray::number(port)},
        {"dbname", login.database.toUtf8()},
        {"user", login.user.toUtf8()},
        {"connect_timeout", QByteArray::number(std::max(1, serverSetting("connect_timeout_s")))},
        // Keepalives find a connection whose server or network went away
        // while the session waits for an answer, and the user timeout one
        // that stopped carrying what it sent (a COMMIT unacknowledged),
        // instead of waiting on it until TCP gives up after many minutes.
        {"keepalives", "1"},
        {"keepalives_idle", QByteArray::number(serverSetting("keepalives_idle_s"))},
        {"keepalives_interval", QByteArray::number(serverSetting("keepalives_interval_s"))},
        {"keepalives_count", QByteArray::number(serverSetting("keepalives_count"))},
        {"tcp_user_timeout", QByteArray::number(serverSetting("tcp_user_timeout_ms"))},
        {"application_name", name}};
    if (!login.password.isEmpty())
        all.emplace_back("password", login.password.toUtf8());
    all.insert(all.end(), more.begin(), more.end());
    m_texts.reserve(all.size() * 2);
    for (const auto &[key, value] : all) {
        m_texts.push_back(key);
        m_keys.push_back(m_texts.back().constData());
        m_texts.push_back(value);
        m_values.push_back(m_texts.back().constData());
    }
    m_keys.push_back(nullptr);
    m_values.push_back(nullptr);
}

PGconn *connect_verbose(const SessionKeys &keys, qint64 timeoutMs, bool *stopped)
{
    std::vector<Connecting> one{startConnect(keys.keys(), keys.values())};
    QElapsedTimer clock;
    clock.start();
    while (!one.front().over()) {
        if (connect_stopped()) {
            if (stopped)
                *stopped = true;
            break;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        pollConnects(one, int(std::min<qint64>(left, kConnectSliceMs)));
    }
    return one.front().pg;
}

namespace {

// Whether the session takes no writes, from what the server itself says of
// it: a standby (in_hot_standby, reported at connect from 14 on) or a
// server whose sessions are read-only; an older server is asked once.
bool sessionReadOnly(PGconn *pg)
{
    const char *standby = PQparameterStatus(pg, "in_hot_standby");
    const char *readOnly = PQparameterStatus(pg, "default_transaction_read_only");
    if (standby)
        return qstrcmp(standby, "on") == 0 || qstrcmp(readOnly, "on") == 0;
    PGresult *r = PQexec(pg, "select pg_is_in_recovery() or current_setting('transaction_read_only') = 'on'");
    const bool answer = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't';
    PQclear(r);
    return answer;
}

// The server's own code in libpq's verbose words ("FATAL:  3D000: …"): a
// server answered, whatever it said.
const QRegularExpression &serverCoded()
{
    static const QRegularExpression coded(QStringLiteral(":\\s+([0-9][0-9A-Z]{4}):\\s*([^\\n]*)"));
    return coded;
}

// Hosts of this process's data sources whose last connect got no answer
// ("host:port"): a data source that names a dead old primary first does not
// make every new session wait its connect timeout; such a host is tried
// after the others until it answers again.
struct SilentHosts {
    std::mutex mutex;
    QSet<QString> keys;
};
SilentHosts &silentHosts()
{
    static SilentHosts *hosts = new SilentHosts; // outlives every connection
    return *hosts;
}

bool isSilent(const QString &key)
{
    SilentHosts &s = silentHosts();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.keys.contains(key);
}

void noteAnswer(const QString &key, bool answered)
{
    SilentHosts &s = silentHosts();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (answered)
        s.keys.remove(key);
    else
        s.keys.insert(key);
}

// Silent: nothing answered within the connect timeout (a computer that is
// off, a network that carries nothing); NoServer: the computer answered that
// no server listens (at once).
enum class HostAnswer { Writes, ReadOnly, Refused, NoServer, Silent, Stopped };

struct HostAsked {
    QByteArray host = {}, port = {};
    HostAnswer answer = HostAnswer::Silent;
    bool ended = false;   // answered, or found no server
    bool reached = false; // its computer took the connection
    QString words = {};
};

// What a connect that is over says of its host: a session that answers is
// asked whether it takes writes.
void noteEnd(HostAsked &h, PGconn *pg)
{
    h.ended = true;
    if (PQstatus(pg) == CONNECTION_OK) {
        h.answer = sessionReadOnly(pg) ? HostAnswer::ReadOnly : HostAnswer::Writes;
        return;
    }
    h.words = QString::fromUtf8(PQerrorMessage(pg)).trimmed();
    if (serverCoded().match(h.words).hasMatch() || PQconnectionNeedsPassword(pg) || PQconnectionUsedPassword(pg))
        h.answer = HostAnswer::Refused;
    else
        h.answer = HostAnswer::NoServer; // refused at once, not waited out
}

// Asks every host of `hosts` side by side, each connect polled so that a
// request to end the program or the clerk's Esc stops it within a moment,
// given up at `timeoutMs`. A host that takes writes (or answers and refuses
// the login: its own words say why) is the answer as soon as every host
// named before it has answered, or its computer has not even taken the
// connection (a computer that is off is not waited for); the others are
// then left. Returns the index of that host, or -1.

// Asks every host of `hosts` side by side, each connect polled so that a
// request to end the program or the clerk's Esc stops it within a moment,
// given up at `timeoutMs`. A host that takes writes (or answers and refuses
// the login: its own words say why) is the answer as soon as every host
// named before it has answered, or its computer has not even taken the
// connection (a computer that is off is not waited for); the others are
// then left. Returns the index of that host, or -1; the session of a host
// that takes writes is handed back in `kept`.
int askHosts(std::vector<HostAsked> &hosts, const ServerLogin &login, const QByteArray &name, qint64 timeoutMs,
             bool *stopped, PGconn **kept)
{
    std::vector<Connecting> connects;
    for (const HostAsked &h : hosts) {
        const SessionKeys keys(login, QString::fromUtf8(h.host), h.port.toInt(), name);
        connects.push_back(startConnect(keys.keys(), keys.values()));
    }
    const auto takes = [](const HostAsked &h) { return h.answer == HostAnswer::Writes || h.answer == HostAnswer::Refused; };
    QElapsedTimer clock;
    clock.start();
    int chosen = -1;
    for (;;) {
        bool pending = false;
        for (size_t i = 0; i < hosts.size(); ++i) {
            if (!hosts[i].ended && connects[i].over())
                noteEnd(hosts[i], connects[i].pg);
            hosts[i].reached = hosts[i].ended || connects[i].reached();
            pending = pending || !hosts[i].ended;
        }
        for (size_t i = 0; i < hosts.size() && chosen < 0; ++i) {
            if (takes(hosts[i])) {
                chosen = int(i);
                break;
            }
            if (!hosts[i].ended && hosts[i].reached)
                break; // a host named before, answering: its answer comes first
        }
        if (chosen >= 0 || !pending)
            break;
        if (connect_stopped()) {
            *stopped = true;
            break;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        pollConnects(connects, int(std::min<qint64>(left, kConnectSliceMs)));
    }
    for (size_t i = 0; i < connects.size(); ++i) {
        if (int(i) == chosen && hosts[i].answer == HostAnswer::Writes)
            *kept = std::exchange(connects[i].pg, nullptr);
        PQfinish(connects[i].pg);
    }
    return chosen;
}

} // namespace

HostsAnswer ask_hosts(const ServerLogin &login, const QByteArray &name, qint64 budgetMs)
{
    const QStringList names = login.host.split(QLatin1Char(','), Qt::SkipEmptyParts);
    std::vector<HostAsked> answering, silent;
    for (const QString &host : names) {
        HostAsked h{host.trimmed().toUtf8(), QByteArray::number(login.port)};
        (isSilent(QString::fromUtf8(h.host + ':' + h.port)) ? silent : answering).push_back(h);
    }
    // Hosts asked after the budget is spent still get a moment: one that
    // answers needs no more.
    constexpr qint64 kMomentMs = 1000;
    const qint64 timeoutMs = connect_timeout_ms();
    QElapsedTimer spent;
    spent.start();
    HostsAnswer found;
    found.cause = Cause::Unreachable;
    // The hosts that answered their last connect are asked together; those
    // that did not, together after them, only when none of the first took writes.
    for (std::vector<HostAsked> *round : {&answering, &silent}) {
        if (round->empty())
            continue;
        bool stopped = false;
        const qint64 roundMs = std::min(timeoutMs, std::max(kMomentMs, budgetMs - spent.elapsed()));
        PGconn *kept = nullptr;
        const int chosen = askHosts(*round, login, name, roundMs, &stopped, &kept);
        if (stopped) {
            // Ending, the program says so; stopped by the clerk, so it says.
            found.cause = asked_to_stop() ? Cause::ConnectionLost : Cause::WaitStopped;
            found.words = QString::fromUtf8(asked_to_stop() ? kWorkStopped : kConnectStopped);
            return found;
        }
        // A host whose computer had not taken the connection when another
        // answered is asked after the others next time, as one that did not
        // answer within the timeout: a computer that is on takes it within
        // the moment the other's whole sign-in takes.
        for (const HostAsked &h : *round)
            noteAnswer(QString::fromUtf8(h.host + ':' + h.port), h.reached);
        if (chosen >= 0) {
            const HostAsked &h = round->at(size_t(chosen));
            found.host = QString::fromUtf8(h.host);
            found.port = h.port.toInt();
            found.cause = Cause::Other;
            found.session = kept;
            found.refused = !kept;
            found.words = h.words;
            return found;
        }
        for (const HostAsked &h : *round) {
            if (h.answer == HostAnswer::ReadOnly)
                found.cause = Cause::ReadOnly;
            else if (found.words.isEmpty())
                found.words = h.words;
        }
    }
    return found;
}

Cause classify_refusal(const ServerLogin &login, const QString &host, int port, const QByteArray &name,
                       QString *words, PGconn **session)
{
    const qint64 timeoutMs = connect_timeout_ms();
    const auto stoppedHere = [words] {
        const bool ending = asked_to_stop();
        if (words)
            *words = QString::fromUtf8(ending ? kWorkStopped : kConnectStopped);
        return ending ? Cause::ConnectionLost : Cause::WaitStopped;
    };
    // As a ping: did a server answer at all, and does it take logins now?
    bool stopped = false;
    PGconn *asked = connect_verbose(SessionKeys(login, host, port, name), timeoutMs, &stopped);
    const QString answered = asked ? QString::fromUtf8(PQerrorMessage(asked)) : QString();
    const auto askedCode = serverCoded().match(answered);
    const bool reached = asked && (PQstatus(asked) == CONNECTION_OK || askedCode.hasMatch() || PQconnectionNeedsPassword(asked)
                                   || PQconnectionUsedPassword(asked));
    if (asked)
        PQfinish(asked);
    if (stopped)
        return stoppedHere();
    if (!reached)
        return Cause::Unreachable;
    // Refused only with cannot_connect_now: a server starting up, recovering
    // after a crash or shutting down.
    if (askedCode.hasMatch() && askedCode.captured(1) == QLatin1String("57P03"))
        return Cause::ServerStarting;
    // Only a server that takes writes will do; one that answers but takes
    // none (a standby, a server still becoming the primary) is said so.
    PGconn *pg = connect_verbose(SessionKeys(login, host, port, name, {{"target_session_attrs", "read-write"}}), timeoutMs,
                                 &stopped);
    if (stopped) {
        PQfinish(pg);
        return stoppedHere();
    }
    const QString said = QString::fromUtf8(PQerrorMessage(pg)).trimmed();
    // "…failed: FATAL:  3D000: database … does not exist" (the severity in the
    // server's language); the last attempt's code decides.
    QString code, message;
    for (auto it = serverCoded().globalMatch(said); it.hasNext();) {
        const auto m = it.next();
        code = m.captured(1);
        message = m.captured(2).trimmed();
    }
    Cause cause = Cause::LoginRefused;
    if (PQstatus(pg) == CONNECTION_OK)
        cause = Cause::Other;
    else if (code == QLatin1String("57P03"))
        cause = Cause::ServerStarting; // it was ready for the ping, not yet (or no longer) for the login
    else if (code == QLatin1String("3D000"))
        cause = Cause::DatabaseMissing;
    else if (code == QLatin1String("42501"))
        cause = Cause::NoConnectRight;
    else if (code == QLatin1String("28P01"))
        cause = Cause::WrongPassword;
    else if (code == QLatin1String("28000"))
        cause = Cause::LoginRefused; // pg_hba refuses, or the role may not log in
    else if (PQconnectionNeedsPassword(pg))
        cause = Cause::NoPassword;
    else if (code.isEmpty() && PQconnectionUsedPassword(pg))
        cause = Cause::WrongPassword;
    if (words && cause != Cause::Other)
        *words = message.isEmpty() ? said : message;
    if (cause == Cause::Other && session)
        *session = std::exchange(pg, nullptr);
    PQfinish(pg);
    return cause;
}

} // namespace db
