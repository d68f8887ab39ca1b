#pragma once
// Who holds SQLite's locks on an account-set file on this computer, read
// from the kernel's list of locks, never by opening the file: closing any
// descriptor of it would drop the locks SQLite holds in this process.
// Another computer's locks are not in that list.
#include <QString>

namespace db {

// Another program of this computer that holds the file's write lock (or,
// failing that, any lock of it): "程序名，进程号 N"; empty when none is
// seen (another computer's locks are not).
QString write_lock_holder(const QString &file);
// Another program of this computer that holds the file locked so that it
// cannot even be read (an exclusive lock); empty when none does.
QString exclusive_lock_holder(const QString &file);

} // namespace db
