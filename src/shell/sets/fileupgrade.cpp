// A file set's upgrade: one program at a time, under the upgrade's lock
// file; the room checked before anything is written, the whole copy beside
// the set made once, then the steps on a connection of the upgrade's own.
#include "shell/sets/fileupgrade.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/statistics.h"
#include "db/stop.h"
#include "db/upgrade/schema.h"
#include "db/upgrade/tempbeside.h"
#include "platform/diskroom.h"
#include "platform/endrequest.h"
#include "platform/paths.h"
#include "platform/ticker.h"
#include "shell/sets/accountset.h"
#include "shell/writes.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

QString copy_before_upgrade_path(const QString &path, int version)
{
    const QFileInfo info(path);
    const QString stem = info.dir().filePath(info.completeBaseName() + QStringLiteral(".step%1").arg(version));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString candidate = stem + suffix;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = stem + QStringLiteral("-%1").arg(n) + suffix;
    return candidate;
}

QString upgrade_lock_path(const QString &path)
{
    return path + QStringLiteral(".upgrading");
}

namespace {

// The lock of a file set's upgrade: one program at a time upgrades the set
// and makes its copy; another waits here (told as waiting) until it has
// ended, and stops waiting when the program is asked to end. The lock file
// names the copy of the upgrade under way.
class UpgradeLock {
public:
    UpgradeLock(const QString &file, const db::UpgradeListener &told) : m_path(upgrade_lock_path(file))
    {
        bool toldWaiting = false;
        for (;;) {
            m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (m_fd < 0)
                throw db::Error(db::Cause::UpgradeFailed,
                                QStringLiteral("升级帐套之前无法建立 %1，帐套没有升级，也没有改动。")
                                    .arg(QDir::toNativeSeparators(m_path))
                                    + (no_room_at(m_path) ? db::cause_text(db::Cause::DiskFull)
                                                          : db::cause_text(db::Cause::NoPermission)));
            while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
                if (errno != EWOULDBLOCK && errno != EINTR) {
                    ::close(m_fd);
                    throw db::Error(db::Cause::UpgradeFailed,
                                    QStringLiteral("升级帐套之前无法锁定 %1，帐套没有升级，也没有改动。")
                                        .arg(QDir::toNativeSeparators(m_path)));
                }
                if (!toldWaiting && told)
                    told({db::UpgradeProgress::Stage::Waiting, 0, 0, 0, 0, 0});
                toldWaiting = true;
                try {
                    db::throw_if_stopping();
                } catch (...) {
                    ::close(m_fd);
                    throw;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            // Should the file have been removed meanwhile (by hand), the lock
            // taken is of a file no other start opens: taken again on the
            // file that is there now.
            if (namesLockedFile())
                return;
            ::close(m_fd);
        }
    }
    ~UpgradeLock()
    {
        ::close(m_fd);
    }
    UpgradeLock(const UpgradeLock &) = delete;
    UpgradeLock &operator=(const UpgradeLock &) = delete;

    // The copy the upgrade under way made (or began): empty when none.
    QString recordedCopy() const
    {
        QFile f(m_path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QString name = QString::fromUtf8(f.readLine()).trimmed();
        return name.isEmpty() ? QString() : QFileInfo(m_path).dir().filePath(name);
    }
    // Noted before the copy is begun, so an interrupted start's copy is
    // found again, whole or in part.
    void recordCopy(const QString &copy)
    {
        const QByteArray line = QFileInfo(copy).fileName().toUtf8() + '\n';
        if (::ftruncate(m_fd, 0) != 0 || ::pwrite(m_fd, line.constData(), size_t(line.size()), 0) != line.size()
            || ::fsync(m_fd) != 0)
            throw db::Error(db::Cause::UpgradeFailed,
                            QStringLiteral("升级帐套之前无法写入 %1，帐套没有升级，也没有改动。")
                                    .arg(QDir::toNativeSeparators(m_path))
                                + (no_room_at(m_path) ? db::cause_text(db::Cause::DiskFull) : QString()));
    }
    // The set is up to date: no upgrade is under way any more, and the file
    // goes while it is still locked. A start that waited on it finds its
    // lock on a file no longer at the name and takes the lock again there.
    void finished()
    {
        if (namesLockedFile())
            ::unlink(QFile::encodeName(m_path).constData());
    }

private:
    bool namesLockedFile() const
    {
        struct stat held = {}, named = {};
        return ::fstat(m_fd, &held) == 0 && ::stat(QFile::encodeName(m_path).constData(), &named) == 0
               && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    }

    QString m_path;
    int m_fd = -1;
};

// Sizes as the user reads them.
QString sizeText(double bytes)
{
    constexpr double mb = 1024.0 * 1024.0;
    if (bytes >= 1024.0 * mb)
        return QStringLiteral("%1 GB").arg(bytes / (1024.0 * mb), 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(std::max(1.0, std::ceil(bytes / mb)), 0, 'f', 0);
}

// The set as it lies on the disk: the file and its write-ahead log.
qint64 setBytes(const QString &file)
{
    return QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size();
}

// An upgrade that would fill the disk halfway leaves the set as it was,
// but only after minutes of work and with the driver's words: it is
// refused before anything is written, with what it needs and what there is.
QString missingRoom(const QString &file, bool copied)
{
    const double needed = setBytes(file) * (copied ? kUpgradeRoomFactor - 1.0 : kUpgradeRoomFactor);
    const long long free = platform::free_bytes_at(file);
    if (free < 0 || double(free) >= needed + double(platform::kNoRoomBytes))
        return {};
    return QStringLiteral("磁盘空间不足：升级帐套需要约 %1 的空间，帐套所在的磁盘（%2）只有 %3 可用。"
                          "帐套没有升级，也没有改动。请腾出空间，或把帐套移到空间足够的磁盘上。")
        .arg(sizeText(needed), QDir::toNativeSeparators(QFileInfo(file).absolutePath()), sizeText(double(free)));
}

// Tells the copy's progress by the size its file has reached, until ended.
class CopyWatch {
public:
    CopyWatch(const QString &partial, qint64 total, const db::UpgradeListener &told)
    {
        if (!told)
            return;
        // Told once before the copy begins, so that a stop asked for on it
        // finds the copy under way.
        told({db::UpgradeProgress::Stage::Copying, 0, 0, 0, 0, total});
        m_ticker.emplace(std::chrono::milliseconds(200), [partial, total, told] {
            told({db::UpgradeProgress::Stage::Copying, 0, 0, 0, std::min(QFileInfo(partial).size(), total), total});
        });
    }

private:
    std::optional<platform::Ticker> m_ticker;
};

// The copy is read through SQLite, so rows still in a -wal file come along;
// it appears under its name only once whole. The file is opened as the
// upgrade opens it (VACUUM INTO writes its copy with the source's rights).
// A copy that cannot be made stops the upgrade before anything changed,
// and says why in the user's words; a stopped one leaves no part behind.
void copyBeforeUpgrade(const QString &file, const QString &copy, const db::UpgradeListener &told)
{
    const QString partial = copy + QStringLiteral(".new");
    const auto notCopied = [&](const QString &why, const QString &detail) {
        QFile::remove(partial);
        return db::Error(db::Cause::UpgradeFailed,
                         QStringLiteral("升级帐套之前无法把它复制为 %1，帐套没有升级。").arg(QDir::toNativeSeparators(copy))
                             + why,
                         detail);
    };
    QFile::remove(partial);
    if (QFileInfo(partial).exists() || QFileInfo(partial).isSymLink())
        throw notCopied(QStringLiteral("%1 已经存在，无法删除。").arg(QDir::toNativeSeparators(partial)), {});
    db::Connection source;
    source.openFile(file);
    try {
        const CopyWatch watch(partial, setBytes(file), told);
        // A file name goes as its bytes: a bound text is mended as stored
        // texts are, which would name another file.
        source.execute(QStringLiteral("vacuum into cast(? as text)"), {QFile::encodeName(partial)});
    } catch (const db::Error &e) {
        source.close();
        const QString words = e.detail().isEmpty() ? e.text() : e.detail();
        if (db::out_of_room(e, partial))
            throw notCopied(db::cause_text(db::Cause::DiskFull), words);
        throw notCopied({}, words);
    }
    source.close();
    platform::make_owner_only(partial);
    if (!QFile::rename(partial, copy))
        throw notCopied({}, {});
}

// A step that could not be applied leaves the set at the step before it;
// the whole copy made before the first step is the way back to the set as it
// was, with the program that used it.
QString wayBack(const QString &file, const QString &copy)
{
    return QStringLiteral("\n升级之前的帐套完整地保存在 %1。要回到升级之前：退出本程序，"
                          "把 %1 复制为 %2（替换现在的帐套文件），然后使用原来版本的程序。")
        .arg(QDir::toNativeSeparators(copy), QDir::toNativeSeparators(file));
}

// The step a file set records, read alone.
int recordedStep(const QString &file)
{
    db::Connection probe;
    probe.openFileToInspect(file);
    const int step = db::schema_version(probe);
    probe.close();
    return step;
}

// A file set's upgrade under its lock: the step is read again under it (a
// program that held it may have done the work), the room is checked, the
// copy is made once for the whole upgrade (an interrupted start's whole copy
// is kept, its part replaced), then the steps run on a connection of the
// upgrade's own.
} // namespace

void upgrade_file(const QString &file, const db::UpgradeListener &told)
{
    UpgradeLock lock(file, told);
    // The file was looked at before the lock; its step is read again under it.
    const int version = recordedStep(file);
    if (version >= db::latest_schema_version()) {
        lock.finished();
        return;
    }
    QString copy = lock.recordedCopy();
    const bool copied = !copy.isEmpty() && QFileInfo(copy).isFile();
    try {
        if (const QString refusal = missingRoom(file, copied); !refusal.isEmpty())
            throw db::Error(db::Cause::UpgradeFailed, refusal);
        if (!copied) {
            if (copy.isEmpty() || QFileInfo::exists(copy))
                copy = copy_before_upgrade_path(file, version);
            lock.recordCopy(copy);
            copyBeforeUpgrade(file, copy, told);
        }
    } catch (...) {
        // Nothing of an upgrade is left to find again.
        if (!copied)
            lock.finished();
        throw;
    }
    // SQLite's temporary files of the steps lie beside the set, where the room was counted.
    const db::TempFilesBeside temporary(QFileInfo(file).absolutePath());
    db::Connection conn;
    try {
        conn.openFileUnder(file, temporary.vfs());
        upgrade_account_set(conn, told);
        // The statistics the rebuilt tables lack, here rather than on the window's thread.
        db::gather_missing_statistics(conn, [&told](int done, int total) {
            db::throw_if_stopping();
            if (told)
                told({db::UpgradeProgress::Stage::Tidying, 0, 0, 0, done, total});
        });
    } catch (const db::Error &e) {
        conn.close();
        if (platform::end_requested() || e.cause() != db::Cause::UpgradeFailed)
            throw;
        throw e.retold(e.cause(), e.message() + wayBack(file, copy), e.detail());
    }
    conn.close();
    lock.finished();
}

QString missing_upgrade_room(const QString &file)
{
    return missingRoom(file, false);
}

int file_set_step(const QString &file)
{
    try {
        return recordedStep(file);
    } catch (const db::Error &) {
        return 0;
    }
}

} // namespace shell
