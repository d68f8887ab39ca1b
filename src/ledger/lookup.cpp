#include "ledger/lookup.h"

#include "db/session/plainsession.h"
#include "platform/settings.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace ledger {

int commit_lookup_ms()
{
    return platform::config_number(QStringLiteral("server/commit_lookup_ms"), 1, kCommitLookupMs);
}

namespace {

// The server says a lock holds the look-up this long before its bound ends,
// so that its answer comes back within the bound.
constexpr qint64 kLockSaidBeforeMs = 300;

} // namespace

std::optional<SaveFate> lost_commit_fate(const db::Connection::Place &place, const QString &mark, const QString &session, int boundMs,
                                         QString *document, bool *heldByLock)
{
    if (heldByLock)
        *heldByLock = false;
    // The program is ending (or the round stopped): it asks no server that may not answer.
    if (mark.isEmpty() || place.backend != db::Backend::PostgreSQL || db::asked_to_stop())
        return std::nullopt;
    const db::ServerLogin login = place.login();
    const QByteArray name = session.toUtf8();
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
    const auto left = [&] { return boundMs - clock.elapsed(); };
    while (left() > 0 && !db::connect_stopped()) {
        // A session of the program's own, within what is left of the bound;
        // the end, the settler's stop, Esc and the bound each end it at once.
        db::PlainSession own(login, "trevanta-lookup", left());
        if (own.isOpen()) {
            // Only a session of this program's own naming is ended: a note
            // that names none has none to wait for.
            const bool named = name.startsWith("trevanta-") && name != "trevanta-lookup";
            if (named)
                own.ask("select count(pg_terminate_backend(pid)) from pg_stat_activity where application_name = $1", {name});
            while (own.isOpen() && !own.ending()) {
                const std::optional<QString> still =
                    named ? own.ask("select count(*) from pg_stat_activity where application_name = $1", {name})
                          : std::optional<QString>(QStringLiteral("0"));
                if (!still)
                    break; // the server went away again, or the look-up ends
                if (still->toInt() == 0) {
                    // Only a lock can hold a read of a few rows by their
                    // index: the server says so (55P03) before the bound ends.
                    const QByteArray lockMs = QByteArray::number(std::max<qint64>(1, own.leftMs() - kLockSaidBeforeMs));
                    const std::optional<QString> found = own.ask("select set_config('lock_timeout', $1, false)", {lockMs})
                                                             ? own.ask(sql.constData(), bounds)
                                                             : std::nullopt;
                    if (heldByLock)
                        *heldByLock = !found && own.code() == QLatin1String("55P03");
                    if (!found)
                        break;
                    return fate_of_row(*found, document);
                }
                QThread::msleep(50);
            }
        }
        // A server that is restarting: asked again in a moment.
        if (left() > 0 && !db::connect_stopped())
            QThread::msleep(std::min<qint64>(500, std::max<qint64>(0, left())));
    }
    // Ending, the clerk stopped waiting (Esc), or the bound is over: nothing more is asked.
    return std::nullopt;
}

} // namespace ledger
