#include "shell/writes.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/transaction.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"

#include <QElapsedTimer>
#include <QThread>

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

namespace {

QString filledText(const WriteFailure &failure, const QString &words)
{
    return failure.text.contains(QLatin1String("%1")) ? failure.text.arg(words) : failure.text;
}

// The write met a broken server connection before its COMMIT: nothing of it
// was stored. Said once, with whether the desk is connected again.
db::Outcome lostWrite(db::Connection &conn, const WriteFailure &failure, const QString &words)
{
    // The rollback has tried to connect again already.
    const bool restored = !conn.lost();
    if (restored)
        return failed_write(conn, {QString::fromUtf8(db::kConnectionLost) + QStringLiteral("已经重新连接上。这次没有保存。\n")
                                       + filledText(failure, words),
                                   failure.title, failure.icon, failure.event, failure.detail, failure.mark},
                            words);
    return db::Outcome::failed(db::lost_connection_text(false) + QStringLiteral("\n这次没有保存。"), words,
                               failure.title, failure.icon);
}

// What shows while a lost COMMIT is looked up (set_commit_lookup_wait).
std::function<void(bool)> &commitLookupWait()
{
    static std::function<void(bool)> waiting;
    return waiting;
}

// "（单据号 X…）" when the write stored a numbered document.
QString documentText(const db::Outcome &produced)
{
    return produced.document.isEmpty() ? QString() : QStringLiteral("（单据号 %1）").arg(produced.document);
}

// The connection broke while COMMIT was under way: once connected again the
// server says whether the transaction was stored, so a stored document is
// never called failed (a clerk who did it again would make a duplicate). A
// server that is restarting is asked again until kCommitLookupMs are over.
db::Outcome lostCommit(db::Connection &conn, const WriteFailure &failure, const db::Error &error,
                       const db::Outcome &produced)
{
    const QString lost = QStringLiteral("与帐套服务器的连接在保存时中断了，");
    const QString document = documentText(produced);
    db::Connection::CommitFate fate = db::Connection::CommitFate::Unknown;
    bool restored = false;
    QElapsedTimer clock;
    clock.start();
    const auto &waiting = commitLookupWait();
    if (waiting)
        waiting(true);
    for (;;) {
        restored = conn.reconnect();
        if (restored) {
            fate = conn.commitFate(error);
            // Unknown on a connection that still works is the server's last word.
            if (fate != db::Connection::CommitFate::Unknown || !conn.lost())
                break;
        }
        if (clock.elapsed() >= kCommitLookupMs)
            break;
        for (int slept = 0; slept < 500 && clock.elapsed() < kCommitLookupMs; slept += 50) {
            QThread::msleep(50);
            if (waiting)
                waiting(true);
        }
    }
    if (waiting)
        waiting(false);
    restored = restored && !conn.lost();
    switch (fate) {
    case db::Connection::CommitFate::Committed: {
        db::Outcome saved = produced;
        saved.text = lost + QStringLiteral("已经重新连接上。这次已保存") + document + QStringLiteral("，不要重做。")
                     + (produced.text.isEmpty() ? QString() : QStringLiteral("\n") + produced.text);
        return saved;
    }
    case db::Connection::CommitFate::RolledBack:
        // No number: the next save is given it again.
        return failed_write(conn, {lost + QStringLiteral("已经重新连接上。这次没有保存。\n") + filledText(failure, error.detail()),
                                   failure.title, failure.icon, failure.event, failure.detail, failure.mark},
                            error.detail());
    case db::Connection::CommitFate::Unknown:
        break;
    }
    return db::Outcome::failed(lost + (restored ? QStringLiteral("服务器无法确定这次是否已保存。")
                                                : QStringLiteral("%1 秒内没有重新连接上，无法确定这次是否已保存。")
                                                      .arg(kCommitLookupMs / 1000))
                                   + (produced.document.isEmpty() ? QStringLiteral("请先查看单据是否已在，再决定是否重做。")
                                                                  : QStringLiteral("请先查看单据 %1 是否已在，再决定是否重做。")
                                                                        .arg(produced.document)),
                               error.detail(), failure.title, failure.icon);
}

} // namespace

void set_commit_lookup_wait(std::function<void(bool)> waiting)
{
    commitLookupWait() = std::move(waiting);
}

db::Outcome run_write(db::Connection &conn, const WriteFailure &failure, const std::function<db::Outcome()> &write)
{
    QString words;
    db::Outcome produced;
    const int lossesBefore = conn.losses();
    try {
        // A clash with another desk's write runs the whole write again.
        return db::retrying(conn, [&] {
            db::Transaction tx(conn);
            db::Outcome outcome = write();
            if (outcome.ok()) {
                produced = outcome;
                tx.commit();
            }
            return outcome;
        });
    } catch (const db::Error &e) {
        if (e.cause() == db::Cause::CommitUnknown)
            return lostCommit(conn, failure, e, produced);
        words = e.text();
        if (e.cause() == db::Cause::ConnectionLost || conn.losses() != lossesBefore)
            return lostWrite(conn, failure, e.detail().isEmpty() ? words : e.detail());
        if (e.cause() == db::Cause::LockTimeout) {
            // Another desk holds what this write needs: nothing was written.
            return failed_write(conn, {QString::fromUtf8(db::kLockWaited), failure.title, failure.icon, failure.event,
                                       failure.detail, failure.mark},
                                e.detail());
        }
    } catch (const std::exception &ex) {
        words = db::error_text(ex);
    } catch (...) {
        // Not even a standard exception: still a failed write, never the program's end.
        words = QStringLiteral("unknown exception");
    }
    return failed_write(conn, failure, words);
}

} // namespace shell
