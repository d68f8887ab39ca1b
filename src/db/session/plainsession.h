#pragma once
// A session of the program's own beside the desk's (the look-up of a lost
// COMMIT, the watch of a COMMIT held for a standby): made by the hosts'
// question with the program's options, bounded by what is left of its
// caller's bound, and registered while it lives, so that the program's end,
// the stop of its thread, Esc in its wait's window and the bound each end it
// within a tenth of a second: its statement cancelled on the server, its
// socket shut.
#include "db/session/hosts.h"
#include "db/session/waits.h"

#include <QElapsedTimer>
#include <QList>
#include <QVariant>

#include <optional>

namespace db {

class PlainSession {
public:
    // Opens a session of `name` on the host of `login` that takes writes,
    // within `boundMs` from now (the whole of what the caller has left), its
    // statements bounded on the server to what is left of it at the open.
    PlainSession(const ServerLogin &login, const QByteArray &name, qint64 boundMs);
    ~PlainSession();
    PlainSession(const PlainSession &) = delete;
    PlainSession &operator=(const PlainSession &) = delete;

    bool isOpen() const { return m_pg != nullptr; }
    // Why it could not be opened: the host's or the stop's words.
    QString why() const { return m_why; }
    // One statement with libpq's numbered parameters ($1…): its first value,
    // "" for no row; nothing when it failed, was stopped or ran out of its
    // bound (the session is then closed).
    std::optional<QString> ask(const char *sql, const QList<QByteArray> &params = {});
    // A session kept for asking again and again (a watch's): from now on
    // its bound is `boundMs` from now.
    void renew(qint64 boundMs)
    {
        m_boundMs = boundMs;
        m_clock.restart();
    }
    // What is left of the bound.
    qint64 leftMs() const { return m_boundMs - m_clock.elapsed(); }
    // Whether it ends now: the program's end, its thread's stop, Esc, the bound.
    bool ending() const;
    // The server's code (SQLSTATE) of the last statement that failed.
    QString code() const { return m_code; }

private:
    void close();

    PGconn *m_pg = nullptr;
    std::optional<SessionWait> m_waiting;
    QElapsedTimer m_clock;
    qint64 m_boundMs;
    QString m_why;
    QString m_code;
};

} // namespace db
