/*
 * Identifies the computer, its processes and users from Qt's system information, /proc and the
 * password database. A process is told apart by its id together with its start: process_start
 * reads the start, and alive compares it with a recorded one. The one state kept is a claimed
 * computer, which this_computer prefers to the real one and a mutex guards. What cannot be read
 * comes back empty, 0 or invalid, not as an error.
 */
#include "db/fileguard/thiscomputer.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSysInfo>

#include <mutex>
#include <optional>

#include <cerrno>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace db {

namespace {

std::mutex &claimMutex()
{
    static std::mutex m;
    return m;
}

std::optional<Computer> &claimed()
{
    static std::optional<Computer> c;
    return c;
}

} // namespace

Computer this_computer()
{
    {
        // The claim is copied out under the lock, which is let go before the system is asked.
        const std::lock_guard<std::mutex> lock(claimMutex());
        if (claimed())
            return *claimed();
    }
    return {QSysInfo::machineHostName(), QString::fromLatin1(QSysInfo::machineUniqueId()),
            QString::fromLatin1(QSysInfo::bootUniqueId())};
}

void claim_computer_for_tests(const Computer &computer)
{
    const std::lock_guard<std::mutex> lock(claimMutex());
    claimed() = computer;
}

QDateTime booted_at()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : stat.readAll().split('\n'))
            if (line.startsWith("btime "))
                return QDateTime::fromSecsSinceEpoch(line.mid(6).trimmed().toLongLong(), Qt::UTC);
    }
    return {};
}

qint64 process_start(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The name in parentheses may hold blanks: the fields follow the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The list begins at the state, field 3 of the line, so index 19 is field 22, the start in
    // clock ticks.
    return fields.size() > 19 ? fields.at(19).toLongLong() : 0;
}

bool alive(qint64 pid, qint64 started)
{
    if (pid <= 0)
        return false;
    // Signal 0 sends nothing and only tests the id. Any failure but ESRCH, such as EPERM for
    // another user's process, still leaves the start to decide.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    const qint64 now = process_start(pid);
    return now != 0 && (started == 0 || now == started);
}

QString program_name(qint64 pid)
{
    // The program's whole file name: the kernel's own name of a process
    // (comm) is cut at 15 bytes, and the records must name it one way.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (!exe.isEmpty())
        return QFileInfo(exe).fileName();
    // Another user's process does not show its file: named by its command.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray first = cmdline.readAll().split('\0').value(0);
        // A kernel thread or a zombie has an empty command line and falls through to comm.
        if (!first.isEmpty())
            return QFileInfo(QString::fromLocal8Bit(first)).fileName();
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

QString user_name(uid_t uid)
{
    if (const passwd *pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

} // namespace db
