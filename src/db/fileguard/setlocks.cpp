#include "db/fileguard/setlocks.h"

#include "db/fileguard/thiscomputer.h"

#include <QFile>
#include <QList>
#include <QScopeGuard>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace db {

namespace {

// One line of the kernel's list of locks.
struct KernelLock {
    bool write = false;
    qint64 pid = 0;
    quint64 major = 0, minor = 0, inode = 0;
    qint64 start = 0, end = -1; // -1: to the end of the file
};

QList<KernelLock> kernelLocks()
{
    QList<KernelLock> out;
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : list.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // "1: POSIX ADVISORY WRITE pid maj:min:inode start end"; a waiter's line has "->".
        if (f.size() < 8 || f.at(1) == "->")
            continue;
        const QList<QByteArray> id = f.at(5).split(':');
        if (id.size() != 3)
            continue;
        KernelLock k;
        k.write = f.at(3) == "WRITE";
        k.pid = f.at(4).toLongLong();
        k.major = id.at(0).toULongLong(nullptr, 16);
        k.minor = id.at(1).toULongLong(nullptr, 16);
        k.inode = id.at(2).toULongLong();
        k.start = f.at(6).toLongLong();
        k.end = f.at(7) == "EOF" ? -1 : f.at(7).toLongLong();
        out << k;
    }
    return out;
}

struct FileId {
    bool there = false;
    quint64 major = 0, minor = 0, inode = 0;
};

// A file held by a descriptor that opens nothing of it (O_PATH): its inode
// stays the file's while held, so the number the list gives is the file's
// and no other file's made since (an index removed at a close and another
// made at once get one number in turn). Such a descriptor's close drops no
// lock this program holds on the file.
class Pinned {
public:
    explicit Pinned(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC))
    {
        struct stat info = {};
        if (m_fd >= 0 && ::fstat(m_fd, &info) == 0)
            id = {true, ::major(info.st_dev), ::minor(info.st_dev), quint64(info.st_ino)};
    }
    ~Pinned()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Pinned(const Pinned &) = delete;
    Pinned &operator=(const Pinned &) = delete;

    FileId id;

private:
    int m_fd;
};

bool on(const KernelLock &k, const FileId &id)
{
    return id.there && k.major == id.major && k.minor == id.minor && k.inode == id.inode;
}

bool covers(const KernelLock &k, qint64 from, qint64 to)
{
    return k.start <= to && (k.end < 0 || k.end >= from);
}

// SQLite's lock bytes: a file's pending, reserved and shared range; the
// write-ahead log index's write lock.
constexpr qint64 kPending = 0x40000000;
constexpr qint64 kSharedFirst = kPending + 2;
constexpr qint64 kSharedLast = kSharedFirst + 510 - 1;
constexpr qint64 kWalWriteLock = 120;
constexpr qint64 kWalRecoverLock = 122;

QString named(qint64 pid)
{
    const QString program = program_name(pid);
    return program.isEmpty() ? QStringLiteral("进程号 %1").arg(pid)
                             : QStringLiteral("%1，进程号 %2").arg(program).arg(pid);
}

// This process as the list numbers it: the list gives each process's
// number as seen where /proc was mounted, which may be another namespace
// of processes than this process's own (a container's).
qint64 listedSelf()
{
    char link[32] = {};
    const ssize_t n = ::readlink("/proc/self", link, sizeof link - 1);
    const qint64 listed = n > 0 ? QByteArray(link, int(n)).toLongLong() : 0;
    return listed > 0 ? listed : qint64(::getpid());
}

// The kernel hands its list out a page at a time, and a lock any program
// takes or lets go between two pages shifts the rest: a line may be missed
// (on a busy computer, a lock held throughout is missed in one read out of
// a few dozen). A holder not found in one reading is looked for in another.
constexpr int kReadings = 3;

// A set's file and its log's index, held while the list is read.
struct SetIds {
    FileId set, index;
};

// The first program other than this one whose lock `wanted` takes on the
// files of `file`, named.
template <class Wanted> QString holderOf(const QString &file, Wanted &&wanted)
{
    const qint64 me = listedSelf();
    const Pinned set(file), index(file + QStringLiteral("-shm"));
    const SetIds ids{set.id, index.id};
    if (!ids.set.there && !ids.index.there)
        return {};
    for (int reading = 0; reading < kReadings; ++reading)
        for (const KernelLock &k : kernelLocks())
            if (k.pid != me && k.pid > 0 && wanted(k, ids))
                return named(k.pid);
    return {};
}

// SQLite's shared lock of the file, asked through a handle of its own (so
// this program's other connections keep theirs) and `look` run while it is
// held; SQLite's answer (SQLITE_OK: held, and let go after `look`), or
// SQLITE_CANTOPEN when the file could not be opened.
int underSharedLock(const QString &file, const std::function<void()> &look)
{
    sqlite3 *handle = nullptr;
    const auto close = qScopeGuard([&handle] { sqlite3_close_v2(handle); });
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr)
        != SQLITE_OK)
        return SQLITE_CANTOPEN;
    sqlite3_file *f = nullptr;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
        return SQLITE_CANTOPEN;
    const int rc = f->pMethods->xLock(f, SQLITE_LOCK_SHARED);
    if (rc == SQLITE_OK) {
        const auto unlock = qScopeGuard([f] { f->pMethods->xUnlock(f, SQLITE_LOCK_NONE); });
        if (look)
            look();
    }
    return rc;
}

} // namespace

QString write_lock_holder(const QString &file)
{
    if (QString who = holderOf(file, [](const KernelLock &k, const SetIds &ids) {
            return k.write && on(k, ids.index) && covers(k, kWalWriteLock, kWalWriteLock);
        });
        !who.isEmpty())
        return who;
    if (QString who = holderOf(file, [](const KernelLock &k, const SetIds &ids) {
            return k.write && on(k, ids.set) && covers(k, kPending, kSharedLast);
        });
        !who.isEmpty())
        return who;
    return holderOf(file, [](const KernelLock &k, const SetIds &ids) { return on(k, ids.set) || on(k, ids.index); });
}

QString log_lock_holder(const QString &file)
{
    return holderOf(file, [](const KernelLock &k, const SetIds &ids) {
        return k.write && on(k, ids.index) && covers(k, kWalWriteLock, kWalRecoverLock);
    });
}

QString exclusive_lock_holder(const QString &file)
{
    return holderOf(file, [](const KernelLock &k, const SetIds &ids) {
        return k.write && on(k, ids.set) && covers(k, kSharedFirst, kSharedLast);
    });
}

bool look_while_readable(const QString &file, const std::function<void()> &look)
{
    return underSharedLock(file, look) == SQLITE_OK;
}

bool locked_against_reading(const QString &file)
{
    return (underSharedLock(file, {}) & 0xff) == SQLITE_BUSY;
}

} // namespace db
