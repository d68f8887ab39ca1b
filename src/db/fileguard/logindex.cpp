#include "db/fileguard/logindex.h"


#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace db {

namespace {

constexpr int kIndexPage = 32768;
constexpr int kLocks = 3;    // write, checkpoint, recover
constexpr int kHeaders = 96; // two copies of the 48-byte header

} // namespace

LogIndexHold::LogIndexHold(sqlite3 *handle)
{
    if (!handle || sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &m_file) != SQLITE_OK || !m_file
        || !m_file->pMethods || m_file->pMethods->iVersion < 2 || !m_file->pMethods->xShmMap)
        return;
    void volatile *index = nullptr;
    if (m_file->pMethods->xShmMap(m_file, 0, kIndexPage, 0, &index) != SQLITE_OK || !index)
        return; // no index yet: the first read builds it
    m_index = static_cast<unsigned char volatile *>(index);
    m_locked = m_file->pMethods->xShmLock(m_file, 0, kLocks, SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE) == SQLITE_OK;
    m_busy = !m_locked;
}

LogIndexHold::~LogIndexHold()
{
    if (m_locked)
        m_file->pMethods->xShmLock(m_file, 0, kLocks, SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE);
}

void LogIndexHold::clear()
{
    if (!m_locked)
        return;
    // Both copies of the header unset: the next reader rebuilds the index.
    for (int i = 0; i < kHeaders; ++i)
        m_index[i] = 0;
    m_file->pMethods->xShmBarrier(m_file);
}

bool log_writer_holds(const QString &file, sqlite3 *handle)
{
    if (handle)
        return LogIndexHold(handle).busy();
    if (!QFileInfo::exists(file + QStringLiteral("-shm")))
        return false;
    sqlite3 *own = nullptr;
    bool busy = false;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr)
        == SQLITE_OK) {
        busy = LogIndexHold(own).busy();
        // Mapped here, not by its log (it read nothing): let go here, or
        // its lock on the index would outlive the connection.
        sqlite3_file *mapped = nullptr;
        if (sqlite3_file_control(own, "main", SQLITE_FCNTL_FILE_POINTER, &mapped) == SQLITE_OK && mapped
            && mapped->pMethods && mapped->pMethods->iVersion >= 2 && mapped->pMethods->xShmUnmap)
            mapped->pMethods->xShmUnmap(mapped, 0);
    }
    sqlite3_close_v2(own);
    return busy;
}

} // namespace db
