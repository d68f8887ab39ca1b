// Loaded into a program a test starts (LD_PRELOAD, support/statement_gate.h),
// holds the program's thread at the first SQLite statement whose text holds
// TREVANTA_GATE_SQL: it says "gate" on the program's standard output, and the
// statement runs on once a line comes on the program's standard input (or
// the input ends). The test acts while the program is held there, at a
// point of its work however fast or loaded the machine: it starts another
// program, sends a signal, or kills it. Every handle the program opens is
// watched (an automatic extension of SQLite's), the driver's and its own.
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

const char *wanted = nullptr;
std::atomic<bool> held{false};

void holdHere()
{
    std::fputs("gate\n", stdout);
    std::fflush(stdout);
    for (char c = 0;;) {
        const ssize_t n = ::read(0, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            return;
    }
}

int onStatement(unsigned type, void *, void *, void *text)
{
    if (type == SQLITE_TRACE_STMT && text && std::strstr(static_cast<const char *>(text), wanted)
        && !held.exchange(true))
        holdHere();
    return 0;
}

int watch(sqlite3 *handle, const char **, const sqlite3_api_routines *)
{
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, onStatement, nullptr);
    return SQLITE_OK;
}

__attribute__((constructor)) void install()
{
    wanted = std::getenv("TREVANTA_GATE_SQL");
    if (wanted && *wanted)
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(watch));
}

} // namespace
