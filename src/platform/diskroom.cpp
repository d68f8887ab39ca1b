/*
 * Answers questions about disk room and write rights through statvfs and faccessat; room_for
 * builds on free_bytes_at, which first climbs to a folder that exists.
 */
#include "platform/diskroom.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

// The nearest folder of `path` that exists: a file not yet written has none.
QString existingFolder(const QString &path)
{
    QFileInfo info(path);
    QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // The size test ends the climb at "/", which is its own parent.
    while (!QFileInfo(folder).isDir() && folder.size() > 1)
        folder = QFileInfo(folder).absolutePath();
    return folder;
}

} // namespace

long long free_bytes_at(const QString &path)
{
    struct statvfs fs = {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(existingFolder(path)).constData(), &fs) != 0)
        return -1;
    // f_bavail leaves out the blocks kept for root, and f_frsize is the unit it counts in.
    return static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize);
}

bool room_for(const QString &path, long long bytes)
{
    const long long free = free_bytes_at(path);
    // A negative count is taken as 0, so the limit is at least 65536.
    return free < 0 || free >= std::max(bytes, 0LL) + kNoRoomBytes;
}

bool may_make_files_in(const QString &folder)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool read_only_at(const QString &path)
{
    struct statvfs info = {};
    return ::statvfs(QFile::encodeName(path).constData(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

} // namespace platform
