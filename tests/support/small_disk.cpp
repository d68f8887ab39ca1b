/*
 * Mounts a tmpfs for the life of the object and fills it on request. The constructor either sets
 * m_mounted or leaves a reason in m_why. fillLeaving looks at neither, so a test has to check
 * why() first, or the filler grows on whatever file system holds the directory.
 */
#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

SmallDisk::SmallDisk(const QString &at) : m_at(at)
{
    QDir().mkpath(at);
    if (::geteuid() != 0) {
        m_why = QStringLiteral("mounting a small file system needs root");
        return;
    }
    if (::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, "size=8m,mode=0700") != 0) {
        m_why = QStringLiteral("cannot mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    // Detaching works even while files on the disk are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_at).constData(), MNT_DETACH);
}

bool SmallDisk::fillLeaving(qint64 leftBytes)
{
    const QString name = m_at + QStringLiteral("/filler");
    {
        QFile filler(name);
        // Unbuffered, so a full disk shows in the result of write itself; appending lets a later
        // call take up the space the last one left free.
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }
    // Asked of the file as written: the writer's own size would flush first, fail and say 0.
    return QFile::resize(name, std::max<qint64>(QFileInfo(name).size() - leftBytes, 0));
}

} // namespace testsupport
