// A test's files are thrown away when it ends, so waiting for the machine's
// disk to confirm a write (fsync, fdatasync: SQLite's commits, the registry's
// saves, the save marks) buys nothing there and makes parallel tests queue on
// the one disk. The test executables answer those calls themselves, for
// every library of the process, on the machine's disk; on the file systems
// tests make (a small tmpfs standing for a full disk, FUSE mounts) they stay
// the system's, whose errors the tests read. Nothing a process sees of its
// own or another's files changes; programs the tests start keep every wait.
// TREVANTA_TEST_DISK_WAITS=keep keeps them all (a test of what a power cut
// leaves, a measure of what they cost), and so does the test process while
// a testsupport::RealDiskWaits lives (a test that bounds the window's
// pauses: the window's own flushes are in them).
#include "disk_waits.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <linux/magic.h>
#include <sys/vfs.h>

namespace {

std::atomic<int> realWaits{0};

bool on_the_machines_disk(int fd)
{
    static const bool keep = [] {
        const char *given = std::getenv("TREVANTA_TEST_DISK_WAITS");
        return given && std::strcmp(given, "keep") == 0;
    }();
    if (keep || realWaits > 0)
        return false;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2, ext3 and ext4 alike
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

using Sync = int (*)(int);

int system_call(const char *name, int fd)
{
    const auto real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, name));
    return real ? real(fd) : 0;
}

} // namespace

testsupport::RealDiskWaits::RealDiskWaits()
{
    ++realWaits;
}

testsupport::RealDiskWaits::~RealDiskWaits()
{
    --realWaits;
}

extern "C" int fsync(int fd)
{
    return on_the_machines_disk(fd) ? 0 : system_call("fsync", fd);
}

extern "C" int fdatasync(int fd)
{
    return on_the_machines_disk(fd) ? 0 : system_call("fdatasync", fd);
}
