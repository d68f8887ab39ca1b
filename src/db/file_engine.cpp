// SQLite account-set files: opening one in each of its modes, readers
// limited to one source and a deadline.
#include "db/connection_parts.h"

#include "common/textlimit.h"

#include "db/binding.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/fileguard/filehold.h"
#include "db/fileguard/movehold.h"
#include "db/fileguard/setlayer.h"
#include "db/sqlfunctions.h"
#include "db/statement.h"
#include "db/stop.h"
#include "platform/datasource.h"
#include "platform/endrequest.h"
#include "platform/paths.h"
#include "platform/settings.h"

#include <QAtomicInteger>
#include <algorithm>
#include <iterator>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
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
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sys/socket.h>
#include <QThread>

#include <memory>
#include <mutex>
#include <unordered_map>

namespace db {

namespace {

int reader_authorizer(void *data, int action, const char *object, const char *, const char *, const char *)
{
    auto *guard = static_cast<ReaderLimits *>(data);
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
        return SQLITE_OK;
    case SQLITE_READ: {
        const QString table = QString::fromUtf8(object ? object : "").toLower();
        if (guard->collecting) {
            guard->readable.insert(table);
            return SQLITE_OK;
        }
        return guard->readable.contains(table) ? SQLITE_OK : SQLITE_DENY;
    }
    default:
        return SQLITE_DENY;
    }
}

int reader_deadline(void *data)
{
    const auto *guard = static_cast<const ReaderLimits *>(data);
    return guard->clock.elapsed() > guard->limitMs || stopping() ? 1 : 0;
}

// A stop is seen, and the wait window turns, within one slice. The first
// slices are short: a lock held for a moment (another connection's brief
// write, a slice of the ledger's pruning) is taken soon after it is let go.
constexpr int kLockSliceMs = 25;
constexpr int kFirstSlicesMs[] = {1, 2, 5, 10, 15, 20};

int waitForLock(void *data, int calls)
{
    auto *wait = static_cast<FileLockWait *>(data);
    if (!wait->mayWait) {
        wait->deferred = true;
        return 0;
    }
    if (calls == 0)
        wait->slice.start();
    else
        wait->waitedMs += wait->slice.restart();
    if (platform::end_requested()) {
        wait->stopped = true;
        return 0;
    }
    const qint64 left = wait->limitMs - wait->waitedMs;
    if (left <= 0) {
        wait->ranOut = true;
        return 0;
    }
    const int slice = calls < int(std::size(kFirstSlicesMs)) ? kFirstSlicesMs[calls] : kLockSliceMs;
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, slice)));
    return 1;
}

// Kept beside the connections rather than in them: each outlives its handle.
struct FileLockWaits {
    std::mutex mutex;
    std::unordered_map<const Connection *, std::unique_ptr<FileLockWait>> waits;
};

FileLockWaits &fileLockWaits()
{
    static FileLockWaits *waits = new FileLockWaits; // outlives every connection
    return *waits;
}

} // namespace

FileLockWait &install_file_lock_wait(const Connection &conn, sqlite3 *handle)
{
    FileLockWaits &all = fileLockWaits();
    FileLockWait *wait;
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        std::unique_ptr<FileLockWait> &kept = all.waits[&conn];
        if (!kept)
            kept = std::make_unique<FileLockWait>();
        wait = kept.get();
    }
    sqlite3_busy_handler(handle, waitForLock, wait);
    return *wait;
}

FileLockWait *file_lock_wait(const Connection &conn)
{
    FileLockWaits &all = fileLockWaits();
    const std::lock_guard<std::mutex> lock(all.mutex);
    const auto it = all.waits.find(&conn);
    return it == all.waits.end() ? nullptr : it->second.get();
}

bool held_by_this_program(const Connection &conn)
{
    FileLockWaits &all = fileLockWaits();
    const std::lock_guard<std::mutex> lock(all.mutex);
    const auto asking = all.waits.find(&conn);
    if (asking == all.waits.end())
        return false;
    for (const auto &[other, wait] : all.waits)
        if (other != &conn && wait->writing && wait->file == asking->second->file)
            return true;
    return false;
}

void forget_file_lock_wait(const Connection &conn)
{
    FileLockWaits &all = fileLockWaits();
    const std::lock_guard<std::mutex> lock(all.mutex);
    all.waits.erase(&conn);
}

void Connection::openFile(const QString &path)
{
    if (isOpen())
        throw Error(QString::fromUtf8(kOpenObject));
    openSqlite(path, FileMode::ReadWrite);
}

void Connection::openFileUnder(const QString &path, const QString &vfs)
{
    if (isOpen())
        throw Error(QString::fromUtf8(kOpenObject));
    m_vfs = vfs;
    try {
        openSqlite(path, FileMode::ReadWrite);
    } catch (...) {
        m_vfs.clear();
        throw;
    }
    m_vfs.clear();
}

void leave_nothing_beside(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path + QStringLiteral("-wal")))
        return;
    // A read-only handle cannot end the log: one that may write opens the
    // log, and at its close, if no other connection has the file open, the
    // engine writes the log's committed pages into the file and removes the
    // log and its index. With another connection open it leaves both.
    sqlite3 *h = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        sqlite3_exec(h, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(h);
}

void Connection::openFileReadOnly(const QString &path)
{
    if (isOpen())
        throw Error(QString::fromUtf8(kOpenObject));
    openSqlite(path, FileMode::ReadOnly);
}

void Connection::openFileToInspect(const QString &path)
{
    if (isOpen())
        throw Error(QString::fromUtf8(kOpenObject));
    openSqlite(path, FileMode::Inspect);
}

void Connection::openReader(const Connection &source, int timeoutMs)
{
    if (isOpen())
        throw Error(QString::fromUtf8(kOpenObject));
    if (!source.isOpen())
        throw Error(QString::fromUtf8(kClosedObject));
    auto guard = std::make_unique<ReaderLimits>();
    guard->limitMs = timeoutMs;
    guard->clock.start();
    if (source.backend() == Backend::SQLite) {
        openSqlite(source.filePath(), FileMode::ReadOnly);
        sqlite3 *h = sqliteHandle(database());
        // Checked every few thousand steps of the engine: a query past the
        // deadline stops, and so does one of work told to stop.
        sqlite3_progress_handler(h, 4000, reader_deadline, guard.get());
        m_guard = std::move(guard);
        return;
    }
    m_readerTimeoutMs = std::max(timeoutMs, 1);
    try {
        openServer(source.m_login.host, source.m_login.port, source.m_login.database, source.m_login.user,
                   source.m_login.password);
    } catch (...) {
        m_readerTimeoutMs = 0;
        throw;
    }
    m_guard = std::move(guard);
}

void Connection::limitReadsTo(const QString &source)
{
    if (!isOpen() || !m_guard)
        throw Error(QStringLiteral("只读连接没有打开。"));
    if (m_backend != Backend::SQLite)
        return;
    sqlite3 *h = sqliteHandle(database());
    m_guard->readable.clear();
    m_guard->collecting = true;
    sqlite3_set_authorizer(h, reader_authorizer, m_guard.get());
    QSqlQuery probe(database());
    const bool known = probe.prepare(QStringLiteral("select * from \"%1\"").arg(QString(source).replace(u'"', QLatin1String("\"\""))));
    const QString why = known ? QString() : probe.lastError().text();
    probe.finish();
    m_guard->collecting = false;
    if (!known)
        throw Error(QStringLiteral("无法读取“%1”。").arg(source), why);
}

namespace {

// A new file's folder that is not there, or takes no new file from this
// user, is named with its cause before SQLite is asked (whose words would
// be "unable to open database file"); nothing is made.
void refuseUnwritableFolder(const QString &path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    const QString folder = QFileInfo(file).absolutePath();
    const QByteArray name = QFile::encodeName(folder);
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0) {
        if (errno == EACCES)
            throw Error(Cause::NoPermission, QStringLiteral("无法建立文件 %1：没有进入它所在的文件夹的权限。").arg(file));
        // A folder that could not be made: for want of the right to make it?
        QString above = QFileInfo(folder).absolutePath();
        while (!QFileInfo::exists(above) && QFileInfo(above).absolutePath() != above)
            above = QFileInfo(above).absolutePath();
        if (QFileInfo(above).isDir() && ::access(QFile::encodeName(above).constData(), W_OK | X_OK) != 0)
            throw Error(Cause::NoPermission,
                        QStringLiteral("无法建立文件 %1：没有在文件夹 %2 中建立文件夹的权限。").arg(file, above));
        throw Error(Cause::FileMissing, QStringLiteral("无法建立文件 %1：文件夹 %2 不存在。").arg(file, folder));
    }
    if (!S_ISDIR(info.st_mode))
        throw Error(Cause::NotAFile, QStringLiteral("无法建立文件 %1：%2 不是文件夹。").arg(file, folder));
    if (::access(name.constData(), W_OK | X_OK) != 0) {
        if (errno == EROFS)
            throw Error(Cause::NoPermission, QStringLiteral("无法建立文件 %1：文件夹 %2 所在的磁盘只能读，不能写。").arg(file, folder));
        throw Error(Cause::NoPermission, QStringLiteral("无法建立文件 %1：没有在文件夹 %2 中建立文件的权限。").arg(file, folder));
    }
}

} // namespace

void Connection::createFile(const QString &path)
{
    if (isOpen())
        throw Error(QString::fromUtf8(kOpenObject));
    if (QFileInfo::exists(path))
        throw Error(QStringLiteral("文件已存在：%1").arg(path));
    refuseUnwritableFolder(path);
    openSqlite(path, FileMode::Create);
    platform::make_owner_only(path);
}

namespace {

// A file replaced whole while its open waited for its lock (a restore onto
// it) is no longer the one at its name: it is let go and the file now there
// opened, a few times at most, so no connection works in a file replaced.
// The file replaced may read as no database meanwhile (the replacement clears
// its header), which is no damage of the set's.
constexpr int kReplacedReopens = 3;
thread_local int replacedReopens = 0;

bool replacedSinceOpened(sqlite3 *h)
{
    int moved = 0;
    return replacedReopens < kReplacedReopens && sqlite3_file_control(h, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK
           && moved != 0;
}

// One open again of a file replaced, counted while it runs.
struct Reopening {
    Reopening() { ++replacedReopens; }
    ~Reopening() { --replacedReopens; }
    Reopening(const Reopening &) = delete;
    Reopening &operator=(const Reopening &) = delete;
};

} // namespace

void Connection::openSqlite(const QString &path, FileMode mode)
{
    use_set_layer();
    set_layer_refusal(); // another open's, on this thread, is not this one's
    // The URI form with mode=rw refuses a missing file instead of creating an empty one.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (mode != FileMode::Create && !QFileInfo(absolute).isFile()) {
        // Missing, a folder in its place, or hidden by a folder this user
        // may not enter: each is its own cause.
        const Cause cause = file_cause(absolute, nullptr);
        throw Error(cause, QStringLiteral("数据库文件 %1 无法打开：%2").arg(absolute, cause_text(cause)));
    }
    // A connection that was open on a server before (选项 from a server set
    // to a file) takes the file's driver.
    if (QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).driverName() != QLatin1String("QSQLITE"))
        QSqlDatabase::removeDatabase(m_name);
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                      : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    const bool readOnly = mode == FileMode::ReadOnly || mode == FileMode::Inspect;
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI%1").arg(readOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
    // Even a read-only open makes the -wal and -shm files of a WAL file. A
    // file that has neither, so that no one has it open in WAL mode, is read
    // as it lies (immutable) and nothing appears beside it.
    const bool asItLies = mode == FileMode::Inspect && !QFileInfo::exists(absolute + QStringLiteral("-wal"))
                          && !QFileInfo::exists(absolute + QStringLiteral("-shm"));
    const char *uriMode = mode == FileMode::Create ? "?mode=rwc"
                          : asItLies               ? "?mode=ro&immutable=1"
                          : readOnly               ? "?mode=ro"
                                                   : "?mode=rw";
    db.setDatabaseName(QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/"))
                       + QLatin1String(uriMode)
                       + (m_vfs.isEmpty() ? QString() : QStringLiteral("&vfs=") + QString::fromLatin1(QUrl::toPercentEncoding(m_vfs))));
    // A damaged file names itself with its cause; other failures keep the
    // driver's code for the caller to tell.
    const auto cannotOpen = [&absolute](const QSqlError &why) {
        const Error failure(QStringLiteral("无法打开数据库文件：%1").arg(absolute), why);
        // Another program's lock outlasted the wait (a restore holding the
        // set whole): said in the program's words, naming that program.
        if (failure.transient())
            return file_failure(absolute, failure);
        if (failure.cause() != Cause::Damaged)
            return failure;
        return failure.retold(Cause::Damaged,
                              QStringLiteral("数据库文件 %1 无法打开：%2").arg(absolute, cause_text(Cause::Damaged)),
                              failure.detail());
    };
    if (!db.open()) {
        // This computer's lock file of a set whose folder does not keep its
        // programs apart could not be used: said as that.
        if (const QString refused = set_layer_refusal(); !refused.isEmpty())
            throw Error(Cause::NoHolderRecord, refused);
        throw cannotOpen(db.lastError());
    }
    sqlite3 *h = sqliteHandle(db);
    if (!h) {
        db.close();
        throw Error(QStringLiteral("无法打开数据库文件：%1").arg(absolute));
    }
    // Writers queue for the write lock, each as long as a server's save
    // waits for another desk's lock ([server] lock_timeout_ms).
    FileLockWait &wait = install_file_lock_wait(*this, h);
    wait.limitMs = serverSetting("lock_timeout_ms");
    wait.file = QFileInfo(absolute).canonicalFilePath();
    wait.writing = false;
    wait.waitedMs = 0;
    wait.arm(true);
    if (mode == FileMode::ReadWrite || mode == FileMode::ReadOnly) {
        try {
            refuse_if_asleep_in_a_save(absolute, h);
        } catch (...) {
            db.close();
            throw;
        }
    }
    // A file that is not a database fails here rather than at the first query.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        const QSqlError why = probe.lastError();
        probe.finish();
        const bool replaced = replacedSinceOpened(h);
        db.close();
        if (replaced) {
            const Reopening again;
            return openSqlite(path, mode);
        }
        throw cannotOpen(why);
    }
    probe.finish();
    if (readOnly) {
        // A second guard beside the open flags: even a statement the driver
        // would run through another path cannot write.
        probe.exec(QStringLiteral("pragma query_only=1"));
    } else {
        // Readers never block the writer and writers queue on the lock wait
        // instead of failing. What the switch answers is what the file now
        // is: a set that does not run in WAL mode is not worked in.
        const bool switched = probe.exec(QStringLiteral("pragma journal_mode=wal")) && probe.next()
                              && probe.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
        if (!switched) {
            const QSqlError why = probe.lastError();
            const QString answer = probe.isValid() ? probe.value(0).toString() : QString();
            probe.finish();
            const bool replaced = replacedSinceOpened(h);
            db.close();
            if (replaced) {
                const Reopening again;
                return openSqlite(path, mode);
            }
            if (why.isValid() && why.type() != QSqlError::NoError)
                throw cannotOpen(why);
            throw Error(Cause::NoWriteAheadLog,
                        QStringLiteral("数据库文件 %1 不能切换到本程序需要的预写日志（回答的日志方式是“%2”）。")
                            .arg(absolute, answer));
        }
    }
    probe.finish();
    if (replacedSinceOpened(h)) {
        db.close();
        const Reopening again;
        return openSqlite(path, mode);
    }
    if (mode == FileMode::ReadWrite || mode == FileMode::ReadOnly) {
        // Named in the record beside it while open: a second computer is refused.
        try {
            take_hold(*this, absolute, mode == FileMode::ReadWrite, h);
        } catch (...) {
            db.close();
            throw;
        }
        // Looked at again now that this program is named beside the set: a
        // move that began after the first look finds the set in use, or is
        // found here.
        if (mode == FileMode::ReadWrite) {
            try {
                look_at_move(absolute);
            } catch (...) {
                give_hold_back(*this);
                db.close();
                throw;
            }
        }
        // Whatever way a write takes (an autocommit statement, a pragma's
        // own write), it commits nothing into a set another computer took
        // over while this program was paused: its log here may be older than
        // what that computer wrote since.
        if (mode == FileMode::ReadWrite)
            sqlite3_commit_hook(
                h, [](void *conn) { return taken_over(*static_cast<const Connection *>(conn)) ? 1 : 0; }, this);
    }
    register_sql_functions(h);
    stop_statements_when_stopping(h);
    m_backend = Backend::SQLite;
    m_filePath = absolute;
    m_depth = 0;
}

} // namespace db
