#include "db/upgrade/tempbeside.h"

#include "db/error.h"
#include "db/fileguard/filelayer.h"
#include "db/stop.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>

#include <sqlite3.h>

namespace db {

struct TempFilesBeside::Layer {
    sqlite3_vfs vfs{};
    sqlite3_vfs *base = nullptr;
    std::string name;
    std::string folder;
    std::mutex mutex;
    // A file keeps the name it was opened under for as long as it is open.
    std::deque<std::string> names;
};

namespace {

using Layer = TempFilesBeside::Layer;

sqlite3_vfs *base(sqlite3_vfs *v)
{
    return static_cast<Layer *>(v->pAppData)->base;
}

// A file opened through the layer: the base layer's file lies right behind
// it, and every call but a read of the set goes straight to it.
struct LayerFile {
    filelayer::File file;
    bool theSet;
};

// A statement that is one long step of the engine (the DROP of a big table
// reads every page it frees) looks at no interrupt until it ends: a read of
// the set fails once the program is asked to end, so the statement fails
// and its transaction rolls back. An I/O error, not an interrupt, so the
// engine takes nothing it holds in its cache on trust afterwards.
int fRead(sqlite3_file *f, void *out, int amount, sqlite3_int64 offset)
{
    if (reinterpret_cast<LayerFile *>(f)->theSet && stopping())
        return SQLITE_IOERR_READ;
    return filelayer::below(f)->pMethods->xRead(filelayer::below(f), out, amount, offset);
}

// The layer's methods of each version the base layer's files may have.
const sqlite3_io_methods *methodsOf(int version)
{
    static const auto methods = [] {
        std::array<sqlite3_io_methods, 3> all{};
        for (int v = 1; v <= 3; ++v) {
            all[size_t(v - 1)] = filelayer::passing(v);
            all[size_t(v - 1)].xRead = fRead;
        }
        return all;
    }();
    return &methods[size_t(std::clamp(version, 1, 3) - 1)];
}

int xOpen(sqlite3_vfs *v, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *layer = static_cast<Layer *>(v->pAppData);
    auto *own = reinterpret_cast<LayerFile *>(file);
    own->file.head.pMethods = nullptr;
    own->file.real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + sizeof(LayerFile));
    own->theSet = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const char *given = name; // the set itself, its journal and its write-ahead log
    if (!name) {
        const std::lock_guard<std::mutex> lock(layer->mutex);
        std::string path = layer->folder + "/.trevanta-temp-"
                           + QByteArray::number(QRandomGenerator::global()->generate64(), 16).toStdString();
        path.push_back('\0'); // SQLite reads a temporary file's name to a second NUL
        layer->names.push_back(std::move(path));
        given = layer->names.back().c_str();
        // Named here, the file is still SQLite's temporary one: removed as soon as it is open.
        flags |= SQLITE_OPEN_DELETEONCLOSE;
    }
    const int rc = layer->base->xOpen(layer->base, given, own->file.real, flags, outFlags);
    // A file whose methods are set is closed through them, opened or not.
    if (own->file.real->pMethods)
        own->file.head.pMethods = methodsOf(own->file.real->pMethods->iVersion);
    return rc;
}

int xDelete(sqlite3_vfs *v, const char *name, int syncDir)
{
    return base(v)->xDelete(base(v), name, syncDir);
}

int xAccess(sqlite3_vfs *v, const char *name, int flags, int *out)
{
    return base(v)->xAccess(base(v), name, flags, out);
}

int xFullPathname(sqlite3_vfs *v, const char *name, int size, char *out)
{
    return base(v)->xFullPathname(base(v), name, size, out);
}

void *xDlOpen(sqlite3_vfs *v, const char *name)
{
    return base(v)->xDlOpen(base(v), name);
}

void xDlError(sqlite3_vfs *v, int size, char *out)
{
    base(v)->xDlError(base(v), size, out);
}

void (*xDlSym(sqlite3_vfs *v, void *handle, const char *symbol))(void)
{
    return base(v)->xDlSym(base(v), handle, symbol);
}

void xDlClose(sqlite3_vfs *v, void *handle)
{
    base(v)->xDlClose(base(v), handle);
}

int xRandomness(sqlite3_vfs *v, int size, char *out)
{
    return base(v)->xRandomness(base(v), size, out);
}

int xSleep(sqlite3_vfs *v, int microseconds)
{
    return base(v)->xSleep(base(v), microseconds);
}

int xCurrentTime(sqlite3_vfs *v, double *out)
{
    return base(v)->xCurrentTime(base(v), out);
}

int xGetLastError(sqlite3_vfs *v, int size, char *out)
{
    return base(v)->xGetLastError(base(v), size, out);
}

int xCurrentTimeInt64(sqlite3_vfs *v, sqlite3_int64 *out)
{
    return base(v)->xCurrentTimeInt64(base(v), out);
}

std::atomic<int> layers{0};

} // namespace

TempFilesBeside::TempFilesBeside(const QString &folder) : m_layer(std::make_unique<Layer>())
{
    Layer &l = *m_layer;
    l.base = sqlite3_vfs_find(nullptr);
    if (!l.base)
        throw Error(QStringLiteral("SQLite 没有可用的文件系统层。"));
    l.folder = QFile::encodeName(folder).toStdString();
    l.name = "trevanta-beside-" + std::to_string(++layers);
    l.vfs.iVersion = 2;
    l.vfs.szOsFile = int(sizeof(LayerFile)) + l.base->szOsFile;
    l.vfs.mxPathname = l.base->mxPathname;
    l.vfs.zName = l.name.c_str();
    l.vfs.pAppData = &l;
    l.vfs.xOpen = xOpen;
    l.vfs.xDelete = xDelete;
    l.vfs.xAccess = xAccess;
    l.vfs.xFullPathname = xFullPathname;
    l.vfs.xDlOpen = xDlOpen;
    l.vfs.xDlError = xDlError;
    l.vfs.xDlSym = xDlSym;
    l.vfs.xDlClose = xDlClose;
    l.vfs.xRandomness = xRandomness;
    l.vfs.xSleep = xSleep;
    l.vfs.xCurrentTime = xCurrentTime;
    l.vfs.xGetLastError = xGetLastError;
    l.vfs.xCurrentTimeInt64 = l.base->iVersion >= 2 && l.base->xCurrentTimeInt64 ? xCurrentTimeInt64 : nullptr;
    sqlite3_vfs_register(&l.vfs, 0);
}

TempFilesBeside::~TempFilesBeside()
{
    sqlite3_vfs_unregister(&m_layer->vfs);
}

QString TempFilesBeside::vfs() const
{
    return QString::fromStdString(m_layer->name);
}

} // namespace db
