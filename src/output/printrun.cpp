/*
 * Runs the print program as a process of its own and waits for it to end. print_through_program
 * writes the hand-off files first, because the program gets no arguments and is started only once
 * they are there. A failure of either step becomes the same message to the user.
 */
#include "output/printrun.h"

#include "output/handoff.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <cmath>
#include <limits>

namespace output {

QString print_program_path()
{
    return platform::print_program_file();
}

// True means that the program was started and has ended; how it ended is not looked at.
bool run_print_program()
{
    const auto pid = platform::start_program(print_program_path());
    if (!pid)
        return false;
    // The wait runs an event loop until the process ends, not a polling loop.
    platform::wait_for_program(*pid);
    return true;
}

bool process_alive(double processId)
{
    if (!std::isfinite(processId))
        return false;
    const double rounded = std::nearbyint(processId);
    // The range is tested on the rounded value and before the cast, since converting a double
    // outside the range of qint32 is undefined. 2147483647.4 rounds to the largest id and passes,
    // 2147483648 does not.
    if (rounded < std::numeric_limits<qint32>::min() || rounded > std::numeric_limits<qint32>::max())
        return false;
    return platform::process_alive(static_cast<qint32>(rounded));
}

db::Outcome print_through_program(const QString &documentKey, const QString &documentNumber,
                                  const QString &failureTitle)
{
    if (write_print_handoff(documentKey, documentNumber) && run_print_program())
        return db::Outcome::done();
    return db::Outcome::failed(QString::fromUtf8(kPrintContactAdmin), {}, failureTitle, platform::Icon::Information);
}

} // namespace output
