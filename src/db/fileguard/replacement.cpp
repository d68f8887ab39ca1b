#include "db/fileguard/replacement.h"

#include "common/testgate.h"
#include "db/error.h"
#include "db/fileguard/filehold.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace db {

namespace {

common::TestGate<> &replacementGate()
{
    static common::TestGate<> gate;
    return gate;
}

common::TestGate<> &logMovedGate()
{
    static common::TestGate<> gate;
    return gate;
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QByteArray nameOf(const QString &path)
{
    return QFile::encodeName(path);
}

// Why the system refused to change a file (rename, remove, write), in the
// user's words.
QString refused(int error)
{
    switch (error) {
    case EPERM:
        return QStringLiteral("系统不允许改动它（它或它旁边的日志被设为不可改动，"
                              "或它的文件夹只许文件的主人改动文件而它属于另一个用户）");
    case EACCES: return QStringLiteral("没有改动它或它的文件夹的权限");
    case EBUSY: return QStringLiteral("它正被系统使用（例如它是一个挂载点）");
    case EROFS: return QStringLiteral("它所在的磁盘只能读，不能写");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘空间已满");
    case EEXIST: return QStringLiteral("这个名字上刚刚出现了另一个文件（另一个程序建立了它），没有替换它");
    default: return QStringLiteral("系统回答：%1").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

// A rename that never replaces what lies at `to`; 0 or the error.
int renameNoReplace(const QString &from, const QString &to)
{
    if (::renameat2(AT_FDCWD, nameOf(from).constData(), AT_FDCWD, nameOf(to).constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot promise it: looked at just before.
    struct stat info = {};
    if (::lstat(nameOf(to).constData(), &info) == 0)
        return EEXIST;
    return ::rename(nameOf(from).constData(), nameOf(to).constData()) == 0 ? 0 : errno;
}

void syncFolderOf(const QString &path)
{
    const int dir = ::open(nameOf(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// A file opened through SQLite's own file layer and locked as SQLite locks
// it: this program's other connections to the file meet the lock as other
// programs do, and closing it never drops a lock another connection of this
// program holds on the same file (SQLite keeps such a descriptor open).
class SqliteLock {
public:
    ~SqliteLock()
    {
        if (m_file && m_locked)
            m_file->pMethods->xUnlock(m_file, SQLITE_LOCK_NONE);
        if (m_handle)
            sqlite3_close_v2(m_handle);
    }

    // Opened to write, never through a link; why not when it could not be.
    QString open(const QString &path)
    {
        const int rc = sqlite3_open_v2(nameOf(path).constData(), &m_handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
        if (rc == SQLITE_OK && sqlite3_db_readonly(m_handle, "main") == 0
            && sqlite3_file_control(m_handle, "main", SQLITE_FCNTL_FILE_POINTER, &m_file) == SQLITE_OK && m_file
            && m_file->pMethods)
            return {};
        // SQLite opens a file it may not write to read only.
        if (::faccessat(AT_FDCWD, nameOf(path).constData(), W_OK, AT_EACCESS) != 0)
            return refused(errno);
        return QString::fromUtf8(m_handle ? sqlite3_errmsg(m_handle) : sqlite3_errstr(rc));
    }

    // SQLite's exclusive lock, asked for a moment as SQLite asks for it:
    // once asked (its pending lock), no program reads anew, and one that
    // reads briefly ends meanwhile; one that has the set open holds its
    // shared lock as long as it does, and is not waited for longer. True
    // when held; Error when the lock could not be asked for at all.
    bool lockExclusive(const QString &path)
    {
        constexpr int kTries = 50;
        bool shared = false;
        int rc = SQLITE_BUSY;
        for (int attempt = 0; attempt < kTries && (rc & 0xff) == SQLITE_BUSY; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!shared && (rc = m_file->pMethods->xLock(m_file, SQLITE_LOCK_SHARED)) != SQLITE_OK)
                continue;
            shared = true;
            if ((rc = m_file->pMethods->xLock(m_file, SQLITE_LOCK_EXCLUSIVE)) == SQLITE_OK) {
                m_locked = true;
                return true;
            }
        }
        m_file->pMethods->xUnlock(m_file, SQLITE_LOCK_NONE);
        if ((rc & 0xff) != SQLITE_BUSY)
            throw Error(QStringLiteral("文件 %1 无法锁定。").arg(shown(path)), QString::fromUtf8(sqlite3_errstr(rc)));
        return false;
    }

    bool moved() const
    {
        int moved = 0;
        return sqlite3_file_control(m_handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
    }

    void sync() const
    {
        if (m_file->pMethods->xSync(m_file, SQLITE_SYNC_FULL) != SQLITE_OK)
            throw Error(QStringLiteral("复制好的文件无法写到磁盘上。"));
    }

    // Over the header of a file no name keeps any more: what reads it
    // finds no database.
    void clearHeader() const
    {
        const QByteArray zeros(100, '\0');
        m_file->pMethods->xWrite(m_file, zeros.constData(), int(zeros.size()), 0);
    }

private:
    sqlite3 *m_handle = nullptr;
    sqlite3_file *m_file = nullptr;
    bool m_locked = false;
};

// A file beside the target moved out of the way under a name of its own
// and put back should the replacement fail.
struct Aside {
    QString path, aside;
};

// What a file is, whatever its name: its inode and, where the file system
// keeps it, its birth (an inode freed and handed out again is born anew).
QString identityOf(const QString &path)
{
    struct statx info = {};
    if (::statx(AT_FDCWD, nameOf(path).constData(), 0, STATX_INO | STATX_BTIME, &info) != 0)
        return {};
    const qint64 born = (info.stx_mask & STATX_BTIME) != 0
                            ? qint64(info.stx_btime.tv_sec) * 1000000000 + qint64(info.stx_btime.tv_nsec)
                            : 0;
    return QStringLiteral("%1-%2").arg(quint64(info.stx_ino)).arg(born);
}

// "-wal", "-journal": what lies beside a set that SQLite reads with it.
constexpr const char *kLogs[] = {"-wal", "-journal"};
constexpr QLatin1String kAsideMark(".replaced-");

// The name a log of `file` (at `path`) is moved to: the process, a random
// part, and the file it belongs to, so that whoever meets it later tells a
// log of the file at the set's name from one of a file replaced since.
QString asideName(const QString &path, const QString &file)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + kAsideMark
           + QStringLiteral("%1-%2-%3")
                 .arg(::getpid())
                 .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'))
                 .arg(identityOf(file));
}

// A log left aside by a replacement that did not end: of the file at the
// set's name, of a file replaced since, or named by a program that named no
// file (taken for the file's own, and never put back by a program, which
// cannot tell).
struct LeftAside {
    enum class Of { File, Replaced, Unnamed };
    Aside names;
    Of of = Of::Unnamed;
};

QList<LeftAside> leftAside(const QString &file)
{
    QList<LeftAside> found;
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    QString identity;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        for (const char *side : kLogs) {
            const QString prefix = QLatin1Char('.') + info.fileName() + QLatin1String(side) + kAsideMark;
            if (!name.startsWith(prefix))
                continue;
            // PID-RANDOM, then the file's identity (INODE-BIRTH) where named.
            const QStringList parts = name.mid(prefix.size()).split(QLatin1Char('-'));
            if (identity.isEmpty())
                identity = identityOf(file);
            const LeftAside::Of of = parts.size() != 4                                 ? LeftAside::Of::Unnamed
                                     : parts.mid(2).join(QLatin1Char('-')) == identity ? LeftAside::Of::File
                                                                                       : LeftAside::Of::Replaced;
            found.append({{info.absoluteFilePath() + QLatin1String(side), folder + QLatin1Char('/') + name}, of});
        }
    }
    return found;
}

bool lies(const QString &path)
{
    struct stat info = {};
    return ::lstat(nameOf(path).constData(), &info) == 0;
}

// What could not be put back, and how the clerk puts it back.
QString putBack(const QList<Aside> &moved)
{
    QString left;
    for (const Aside &a : moved)
        if (renameNoReplace(a.aside, a.path) != 0)
            left += QStringLiteral("%1 没有能够放回原处：它现在叫 %2，请把它改回原来的名字。").arg(shown(a.path), shown(a.aside));
    return left;
}

} // namespace

void place_new_file(const QString &copy, const QString &target)
{
    if (const int error = renameNoReplace(copy, target); error != 0)
        throw Error(QStringLiteral("复制好的文件无法改名为 %1：%2。").arg(shown(target), refused(error)));
    syncFolderOf(target);
}

struct FileReplacement::Parts {
    QString target, copy;
    SqliteLock copyLock, targetLock;
    // Taken first and given back first (members go in the reverse of this
    // order): a program waiting at the lock is let in only once the record
    // is given back, rather than meet the record's own lock held meanwhile.
    std::optional<WholeFileHold> record;
    bool held = false;
    bool lastName = false; // the target has no other name: replaced, it is gone
};

FileReplacement::FileReplacement(const QString &target, const QString &copy) : m(std::make_unique<Parts>())
{
    m->target = QFileInfo(target).absoluteFilePath();
    m->copy = copy;
    struct stat info = {};
    if (::lstat(nameOf(m->target).constData(), &info) != 0)
        throw Error(QStringLiteral("文件 %1 无法读取：%2。").arg(shown(m->target), refused(errno)));
    if (S_ISLNK(info.st_mode))
        throw Error(QStringLiteral("文件 %1 是一个符号链接（指向 %2）。本程序不经链接写入，也不替换链接："
                                   "请选别的文件名，或删除这个链接（只删除链接本身）后再试。")
                        .arg(shown(m->target), QFileInfo(m->target).symLinkTarget()));
    if (!S_ISREG(info.st_mode))
        throw Error(QStringLiteral("%1 不是普通文件，不能替换。").arg(shown(m->target)));
    m->record.emplace(m->target);
    if (const QString why = m->targetLock.open(m->target); !why.isEmpty())
        throw Error(QStringLiteral("文件 %1 不能改写：%2。").arg(shown(m->target), why));
    if (const QString why = m->copyLock.open(m->copy); !why.isEmpty())
        throw Error(QStringLiteral("复制好的文件 %1 不能改写：%2。").arg(shown(m->copy), why));
    m->held = m->targetLock.lockExclusive(m->target);
    // The copy's name is its own: nobody else has it.
    if (m->held && !m->copyLock.lockExclusive(m->copy))
        throw Error(QStringLiteral("复制好的文件 %1 正由另一个程序使用。").arg(shown(m->copy)));
}

FileReplacement::~FileReplacement() = default;

QString FileReplacement::openBy() const
{
    const QString who = in_use_by(m->target);
    if (!who.isEmpty() || m->held)
        return who;
    // Locked by nobody else this computer sees: a connection of this program.
    return QStringLiteral("本程序");
}

void FileReplacement::replace()
{
    if (!m->held)
        throw Error(QStringLiteral("文件 %1 正在使用，不能替换。").arg(shown(m->target)));
    // A log an earlier replacement of the set left aside (it could not put
    // it back, or the power failed before its rename) goes back first, the
    // file held whole meanwhile, so that a failure below leaves the set
    // with its last saves; one of a file replaced since is no log of this
    // set's. Whatever of them is left belongs to the file replaced below.
    QList<Aside> earlier;
    bool putBackEarlier = false;
    for (const LeftAside &left : leftAside(m->target)) {
        if (left.of == LeftAside::Of::Replaced)
            ::unlink(nameOf(left.names.aside).constData());
        else if (left.of == LeftAside::Of::Unnamed || lies(left.names.path)
                 || renameNoReplace(left.names.aside, left.names.path) != 0)
            earlier.append(left.names);
        else
            putBackEarlier = true;
    }
    if (putBackEarlier)
        syncFolderOf(m->target);
    replacementGate().pass();
    m->copyLock.sync();
    // What a failure leaves: the set as it was, or what the clerk must put back.
    const auto leftAsItWas = [](const QList<Aside> &moved) {
        const QString left = putBack(moved);
        return left.isEmpty() ? QStringLiteral("原来的文件和它的日志都没有改动。") : left;
    };
    struct stat info = {};
    if (m->targetLock.moved() || ::lstat(nameOf(m->target).constData(), &info) != 0)
        throw Error(QStringLiteral("文件 %1 在替换前被别的程序改名或删除了，没有替换它。").arg(shown(m->target)));
    m->lastName = info.st_nlink == 1;
    // The log and journal of the file replaced would be read with the copy
    // (SQLite reads a log beside a file whatever wrote it): out of the way
    // before the copy comes, back should it not come.
    QList<Aside> moved;
    for (const char *side : kLogs) {
        const QString path = m->target + QLatin1String(side);
        if (!lies(path))
            continue;
        const Aside a{path, asideName(path, m->target)};
        if (const int error = renameNoReplace(a.path, a.aside); error != 0)
            throw Error(QStringLiteral("文件 %1 无法移开：%2。").arg(shown(path), refused(error)) + leftAsItWas(moved));
        moved.append(a);
    }
    logMovedGate().pass();
    if (::rename(nameOf(m->copy).constData(), nameOf(m->target).constData()) != 0) {
        const int error = errno;
        throw Error(QStringLiteral("复制好的文件无法替换 %1：%2。").arg(shown(m->target), refused(error)) + leftAsItWas(moved));
    }
    syncFolderOf(m->target);
    // Still held, so nobody opens the copy with the old log's index beside it.
    for (const Aside &a : moved + earlier)
        ::unlink(nameOf(a.aside).constData());
    ::unlink(nameOf(m->target + QStringLiteral("-shm")).constData());
    if (m->lastName)
        m->targetLock.clearHeader();
}

void set_replacement_gate_for_tests(std::function<void()> gate)
{
    replacementGate().set(std::move(gate));
}

void set_log_moved_gate_for_tests(std::function<void()> gate)
{
    logMovedGate().set(std::move(gate));
}

QString log_aside(const QString &file)
{
    QString words;
    for (const LeftAside &left : leftAside(file)) {
        if (left.of == LeftAside::Of::Replaced)
            continue;
        const QString log = shown(left.names.path), aside = shown(left.names.aside);
        words += lies(left.names.path)
                     ? QStringLiteral("帐套的日志 %1 被移开以后（现在叫 %2：用备份替换这个帐套时移开的，替换没有完成），"
                                      "帐套又被别的程序打开过，旁边有了新的日志 %1。%2 中保存的数据不在帐套里，两个日志不能合在一起："
                                      "请不要删除 %2，请管理员处理后再打开帐套。")
                           .arg(log, aside)
                     : QStringLiteral("帐套的日志 %1 现在叫 %2：用备份替换这个帐套时移开了它，替换没有完成。"
                                      "帐套最近保存的数据在这个日志里，没有它打开帐套会缺少这些数据。"
                                      "请把 %2 改回原来的名字 %1 后再打开帐套。")
                           .arg(log, aside);
    }
    return words;
}

} // namespace db
