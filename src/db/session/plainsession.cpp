#include "db/session/plainsession.h"

#include "db/error.h"
#include "db/session/cancels.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <vector>

namespace db {

namespace {

// Each wait looks at its stops this often.
constexpr int kLookMs = 100;

} // namespace

PlainSession::PlainSession(const ServerLogin &login, const QByteArray &name, qint64 boundMs) : m_boundMs(boundMs)
{
    m_clock.start();
    if (boundMs <= 0)
        return;
    // The server ends its statements within the bound even where the
    // program's cancel does not reach it; a server restarting, or a standby
    // being promoted, is asked again while the bound lasts.
    Asking how;
    how.until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    how.again = true;
    how.settings = {QByteArray("statement_timeout=").append(QByteArray::number(boundMs))};
    const HostsAnswer to = ask_hosts(login, name, how);
    if (!to.session) {
        m_why = to.words;
        return;
    }
    m_pg = to.session;
    m_waiting.emplace(m_pg, SessionWait::Ends::AtStopOrEsc);
}

PlainSession::~PlainSession()
{
    close();
}

bool PlainSession::ending() const
{
    return connect_stopped() || leftMs() <= 0;
}

void PlainSession::close()
{
    // Unregistered before its socket closes.
    m_waiting.reset();
    if (m_pg)
        PQfinish(m_pg);
    m_pg = nullptr;
}

std::optional<QString> PlainSession::ask(const char *sql, const QList<QByteArray> &params)
{
    if (!m_pg || ending()) {
        close();
        return std::nullopt;
    }
    std::vector<const char *> values;
    for (const QByteArray &p : params)
        values.push_back(p.constData());
    if (!PQsendQueryParams(m_pg, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0)) {
        close();
        return std::nullopt;
    }
    // The answer is waited for a moment at a time: a stop or the bound ends
    // the wait (the registration has cancelled the statement and shut the
    // socket by then where a stop came; the bound closes it here).
    for (;;) {
        if (PQconsumeInput(m_pg) == 0) {
            close();
            return std::nullopt;
        }
        if (!PQisBusy(m_pg))
            break;
        if (ending()) {
            // The server is told from a thread of its own: one that does not answer holds up nothing.
            cancel_on_server(PQgetCancel(m_pg));
            close();
            return std::nullopt;
        }
        pollfd readable{PQsocket(m_pg), POLLIN, 0};
        ::poll(&readable, 1, int(std::clamp<qint64>(leftMs(), 1, kLookMs)));
    }
    std::optional<QString> answer;
    bool failed = false;
    while (PGresult *r = PQgetResult(m_pg)) {
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            failed = true;
            m_why = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            m_code = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        } else if (!answer) {
            answer = PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString(QLatin1String(""));
        }
        PQclear(r);
    }
    if (failed)
        answer.reset();
    if (!answer)
        close();
    return answer;
}

} // namespace db
