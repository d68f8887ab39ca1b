#pragma once
// Who holds SQLite's locks on an account-set file on this computer, read
// from the kernel's list of locks, never by opening the file to read:
// closing such a descriptor of it would drop the locks SQLite holds in this
// process. The file and its log's index are held meanwhile by descriptors
// that open nothing of them (O_PATH), so that a number in the list is
// theirs and not a file's made since under a number freed.
// Another computer's locks are not in that list. The list names; whether a
// lock is held is asked of the lock itself (locked_against_reading): the
// kernel hands the list out a page at a time, and a line may be missed
// while other programs take and let go of locks.
#include <QString>

#include <functional>

namespace db {

// Another program of this computer that holds the file's write lock (or,
// failing that, any lock of it): "程序名，进程号 N"; empty when none is
// seen (another computer's locks are not).
QString write_lock_holder(const QString &file);
// Another program of this computer that holds the file locked so that it
// cannot even be read (an exclusive lock); empty when none does.
QString exclusive_lock_holder(const QString &file);
// Whether another program (or another connection of this one) holds the
// file locked so that it cannot even be read, asked as SQLite asks: its
// shared lock tried and let go at once, through SQLite's own file layer,
// which keeps the locks this program's other connections hold.
bool locked_against_reading(const QString &file);
// Runs `look` while this program holds SQLite's shared lock on the file, so
// that no program holds it whole meanwhile (a replacement of the set holds
// it so from before it moves the set's log aside until that log is gone);
// false, without running it, when the lock could not be had.
bool look_while_readable(const QString &file, const std::function<void()> &look);
// Another program of this computer that holds a lock of the log's index
// that a save, a checkpoint or the index's rebuild holds alone (its
// writer's, checkpointer's or rebuilder's); empty when none is seen.
QString log_lock_holder(const QString &file);

} // namespace db
