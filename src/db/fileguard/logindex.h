#pragma once
// The write-ahead log's index (FILE-shm) of a set another computer had: that
// computer may have stopped with its locks still held (asleep, its locks
// passed on by a shared folder), so this program is not the log's first
// opener and SQLite would trust the index as this computer's mapping shows
// it, which may lack that computer's last saves; written after it, they
// would be overwritten and their numbers handed out again.
#include <QString>

struct sqlite3;
struct sqlite3_file;

namespace db {

// The index as connection `handle` reaches it, held under the locks SQLite
// rebuilds it under (the writer's, the checkpointer's, the rebuilder's)
// while this lives: `clear` makes the first read rebuild it from the log
// itself. Busy when another holds one: a computer stopped part-way through
// a save or a checkpoint. Nothing to hold where there is no index yet.
class LogIndexHold {
public:
    explicit LogIndexHold(sqlite3 *handle);
    ~LogIndexHold();
    LogIndexHold(const LogIndexHold &) = delete;
    LogIndexHold &operator=(const LogIndexHold &) = delete;
    bool busy() const { return m_busy; }
    void clear();

private:
    sqlite3_file *m_file = nullptr;
    unsigned char volatile *m_index = nullptr;
    bool m_locked = false;
    bool m_busy = false;
};

// Another computer's program holds the log's write lock (or the
// checkpointer's): asleep part-way through a save, when the set's record
// says it stopped. Asked through `handle` before its first read, or through
// a connection of its own (closed through SQLite, which keeps the locks this
// program's other connections hold on the file); false where no index lies.
bool log_writer_holds(const QString &file, sqlite3 *handle = nullptr);

} // namespace db
