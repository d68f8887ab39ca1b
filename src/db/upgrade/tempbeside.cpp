#include "db/upgrade/tempbeside.h"

#include "db/error.h"

#include <QFile>
#include <QRandomGenerator>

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

int xOpen(sqlite3_vfs *v, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *layer = static_cast<Layer *>(v->pAppData);
    if (name) // the set itself, its journal and its write-ahead log
        return layer->base->xOpen(layer->base, name, file, flags, outFlags);
    const char *given = nullptr;
    {
        const std::lock_guard<std::mutex> lock(layer->mutex);
        std::string path = layer->folder + "/.trevanta-temp-"
                           + QByteArray::number(QRandomGenerator::global()->generate64(), 16).toStdString();
        path.push_back('\0'); // SQLite reads a temporary file's name to a second NUL
        layer->names.push_back(std::move(path));
        given = layer->names.back().c_str();
    }
    // Named here, the file is still SQLite's temporary one: removed as soon as it is open.
    return layer->base->xOpen(layer->base, given, file, flags | SQLITE_OPEN_DELETEONCLOSE, outFlags);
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
    l.vfs.szOsFile = l.base->szOsFile;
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
