// A file set's open and close as the program makes them
// (db::Connection::openFile and close: 选项 closes the window's set on the
// window's thread, and every tool opens and closes one), with a read
// between, against SQLite alone opening the same file in its write-ahead
// log, reading it and closing it, alternately in one loop. range(0) files
// are held open on the computer meanwhile by a process of the bench's own:
// 200, a quiet desk; 20,000, a desk beside a browser. The time is the
// close's; `open_ms`, `bare_open_ms`, `bare_close_ms`, `x_open` and
// `x_close` (the program's against SQLite alone, run by run) beside it, and
// `files_open`, the descriptors open on the whole computer.
#include "datagen.h"
#include "measure.h"

#include "db/connection.h"
#include "shell/sets/accountset.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A process of the bench's own with `count` descriptors open (its own few
// among them) until it is killed.
class HeldFiles {
public:
    explicit HeldFiles(int count)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // None of the bench's own files: their locks stay the bench's.
            for (int fd = 3; fd < 4096; ++fd)
                if (fd != ready[1])
                    ::close(fd);
            // As many as the process may have, its own few among them.
            rlimit limit = {};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
            int held = 0;
            int fd = -1;
            while (held < count && (fd = ::open("/dev/null", O_RDONLY)) >= 0)
                held = fd + 1;
            [[maybe_unused]] const auto told = ::write(ready[1], &held, sizeof held);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        if (m_pid > 0 && ::read(ready[0], &m_held, sizeof m_held) != sizeof m_held)
            m_held = 0;
        ::close(ready[0]);
    }
    ~HeldFiles()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    HeldFiles(const HeldFiles &) = delete;
    HeldFiles &operator=(const HeldFiles &) = delete;
    int held() const { return m_held; }

private:
    pid_t m_pid = -1;
    int m_held = 0;
};

// Every descriptor open on the computer that this process may see.
int filesOpen()
{
    int n = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (pid.front().isDigit())
            n += int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files | QDir::System).size());
    return n;
}

double msSince(QElapsedTimer &clock)
{
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    return ms;
}

void BM_SetOpenClose(benchmark::State &state)
{
    const bench::BenchAccountSet home;
    const QString path = home.home() + QStringLiteral("/closing.dat");
    shell::create_account_set(path);
    const HeldFiles held(int(state.range(0)));
    if (held.held() < state.range(0)) {
        state.SkipWithError("the helper could not hold that many files");
        return;
    }
    const QByteArray name = QFile::encodeName(path);
    const QString read = QStringLiteral("select count(*) from rz");
    bench::Spread openMs, bareOpenMs, closeMs, bareCloseMs, toOpen, toClose;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        db::Connection conn;
        conn.openFile(path);
        const double ownOpen = msSince(clock);
        const qsizetype rows = conn.scalar(read).toInt();
        clock.restart();
        conn.close();
        const double ownClose = msSince(clock);

        sqlite3 *bare = nullptr;
        qsizetype bareRows = -1;
        sqlite3_open_v2(name.constData(), &bare, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(bare, "pragma journal_mode=wal", nullptr, nullptr, nullptr);
        const double bareOpen = msSince(clock);
        sqlite3_stmt *count = nullptr;
        if (sqlite3_prepare_v2(bare, "select count(*) from rz", -1, &count, nullptr) == SQLITE_OK
            && sqlite3_step(count) == SQLITE_ROW)
            bareRows = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
        clock.restart();
        sqlite3_close(bare);
        const double bareClose = msSince(clock);

        state.SetIterationTime(ownClose / 1000.0);
        openMs.add(ownOpen);
        bareOpenMs.add(bareOpen);
        closeMs.add(ownClose);
        bareCloseMs.add(bareClose);
        toOpen.add(ownOpen / bareOpen);
        toClose.add(ownClose / bareClose);
        if (rows != bareRows)
            state.SkipWithError("the program and SQLite alone read different rows");
    }
    openMs.report(state, "open_ms");
    bareOpenMs.report(state, "bare_open_ms");
    closeMs.report(state, "close_ms");
    bareCloseMs.report(state, "bare_close_ms");
    toOpen.report(state, "x_open");
    toClose.report(state, "x_close");
    state.counters["files_open"] = filesOpen();
}
BENCHMARK(BM_SetOpenClose)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_SetOpenClose)->Arg(20000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

} // namespace
