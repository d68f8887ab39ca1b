#pragma once
// A file put in a set's place whole (a restore, a backup onto a file that is
// there): a finished copy beside the target takes its name. Nobody may have
// the target open meanwhile, and nobody may open it between the last look at
// who has it and the rename: a program that did would go on in the file
// replaced, or write its log beside the new one, which SQLite would then read
// as the new file's own. A rename that fails leaves the target, its log and
// its index as they were.
#include <QString>

#include <functional>
#include <memory>

namespace db {

// Puts the finished copy at `target`'s name where nothing lies there (a file
// made meanwhile at that name is never replaced), and makes the name durable.
// Throws Error naming why it could not.
void place_new_file(const QString &copy, const QString &target);

// Holds `target` for its replacement by `copy` (a finished file beside it),
// from before the last look at who has it to the end of the rename:
// - the record beside it, as db::WholeFileHold takes it (another computer
//   that has the set open refuses it; one asleep with it open finds it taken
//   over, should it wake);
// - SQLite's exclusive lock on the target and on the copy, as SQLite itself
//   takes it: no program reads or writes either meanwhile, this one included
//   (its settler too), nor another whose locks reach this computer. An opener
//   waits at the lock, or is refused as by any program's exclusive lock; one
//   that had the set open holds SQLite's shared lock, so the hold does not
//   get it and openBy() names who has it.
// Throws Error when the target is a link (never written through nor
// replaced), no plain file, or cannot be written by this program.
class FileReplacement {
public:
    FileReplacement(const QString &target, const QString &copy);
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // Who has the target open despite the hold, in the user's words ("本程序"
    // for a connection of this one); empty when nobody does.
    QString openBy() const;

    // The copy, synced, takes the target's name. The target's log (-wal)
    // and journal are moved aside first and back should the rename fail, so a
    // failure leaves the set as it was (Error naming why); a log an earlier
    // replacement left aside (log_aside) goes back before. Once the copy is
    // in place the old logs and index go, and the file replaced, where no
    // other name keeps it, loses its header: a program that had it open
    // unseen (opened, holding no lock) finds no database there, instead of
    // writing into a log beside the new file.
    void replace();

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};

// Why the set `file` may not be opened while a log of it (-wal, -journal)
// lies aside under the name a replacement gave it
// (.NAME-wal.replaced-PID-XXXXXXXX-INODE-BIRTH: a replacement whose log
// could not be put back, or a power failure between the log's move and the
// rename): the set lacks its last saves until the log is back. The words
// name where it lies and the name it goes back to; empty when no log of the
// file now at the set's name lies aside (one of a file replaced since is
// none of this set's). A log named by a program that named no file is
// taken for the file's own. The replacement of the set puts such a log back
// itself, holding the set whole (FileReplacement::replace).
QString log_aside(const QString &file);

// Tests only: called by replace() after the last look at who has the set,
// before the set's log is moved aside and the copy renamed (empty: none).
void set_replacement_gate_for_tests(std::function<void()> gate);
// Tests only: called by replace() once the target's log is aside, before the
// copy's rename (a power failure there leaves the log aside).
void set_log_moved_gate_for_tests(std::function<void()> gate);

} // namespace db
