/*
 * Forwards SQLite's file calls to the file underneath. SQLite calls a method with the outer file;
 * the forwarder swaps in the one `below` finds, calls the same method from that file's own table
 * and hands back its result unchanged. `passing` gathers the forwarders into a table. Nothing is
 * kept here between calls, so `real` must be set before the first one arrives.
 */
#include "db/fileguard/filelayer.h"

#include <algorithm>

namespace db::filelayer {

namespace {

// Closes the lower file only; the outer `File` is neither freed nor reset.
int fClose(sqlite3_file *f)
{
    return below(f)->pMethods->xClose(below(f));
}
int fRead(sqlite3_file *f, void *out, int amount, sqlite3_int64 offset)
{
    return below(f)->pMethods->xRead(below(f), out, amount, offset);
}
int fWrite(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset)
{
    return below(f)->pMethods->xWrite(below(f), data, amount, offset);
}
int fTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return below(f)->pMethods->xTruncate(below(f), size);
}
int fSync(sqlite3_file *f, int flags)
{
    return below(f)->pMethods->xSync(below(f), flags);
}
int fFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return below(f)->pMethods->xFileSize(below(f), size);
}
int fLock(sqlite3_file *f, int level)
{
    return below(f)->pMethods->xLock(below(f), level);
}
int fUnlock(sqlite3_file *f, int level)
{
    return below(f)->pMethods->xUnlock(below(f), level);
}
int fCheckReservedLock(sqlite3_file *f, int *out)
{
    return below(f)->pMethods->xCheckReservedLock(below(f), out);
}
int fFileControl(sqlite3_file *f, int op, void *arg)
{
    return below(f)->pMethods->xFileControl(below(f), op, arg);
}
int fSectorSize(sqlite3_file *f)
{
    return below(f)->pMethods->xSectorSize(below(f));
}
int fDeviceCharacteristics(sqlite3_file *f)
{
    return below(f)->pMethods->xDeviceCharacteristics(below(f));
}
int fShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    return below(f)->pMethods->xShmMap(below(f), region, size, extend, out);
}
int fShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return below(f)->pMethods->xShmLock(below(f), offset, n, flags);
}
void fShmBarrier(sqlite3_file *f)
{
    below(f)->pMethods->xShmBarrier(below(f));
}
int fShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return below(f)->pMethods->xShmUnmap(below(f), deleteFlag);
}
int fFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return below(f)->pMethods->xFetch(below(f), offset, amount, out);
}
int fUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
{
    return below(f)->pMethods->xUnfetch(below(f), offset, page);
}

} // namespace

// `version` must not exceed the lower file's own `iVersion`: the forwarders call its methods
// without a null check. Out-of-range values are clamped, so 0 gives 1 and 4 gives 3.
sqlite3_io_methods passing(int version)
{
    sqlite3_io_methods m = {std::clamp(version, 1, 3), fClose, fRead, fWrite, fTruncate, fSync, fFileSize, fLock, fUnlock,
                            fCheckReservedLock, fFileControl, fSectorSize, fDeviceCharacteristics, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr};
    // SQLite needs these four for a write-ahead log's shared index; at version 1 they stay null.
    if (m.iVersion >= 2) {
        m.xShmMap = fShmMap;
        m.xShmLock = fShmLock;
        m.xShmBarrier = fShmBarrier;
        m.xShmUnmap = fShmUnmap;
    }
    // Version 3 gets both blocks, since each version extends the one before.
    if (m.iVersion >= 3) {
        m.xFetch = fFetch;
        m.xUnfetch = fUnfetch;
    }
    // Returned by value: the caller's copy must outlive every open file whose `pMethods` points to
    // it.
    return m;
}

} // namespace db::filelayer
