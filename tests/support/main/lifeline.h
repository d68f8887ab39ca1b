#pragma once
// What a test process starts ends with it, however it ends (a failed
// assertion, TERM, Ctrl+C, kill -9, the end of the ctest that ran it):
// support/main/lifeline.cpp.
#include <string>

namespace testsupport {

// Called first in main, before any thread: the process dies with the process
// that started it (ctest), keeps its temporary files in a folder of its own
// (mounted over /tmp as root, TMPDIR elsewhere), its mounts in a mount namespace of its own (as root) and its
// processes in a cgroup of its own (where one can be made, and unless
// TREVANTA_TEST_CGROUP=no), and a watcher outside them ends whatever is left
// of all three once the process is gone.
void take_lifeline(const char *program);

// The mounts this process makes are its own (a mount namespace): no other
// process outside its children sees them, and none outlives them.
bool own_mounts();

// The cgroup folder this process and what it starts are kept in, or "".
std::string own_cgroup();

// Its folder of temporary files as the process that started it sees it
// (mounted over /tmp, this process sees it as /tmp).
std::string own_folder();

} // namespace testsupport
