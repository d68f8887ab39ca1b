/*
 * Keeps one program-wide set of the shell's callbacks, empty until handed in; a later hand-in
 * replaces it whole, and reading it demands all three.
 */
#include "kit/fromshell.h"

#include <QtGlobal>

namespace shell::kit {

namespace {

FromShell &handed()
{
    static FromShell shell;
    return shell;
}

} // namespace

void hand_in(FromShell shell)
{
    handed() = std::move(shell);
}

const FromShell &from_shell()
{
    const FromShell &shell = handed();
    if (!shell.mainConnection || !shell.writesCommitted || !shell.requireRight)
        qFatal("the shell handed the kit nothing: call shell::hand_in_to_kit() at the start");
    return shell;
}

} // namespace shell::kit
