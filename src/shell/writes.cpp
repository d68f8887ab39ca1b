#include "shell/writes.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/transaction.h"
#include "ledger/ledger.h"
#include "ledger/lookup.h"
#include "platform/diskroom.h"
#include "platform/endrequest.h"
#include "platform/settings.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"

#include <QSqlDatabase>
#include <atomic>
#include <optional>

namespace shell {

db::Outcome failed_write(db::Connection &conn, const WriteFailure &failure, const QString &words,
                         const QString &logged)
{
    const QString all = logged.isEmpty() ? words : logged;
    const auto filled = [](const QString &pattern, const QString &with) {
        return pattern.contains(QLatin1String("%1")) ? pattern.arg(with) : pattern;
    };
    if (!failure.event.isEmpty())
        record_failure(conn, failure.event,
                       failure.detail.isEmpty() ? app().login.userName + QLatin1Char('/') + all
                                                : filled(failure.detail, all),
                       failure.mark);
    return db::Outcome::failed(filled(failure.text, words), words, failure.title, failure.icon).logging(all);
}

namespace {

// A save that waited for another desk's lock, or for its server, when the
// program was asked to end.
constexpr const char *kLockWaitStopped = "程序正在退出，没有再等另一台电脑保存完，这次没有保存。";
constexpr const char *kFileLockWaitStopped = "程序正在退出，没有再等另一个程序保存完，这次没有保存。";
constexpr const char *kServerWaitStopped = "程序正在退出，没有再等帐套服务器的回答，这次没有保存。";

QString filledText(const WriteFailure &failure, const QString &words)
{
    return failure.text.contains(QLatin1String("%1")) ? failure.text.arg(words) : failure.text;
}

// What a failed write tells and records (failed_write): the failure with its
// text (no event: no record), the database's words, the log's. A lost
// COMMIT found stored is told as saved instead.
struct Telling {
    WriteFailure failure;
    QString words = {};
    QString logged = {};
    std::optional<db::Outcome> saved = {};
};

// The same failure told in other words; `recorded` false: no record.
WriteFailure sayingInstead(const WriteFailure &failure, const QString &text, bool recorded = true)
{
    return {text, failure.title, failure.icon, recorded ? failure.event : QString(), failure.detail, failure.mark};
}

// The write met a broken server connection before its COMMIT: nothing of it
// was stored. Said once, in Chinese, with whether the desk is connected
// again; the failure's own words (`logged`) go to the log.
Telling lostWrite(db::Connection &conn, const WriteFailure &failure, const QString &logged)
{
    // Asked to end, the program gave the session up itself: the network is not to blame.
    if (platform::end_requested())
        return {sayingInstead(failure, QString::fromUtf8(kServerWaitStopped), false), {}, logged};
    if (conn.reconnect())
        return {sayingInstead(failure, QString::fromUtf8(db::kConnectionLost) + QStringLiteral("已经重新连接上。这次没有保存。\n")
                                           + filledText(failure, db::cause_text(db::Cause::ConnectionLost))),
                {}, logged};
    if (conn.connectCause() == db::Cause::ReadOnly)
        return {sayingInstead(failure, db::lost_connection_text(false, db::Cause::ReadOnly), false), {}, logged};
    // The clerk stopped the connect, or the server is restarting: told so,
    // not as a network to check.
    const db::Cause said = conn.connectCause();
    const db::Cause why = said == db::Cause::WaitStopped || said == db::Cause::ServerStarting ? said : db::Cause::ConnectionLost;
    return {sayingInstead(failure, db::lost_connection_text(false, why) + QStringLiteral("\n这次没有保存。"), false), {},
            logged};
}

// "（单据号 X…）" when the write stored a numbered document.
QString documentText(const db::Outcome &produced)
{
    return produced.document.isEmpty() ? QString() : QStringLiteral("（单据号 %1）").arg(produced.document);
}

// The connection broke while COMMIT was under way, or the clerk stopped
// waiting for a COMMIT held for a synchronous standby (Esc). The save is
// looked up by the mark it wrote with its rows, on a session of its own once
// the old session has certainly ended (a transaction id or a document number
// can be handed out again after a crash, to another desk's save). A server
// that is restarting is asked again until the bound is over, under the wait
// window. A wait the clerk ended is told as theirs, not as a failure.
Telling lostCommit(db::Connection &conn, const WriteFailure &failure, const db::Error &error, const db::Outcome &produced,
                   ledger::Save &save)
{
    const bool escaped = error.waitStopped();
    const QString lost = escaped ? QString::fromUtf8(db::kStandbyStopped) : QStringLiteral("与帐套服务器的连接在保存时中断了，");
    const int boundMs = ledger::commit_lookup_ms();
    bool lookupStopped = false;
    bool heldByLock = false;
    const ledger::SaveFate fate = save.lostCommit(error, boundMs, &lookupStopped, &heldByLock);
    const bool restored = conn.reconnect();
    const QString connected = escaped ? QString()
                              : restored ? QStringLiteral("已经重新连接上。")
                                         : QStringLiteral("重新连接没有成功，下一次操作时会再连接。");
    switch (fate) {
    case ledger::SaveFate::Saved: {
        save.saved(produced.document);
        db::Outcome saved = produced;
        saved.text = lost + connected + QStringLiteral("这次已保存") + documentText(produced)
                     + QStringLiteral("，不要重做。") + (produced.text.isEmpty() ? QString() : QStringLiteral("\n") + produced.text);
        return {failure, {}, {}, saved};
    }
    case ledger::SaveFate::NotSaved:
        // None of its rows exist; its number goes to the next save. Its
        // record waits for a connection that can write it.
        return {sayingInstead(failure,
                              lost + connected + QStringLiteral("这次没有保存。\n")
                                  + filledText(failure, escaped ? QString::fromUtf8(db::kStandbyStopped)
                                                                : db::cause_text(db::Cause::ConnectionLost)),
                              restored),
                {}, error.logged()};
    case ledger::SaveFate::Unknown:
        break;
    }
    // No number: after a crash the server may give it to another document.
    // A database without marks (not an account set) cannot be asked at all,
    // nor is a server asked while the program ends. The save is looked up
    // again once the server answers, and at the next start.
    save.uncertain();
    const QString why = error.saveMark().isEmpty() ? QStringLiteral("无法确定这次是否已保存。")
                        : platform::end_requested()
                            ? QStringLiteral("程序正在退出，没有再问服务器，无法确定这次是否已保存。")
                        : lookupStopped ? QString::fromUtf8(db::kConnectStopped) + QStringLiteral("无法确定这次是否已保存。")
                        : heldByLock
                            ? QStringLiteral("服务器上的另一个连接锁住了保存标记，%1 秒内没有查到，无法确定这次是否已保存。").arg((boundMs + 999) / 1000)
                            : QStringLiteral("服务器 %1 秒内没有恢复，无法确定这次是否已保存。").arg((boundMs + 999) / 1000);
    return {sayingInstead(failure,
                          lost + why
                              + QStringLiteral("请在服务器恢复后，按这次录入的内容（往来单位、品名、数量、日期）"
                                               "查找这张单据：找到了就不要重做，找不到再重做。"
                                               "不要按单据号查找：服务器恢复后同一个单据号可能给了别的单据。"),
                          false),
            {}, error.logged()};
}

// What a failed write tells, by the fault db::write_fault judged: the one
// place a write's failure becomes what the clerk reads.
Telling told(db::Connection &conn, const WriteFailure &failure, const db::Error &e, const db::WriteFault &fault,
             const db::Outcome &produced, ledger::Save &save)
{
    switch (fault.cause) {
    case db::Cause::CommitUnknown: return lostCommit(conn, failure, e, produced, save);
    case db::Cause::ConnectionLost: return lostWrite(conn, failure, fault.logged);
    case db::Cause::DiskFull:
        // Doing it again cannot work until there is room: no request to redo.
        return {sayingInstead(failure, disk_full_text(conn)), e.text(), fault.logged};
    case db::Cause::Damaged:
    case db::Cause::DiskError:
    case db::Cause::NoPermission:
    case db::Cause::ReadOnlyDisk:
    case db::Cause::NoWriteAheadLog:
    case db::Cause::OtherComputer:
        return {sayingInstead(failure, failure.text.contains(QLatin1String("%1")) ? failure.text.arg(fault.words)
                                       : failure.text.isEmpty()                   ? fault.words
                                                                                  : failure.text + QLatin1Char('\n') + fault.words),
                e.text(), fault.logged};
    case db::Cause::ReadOnly:
        // Nothing was written, and no record is.
        return {sayingInstead(failure, fault.words, false), e.text(), fault.logged};
    case db::Cause::LockTimeout: {
        // Another desk holds what this write needs: nothing was written.
        // Asked to end, the program stopped waiting for it. A file's error
        // record would wait for the same lock again.
        const bool file = conn.backend() == db::Backend::SQLite;
        return {sayingInstead(failure,
                              platform::end_requested() ? QString::fromUtf8(file ? kFileLockWaitStopped : kLockWaitStopped)
                                                        : fault.words,
                              !file),
                e.text()};
    }
    default: return {failure, e.text(), fault.logged};
    }
}

} // namespace

bool no_room_at(const QString &path)
{
    return !platform::room_for(path, 0);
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

namespace {

std::atomic<quint64> committed{0};

db::Outcome write_once(db::Connection &conn, const WriteFailure &failure, const std::function<db::Outcome()> &write)
{
    // A lost connection is made again once in the whole write, its failure told as that round's.
    const db::Connection::ActionRound round(conn);
    // The ledger notes the save before it begins: its fate is told whatever
    // becomes of the program.
    ledger::Save save(conn, failure.text);
    // A mark the save took and did not use is no other transaction's.
    struct Unmarked {
        db::Connection &conn;
        ~Unmarked() { conn.presetSaveMark({}); }
    } unmarked{conn};
    db::Outcome produced;
    int lossesBefore = 0;
    Telling telling;
    try {
        // A clash with another desk's write runs the whole write again, and
        // so does a server connection lost before anything of it was sent.
        return db::retrying(conn, [&] {
            // Per attempt: the loss a write was sent again after is no cause of a later failure.
            lossesBefore = conn.losses();
            save.attempt();
            db::Transaction tx(conn);
            save.begun();
            db::Outcome outcome = write();
            if (outcome.ok()) {
                produced = outcome;
                if (conn.transactionDepth() == 1)
                    conn.noteSaveDocument(outcome.document);
                tx.commit();
                save.saved(outcome.document);
            }
            return outcome;
        });
    } catch (const db::Error &e) {
        const db::WriteFault fault = db::write_fault(conn, e, conn.losses() != lossesBefore);
        telling = told(conn, failure, e, fault, produced, save);
        if (telling.saved)
            return *telling.saved;
    } catch (const std::exception &ex) {
        telling = {failure, db::error_text(ex), db::logged_text(ex)};
    } catch (...) {
        // Not even a standard exception: still a failed write, never the program's end.
        telling = {failure, QString::fromUtf8(db::kProgramFault), QStringLiteral("unknown exception")};
    }
    return failed_write(conn, telling.failure, telling.words, telling.logged);
}

} // namespace

db::Outcome run_write(db::Connection &conn, const WriteFailure &failure, const std::function<db::Outcome()> &write)
{
    db::Outcome outcome = write_once(conn, failure, write);
    if (outcome.ok())
        committed.fetch_add(1, std::memory_order_relaxed);
    return outcome;
}

quint64 writes_committed()
{
    return committed.load(std::memory_order_relaxed);
}

} // namespace shell
