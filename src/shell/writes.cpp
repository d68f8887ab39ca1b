#include "shell/writes.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/transaction.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"

namespace shell {

db::Outcome failed_write(db::Connection &conn, const WriteFailure &failure, const QString &words)
{
    const auto filled = [&words](const QString &pattern) {
        return pattern.contains(QLatin1String("%1")) ? pattern.arg(words) : pattern;
    };
    if (!failure.event.isEmpty())
        record_failure(conn, failure.event,
                       failure.detail.isEmpty() ? app().login.userName + QLatin1Char('/') + words
                                                : filled(failure.detail),
                       failure.mark);
    return db::Outcome::failed(filled(failure.text), words, failure.title, failure.icon);
}

db::Outcome run_write(db::Connection &conn, const WriteFailure &failure, const std::function<db::Outcome()> &write)
{
    QString words;
    try {
        // A clash with another desk's write runs the whole write again.
        return db::retrying(conn, [&] {
            db::Transaction tx(conn);
            db::Outcome outcome = write();
            if (outcome.ok())
                tx.commit();
            return outcome;
        });
    } catch (const std::exception &ex) {
        words = db::error_text(ex);
    } catch (...) {
        // Not even a standard exception: still a failed write, never the program's end.
        words = QStringLiteral("unknown exception");
    }
    return failed_write(conn, failure, words);
}

} // namespace shell
