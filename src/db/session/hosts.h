#pragma once
// The making of every server session of the program: the data source's
// hosts asked side by side, each connect polled a moment at a time so that
// the program's end, the stop of its thread or Esc in its wait's window
// ends it within that moment, and the session that answered kept for the
// one who asked, made with the program's own options (keepalives, user
// timeout, a name of its own).
#include <QByteArray>
#include <QString>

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

// Connects as PQconnectdbParams does, with the server's error code in the
// words, polled a moment at a time so that the program's end, the stop of
// the calling thread or Esc in its wait's window (connect_stopped()) ends
// the wait within that moment (`stopped` says it did); given up after
// `timeoutMs`. The caller owns what it returns (PQfinish), even when it failed.
PGconn *connect_verbose(const SessionKeys &keys, qint64 timeoutMs, bool *stopped = nullptr);

// The hosts' question's answer: the session of the host that takes writes,
// signed in and the caller's to keep; else why there is none.
struct HostsAnswer {
    PGconn *session = nullptr;
    QString host;
    int port = 0;
    Cause cause{};  // without a session: ReadOnly, Unreachable, WaitStopped, ConnectionLost (ending), or Other (refused: see `refused`)
    QString words;  // the last silent host's, the refusing host's, or the stop's words
    bool refused = false; // a host answered and refused the login: classify_refusal says why
};
// Asks the hosts of `login` side by side, once, each within the connect
// timeout and all of them within `budgetMs`, and takes the first in the data
// source's order that takes writes (or answers and refuses the login) as soon
// as every host named before it has answered or its computer has not even
// taken the connection. Hosts that did not answer their last question are
// asked after the others, only where none of those takes writes. Each is
// asked with the caller's options (SessionKeys, `name`); the others'
// sessions end at once.
HostsAnswer ask_hosts(const ServerLogin &login, const QByteArray &name, qint64 budgetMs);

// Why a host that answered refused the login, asked of libpq itself once
// more (a ping, then a session that must take writes), since the driver's
// words are in the server's language and its SQLSTATE is not: the cause and
// the server's words. Where the session of that asking gets through after
// all (a server that has just finished starting), it is handed back in
// `session` (the caller's) and the cause is Other.
Cause classify_refusal(const ServerLogin &login, const QString &host, int port, const QByteArray &name,
                       QString *words, PGconn **session);

} // namespace db
