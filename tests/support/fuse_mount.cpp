/*
 * Mounts a folder a second time through bindfs for the lifetime of an object. The constructor does
 * not throw on failure but records a reason, which the test reads to decide between skipping and
 * failing.
 */
#include "fuse_mount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/mount.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr long kFuseMagic = 0x65735546;

bool onFuse(const QString &path)
{
    struct statfs info = {};
    // A path that statfs cannot examine counts as not mounted.
    return ::statfs(QFile::encodeName(path).constData(), &info) == 0 && info.f_type == kFuseMagic;
}

} // namespace

FuseMount::FuseMount(const QString &source, const QString &at, const QStringList &options) : m_at(at)
{
    QDir().mkpath(at);
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        m_why = QStringLiteral("no /dev/fuse on this machine: FUSE mounts cannot be made");
        return;
    }
    // Set only once /dev/fuse is known to exist, so a machine without it leads to a skip even
    // under CI.
    m_mustWork = qEnvironmentVariable("CI") == QLatin1String("true");
    const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
    if (bindfs.isEmpty()) {
        m_why = QStringLiteral("bindfs is not installed (scripts/setup installs it)");
        return;
    }
    QStringList arguments;
    if (!options.isEmpty())
        arguments << QStringLiteral("-o") << options.join(QLatin1Char(','));
    arguments << source << at;
    QProcess mount;
    mount.start(bindfs, arguments);
    // A zero exit code is not enough: the folder itself must now report the FUSE file system type.
    if (!mount.waitForFinished(30000) || mount.exitCode() != 0 || !onFuse(at)) {
        m_why = QStringLiteral("bindfs could not mount %1: %2").arg(at, QString::fromLocal8Bit(mount.readAllStandardError()));
        return;
    }
    m_mounted = true;
}

FuseMount::~FuseMount()
{
    // A detaching unmount succeeds even while files below the folder are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_at).constData(), MNT_DETACH);
}

} // namespace testsupport
