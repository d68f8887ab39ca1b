#include "db/fileguard/filecause.h"

#include "db/connection_parts.h"
#include "db/fileguard/holderrecord.h"
#include "db/fileguard/movehold.h"
#include "db/fileguard/replacement.h"
#include "db/fileguard/setlocks.h"
#include "db/lists/queryrows.h"
#include "db/schemasteps.h"
#include "db/stop.h"
#include "platform/diskroom.h"
#include "platform/endrequest.h"
#include "platform/paths.h"
#include "platform/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringList>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace db {

namespace {

// Checked with the rights the process works with (its effective user and
// capabilities), which are the ones its opens get.
bool allowed(const QString &path, int how)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), how, AT_EACCESS) == 0;
}

bool toldByFileSystem(Cause cause)
{
    return cause == Cause::FileMissing || cause == Cause::NotAFile || cause == Cause::NoPermission
           || cause == Cause::ReadOnlyDisk;
}

constexpr int kSqliteInterrupt = 9;

// SQLite's I/O errors about the write-ahead log's shared memory (its -shm
// file): opening, sizing, locking or mapping it.
bool sharedMemoryFailed(int extended)
{
    const int kind = extended >> 8;
    return (extended & 0xff) == 10 && kind >= 18 && kind <= 21;
}

// The file systems an account set may not lie on: a network's, or one run
// in user space. Each one's name as its user knows it.
struct SharedKind {
    unsigned long magic;
    const char *words;
};
constexpr SharedKind kSharedKinds[] = {
    {0x6969, "网络文件系统 NFS"},
    {0x517B, "Windows 共享文件夹（SMB）"},
    {0xFF534D42, "Windows 共享文件夹（CIFS）"},
    {0xFE534D42, "Windows 共享文件夹（SMB2/SMB3）"},
    {0x65735546, "用户空间文件系统 FUSE（例如 sshfs、网盘、加密文件夹、经 FUSE 挂载的 NTFS 分区）"},
    {0x5346414F, "网络文件系统 AFS"},
    {0x6B414653, "网络文件系统 AFS（kAFS）"},
    {0x73757245, "网络文件系统 Coda"},
    {0x01021997, "9P 共享文件夹（虚拟机或 WSL 的共享文件夹）"},
    {0x00C36400, "分布式文件系统 Ceph"},
    {0x564C, "NetWare 网络文件系统（NCP）"},
    {0x7461636F, "共享磁盘文件系统 OCFS2"},
    {0x01161970, "共享磁盘文件系统 GFS2"},
    {0x20030528, "分布式文件系统 OrangeFS"},
    {0x0BD00BD0, "分布式文件系统 Lustre"},
    {0x47504653, "分布式文件系统 GPFS"},
    {0x19830326, "分布式文件系统 BeeGFS"},
    {0x786F4256, "VirtualBox 共享文件夹"},
    {0xBACBACBC, "VMware 共享文件夹"},
};

QString realFolderOf(const QString &path)
{
    const QFileInfo info(path);
    const QString real = info.canonicalFilePath();
    return QFileInfo(real.isEmpty() ? info.absoluteFilePath() : real).absolutePath();
}

bool namedOwn(const QString &path)
{
    const QString folder = realFolderOf(path);
    for (const QString &own : own_folders()) {
        const QString real = QFileInfo(own).canonicalFilePath();
        const QString named = QDir::cleanPath(real.isEmpty() ? QFileInfo(own).absoluteFilePath() : real);
        if (folder == named || folder.startsWith(named.endsWith(QLatin1Char('/')) ? named : named + QLatin1Char('/')))
            return true;
    }
    return false;
}

// Another program that holds the file whole, named where this computer's
// list of locks names it.
QString wholeFileHolder(const QString &path)
{
    return lock_holder_text(exclusive_lock_holder(path));
}

// Another program's exclusive lock (a restore replacing the set holds one)
// is waited for as a save waits for another program's lock; a request to
// end stops the wait. Whether it is held is asked of the lock itself.
void waitForExclusiveLock(const QString &path)
{
    if (!locked_against_reading(path))
        return;
    const QString holder = wholeFileHolder(path);
    const int limitMs = serverSetting("lock_timeout_ms");
    bool held = true;
    {
        const WaitingFor words(holder + QStringLiteral("正在独占使用这个帐套文件，正在等它结束…"));
        run_waiting([&] {
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < limitMs && !platform::end_requested()) {
                if (!locked_against_reading(path)) {
                    held = false;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        });
    }
    if (held)
        throw Error(Cause::FileInUse, whole_file_held(path));
}

// Tries SQLite's write-ahead log on a scratch set of its own in the file's
// folder, removed with its log afterwards: a folder whose file system cannot
// map the log's shared memory (a FUSE mount with direct_io) or lock it is
// refused with that cause before the set itself is touched.
void checkWriteAheadLog(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString scratch = folder
                            + QStringLiteral("/.trevanta-probe-%1-%2")
                                  .arg(::getpid())
                                  .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    const QByteArray name = QFile::encodeName(scratch);
    sqlite3 *h = nullptr;
    int failed = SQLITE_OK;
    QString answer;
    QString said;
    if (sqlite3_open_v2(name.constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        == SQLITE_OK) {
        sqlite3_extended_result_codes(h, 1);
        sqlite3_stmt *mode = nullptr;
        if (sqlite3_exec(h, "pragma synchronous=off", nullptr, nullptr, nullptr) == SQLITE_OK
            && sqlite3_prepare_v2(h, "pragma journal_mode=wal", -1, &mode, nullptr) == SQLITE_OK
            && sqlite3_step(mode) == SQLITE_ROW)
            answer = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(mode, 0)));
        else
            failed = sqlite3_extended_errcode(h);
        sqlite3_finalize(mode);
        if (failed == SQLITE_OK && answer.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0
            && sqlite3_exec(h, "create table t(x); insert into t values (1); select count(*) from t", nullptr, nullptr,
                            nullptr)
                   != SQLITE_OK)
            failed = sqlite3_extended_errcode(h);
        if (failed != SQLITE_OK)
            said = QString::fromUtf8(sqlite3_errmsg(h));
    } else {
        failed = h ? sqlite3_extended_errcode(h) : SQLITE_CANTOPEN;
    }
    sqlite3_close_v2(h);
    for (const char *beside : {"", "-wal", "-shm", "-journal"})
        ::unlink(QByteArray(name + beside).constData());
    const int primary = failed & 0xff;
    // No right, no room: the checks that follow say those causes.
    if (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_PERM)
        return;
    if (primary == SQLITE_FULL)
        throw Error(Cause::DiskFull, cause_text(Cause::DiskFull));
    QString why;
    if (sharedMemoryFailed(failed))
        why = QStringLiteral("预写日志的共享内存文件（-shm）无法映射到内存，这个文件系统不支持（例如以 direct_io 方式挂载的 FUSE）");
    else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || (primary == SQLITE_IOERR && (failed >> 8) == 15))
        why = QStringLiteral("这个文件系统上的文件锁不能正常使用");
    else if (failed != SQLITE_OK)
        why = QStringLiteral("试用预写日志时出错（%1）").arg(said);
    else if (answer.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        why = QStringLiteral("切换到预写日志时，数据库回答的日志方式是“%1”").arg(answer);
    else
        return;
    throw Error(Cause::NoWriteAheadLog,
                QStringLiteral("帐套文件所在的文件夹 %1 不能使用本程序需要的预写日志：%2。请把帐套文件放在这台电脑自己的磁盘上。")
                    .arg(QDir::toNativeSeparators(folder), why));
}

// A log of the set lying aside (log_aside) is looked at again under SQLite's
// shared lock of the file: a replacement under way holds the file whole from
// before it moves the log aside until that log is gone, and is waited for as
// any program holding it whole; what lies aside then is no replacement's
// under way.
void refuseLogAside(const QString &path)
{
    if (log_aside(path).isEmpty())
        return;
    for (int look = 0;; ++look) {
        QString aside;
        if (!look_while_readable(path, [&] { aside = log_aside(path); })) {
            if (locked_against_reading(path)) {
                if (look > 0)
                    throw Error(Cause::FileInUse, whole_file_held(path));
                waitForExclusiveLock(path);
                continue;
            }
            // Not to be locked for another cause: looked at as it lies.
            aside = log_aside(path);
        }
        if (!aside.isEmpty())
            throw Error(Cause::LogAside, aside);
        return;
    }
}

} // namespace

QString whole_file_held(const QString &path)
{
    return wholeFileHolder(path)
           + QStringLiteral("正在独占使用这个帐套文件，等了 %1 秒它还没有放开。请等它结束（或关闭它）后再试。")
                 .arg((serverSetting("lock_timeout_ms") + 999) / 1000);
}

QString shared_file_system_kind(unsigned long magic)
{
    for (const SharedKind &kind : kSharedKinds)
        if (kind.magic == (magic & 0xFFFFFFFFul))
            return QString::fromUtf8(kind.words);
    return {};
}

QString shared_file_system(const QString &path)
{
    struct statfs info = {};
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    if (::statfs(name.constData(), &info) != 0
        && ::statfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info) != 0)
        return {};
    return shared_file_system_kind(static_cast<unsigned long>(info.f_type));
}

QStringList own_folders()
{
    QStringList folders;
    for (const QString &folder : platform::desk_value(QStringLiteral("files/own_folders")).split(QLatin1Char(':')))
        if (!folder.trimmed().isEmpty())
            folders << folder.trimmed();
    return folders;
}

QString shared_place(const QString &path)
{
    // A set to be made is judged by the nearest of its folders that is there.
    QString there = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo::exists(there) && QFileInfo(there).absolutePath() != there)
        there = QFileInfo(there).absolutePath();
    const QString kind = shared_file_system(there);
    if (kind.isEmpty() || namedOwn(QFileInfo(path).absoluteFilePath()))
        return {};
    const QString folder = QFileInfo(there).isDir() ? QFileInfo(there).canonicalFilePath() : realFolderOf(there);
    return QStringLiteral("它在%1上（文件夹 %2）。").arg(kind, QDir::toNativeSeparators(folder));
}

QString own_folder_way()
{
    return QStringLiteral("如果这个文件夹确实只属于这台电脑（例如经 FUSE 加密的个人文件夹），"
                          "请管理员在 %1 的 [files] own_folders 中写上它。")
        .arg(QDir::toNativeSeparators(platform::desk_settings_file()));
}

namespace {

// A set that lies, or would lie, on a file system not named this
// computer's own: where, why no set may lie there, and the way to name it.
void refuseSharedPlace(const QString &path)
{
    if (const QString where = shared_place(path); !where.isEmpty())
        throw Error(Cause::SharedFolder, where + cause_text(Cause::SharedFolder) + own_folder_way());
}

} // namespace

void look_before_reading(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo(absolute).isFile())
        return;
    try {
        refuseSharedPlace(absolute);
        look_at_move(absolute);
        look_at_holder(absolute);
        waitForExclusiveLock(absolute);
        refuseLogAside(absolute);
        if (may_work_in(absolute))
            checkWriteAheadLog(absolute);
    } catch (const Error &e) {
        throw file_failure(absolute, e);
    }
}

void look_before_making(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    try {
        refuseSharedPlace(absolute);
        if (platform::may_make_files_in(QFileInfo(absolute).absolutePath()))
            checkWriteAheadLog(absolute);
    } catch (const Error &e) {
        throw e.retold(e.cause(), QStringLiteral("帐套文件 %1 无法建立：%2").arg(QDir::toNativeSeparators(absolute), e.message()),
                       e.detail());
    }
}

bool may_work_in(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return allowed(absolute, R_OK | W_OK) && platform::may_make_files_in(QFileInfo(absolute).absolutePath());
}

namespace {

// A cause the failure names itself, which no look at the file overrules;
// Other where it names none of them.
Cause namedFileCause(const Error *failure)
{
    if (!failure)
        return Cause::Other;
    switch (failure->cause()) {
    case Cause::DiskFull:
    case Cause::Damaged:
    case Cause::DiskError:
    case Cause::NoPermission:
    case Cause::NotAFile:
    case Cause::FileMissing:
    case Cause::SharedFolder:
    case Cause::OtherComputer:
    case Cause::NoWriteAheadLog:
    case Cause::NoHolderRecord:
    case Cause::ReadOnlyDisk:
    case Cause::BeingMoved:
    case Cause::LogAside:
    case Cause::FileInUse: return failure->cause();
    default: return Cause::Other;
    }
}

// What the file system says of the file at `path` (each asked once, all
// before anything is judged), then the cause judged from that and the
// driver's failure. `room` takes whether its disk has room left.
Cause fileCauseAt(const QString &path, const Error *failure, bool *room = nullptr)
{
    struct stat info = {};
    const bool there = ::stat(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData(), &info) == 0;
    const int statError = there ? 0 : errno;
    const bool regular = there && S_ISREG(info.st_mode);
    const bool mayWork = regular && may_work_in(path);
    const bool readOnlyDisk = regular && platform::read_only_at(path);
    const bool hasRoom = platform::room_for(path, 0);
    if (room)
        *room = hasRoom;

    if (!there) {
        // A folder on the way that this user may not enter hides the file:
        // it is there, the right is missing.
        if (statError == EACCES)
            return Cause::NoPermission;
        if (statError == EIO)
            return Cause::DiskError;
        return Cause::FileMissing;
    }
    if (!regular)
        return Cause::NotAFile;
    if (!mayWork)
        return readOnlyDisk ? Cause::ReadOnlyDisk : Cause::NoPermission;
    if ((failure && failure->diskFull()) || !hasRoom)
        return Cause::DiskFull;
    if (failure && sharedMemoryFailed(failure->nativeCode().toInt()))
        return Cause::NoWriteAheadLog;
    if (failure && failure->ioError())
        return Cause::DiskError;
    const int code = failure ? failure->sqliteCode() : -1;
    if (code == 5 || code == 6) // SQLITE_BUSY, SQLITE_LOCKED: another program's lock outlasted the wait
        return Cause::FileInUse;
    if (code == 26 || code == 11) // SQLITE_NOTADB, SQLITE_CORRUPT
        return Cause::Damaged;
    if (code == 3 || code == 8 || code == 14) // SQLITE_PERM, SQLITE_READONLY, SQLITE_CANTOPEN
        return readOnlyDisk ? Cause::ReadOnlyDisk : Cause::NoPermission;
    return Cause::Other;
}

} // namespace

Cause file_cause(const QString &path, const Error *failure)
{
    const Cause named = namedFileCause(failure);
    return named != Cause::Other ? named : fileCauseAt(path, failure);
}

bool out_of_room(const Error &failure, const QString &path)
{
    return failure.diskFull() || (failure.ioError() && !platform::room_for(path, 0));
}

WriteFault write_fault(const Connection &conn, const Error &failure, bool lostMeanwhile)
{
    if (failure.cause() == Cause::CommitUnknown)
        return {Cause::CommitUnknown, {}, failure.logged()};
    if (failure.cause() == Cause::ConnectionLost || lostMeanwhile)
        return {Cause::ConnectionLost, {}, failure.logged()};
    // A server's file system is none of the desk's to ask.
    const bool file = conn.backend() == Backend::SQLite;
    bool room = true;
    Cause cause = namedFileCause(&failure);
    if (file && cause == Cause::Other)
        cause = fileCauseAt(conn.filePath(), &failure, &room);
    else if (file)
        room = platform::room_for(conn.filePath(), 0);
    // Doing it again cannot work until there is room (as out_of_room judges it).
    if (failure.diskFull() || (failure.ioError() && !room))
        return {Cause::DiskFull, {}, failure.logged()};
    // A damaged file, a failing disk, a file no longer writable: the cause in
    // the clerk's words, the driver's alone to the log where the failure
    // carries its cause's text already.
    if (file
        && (cause == Cause::Damaged || cause == Cause::DiskError || cause == Cause::NoPermission
            || cause == Cause::ReadOnlyDisk || cause == Cause::NoWriteAheadLog || cause == Cause::OtherComputer)) {
        // Taken over by another computer: its name is in the failure's own words.
        const QString said = cause == Cause::OtherComputer && failure.cause() == cause ? failure.message()
                                                                                        : cause_text(cause);
        return {cause, said,
                failure.cause() == cause && !failure.detail().isEmpty() ? failure.detail() : failure.logged()};
    }
    // A server that takes no writes (a standby named alone): nothing was written.
    if (failure.nativeCode() == QLatin1String("25006"))
        return {Cause::ReadOnly, cause_text(Cause::ReadOnly), failure.logged()};
    if (failure.cause() == Cause::LockTimeout)
        return {Cause::LockTimeout, failure.message(), failure.logged()};
    return {Cause::Other, {}, failure.logged()};
}

Error file_failure(const QString &path, const Error &failure)
{
    if (failure.toldForFile())
        return failure;
    Cause cause = failure.cause();
    QString words;
    QString detail = failure.detail();
    switch (cause) {
    case Cause::NotAccountSet:
    case Cause::UpgradeFailed:
    case Cause::SharedFolder:
    case Cause::OtherComputer:
    case Cause::NoWriteAheadLog:
    case Cause::NoHolderRecord:
    case Cause::BeingMoved:
    case Cause::LogAside:
    case Cause::FileInUse:
        // Causes whose own words say more than their cause's text.
        words = failure.message();
        break;
    case Cause::TooNew:
        words = cause_text(cause);
        detail = failure.text();
        break;
    default:
        cause = file_cause(path, &failure);
        words = cause_text(cause);
        if (cause == Cause::FileInUse) {
            if (!exclusive_lock_holder(path).isEmpty())
                words = whole_file_held(path);
            else if (const QString holder = write_lock_holder(path); !holder.isEmpty())
                words = QStringLiteral("另一个程序（%1）正在使用这个帐套文件，等待超过了时限。请等它结束后再试。").arg(holder);
        } else if (cause == Cause::Other) {
            words = QStringLiteral("打开帐套时出错。");
            detail = failure.text();
        } else if (toldByFileSystem(cause)) {
            // What the file system says needs no word of the driver's
            // ("unable to open database file").
            detail.clear();
        }
        break;
    }
    return failure
        .retold(cause, QStringLiteral("帐套文件 %1 无法打开：%2").arg(QDir::toNativeSeparators(path), words), detail)
        .toldForFile(true);
}

void check_file_usable(const QString &path)
{
    const Cause cause = file_cause(path, nullptr);
    if (cause != Cause::Other)
        throw file_failure(path, Error(cause, cause_text(cause)));
}

int check_account_set_file(const QString &path)
{
    look_before_reading(path);
    return inspect_account_set_file(path);
}

int inspect_account_set_file(const QString &path)
{
    int version = 0;
    bool hasCounters = false;
    try {
        Connection probe;
        probe.openFileToInspect(path);
        version = schema_version(probe);
        // The counters come with the first schema step.
        hasCounters =
            probe.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name='xh'")).toInt()
            > 0;
        if (version > 0 && hasCounters)
            check_pages(probe);
        probe.close();
    } catch (const Error &e) {
        throw file_failure(path, e);
    }
    // Opened for writing, such a file would be made into an account set:
    // a truncated set would look like an empty one, another program's data
    // would get our tables.
    if (version > 0 && hasCounters) {
        check_file_usable(path);
        return version;
    }
    if (QFileInfo(path).size() == 0)
        throw file_failure(path, Error(Cause::NotAccountSet,
                                       QStringLiteral("这个文件不是帐套文件：它是空的（0 字节），可能在复制时出了错，"
                                                      "或者在写入时被中断而截断了。如果有备份，请用备份文件替换它。")));
    throw file_failure(path, Error(Cause::NotAccountSet,
                                   QStringLiteral("这个文件不是帐套文件：它是一个数据库，但其中没有本程序的表"
                                                  "（可能是别的程序的数据库）。本程序没有改动它。")));
}

void open_account_set_to_read(Connection &conn, const QString &path)
{
    const int version = check_account_set_file(path);
    try {
        if (version > latest_schema_version())
            throw newer_set_error(version);
        conn.openFileReadOnly(path);
    } catch (const Error &e) {
        if (conn.isOpen())
            conn.close();
        throw file_failure(path, e);
    }
}

void check_pages(Connection &conn, int boundMs)
{
    sqlite3 *h = conn.backend() == Backend::SQLite ? sqliteHandle(conn.database()) : nullptr;
    if (!h)
        return;
    QElapsedTimer clock;
    clock.start();
    const auto deadline = [](void *data) -> int {
        const auto *bound = static_cast<const std::pair<QElapsedTimer *, int> *>(data);
        return bound->first->elapsed() > bound->second ? 1 : 0;
    };
    std::pair<QElapsedTimer *, int> bound{&clock, boundMs};
    // The engine keeps one progress handler: the check's bound stands in for
    // the stop of work while it runs, and the stop comes back after it.
    sqlite3_progress_handler(h, 1000, deadline, &bound);
    const auto stopAgain = qScopeGuard([h] { stop_statements_when_stopping(h); });
    QueryRows found;
    try {
        // One finding is enough to refuse the file, and ends the check.
        found = query_rows(conn, QStringLiteral("pragma quick_check(1)"));
    } catch (const Error &e) {
        // Past its bound: the pages not read yet are met when they are read.
        if (e.sqliteCode() == kSqliteInterrupt)
            return;
        throw;
    }
    QStringList findings;
    for (const QVariantList &row : found.rows)
        if (!row.isEmpty())
            findings << row.first().toString();
    if (findings != QStringList{QStringLiteral("ok")})
        throw Error(Cause::Damaged, cause_text(Cause::Damaged), findings.join(QLatin1Char('\n')));
}

} // namespace db
