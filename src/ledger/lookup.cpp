#include "ledger/lookup.h"

#include "db/connection_parts.h"
#include "db/stop.h"
#include "platform/settings.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

#include <libpq-fe.h>

namespace ledger {

namespace {

int serverSetting(const char *key)
{
    return platform::config_number(QStringLiteral("server/") + QLatin1String(key), 0, 0);
}

// One statement on a plain libpq session: its first value, "" for no row,
// an invalid QVariant when it failed.
QVariant askServer(PGconn *pg, const char *sql, const QList<QByteArray> &params)
{
    std::vector<const char *> values;
    for (const QByteArray &p : params)
        values.push_back(p.constData());
    PGresult *r = PQexecParams(pg, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    QVariant out;
    if (PQresultStatus(r) == PGRES_TUPLES_OK)
        out = PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString(QLatin1String(""));
    PQclear(r);
    return out;
}

} // namespace

int commit_lookup_ms()
{
    return platform::config_number(QStringLiteral("server/commit_lookup_ms"), 1, kCommitLookupMs);
}

std::optional<SaveFate> lost_commit_fate(const db::Connection::Place &place, const QString &mark, const QString &session, int boundMs,
                          QString *document)
{
    // The program is ending (or the round stopped): it asks no server that may not answer.
    if (mark.isEmpty() || place.backend != db::Backend::PostgreSQL || db::asked_to_stop())
        return std::nullopt;
    const QByteArray h = place.host.toUtf8(), p = QByteArray::number(place.port), d = place.database.toUtf8(),
                     u = place.user.toUtf8(), w = place.password.toUtf8(), name = session.toUtf8(),
                     userTimeout = QByteArray::number(serverSetting("tcp_user_timeout_ms"));
    QList<QByteArray> bounds;
    for (const QString &b : lookup_bounds(mark))
        bounds << b.toUtf8();
    // libpq numbers its parameters.
    QByteArray sql;
    int n = 0;
    for (const QChar c : lookup_sql())
        sql += c == QLatin1Char('?') ? QByteArray("$") + QByteArray::number(++n) : QString(c).toUtf8();
    sql += " limit 1";
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 left = boundMs - clock.elapsed();
        const qint64 timeoutMs = std::clamp<qint64>(left, 1000, qint64(std::max(1, serverSetting("connect_timeout_s"))) * 1000);
        const bool password = !place.password.isEmpty();
        const char *keys[] = {"host", "port", "dbname", "user", "tcp_user_timeout", "application_name",
                              "target_session_attrs", password ? "password" : nullptr, nullptr};
        const char *values[] = {h.constData(), p.constData(), d.constData(), u.constData(),
                                userTimeout.constData(), "trevanta-lookup", "read-write",
                                password ? w.constData() : nullptr, nullptr};
        PGconn *pg = db::connect_verbose(keys, values, timeoutMs);
        if (pg && PQstatus(pg) == CONNECTION_OK) {
            // Only a session of this program's own naming is ended: a note
            // that names none has none to wait for.
            const bool own = name.startsWith("trevanta-") && name != "trevanta-lookup";
            if (own)
                askServer(pg, "select count(pg_terminate_backend(pid)) from pg_stat_activity where application_name = $1",
                          {name});
            while (clock.elapsed() < boundMs && !db::asked_to_stop() && !db::Wait::currentStopped()) {
                const QVariant still = own ? askServer(pg, "select count(*) from pg_stat_activity where application_name = $1",
                                                       {name})
                                           : QVariant(0);
                if (!still.isValid())
                    break; // the server went away again
                if (still.toInt() == 0) {
                    const QVariant found = askServer(pg, sql.constData(), bounds);
                    if (!found.isValid())
                        break;
                    PQfinish(pg);
                    return fate_of_row(found.toString(), document);
                }
                QThread::msleep(50);
            }
        }
        if (pg)
            PQfinish(pg);
        // Ending, or the clerk stopped waiting (Esc): nothing more is asked.
        if (clock.elapsed() >= boundMs || db::asked_to_stop() || db::Wait::currentStopped())
            return std::nullopt;
        // A server that is restarting: asked again in a moment.
        QThread::msleep(std::min<qint64>(500, std::max<qint64>(0, boundMs - clock.elapsed())));
    }
}

} // namespace ledger
