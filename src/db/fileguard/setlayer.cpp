#include "db/fileguard/setlayer.h"

#include "db/fileguard/filecause.h"
#include "db/fileguard/filelayer.h"
#include "db/fileguard/locallock.h"

#include <QFile>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace db {

namespace {

using locallock::set_lock;

// SQLite's lock bytes, the same on the set's lock file as on the set: the
// set file's pending, reserved and shared range; the log index's locks (the
// writer's, the checkpointer's, the rebuilder's, the readers' marks) and
// its first opener's byte.
constexpr off_t kPending = 0x40000000;
constexpr off_t kReserved = kPending + 1;
constexpr off_t kSharedFirst = kPending + 2;
constexpr off_t kSharedSize = 510;
constexpr off_t kIndexLocks = 120;
constexpr off_t kFirstOpener = kIndexLocks + SQLITE_SHM_NLOCK;

thread_local QString refusedWhy;

sqlite3_vfs *lower = nullptr;
sqlite3_vfs layer;

// The log's index as one connection maps it (FILE-shm).
struct Index {
    int fd = -1;
    bool readOnly = false;
    bool unclaimed = false; // read only, and nobody made it: read without it
    std::string path;
    std::vector<std::pair<void *, size_t>> maps;
    std::vector<char *> regions;
};

// What a connection to a set kept apart by this computer's lock file holds.
struct Mirror {
    std::unique_ptr<locallock::LockFile> locks;
    std::string path;
    int level = SQLITE_LOCK_NONE;
    std::unique_ptr<Index> index;
};

struct LayerFile {
    filelayer::File file;
    Mirror *mirror;
};

Mirror &mirrorOf(sqlite3_file *f)
{
    return *reinterpret_cast<LayerFile *>(f)->mirror;
}

sqlite3_file *real(sqlite3_file *f)
{
    return filelayer::below(f);
}

// A lock another holds answers busy, and SQLite waits as for any lock.
int lockAnswer(int error, int otherwise)
{
    if (error == 0)
        return SQLITE_OK;
    return error == EAGAIN || error == EACCES || error == EINTR ? SQLITE_BUSY : otherwise;
}

// The set file's locks on the lock file, in the steps the engine takes them
// on the set: a reader asks the pending byte first, so that a writer waiting
// for the readers to go keeps new ones out.
int lockLocally(Mirror &m, int level)
{
    const int fd = m.locks->fd();
    if (m.level >= level)
        return SQLITE_OK;
    if (level == SQLITE_LOCK_SHARED) {
        if (const int e = set_lock(fd, F_RDLCK, kPending, 1))
            return lockAnswer(e, SQLITE_IOERR_LOCK);
        const int e = set_lock(fd, F_RDLCK, kSharedFirst, kSharedSize);
        set_lock(fd, F_UNLCK, kPending, 1);
        if (e != 0)
            return lockAnswer(e, SQLITE_IOERR_LOCK);
        m.level = SQLITE_LOCK_SHARED;
        return SQLITE_OK;
    }
    if (level == SQLITE_LOCK_EXCLUSIVE && m.level < SQLITE_LOCK_PENDING) {
        if (const int e = set_lock(fd, F_WRLCK, kPending, 1))
            return lockAnswer(e, SQLITE_IOERR_LOCK);
        m.level = SQLITE_LOCK_PENDING;
    }
    if (level == SQLITE_LOCK_RESERVED) {
        if (const int e = set_lock(fd, F_WRLCK, kReserved, 1))
            return lockAnswer(e, SQLITE_IOERR_LOCK);
        m.level = SQLITE_LOCK_RESERVED;
        return SQLITE_OK;
    }
    if (const int e = set_lock(fd, F_WRLCK, kSharedFirst, kSharedSize))
        return lockAnswer(e, SQLITE_IOERR_LOCK);
    m.level = SQLITE_LOCK_EXCLUSIVE;
    return SQLITE_OK;
}

// Down to `level` (shared or none), the index's bytes untouched.
void unlockLocally(Mirror &m, int level)
{
    const int fd = m.locks->fd();
    if (m.level <= level)
        return;
    if (m.level > SQLITE_LOCK_SHARED) {
        if (level == SQLITE_LOCK_SHARED)
            set_lock(fd, F_RDLCK, kSharedFirst, kSharedSize);
        // Pending then reserved: both bytes.
        set_lock(fd, F_UNLCK, kPending, 2);
    }
    if (level == SQLITE_LOCK_NONE)
        set_lock(fd, F_UNLCK, kSharedFirst, kSharedSize);
    m.level = level;
}

int fLock(sqlite3_file *f, int level)
{
    Mirror &m = mirrorOf(f);
    const int before = m.level;
    if (const int rc = lockLocally(m, level); rc != SQLITE_OK)
        return rc;
    const int rc = real(f)->pMethods->xLock(real(f), level);
    if (rc != SQLITE_OK) {
        // As the engine leaves it: an exclusive lock not had keeps the
        // pending one, which keeps new readers out until it is let go.
        if (level == SQLITE_LOCK_EXCLUSIVE && m.level == SQLITE_LOCK_EXCLUSIVE) {
            set_lock(m.locks->fd(), F_RDLCK, kSharedFirst, kSharedSize);
            m.level = SQLITE_LOCK_PENDING;
        } else if (level != SQLITE_LOCK_EXCLUSIVE) {
            unlockLocally(m, before);
        }
    }
    return rc;
}

int fUnlock(sqlite3_file *f, int level)
{
    const int rc = real(f)->pMethods->xUnlock(real(f), level);
    unlockLocally(mirrorOf(f), level);
    return rc;
}

int fCheckReservedLock(sqlite3_file *f, int *out)
{
    const int rc = real(f)->pMethods->xCheckReservedLock(real(f), out);
    if (rc == SQLITE_OK && !*out) {
        const Mirror &m = mirrorOf(f);
        *out = m.level > SQLITE_LOCK_SHARED || locallock::locked_by_another(m.locks->fd(), F_WRLCK, kReserved, 1);
    }
    return rc;
}

void dropIndex(Mirror &m, bool remove)
{
    Index &ix = *m.index;
    for (const auto &[at, length] : ix.maps)
        ::munmap(at, length);
    set_lock(m.locks->fd(), F_UNLCK, kIndexLocks, SQLITE_SHM_NLOCK + 1);
    // Its own description: its locks on the index go with it.
    ::close(ix.fd);
    if (remove)
        ::unlink(ix.path.c_str());
    m.index.reset();
}

// The index's first opener makes it anew (empties it, so that its first
// read builds it from the log): the first of this computer's programs, by
// the lock file, while no other computer holds the index open, by the
// index's own byte where the folder shows another computer's locks. One
// that finds another making it now is told busy and asks again.
int claimIndex(Mirror &m)
{
    Index &ix = *m.index;
    const int local = m.locks->fd();
    const bool first = set_lock(local, F_WRLCK, kFirstOpener, 1) == 0;
    if (!first && set_lock(local, F_RDLCK, kFirstOpener, 1) != 0)
        return SQLITE_BUSY;
    const auto refused = [&](int rc) {
        set_lock(local, F_UNLCK, kFirstOpener, 1);
        return rc;
    };
    struct flock other = {};
    other.l_type = F_WRLCK;
    other.l_whence = SEEK_SET;
    other.l_start = kFirstOpener;
    other.l_len = 1;
    if (::fcntl(ix.fd, F_OFD_GETLK, &other) != 0)
        return refused(SQLITE_IOERR_LOCK);
    if (other.l_type == F_WRLCK)
        return refused(SQLITE_BUSY);
    if (first && other.l_type == F_UNLCK) {
        if (ix.readOnly) {
            ix.unclaimed = true;
            return refused(SQLITE_READONLY_CANTINIT);
        }
        if (set_lock(ix.fd, F_WRLCK, kFirstOpener, 1) != 0)
            return refused(SQLITE_BUSY);
        // Three bytes, short of a header, as the engine leaves it.
        int cut;
        do
            cut = ::ftruncate(ix.fd, 3);
        while (cut != 0 && errno == EINTR);
        if (cut != 0)
            return refused(SQLITE_IOERR_SHMOPEN);
    }
    if (set_lock(ix.fd, F_RDLCK, kFirstOpener, 1) != 0)
        return refused(SQLITE_BUSY);
    if (first)
        set_lock(local, F_RDLCK, kFirstOpener, 1);
    ix.unclaimed = false;
    return SQLITE_OK;
}

int openIndex(Mirror &m)
{
    auto ix = std::make_unique<Index>();
    ix->path = m.path + "-shm";
    struct stat set = {};
    if (::stat(m.path.c_str(), &set) != 0)
        return SQLITE_IOERR_FSTAT;
    ix->fd = ::open(ix->path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, set.st_mode & 0777);
    if (ix->fd < 0) {
        ix->fd = ::open(ix->path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (ix->fd < 0)
            return SQLITE_CANTOPEN;
        ix->readOnly = true;
    } else if (::geteuid() == 0) {
        // Made by root for a set of another user: that user's, as the set.
        [[maybe_unused]] const int owned = ::fchown(ix->fd, set.st_uid, set.st_gid);
    }
    m.index = std::move(ix);
    const int rc = claimIndex(m);
    if (rc != SQLITE_OK && !m.index->unclaimed)
        dropIndex(m, false);
    return rc;
}

int regionsPerMap(int size)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > size ? int(page / size) : 1;
}

int fShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    Mirror &m = mirrorOf(f);
    *out = nullptr;
    if (!m.index) {
        if (const int rc = openIndex(m); rc != SQLITE_OK)
            return rc;
    } else if (m.index->unclaimed) {
        if (const int rc = claimIndex(m); rc != SQLITE_OK)
            return rc;
    }
    Index &ix = *m.index;
    const int perMap = regionsPerMap(size);
    const int wanted = ((region + perMap) / perMap) * perMap;
    if (int(ix.regions.size()) < wanted) {
        const off_t bytes = off_t(wanted) * size;
        struct stat info = {};
        if (::fstat(ix.fd, &info) != 0)
            return SQLITE_IOERR_SHMSIZE;
        if (info.st_size < bytes) {
            if (!extend)
                return ix.readOnly ? SQLITE_READONLY : SQLITE_OK;
            // A byte written at the end of each new page makes the system
            // give it now, rather than fail a later write into the map.
            constexpr off_t kPage = 4096;
            for (off_t page = info.st_size / kPage; page < bytes / kPage; ++page)
                if (::pwrite(ix.fd, "", 1, page * kPage + kPage - 1) != 1)
                    return SQLITE_IOERR_SHMSIZE;
        }
        while (int(ix.regions.size()) < wanted) {
            const size_t length = size_t(size) * size_t(perMap);
            void *at = ::mmap(nullptr, length, ix.readOnly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, ix.fd,
                              off_t(size) * off_t(ix.regions.size()));
            if (at == MAP_FAILED)
                return SQLITE_IOERR_SHMMAP;
            ix.maps.emplace_back(at, length);
            for (int i = 0; i < perMap; ++i)
                ix.regions.push_back(static_cast<char *>(at) + size_t(size) * size_t(i));
        }
    }
    if (region < int(ix.regions.size()))
        *out = ix.regions[size_t(region)];
    return ix.readOnly ? SQLITE_READONLY : SQLITE_OK;
}

int fShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    Mirror &m = mirrorOf(f);
    if (!m.index)
        return SQLITE_IOERR_SHMLOCK;
    const int local = m.locks->fd();
    const off_t at = kIndexLocks + offset;
    if (flags & SQLITE_SHM_UNLOCK) {
        set_lock(local, F_UNLCK, at, n);
        set_lock(m.index->fd, F_UNLCK, at, n);
        return SQLITE_OK;
    }
    const short type = (flags & SQLITE_SHM_SHARED) ? F_RDLCK : F_WRLCK;
    if (set_lock(local, type, at, n) != 0)
        return SQLITE_BUSY;
    if (set_lock(m.index->fd, type, at, n) != 0) {
        set_lock(local, F_UNLCK, at, n);
        return SQLITE_BUSY;
    }
    return SQLITE_OK;
}

void fShmBarrier(sqlite3_file *)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

int fShmUnmap(sqlite3_file *f, int deleteFlag)
{
    Mirror &m = mirrorOf(f);
    if (m.index)
        dropIndex(m, deleteFlag != 0);
    return SQLITE_OK;
}

int fClose(sqlite3_file *f)
{
    auto *own = reinterpret_cast<LayerFile *>(f);
    std::unique_ptr<Mirror> m(own->mirror);
    own->mirror = nullptr;
    if (m->index)
        dropIndex(*m, false);
    // The set's own locks go with its close; the lock file's after them.
    return real(f)->pMethods->xClose(real(f));
}

const sqlite3_io_methods *mirroring()
{
    static const sqlite3_io_methods methods = [] {
        sqlite3_io_methods mm = filelayer::passing(3);
        mm.xClose = fClose;
        mm.xLock = fLock;
        mm.xUnlock = fUnlock;
        mm.xCheckReservedLock = fCheckReservedLock;
        mm.xShmMap = fShmMap;
        mm.xShmLock = fShmLock;
        mm.xShmBarrier = fShmBarrier;
        mm.xShmUnmap = fShmUnmap;
        return mm;
    }();
    return &methods;
}

// A set whose folder's file system is not this computer's own kernel's.
bool keptApartLocally(const char *name)
{
    struct statfs info = {};
    if (::statfs(name, &info) != 0) {
        const std::string path(name);
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || ::statfs(path.substr(0, slash + 1).c_str(), &info) != 0)
            return false;
    }
    return !shared_file_system_kind(static_cast<unsigned long>(info.f_type)).isEmpty();
}

int layerOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    // The engine's own file, its own methods: on this computer's own disk
    // nothing stands between SQLite and it.
    if (!name || (flags & SQLITE_OPEN_MAIN_DB) == 0 || sqlite3_uri_boolean(name, "immutable", 0)
        || !keptApartLocally(name))
        return lower->xOpen(lower, name, file, flags, outFlags);
    auto *own = reinterpret_cast<LayerFile *>(file);
    own->file.head.pMethods = nullptr;
    own->file.real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + sizeof(LayerFile));
    own->mirror = nullptr;
    const int rc = lower->xOpen(lower, name, own->file.real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (own->file.real->pMethods)
            own->file.real->pMethods->xClose(own->file.real);
        return rc;
    }
    auto m = std::make_unique<Mirror>();
    QString why;
    m->locks = locallock::LockFile::open(QFile::decodeName(name), why);
    if (!m->locks) {
        own->file.real->pMethods->xClose(own->file.real);
        refusedWhy = why;
        return SQLITE_CANTOPEN;
    }
    m->path = name;
    own->mirror = m.release();
    own->file.head.pMethods = mirroring();
    return SQLITE_OK;
}

void install()
{
    lower = sqlite3_vfs_find(nullptr);
    if (!lower)
        return;
    // The engine's own calls but the open, which read nothing of the layer
    // they are handed but the longest path it takes.
    layer = *lower;
    layer.pNext = nullptr;
    layer.zName = "trevanta";
    layer.szOsFile = int(sizeof(LayerFile)) + lower->szOsFile;
    layer.xOpen = layerOpen;
    sqlite3_vfs_register(&layer, 1);
}

// Every program that opens a set opens it through the file engine, whose
// object brings this one in: the layer is SQLite's default before main().
[[maybe_unused]] const bool installed = (use_set_layer(), true);

} // namespace

void use_set_layer()
{
    static std::once_flag once;
    std::call_once(once, install);
}

QString set_layer_refusal()
{
    return std::exchange(refusedWhy, QString());
}

} // namespace db
