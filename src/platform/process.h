#pragma once
// Starting another program (the print program) and waiting for it while the
// main program's windows stay usable.
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The started process's id; nullopt when it cannot be started (missing file,
// not executable).
std::optional<qint64> start_program(const QString &path, const QStringList &args = {});

// True while the process runs. For a program started here its end is noticed
// (and the child reaped) right in this call; other ids are asked of the system.
// An id of 0 or below is never alive.
bool process_alive(qint64 pid);

// Runs an event loop until the started program ends, so windows keep working;
// loops nest when another wait starts meanwhile. The exit code, or -1 when the
// program crashed or the id was not started here.
int wait_for_program(qint64 pid);

// start_program + wait_for_program; false when the program could not be started.
bool start_and_wait(const QString &path, const QStringList &args = {}, int *exitCode = nullptr);

} // namespace platform
