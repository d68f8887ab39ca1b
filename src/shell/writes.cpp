#include "shell/writes.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/transaction.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QThread>

#include <sys/statvfs.h>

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

// Less than this is no room: SQLite's pages and the journal's headers need more.
constexpr unsigned long long kNoRoomBytes = 64 * 1024;

// The nearest folder of `path` that exists: a file not yet written has none.
QString existingFolder(const QString &path)
{
    QFileInfo info(path);
    QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    while (!QFileInfo(folder).isDir() && folder.size() > 1)
        folder = QFileInfo(folder).absolutePath();
    return folder;
}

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

bool no_room_at(const QString &path)
{
    struct statvfs fs = {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(existingFolder(path)).constData(), &fs) != 0)
        return false;
    return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < kNoRoomBytes;
}

bool out_of_room(const db::Error &error, const QString &path)
{
    return error.diskFull() || (error.ioError() && no_room_at(path));
}

QString disk_full_text(const db::Connection &conn)
{
    if (conn.backend() == db::Backend::PostgreSQL) {
        const QSqlDatabase server = conn.database();
        return QStringLiteral("磁盘空间已满：帐套服务器 %1（数据库 %2）的磁盘没有剩余空间，这次没有保存。"
                              "请让服务器的管理员腾出磁盘空间。")
            .arg(server.hostName(), server.databaseName());
    }
    return QStringLiteral("磁盘空间已满：帐套文件 %1 所在的磁盘没有剩余空间，这次没有保存。请先腾出磁盘空间。")
        .arg(conn.filePath());
}

QString disk_full_text(const QString &path)
{
    return QStringLiteral("磁盘空间已满：%1 所在的磁盘没有剩余空间。请先腾出磁盘空间。").arg(path);
}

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
        if (out_of_room(e, conn.filePath())) {
            // Doing it again cannot work until there is room: no request to redo.
            return failed_write(conn, {disk_full_text(conn), failure.title, failure.icon, failure.event,
                                       failure.detail, failure.mark},
                                words);
        }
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
