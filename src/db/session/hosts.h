#pragma once
// The making of every server session of the program: the data source's
// hosts asked side by side, each connect polled a moment at a time so that
// the program's end, the stop of its thread or Esc in its wait's window
// ends it within that moment, and the session that answered kept for the
// one who asked, made with the program's own options (keepalives, user
// timeout, a name of its own, the session's settings) in one sign-in.
#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

struct pg_conn;
typedef struct pg_conn PGconn;

namespace db {

enum class Cause;

// Where a session goes: a data source's server (its hosts apart by commas),
// database and login.
struct ServerLogin {
    QString host, database, user, password;
    int port = 5432;
};

// What a session of the program is made with: the login's server, database
// and user, its password where it has one, the keepalives and the user
// timeout ([server] settings), `name` as its application_name, and `more`
// (libpq's keywords and values) after them.
class SessionKeys {
public:
    SessionKeys(const ServerLogin &login, const QString &host, int port, const QByteArray &name,
                const std::vector<std::pair<QByteArray, QByteArray>> &more = {});
    const char *const *keys() const { return m_keys.data(); }
    const char *const *values() const { return m_values.data(); }

private:
    std::vector<QByteArray> m_texts;
    std::vector<const char *> m_keys, m_values;
};

// How the hosts are asked.
struct Asking {
    // The whole question's end, however many times a host is asked.
    std::chrono::steady_clock::time_point until;
    // Every host is asked again while the question lasts, whatever it said
    // but a refused login: a session made again after a loss, a session of
    // the program's own beside the desk's (a restart, a failover, a network
    // back meanwhile is met). Otherwise (a first open) only a server that
    // says it is starting up or shutting down is asked again; no server, or
    // only a standby, is said at once.
    bool again = false;
    // The session's settings ("name=value"), sent with its sign-in as
    // libpq's options, so that they cost no round trip of their own; `zone`
    // (the desk's time zone) is left out where the server does not know it.
    QList<QByteArray> settings = {};
    QByteArray zone = {};
    // One statement sent on the session that takes writes before it is the
    // caller's, made for its server (its version known by then); its first
    // value comes back in HostsAnswer::first. Empty: none.
    std::function<QByteArray(PGconn *)> then = {};
    // libpq keys of this question's own, after the shipped ones, which they
    // override (a session found gone sooner than the settings say).
    std::vector<std::pair<QByteArray, QByteArray>> keys = {};
    // Tests only: the session's connection is lost just before `then` goes.
    bool cutBeforeThen = false;
};

// The hosts' question's answer: the session of the host that takes writes,
// signed in and the caller's to keep; else why there is none.
struct HostsAnswer {
    PGconn *session = nullptr;
    QString host;
    int port = 0;
    // Without a session: ReadOnly (only a standby answered), ServerStarting
    // (a server said it is starting up or shutting down, to the end),
    // Unreachable, WaitStopped, ConnectionLost (ending), Other (a session
    // lost at its statement); a refused login's own cause (WrongPassword,
    // LoginRefused, DatabaseMissing, NoConnectRight, NoPassword), `refused`.
    Cause cause{};
    QString words;  // the server's or the stop's words
    QString first;  // the statement's first value
    bool refused = false;
};
// Asks the hosts of `login` side by side until `how.until`, and takes the
// first in the data source's order that takes writes (or answers and
// refuses the login) as soon as every host named before it has answered, or
// its computer has not even taken the connection, or has said nothing for
// a while since it took it. A host whose computer has not taken the
// connection is connected to afresh every few seconds (a request lost in a
// silence goes out again at once, not at TCP's late retransmissions), one
// asked again waits a short pause first. Hosts that
// did not answer their last question are asked only once the others have
// each answered without taking writes. Each is asked with the caller's
// options (SessionKeys, `name`, the settings); a login it refuses is asked
// once, its cause read from the server's own code; the others' sessions end
// at once.
HostsAnswer ask_hosts(const ServerLogin &login, const QByteArray &name, const Asking &how);

} // namespace db
