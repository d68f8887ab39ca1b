#include "db/session/hosts.h"

#include "db/error.h"
#include "db/session/settings.h"
#include "db/session/waits.h"

#include <QRegularExpression>
#include <QSet>

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>

namespace db {

namespace {

using Clock = std::chrono::steady_clock;

// Each wait looks at its stops this often.
constexpr int kSliceMs = 100;
// A host asked again waits this long first: a server restarting is back in
// about half a second, a standby once promoted takes writes at once.
constexpr int kAgainMs = 250;
// A connect whose computer has not taken it after this long is made afresh:
// TCP sends a request lost in a silence again only after 1, 3, 7 and 15 s,
// so a network back after 8 s would wait until 15 s for it.
constexpr int kFreshMs = 2000;

qint64 msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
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
// make every new session wait for it; such a host is asked after the others
// until it answers again. And the hosts that do not know the desk's time
// zone ("host:port zone"): their sessions keep their own.
struct Remembered {
    std::mutex mutex;
    QSet<QString> silent, zoneUnknown;
};
Remembered &remembered()
{
    static Remembered *hosts = new Remembered; // outlives every connection
    return *hosts;
}

bool remembers(QSet<QString> Remembered::*which, const QString &key)
{
    Remembered &r = remembered();
    const std::lock_guard<std::mutex> lock(r.mutex);
    return (r.*which).contains(key);
}

void remember(QSet<QString> Remembered::*which, const QString &key, bool yes)
{
    Remembered &r = remembered();
    const std::lock_guard<std::mutex> lock(r.mutex);
    if (yes)
        (r.*which).insert(key);
    else
        (r.*which).remove(key);
}

// libpq's options: each setting as -c name=value, a blank or backslash
// in it escaped.
QByteArray optionsText(const QList<QByteArray> &settings, const QByteArray &zone)
{
    QByteArray text;
    const auto add = [&text](const QByteArray &setting) {
        if (!text.isEmpty())
            text += ' ';
        text += "-c ";
        for (const char c : setting) {
            if (c == ' ' || c == '\\')
                text += '\\';
            text += c;
        }
    };
    for (const QByteArray &s : settings)
        add(s);
    if (!zone.isEmpty())
        add(QByteArray("TimeZone=").append(zone));
    return text;
}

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

// What a host said last in this question. Silent: nothing within the
// connect timeout; NoServer: its computer answered that no server listens;
// Starting: the server is starting up, recovering or shutting down (57P03),
// or ended the sign-in as it went down (57P01, 57P02);
// Lost: a session that answered, lost at its statement.
enum class Said { Nothing, Writes, ReadOnly, Refused, Starting, NoServer, Silent, Lost };

// One connect to a host, polled with the others a moment at a time.
struct Attempt {
    PGconn *pg = nullptr;
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    Clock::time_point began;
    bool asking = false; // signed in, taking writes, its statement out
    bool connected() const { return pg && PQstatus(pg) == CONNECTION_OK && state == PGRES_POLLING_OK; }
    bool failed() const { return !pg || PQstatus(pg) == CONNECTION_BAD || state == PGRES_POLLING_FAILED; }
    // Its computer took the connection (or answered that nothing listens).
    bool reached() const { return pg && PQstatus(pg) != CONNECTION_STARTED && PQstatus(pg) != CONNECTION_NEEDED; }
    void finish()
    {
        if (pg)
            PQfinish(pg);
        pg = nullptr;
    }
};

struct Host {
    QByteArray name, port;
    QString key;
    bool silentBefore = false; // remembered: asked once the others answered
    bool started = false;
    bool final = false; // asked no more
    bool meanwhile = false; // asked again only while another keeps the question open
    bool reached = false;
    bool zoneLeftOut = false;
    std::vector<Attempt> attempts;
    Clock::time_point firstAsked{}, nextAt{};
    Said said = Said::Nothing;
    QString words;
    Cause refusal{};
    PGconn *kept = nullptr; // takes writes, its statement answered
    QString first;
    bool running() const
    {
        return std::any_of(attempts.begin(), attempts.end(), [](const Attempt &a) { return a.pg != nullptr; });
    }
};

// Why a host refused the login, from the server's code (the last
// attempt's, where libpq tried several addresses) and what libpq knows of
// the password.
Cause refusalOf(const QString &code, PGconn *pg)
{
    if (code == QLatin1String("3D000"))
        return Cause::DatabaseMissing;
    if (code == QLatin1String("42501"))
        return Cause::NoConnectRight;
    if (code == QLatin1String("28P01"))
        return Cause::WrongPassword;
    if (code == QLatin1String("28000"))
        return Cause::LoginRefused; // pg_hba refuses, or the role may not log in
    if (code.isEmpty() && PQconnectionNeedsPassword(pg))
        return Cause::NoPassword;
    if (code.isEmpty() && PQconnectionUsedPassword(pg))
        return Cause::WrongPassword;
    return Cause::LoginRefused;
}

class Question {
public:
    Question(const ServerLogin &login, const QByteArray &name, const Asking &how) : m_login(login), m_name(name), m_how(how)
    {
        for (const QString &host : login.host.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            Host h;
            h.name = host.trimmed().toUtf8();
            h.port = QByteArray::number(login.port);
            h.key = QString::fromUtf8(h.name + ':' + h.port);
            h.silentBefore = remembers(&Remembered::silent, h.key);
            h.zoneLeftOut = !how.zone.isEmpty() && remembers(&Remembered::zoneUnknown, h.key + QLatin1Char(' ') + QString::fromUtf8(how.zone));
            m_hosts.push_back(h);
        }
    }
    ~Question()
    {
        for (Host &h : m_hosts) {
            for (Attempt &a : h.attempts)
                a.finish();
            if (h.kept)
                PQfinish(h.kept);
        }
    }
    Question(const Question &) = delete;
    Question &operator=(const Question &) = delete;

    HostsAnswer ask();

private:
    void start(Host &h, Clock::time_point now);
    void look(Host &h, Clock::time_point now);
    void ended(Host &h, Attempt &a, Clock::time_point now);
    void answered(Host &h, Said said, Clock::time_point now);
    void heard(Host &h, Attempt &a, Clock::time_point now);
    int chosen(Clock::time_point now) const;
    bool waitingFor() const;
    HostsAnswer none(bool stopped) const;
    int waitMs(Clock::time_point now) const;
    void poll(int ms);

    const ServerLogin &m_login;
    const QByteArray &m_name;
    const Asking &m_how;
    std::vector<Host> m_hosts;
    bool m_cut = false;
};

void Question::start(Host &h, Clock::time_point now)
{
    std::vector<std::pair<QByteArray, QByteArray>> more{{"client_encoding", "UTF8"}};
    const QByteArray options = optionsText(m_how.settings, h.zoneLeftOut ? QByteArray() : m_how.zone);
    if (!options.isEmpty())
        more.emplace_back("options", options);
    more.insert(more.end(), m_how.keys.begin(), m_how.keys.end());
    const SessionKeys keys(m_login, QString::fromUtf8(h.name), h.port.toInt(), m_name, more);
    Attempt a;
    a.began = now;
    a.pg = PQconnectStartParams(keys.keys(), keys.values(), 0);
    // Verbose errors must be asked for before the first answer comes: the
    // server's code says why it refused.
    if (a.pg && PQstatus(a.pg) != CONNECTION_BAD)
        PQsetErrorVerbosity(a.pg, PQERRORS_VERBOSE);
    if (!h.started)
        h.firstAsked = now;
    h.started = true;
    h.attempts.push_back(a);
}

// A host asked again waits a pause first; one asked no more is final. A
// first open asks a standby, or a computer where no server listens, again
// only while it waits for another host anyway (a silent one, one starting
// up): a standby promoted meanwhile is met, and nothing waits for it alone.
void Question::answered(Host &h, Said said, Clock::time_point now)
{
    h.said = said;
    h.meanwhile = !m_how.again && (said == Said::ReadOnly || said == Said::NoServer);
    const bool again = said == Said::Starting || (m_how.again && said != Said::Refused) || h.meanwhile;
    h.final = !again;
    h.nextAt = now + std::chrono::milliseconds(kAgainMs);
}

void Question::ended(Host &h, Attempt &a, Clock::time_point now)
{
    h.reached = true;
    const QString words = QString::fromUtf8(PQerrorMessage(a.pg)).trimmed();
    QString code, message;
    for (auto it = serverCoded().globalMatch(words); it.hasNext();) {
        const auto m = it.next();
        code = m.captured(1);
        message = m.captured(2).trimmed();
    }
    const bool refused = !code.isEmpty() || PQconnectionNeedsPassword(a.pg) || PQconnectionUsedPassword(a.pg);
    h.words = message.isEmpty() ? words : message;
    if (code == QLatin1String("22023") && words.contains(QLatin1String("TimeZone")) && !m_how.zone.isEmpty() && !h.zoneLeftOut) {
        // A zone the server does not know: its sessions keep the server's own.
        h.zoneLeftOut = true;
        remember(&Remembered::zoneUnknown, h.key + QLatin1Char(' ') + QString::fromUtf8(m_how.zone), true);
        h.nextAt = now;
    } else if (code == QLatin1String("57P03") || code == QLatin1String("57P01") || code == QLatin1String("57P02")) {
        // A sign-in taken just before a shutdown is ended with the other
        // sessions: the server is going down, it did not refuse the login.
        answered(h, Said::Starting, now);
    } else if (refused) {
        h.refusal = refusalOf(code, a.pg);
        answered(h, Said::Refused, now);
    } else {
        answered(h, Said::NoServer, now);
    }
    a.finish();
}

// A session signed in: asked whether it takes writes, then its statement.
void Question::heard(Host &h, Attempt &a, Clock::time_point now)
{
    h.reached = true;
    if (!a.asking) {
        if (sessionReadOnly(a.pg)) {
            a.finish();
            answered(h, Said::ReadOnly, now);
            return;
        }
        const QByteArray sql = m_how.then ? m_how.then(a.pg) : QByteArray();
        if (sql.isEmpty()) {
            h.kept = std::exchange(a.pg, nullptr);
            h.said = Said::Writes;
            return;
        }
        if (m_how.cutBeforeThen && !m_cut) {
            m_cut = true;
            ::shutdown(PQsocket(a.pg), SHUT_RDWR);
        }
        a.asking = PQsendQuery(a.pg, sql.constData()) == 1;
        if (!a.asking) {
            h.words = QString::fromUtf8(PQerrorMessage(a.pg)).trimmed();
            a.finish();
            answered(h, Said::Lost, now);
        }
        return;
    }
    const bool read = PQconsumeInput(a.pg) == 1;
    if (read && PQisBusy(a.pg))
        return;
    bool ok = read && PQstatus(a.pg) == CONNECTION_OK;
    QString first;
    while (PGresult *r = ok ? PQgetResult(a.pg) : nullptr) {
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0)
            first = QString::fromUtf8(PQgetvalue(r, 0, PQnfields(r) - 1));
        else if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK)
            ok = false;
        PQclear(r);
    }
    if (!ok || PQstatus(a.pg) != CONNECTION_OK) {
        h.words = QString::fromUtf8(PQerrorMessage(a.pg)).trimmed();
        a.finish();
        answered(h, Said::Lost, now);
        return;
    }
    h.first = first;
    h.kept = std::exchange(a.pg, nullptr);
    h.said = Said::Writes;
}

// What became of a host's connects, and which are made afresh.
void Question::look(Host &h, Clock::time_point now)
{
    const qint64 timeoutMs = connect_timeout_ms();
    for (Attempt &a : h.attempts) {
        if (!a.pg || h.kept)
            continue;
        if (a.asking || a.connected())
            heard(h, a, now);
        else if (a.failed())
            ended(h, a, now);
        else if (msBetween(a.began, now) >= timeoutMs) {
            h.words = QStringLiteral("%1 没有回答").arg(h.key);
            a.finish();
            answered(h, Said::Silent, now);
        }
        if (h.kept)
            break;
    }
    std::erase_if(h.attempts, [](const Attempt &a) { return a.pg == nullptr; });
    if (h.kept || h.final)
        return;
    // The newest connect whose computer has not taken it for a while is
    // made afresh; those before it that never reached it are left. After a
    // loss, one that reached its server and has said nothing since (the
    // network gone in its sign-in) gets a fresh one beside it; it is left to
    // TCP and the connect timeout.
    const bool stale = !h.attempts.empty() && msBetween(h.attempts.back().began, now) >= kFreshMs
                       && (!h.attempts.back().reached() || (m_how.again && !h.attempts.back().asking));
    if (stale || (h.attempts.empty() && now >= h.nextAt)) {
        for (Attempt &a : h.attempts)
            if (!a.reached())
                a.finish();
        std::erase_if(h.attempts, [](const Attempt &a) { return a.pg == nullptr; });
        start(h, now);
    }
}

// The first host in the data source's order that takes writes or refused
// the login, once none named before it still owes its answer: a computer
// that has not even taken the connection owes none, nor one that took it
// and has said nothing for a while since (gone silent in its sign-in).
int Question::chosen(Clock::time_point now) const
{
    for (size_t i = 0; i < m_hosts.size(); ++i) {
        const Host &h = m_hosts[i];
        if (h.kept || (h.said == Said::Refused && h.final))
            return int(i);
        const bool owes = h.said == Said::Nothing && std::any_of(h.attempts.begin(), h.attempts.end(), [now](const Attempt &a) {
                              return a.reached() && msBetween(a.began, now) < kFreshMs;
                          });
        if (owes)
            return -1;
    }
    return -1;
}

// Whether anything is still to come of a question that does not ask every
// host again: a host not yet asked, one owing its first answer, or one
// asked again for its own sake (starting up).
bool Question::waitingFor() const
{
    return std::any_of(m_hosts.begin(), m_hosts.end(),
                       [](const Host &h) { return !h.started || (!h.meanwhile && (!h.final || h.running())); });
}

HostsAnswer Question::none(bool stopped) const
{
    HostsAnswer found;
    found.cause = Cause::Unreachable;
    if (stopped) {
        // Ending, the program says so; stopped by the clerk, so it says.
        found.cause = asked_to_stop() ? Cause::ConnectionLost : Cause::WaitStopped;
        found.words = QString::fromUtf8(asked_to_stop() ? kWorkStopped : kConnectStopped);
        return found;
    }
    const auto any = [this](Said said) {
        return std::find_if(m_hosts.begin(), m_hosts.end(), [said](const Host &h) { return h.said == said; });
    };
    for (const Host &h : m_hosts)
        if (!h.words.isEmpty() || (h.started && !h.reached))
            found.words = h.words.isEmpty() ? QStringLiteral("%1 没有回答").arg(h.key) : h.words;
    if (any(Said::ReadOnly) != m_hosts.end()) {
        found.cause = Cause::ReadOnly;
    } else if (const auto starting = any(Said::Starting); starting != m_hosts.end()) {
        found.cause = Cause::ServerStarting;
        found.words = starting->words;
    } else if (const auto lost = any(Said::Lost); lost != m_hosts.end() && !m_how.again) {
        found.cause = Cause::Other;
        found.words = lost->words;
    }
    return found;
}

int Question::waitMs(Clock::time_point now) const
{
    qint64 ms = std::min<qint64>(kSliceMs, msBetween(now, m_how.until));
    for (const Host &h : m_hosts) {
        if (!h.started || h.final || h.kept)
            continue;
        if (h.attempts.empty())
            ms = std::min(ms, msBetween(now, h.nextAt));
        else if (!h.attempts.back().reached() || (m_how.again && !h.attempts.back().asking))
            ms = std::min(ms, kFreshMs - msBetween(h.attempts.back().began, now));
    }
    return int(std::max<qint64>(1, ms));
}

void Question::poll(int ms)
{
    std::vector<pollfd> fds;
    std::vector<Attempt *> which;
    for (Host &h : m_hosts) {
        for (Attempt &a : h.attempts) {
            const int socket = a.pg ? PQsocket(a.pg) : -1;
            if (socket < 0 || a.failed() || (a.connected() && !a.asking))
                continue;
            fds.push_back({socket, short(a.asking || a.state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0});
            which.push_back(&a);
        }
    }
    if (::poll(fds.data(), fds.size(), ms) <= 0)
        return;
    for (size_t k = 0; k < fds.size(); ++k)
        if (fds[k].revents && !which[k]->asking)
            which[k]->state = PQconnectPoll(which[k]->pg);
}

HostsAnswer Question::ask()
{
    // Those that answered their last question are asked first, all at once.
    Clock::time_point now = Clock::now();
    for (Host &h : m_hosts)
        if (!h.silentBefore)
            start(h, now);
    int answer = -1;
    bool stopped = false;
    for (;;) {
        now = Clock::now();
        for (Host &h : m_hosts)
            if (h.started)
                look(h, now);
        // The hosts that did not answer their last question, once every
        // other has answered without taking writes, or has not even taken
        // the connection for a while.
        const bool othersSettled = std::all_of(m_hosts.begin(), m_hosts.end(), [now](const Host &h) {
            return h.silentBefore || (h.said != Said::Nothing && !h.kept)
                   || (h.started && !h.reached && msBetween(h.firstAsked, now) >= kFreshMs);
        });
        if (othersSettled)
            for (Host &h : m_hosts)
                if (!h.started)
                    start(h, now);
        answer = chosen(now);
        if (answer >= 0)
            break;
        if (connect_stopped()) {
            stopped = true;
            break;
        }
        if (now >= m_how.until || (!m_how.again && !waitingFor()))
            break;
        poll(waitMs(now));
    }
    // A host whose computer had not taken the connection is asked after the
    // others next time, as one that did not answer within the timeout: a
    // computer that is on takes it within the moment the other's sign-in takes.
    for (const Host &h : m_hosts)
        if (h.started)
            remember(&Remembered::silent, h.key, !h.reached);
    if (answer < 0)
        return none(stopped);
    Host &h = m_hosts[size_t(answer)];
    HostsAnswer found;
    found.host = QString::fromUtf8(h.name);
    found.port = h.port.toInt();
    found.words = h.words;
    found.first = h.first;
    if (h.kept) {
        found.cause = Cause::Other;
        found.session = std::exchange(h.kept, nullptr);
    } else {
        found.cause = h.refusal;
        found.refused = true;
    }
    return found;
}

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

HostsAnswer ask_hosts(const ServerLogin &login, const QByteArray &name, const Asking &how)
{
    Question question(login, name, how);
    return question.ask();
}

} // namespace db
