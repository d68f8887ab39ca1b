/*
 * Runs other programs through QProcess and keeps those started here in a table by process id.
 * start_program() enters a child, its finished signal or process_alive() records how it ended, and
 * wait_for_program() hands out the exit code and removes the entry, so a code can be collected
 * once. The table has no lock and a QProcess belongs to the thread that made it, so these calls
 * belong on one thread.
 */
#include "platform/process.h"

#include <QEventLoop>
#include <QProcess>

#include <cerrno>
#include <limits>
#include <memory>
#include <unordered_map>
#include <signal.h>

namespace platform {

namespace {

struct Child {
    std::unique_ptr<QProcess> process;
    std::optional<int> exitCode; // set once it has ended
};

std::unordered_map<qint64, Child> &children()
{
    static std::unordered_map<qint64, Child> map;
    return map;
}

void noteEnd(Child &child)
{
    // The signal, process_alive() and wait_for_program() can each get here for the same end; the
    // first record stands.
    if (child.exitCode)
        return;
    QProcess &p = *child.process;
    child.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

std::optional<qint64> start_program(const QString &path, const QStringList &args)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(path);
    process->setArguments(args);
    // Nobody reads the child's output; pipes would fill and stall it.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // A child that reads its input gets end of file at once instead of waiting for typing.
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted())
        return std::nullopt;
    const qint64 pid = process->processId();
    // Taken before the move: the table then owns the object, which stays at the same address.
    QProcess *raw = process.get();
    children().insert_or_assign(pid, Child{std::move(process), std::nullopt});
    // The handler looks the child up by id instead of holding a reference, since a wait may have
    // removed the entry by then.
    QObject::connect(raw, &QProcess::finished, raw, [pid] {
        auto it = children().find(pid);
        if (it != children().end())
            noteEnd(it->second);
    });
    return pid;
}

bool process_alive(qint64 pid)
{
    // kill() takes 0 and negative ids for process groups, and a number beyond pid_t would be
    // changed by the cast.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    auto it = children().find(pid);
    // Signal 0 sends nothing and just tests for the process; EPERM means that it exists but
    // belongs to another user.
    if (it == children().end())
        return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    if (it->second.exitCode)
        return false;
    // A zero wait reaps a child that has ended even when no event loop ran.
    if (it->second.process->state() != QProcess::NotRunning && !it->second.process->waitForFinished(0))
        return true;
    noteEnd(it->second);
    return false;
}

int wait_for_program(qint64 pid)
{
    auto it = children().find(pid);
    if (it == children().end())
        return -1;
    QProcess *process = it->second.process.get();
    // A child that has ended sends no further finished signal, so a loop started for it would not
    // quit.
    if (!it->second.exitCode && process->state() != QProcess::NotRunning) {
        QEventLoop loop;
        QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // A nested wait may have changed the table meanwhile, or even taken this
    // very child (two waits on one id).
    it = children().find(pid);
    if (it == children().end())
        return -1;
    noteEnd(it->second);
    const int code = *it->second.exitCode;
    // The finished signal of this process may still be on the stack below a nested loop, so the
    // object is deleted later. release() keeps erase() from destroying it on the spot.
    it->second.process.release()->deleteLater();
    children().erase(it);
    return code;
}

bool start_and_wait(const QString &path, const QStringList &args, int *exitCode)
{
    const auto pid = start_program(path, args);
    if (!pid)
        return false;
    const int code = wait_for_program(*pid);
    if (exitCode)
        *exitCode = code;
    return true;
}

} // namespace platform
