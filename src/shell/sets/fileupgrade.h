#pragma once
// A file set's upgrade: the whole copy beside the set before the first
// step, one program at a time under the upgrade's lock, the room checked
// before anything is written (src/db/upgrade runs the steps).
#include "db/upgrade/schema.h"

#include <QString>

namespace shell {

// The set is brought up to date in place; before the first step a file set
// is copied beside itself, named with its step number, so the upgrade can be
// undone by hand. The copy's path for a file at `version`; the name is new.
QString copy_before_upgrade_path(const QString &path, int version);
// The file beside a file set that one program at a time holds (locked)
// while it upgrades the set; it names the copy made for the upgrade under
// way, so a start after an interrupted one makes no second copy. Empty once
// the set is up to date, and never removed: a lock file removed while a
// start waits on it would let a later start take a second lock.
QString upgrade_lock_path(const QString &path);
// How many times the set's size a file set's upgrade needs free beside it:
// at its peak the set's folder holds the set, its copy, the rebuilt tables,
// the write-ahead log and SQLite's temporary files (kept there, so that this
// counts them), 4.38 times the set (bench/README.md).
inline constexpr double kUpgradeRoomFactor = 3.4;
// Empty when the disk that holds the file set has that room; else what a
// start says: the room needed and the room there is.
QString missing_upgrade_room(const QString &file);

// The step a file set records, read alone; 0 for a file that cannot be
// read so (check_account_set_file then says why).
int file_set_step(const QString &file);
// Brings the file set up to date under its lock, telling `told` how far it
// has come; a step that fails says the way back to the copy.
void upgrade_file(const QString &file, const db::UpgradeListener &told);

} // namespace shell
