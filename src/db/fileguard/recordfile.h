#pragma once
// The records the program keeps beside a file set (who holds it, who moves
// it): a small file of name=value lines padded to one size, so that one
// write replaces it whole and a reader never meets half of it. A record is
// never followed through a link, and made only where nothing lies at its
// name. Its bytes are locked with locks of the open file description, which
// the kernel drops when the program ends however it ends.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <sys/types.h>
#include <functional>
#include <utility>

namespace db::recordfile {

inline constexpr qsizetype kBytes = 1024;

// name=value lines, a value on one line and cut at `longest` bytes, padded.
QByteArray padded(const QList<std::pair<const char *, QString>> &fields, qsizetype longest);
// A record's values by name.
QHash<QByteArray, QString> values(const QByteArray &bytes);
// What an open record holds from its start.
QByteArray read_at(int fd);
// The record at `path` as it lies now, read through a descriptor of its
// own; empty when there is none or what lies there is no plain file.
QByteArray read(const QString &path);
// The descriptor still names the file at `path` (no other program removed
// or replaced it meanwhile).
bool still_there(int fd, const QString &path);
// A set's name as the records know it: the same for every way to it.
QString canonical(const QString &file);
// Milliseconds of the boot clock, which goes on while a computer sleeps:
// a record's times are judged by it.
qint64 boot_clock_ms();
// Locks byte `byte` (F_RDLCK, F_WRLCK) or lets it go (F_UNLCK), trying for
// up to `waitMs`.
bool lock_byte(int fd, off_t byte, short type, int waitMs);

// A record opened, or made where nothing lies at its name, with byte `byte`
// locked to write and the file still under its name. Unmade: it could not
// be made (`error`); NotOurs: what lies there is no plain file of one name
// (a link, a folder, another name's file) or cannot be opened (`error`);
// Busy: another holds the byte past `waitMs`, one total for the whole open.
struct Opened {
    enum class Fate { Locked, Unmade, NotOurs, Busy };
    Fate fate = Fate::Busy;
    int fd = -1;
    int error = 0;
};
Opened open_locked(const QString &path, off_t byte, int waitMs);

// The moments after which another program of this computer may remove a
// record this one has just met: opened, seen lying at its name, or found
// not to be the program's own before it is looked at again; or the set's
// lock file of this computer, opened. A test removes it there; the program
// never sets it.
enum class Met { Opened, Seen, Doubted, LockOpened };
void set_record_gate_for_tests(std::function<void(Met)> gate);
void pass_record_gate(Met moment);

} // namespace db::recordfile
