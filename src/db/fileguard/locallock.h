#pragma once
// This computer's own lock file of an account set whose folder may not tell
// this computer's programs apart by their locks: a network or user-space
// file system (named this computer's own) may pass every program's locks on
// as its own process's, so that none ever conflicts with another. The file
// lies in a local folder every user of the computer may use (/run/lock),
// named by the set's identity: the device and inode of its folder and its
// own name. Not the set's own inode: a restore renames a copy onto the set,
// and a program that opened the old file and one that opens the new one
// must meet at one lock. Not the set's path: one folder reached by two
// names (a link, a bind mount) is one folder. Nothing is written into the
// set's folder for it.
// Each description of the file (a connection's, a program's hold) holds its
// own locks (locks of the open file description): two connections of one
// program conflict as two programs do, and the kernel drops them when the
// program ends however it ends.
#include <QString>

#include <memory>

#include <sys/types.h>

namespace db::locallock {

// Held shared by every description while it is open: the file is removed by
// the last to close it, and only then.
inline constexpr off_t kOpenByte = 0;
// Held shared by every program's hold of the set (filehold.h): the last to
// give the hold back removes the set's record.
inline constexpr off_t kHoldByte = 1;

// The set at `file` lies on a file system whose locks may not tell this
// computer's programs apart (a network's or one run in user space).
bool needed(const QString &file);
// The lock file of the set at `file`; empty when no usable local folder or
// no folder of the set is there.
QString path_of(const QString &file);

class LockFile {
public:
    // Opens the lock file of the set at `file`, or makes it where nothing
    // lies at its name; null, with `why` in the user's words, when what lies
    // there is not one this computer's programs may trust (a link, a folder,
    // a file of several names, one of a user who may not write the set) or
    // it cannot be opened or made.
    static std::unique_ptr<LockFile> open(const QString &file, QString &why);
    ~LockFile();
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;
    int fd() const { return m_fd; }

private:
    LockFile(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd;
    QString m_path;
};

// Locks bytes [from, from + count) of a description (F_RDLCK, F_WRLCK) or
// lets them go (F_UNLCK), without waiting: 0, or the errno that refused it.
int set_lock(int fd, short type, off_t from, off_t count);
// Another description holds a lock that `type` over those bytes would meet.
bool locked_by_another(int fd, short type, off_t from, off_t count);

} // namespace db::locallock
