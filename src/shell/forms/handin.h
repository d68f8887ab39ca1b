#pragma once
// What the shell gives the form kit below it, and the windows the shell's
// own engine asks for through the kit.
#include "shell/sets/accountset.h"

namespace shell {

// Hands the kit the main connection, the count of committed writes and the
// rights check (kit/fromshell.h). Once at the start, before any window:
// the program, the tests' and the benchmarks' main.
void hand_in_to_kit();

// The program's upgrade runner (shell::set_upgrade_runner): the upgrade runs
// on a thread of its own while one UpgradeWindow says from the start what
// happens and how far it has come, or that another program upgrades the set.
void run_upgrade_in_view(const UpgradeWork &work, bool server);

} // namespace shell
