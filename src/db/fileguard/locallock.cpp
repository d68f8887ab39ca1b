#include "db/fileguard/locallock.h"

#include "db/fileguard/filecause.h"
#include "db/fileguard/recordfile.h"
#include "db/fileguard/thiscomputer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace db::locallock {

namespace {

// The local folders a lock file may lie in, the system's own for lock files
// first: each owned by root, so no other user can take it, and sticky where
// everyone may write, so no user removes or renames another's file there.
QString lockFolder()
{
    static const QString chosen = [] {
        for (const char *folder : {"/run/lock", "/var/lock", "/dev/shm", "/tmp"}) {
            struct stat info = {};
            struct statfs kind = {};
            if (::stat(folder, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != 0
                || ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)
                || ::statfs(folder, &kind) != 0
                || !shared_file_system_kind(static_cast<unsigned long>(kind.f_type)).isEmpty())
                continue;
            return QString::fromLatin1(folder);
        }
        return QString();
    }();
    return chosen;
}

// The set's real name: a link to it names the same set.
QString realName(const QString &file)
{
    const QByteArray given = QFile::encodeName(QFileInfo(file).absoluteFilePath());
    if (char *real = ::realpath(given.constData(), nullptr)) {
        const QString found = QFile::decodeName(real);
        std::free(real);
        return found;
    }
    // Not made yet: its folder's real name and its own.
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    if (char *real = ::realpath(folder.constData(), nullptr)) {
        const QString found = QFile::decodeName(real) + QLatin1Char('/') + QFileInfo(file).fileName();
        std::free(real);
        return found;
    }
    return {};
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The user `uid` may write the set `set`, and could damage it without the
// lock file anyway: its owner, root, or one its rights let write.
bool mayWrite(uid_t uid, const struct stat *set)
{
    if (uid == 0 || uid == ::geteuid())
        return true;
    if (!set)
        return false;
    if (uid == set->st_uid || (set->st_mode & S_IWOTH) != 0)
        return true;
    if ((set->st_mode & S_IWGRP) == 0)
        return false;
    std::array<char, 4096> buffer{};
    passwd entry = {};
    passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    if (found->pw_gid == set->st_gid)
        return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    for (int i = 0; i < count; ++i)
        if (groups[size_t(i)] == set->st_gid)
            return true;
    return false;
}

// Why what lies at the lock file's name is not one this computer's
// programs may lock for the set; empty when it is.
QString untrusted(const struct stat &info, const QString &path, const struct stat *set)
{
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("锁文件的位置 %1 上是一个文件夹或特殊文件，不是锁文件").arg(shown(path));
    if (info.st_nlink != 1)
        return QStringLiteral("锁文件 %1 有几个名字（有人为它建立了硬链接）").arg(shown(path));
    if (!mayWrite(info.st_uid, set))
        return QStringLiteral("锁文件 %1 是用户 %2 建立的，这个用户不能写这个帐套，本程序不能相信它的锁文件")
            .arg(shown(path), user_name(info.st_uid));
    return {};
}

// The system's refusal in the user's words.
QString systemWords(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return QStringLiteral("没有权限");
    case EROFS: return QStringLiteral("所在的磁盘只能读");
    case ENOSPC: return QStringLiteral("磁盘没有剩余空间");
    case EMFILE:
    case ENFILE: return QStringLiteral("打开的文件太多");
    default: return QStringLiteral("系统错误 %1").arg(error);
    }
}

QString refusedOpen(const QString &path, int error)
{
    struct stat info = {};
    const bool there = ::lstat(QFile::encodeName(path).constData(), &info) == 0;
    if (error == ELOOP || (there && S_ISLNK(info.st_mode)))
        return QStringLiteral("锁文件的位置 %1 上是一个符号链接，本程序不会通过它写任何文件").arg(shown(path));
    if (there && !S_ISREG(info.st_mode))
        return QStringLiteral("锁文件的位置 %1 上是一个文件夹或特殊文件，不是锁文件").arg(shown(path));
    if (there && error == EACCES)
        return QStringLiteral("没有读写锁文件 %1 的权限（它是用户 %2 的文件）").arg(shown(path), user_name(info.st_uid));
    return QStringLiteral("锁文件 %1 无法打开或建立：%2").arg(shown(path), systemWords(error));
}

// `why`, then why the set is not opened without the file and `remedy`.
QString refusal(const QString &why, const QString &remedy = QStringLiteral("请让管理员删除这个文件后再试。"))
{
    return why
           + QStringLiteral("。帐套所在的文件夹分不清这台电脑上各个程序的文件锁，本程序用这台电脑自己的锁文件让它们"
                            "不同时保存；没有它，两个程序可能同时保存而丢失数据：所以没有打开这个帐套，帐套没有改动。")
           + remedy;
}

QString beingRemoved(const QString &path)
{
    return refusal(QStringLiteral("锁文件 %1 一直没有能够打开（另一个程序正在删除它）").arg(shown(path)),
                   QStringLiteral("请稍后再试。"));
}

struct flock range(short type, off_t from, off_t count)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = from;
    lock.l_len = count;
    return lock;
}

} // namespace

bool needed(const QString &file)
{
    return !shared_file_system(file).isEmpty();
}

QString path_of(const QString &file)
{
    const QString folder = lockFolder();
    const QString real = realName(file);
    if (folder.isEmpty() || real.isEmpty())
        return {};
    struct stat info = {};
    if (::stat(QFile::encodeName(QFileInfo(real).absolutePath()).constData(), &info) != 0)
        return {};
    // A name of any length and any bytes, as a name of the lock folder.
    const QByteArray name = QCryptographicHash::hash(QFile::encodeName(QFileInfo(real).fileName()), QCryptographicHash::Sha256)
                                .toHex()
                                .left(32);
    return folder
           + QStringLiteral("/trevanta-%1-%2-%3.lock")
                 .arg(quint64(info.st_dev), 0, 16)
                 .arg(quint64(info.st_ino), 0, 16)
                 .arg(QString::fromLatin1(name));
}

std::unique_ptr<LockFile> LockFile::open(const QString &file, QString &why)
{
    const QString path = path_of(file);
    if (path.isEmpty()) {
        why = lockFolder().isEmpty()
                  ? refusal(QStringLiteral("这台电脑上没有可以放锁文件的本机文件夹（/run/lock）"),
                            QStringLiteral("请让管理员建立文件夹 /run/lock（属于 root，任何用户都可以在其中建立文件）后再试。"))
                  : refusal(QStringLiteral("帐套 %1 所在的文件夹无法读取").arg(shown(file)), {});
        return nullptr;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat set = {};
    const bool setThere = ::stat(QFile::encodeName(realName(file)).constData(), &set) == 0;
    // The one who removes the file holds its first byte only a moment.
    const qint64 until = recordfile::boot_clock_ms() + 2000;
    for (;;) {
        int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            // Made only where nothing lies at its name: whatever another
            // user put there is never written through.
            fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST && recordfile::boot_clock_ms() < until)
                continue;
            // Whatever the user's umask: every user of this computer who may
            // write the set locks it.
            if (fd >= 0)
                ::fchmod(fd, 0666);
        }
        if (fd < 0) {
            why = refusal(refusedOpen(path, errno));
            return nullptr;
        }
        recordfile::pass_record_gate(recordfile::Met::LockOpened);
        struct stat info = {};
        if (::fstat(fd, &info) != 0) {
            ::close(fd);
            why = refusal(QStringLiteral("无法读取锁文件 %1 的属性").arg(shown(path)));
            return nullptr;
        }
        // Removed by its last user after it was opened here: opened anew.
        if (S_ISREG(info.st_mode) && info.st_nlink == 0) {
            ::close(fd);
            if (recordfile::boot_clock_ms() < until)
                continue;
            why = beingRemoved(path);
            return nullptr;
        }
        if (const QString wrong = untrusted(info, path, setThere ? &set : nullptr); !wrong.isEmpty()) {
            ::close(fd);
            why = refusal(wrong);
            return nullptr;
        }
        const int refused = set_lock(fd, F_RDLCK, kOpenByte, 1);
        // Removed by its last user after it was opened here: opened anew.
        if (refused == 0 && recordfile::still_there(fd, path))
            return std::unique_ptr<LockFile>(new LockFile(fd, path));
        ::close(fd);
        if (refused != 0 && refused != EAGAIN && refused != EACCES && refused != EINTR) {
            why = refusal(QStringLiteral("锁文件 %1 无法锁定：%2").arg(shown(path), systemWords(refused)));
            return nullptr;
        }
        if (recordfile::boot_clock_ms() >= until) {
            why = beingRemoved(path);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LockFile::~LockFile()
{
    // The last description removes the file (where its user may): one that
    // opened it meanwhile finds it gone once it locks it, and makes another.
    if (set_lock(m_fd, F_WRLCK, kOpenByte, 1) == 0 && recordfile::still_there(m_fd, m_path))
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
}

int set_lock(int fd, short type, off_t from, off_t count)
{
    struct flock lock = range(type, from, count);
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

bool locked_by_another(int fd, short type, off_t from, off_t count)
{
    struct flock lock = range(type, from, count);
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

} // namespace db::locallock
