// Whether a save whose COMMIT met a lost connection was stored: asked by
// its save mark on a session of its own.
#include "db/connection_parts.h"

#include "common/textlimit.h"

#include "db/binding.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/savemarks.h"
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

namespace db {

namespace {

// One statement on a plain libpq session: the first value of its first row,
// or an invalid QVariant when it failed.
QVariant askServer(PGconn *pg, const char *sql, const QByteArray &value, const QByteArray &second = {})
{
    const char *values[] = {value.constData(), second.constData()};
    PGresult *r = PQexecParams(pg, sql, second.isNull() ? 1 : 2, nullptr, values, nullptr, nullptr, 0);
    QVariant out;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
        out = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    return out;
}

} // namespace

Connection::CommitFate Connection::lostCommitFate(const Error &lostCommit, int boundMs, QString *document) const
{
    const QString mark = lostCommit.saveMark();
    const QByteArray session = lostCommit.serverSession().toUtf8();
    // The program is ending: it asks no server that may not answer.
    if (mark.isEmpty() || platform::end_requested())
        return CommitFate::Unknown;
    const QByteArray h = m_login.host.toUtf8(), p = QByteArray::number(m_login.port), d = m_login.database.toUtf8(),
                     u = m_login.user.toUtf8(), w = m_login.password.toUtf8(), low = mark_range(mark).first.toUtf8(),
                     high = mark_range(mark).second.toUtf8(),
                     userTimeout = QByteArray::number(serverSetting("tcp_user_timeout_ms"));
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 left = boundMs - clock.elapsed();
        const QByteArray timeout = QByteArray::number(std::clamp<qint64>((left + 999) / 1000, 1,
                                                                         serverSetting("connect_timeout_s")));
        const bool password = !m_login.password.isEmpty();
        // Asked of the primary only: a standby may not have the save yet.
        const char *keys[] = {"host", "port", "dbname", "user", "connect_timeout", "tcp_user_timeout", "application_name",
                              "target_session_attrs", password ? "password" : nullptr, nullptr};
        const char *values[] = {h.constData(), p.constData(), d.constData(), u.constData(), timeout.constData(),
                                userTimeout.constData(), "trevanta-lookup", "read-write",
                                password ? w.constData() : nullptr, nullptr};
        PGconn *pg = PQconnectdbParams(keys, values, 0);
        if (pg && PQstatus(pg) == CONNECTION_OK) {
            // The old session may still hold the transaction (the COMMIT
            // never reached it) or be at its COMMIT: once it has ended, the
            // mark is there exactly when the save's rows are.
            // Only a session of this program's own naming is ended: a record
            // that names none (or another program's) has none to wait for.
            const bool own = session.startsWith("trevanta-");
            if (own)
                askServer(pg, "select count(pg_terminate_backend(pid)) from pg_stat_activity where application_name = $1",
                          session);
            while (clock.elapsed() < boundMs && !platform::end_requested()) {
                const QVariant still = own ? askServer(pg, "select count(*) from pg_stat_activity where application_name = $1",
                                                       session)
                                           : QVariant(0);
                if (!still.isValid())
                    break; // the server went away again
                if (still.toInt() == 0) {
                    const QVariant found = askServer(
                        pg, "select coalesce(max(标记码), '') from 保存标记 where 标记码 >= $1 and 标记码 < $2", low, high);
                    if (!found.isValid())
                        break;
                    PQfinish(pg);
                    if (found.toString().isEmpty())
                        return CommitFate::RolledBack;
                    if (document)
                        *document = document_of_row(found.toString());
                    return CommitFate::Committed;
                }
                QThread::msleep(50);
            }
        }
        if (pg)
            PQfinish(pg);
        if (clock.elapsed() >= boundMs || platform::end_requested())
            return CommitFate::Unknown;
        // A server that is restarting: asked again in a moment.
        QThread::msleep(std::min<qint64>(500, std::max<qint64>(0, boundMs - clock.elapsed())));
    }
}

} // namespace db
