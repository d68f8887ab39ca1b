#pragma once
// Why an account-set file cannot be worked in, said in the user's words the
// same way wherever it is met: the start, the options' switch, file-dsn,
// the print program and every write.
#include "db/error.h"

#include <QString>
#include <QStringList>

namespace db {

class Connection;

// Why the file at `path` could not be opened, read or written: what the file
// system says of it first (missing, a folder in its place, no right to it or
// to a folder on its way, no room), then the driver's failure (disk full,
// I/O error, damaged, refused). Other when neither tells; a failure that
// already names a file's cause keeps it. cause_text says it.
Cause file_cause(const QString &path, const Error *failure);

// Whether a failure to write at `path` (a file, or the folder it goes in)
// came for want of room: the database says the disk is full, or an I/O
// error met a file system that has no room left.
bool out_of_room(const Error &failure, const QString &path);

// A failed write on conn, judged once for every write from what the failure
// and, on a file, the file system say. In this order: a lost COMMIT
// (CommitUnknown); a connection lost before it (ConnectionLost, also when
// `lostMeanwhile`: the write was sent again after a loss); a want of room
// (DiskFull, out_of_room); on a file, the file's own cause where it is one
// a write can meet (Damaged, DiskError, NoPermission, ReadOnlyDisk,
// NoWriteAheadLog, OtherComputer); a server that takes no writes
// (ReadOnly); another's lock outlasting the wait (LockTimeout); else Other.
struct WriteFault {
    Cause cause = Cause::Other;
    // The clerk's words of the cause, where the write says them (a file's
    // cause, ReadOnly, LockTimeout); empty for the others.
    QString words = {};
    // What goes to the log with it.
    QString logged = {};
};
WriteFault write_fault(const Connection &conn, const Error &failure, bool lostMeanwhile);

// Whether this user may read and write the file and make the files SQLite
// keeps beside it (-wal, -shm, a journal) in its folder.
bool may_work_in(const QString &path);

// The failure to open the account-set file at `path`, said by its cause:
// "帐套文件 … 无法打开：" and the cause's words (cause_text, or the
// failure's own words where it names a cause of its own: not an account
// set, the copy before an upgrade), with the driver's words as the detail
// where they add anything. A failure told so already comes back as it is.
Error file_failure(const QString &path, const Error &failure);

// Refuses, before the file is opened for work, what would fail there
// anyway: a file this user may not read and write, in a folder that takes
// no new file, or on a disk without room. Throws file_failure.
void check_file_usable(const QString &path);

// The kind of file system at `path` when it is one that an account set may
// not lie on (a network's, a user-space one: NFS, SMB/CIFS, FUSE and their
// kin), in the user's words; empty for a computer's own disk.
QString shared_file_system(const QString &path);
// The same by statfs's f_type (tests name each kind through it).
QString shared_file_system_kind(unsigned long magic);
// The folders the administrator names as this computer's own although they
// lie on such a file system (an encrypted home through FUSE): setting
// [files] own_folders of defaults.ini, folders separated by ':'.
QStringList own_folders();

// Where a set at `path` lies, or would lie once made, on such a file system
// not named this computer's own: "它在…上（文件夹 …）。"; empty otherwise.
// A path not there yet is judged by the nearest of its folders that is.
QString shared_place(const QString &path);
// How the administrator names such a folder this computer's own.
QString own_folder_way();

// Why the file at `path` could not be read for another program's lock
// that outlasted the wait (a restore holding the set whole): that program
// named where this computer's list of locks names it, and how long was
// waited, in the program's words, never SQLite's.
QString whole_file_held(const QString &path);

// What is looked at before a set is read at all, each refusing with its
// cause through file_failure and leaving the file and its folder as they
// were: a network or user-space file system not named this computer's own
// (Cause::SharedFolder); a set being moved to a server (Cause::BeingMoved,
// db/fileguard/movehold.h); a set another computer has open
// (Cause::OtherComputer, db/filehold.h); another program's exclusive lock,
// waited for as long as a save waits for another's lock, behind the wait
// window (Cause::FileInUse); a log of the set left aside by a replacement
// that did not end (Cause::LogAside, db/fileguard/replacement.h, log_aside);
// a folder in which SQLite's write-ahead log
// cannot work, tried on a scratch set of its own that is gone afterwards
// (Cause::NoWriteAheadLog). A file that is missing or may not be worked in
// is left to the checks that name those causes.
void look_before_reading(const QString &path);

// What is looked at before an account set is made at `path`, so that no
// door makes one where the start would refuse to open it, and nothing is
// made where it is refused: a network or user-space file system not named
// this computer's own (Cause::SharedFolder, judged by the nearest of its
// folders that is there); then, in a folder that is there, SQLite's
// write-ahead log tried as look_before_reading tries it
// (Cause::NoWriteAheadLog). Throws Error in the start's words after
// "帐套文件 … 无法建立：".
void look_before_making(const QString &path);

// Makes sure the file at `path` is an account set that can be worked in, by
// reading it only: nothing is written to it or made beside it. Refuses what
// opening it for work would meet (check_file_usable) and damaged pages
// (check_pages). Returns its schema version (which may be newer than the
// program's). Throws file_failure of the open's own failure, of
// Cause::NotAccountSet (an empty file, or a database without this program's
// tables) or of the cause found. look_before_reading comes first.
int check_account_set_file(const QString &path);
// The same without look_before_reading, for a caller that has just made it.
int inspect_account_set_file(const QString &path);

// Opens the account-set file at `path` for reading only, after the checks
// the start makes (check_account_set_file) and a refusal of a set newer than
// the program in the start's words: a file it refuses is never opened for
// anything but that look, so it stays byte for byte as it was. Throws
// file_failure.
void open_account_set_to_read(Connection &conn, const QString &path);

// SQLite's quick check of every page of the open file, bounded by
// kPageCheckMs: a set larger than it checks in that time is taken as it is
// (a damaged page is still met by the statement that reads it). Throws
// Error with Cause::Damaged and SQLite's findings as the detail.
inline constexpr int kPageCheckMs = 1000;
void check_pages(Connection &conn, int boundMs = kPageCheckMs);

} // namespace db
