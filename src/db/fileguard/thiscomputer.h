#pragma once
// This computer, its processes and its user, as the records beside a set
// name them: the computer by its name, its machine id and the id of its
// running kernel; a process by its id and its start (an id handed out again
// belongs to a process with another start); the user by name.
#include <QDateTime>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

namespace db {

// Two running computers never share a kernel id; a computer that restarted
// has a new one.
struct Computer {
    QString name;
    QString machine;
    QString boot;
};
Computer this_computer();
// Tests only: the process stands for another computer (a desk reaching the
// same folder through a mount of its own).
void claim_computer_for_tests(const Computer &computer);

// When this computer's kernel started, by the wall clock; invalid when unknown.
QDateTime booted_at();
// The start of process `pid` in clock ticks after boot; 0 when there is none.
qint64 process_start(qint64 pid);
// Process `pid` runs, and is the one that started at `started` (0: any).
bool alive(qint64 pid, qint64 started);
// The file name of process `pid`'s program, whole; empty when there is none.
QString program_name(qint64 pid);
// The name of user `uid` (this process's user by default); the number where
// it has none.
QString user_name(uid_t uid = ::getuid());

} // namespace db
