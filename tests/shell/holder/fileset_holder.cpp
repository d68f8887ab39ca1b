// Another program with an account-set file open, as a process of its own:
// a desk of this computer, or, told `--computer NAME`, one that claims to be
// another computer (reaching the folder through a mount of its own). It
// opens the set as the start does and answers on standard output, a line
// each: "open" ("open watched" when it first watched another computer's
// record), or "refused " and the words it was refused in; then for each
// line "save" on its standard input "saved" or "not saved " and why.
// "quit" closes the set and answers "closed". Told `--move DESTINATION` it
// holds the set as a move to a server does instead ("moving", or "refused "
// and why), until "quit". Told `--say-waits 1` it says "waiting " and the
// words of each wait it meets behind its window; `--no-look 1` opens the set
// as a program does that looked at it a moment before (no look first).
// Told `--cycle 1` it opens the set, saves once and closes it, over and over,
// as another program of this computer might, `--pause MS` between two:
// "saved N" (the row's 号码 "hN"), "refused " or "not saved " and why, for
// each; "stop" ends the round under way and answers "stopped", "go" goes on,
// "quit" ends it.
// Told `--loop MS` it keeps the set open and saves every MS ms, each save
// taking the next number the set gives (holder/numbered_save.h), written by
// its computer's name: "saved N", or "not saved N " and why, each; "inside"
// holds its next save inside its transaction, the write lock held, and says
// "inside N" until "go"; "quit" closes the set and answers "closed". `--as
// NAME` writes its saves by NAME instead of its computer's name;
// `--checkpoint PAGES` has SQLite write the log into the set once it passes
// PAGES pages (1000 unless told), as a busy desk's log does.
// Told `--read MS` it opens the set as the print program does, reads how
// many numbered saves it holds ("read N", or "refused " and why) and closes
// it, every MS ms, until "quit" ("closed"); "inside" holds its next read's
// transaction open after its first count ("inside N") until "go", then
// reads every page (SQLite's quick check) and counts again in it, its cache
// held to a few pages so that it reads the set itself again: "read N" when
// both counts agree and every page is whole, "read changed N M" (or "read
// damaged" and what the check found) when the set changed under the
// transaction.
#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/fileguard/filehold.h"
#include "db/fileguard/thiscomputer.h"
#include "db/fileguard/movehold.h"
#include "db/stop.h"
#include "numbered_save.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace {

void say(const QString &line)
{
    QString one = line;
    one.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::printf("%s\n", one.toUtf8().constData());
    std::fflush(stdout);
}

void saveRow(db::Connection &conn, const QString &number)
{
    conn.begin();
    conn.execute(QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码, 标记) values ('001', ?, '另一台电脑', ?, 0)"),
                 {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), number});
    conn.commit();
}

// Lines on standard input, read by a thread of their own: each handed to
// `heard` under the mutex, until "quit" or the input's end sets `quitting`.
struct Commands {
    std::mutex mutex;
    std::condition_variable changed;
    bool quitting = false;
    std::thread input;
    explicit Commands(const std::function<void(const std::string &)> &heard)
        : input([this, heard] {
              std::string line;
              while (std::getline(std::cin, line) && line != "quit") {
                  const std::lock_guard<std::mutex> lock(mutex);
                  heard(line);
                  changed.notify_all();
              }
              const std::lock_guard<std::mutex> lock(mutex);
              quitting = true;
              changed.notify_all();
          })
    {
    }
    ~Commands() { input.join(); }
};

// "inside" (hold the next one inside its transaction) and "go" (go on).
std::function<void(const std::string &)> insideAndGo(bool &holdInside, bool &going)
{
    return [&holdInside, &going](const std::string &line) {
        if (line == "inside")
            holdInside = true;
        else if (line == "go")
            going = true;
    };
}

// Opens, saves once and closes, over and over, until told to stop.
int cycle(const QString &file, int pauseMs)
{
    bool going = true;
    Commands commands([&going](const std::string &line) {
        if (line == "stop")
            going = false;
        else if (line == "go")
            going = true;
    });
    std::mutex &mutex = commands.mutex;
    std::condition_variable &changed = commands.changed;
    const bool &quitting = commands.quitting;
    int saves = 0;
    bool said = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!going && !said) {
                say(QStringLiteral("stopped"));
                said = true;
            }
            changed.wait(lock, [&] { return going || quitting; });
            if (quitting)
                break;
            said = false;
        }
        db::Connection conn;
        try {
            db::check_account_set_file(file);
            conn.openFile(file);
        } catch (const db::Error &e) {
            say(QStringLiteral("refused ") + e.text());
            continue;
        }
        const int number = ++saves;
        try {
            saveRow(conn, QStringLiteral("h%1").arg(number));
            say(QStringLiteral("saved %1").arg(number));
        } catch (const db::Error &e) {
            if (conn.inTransaction())
                conn.rollback();
            say(QStringLiteral("not saved %1 ").arg(number) + e.text());
        }
        conn.close();
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    say(QStringLiteral("closed"));
    return 0;
}

// Opens the set to read, as the print program does, reads and closes it,
// every `pauseMs`, until told to quit.
int readLoop(const QString &file, int pauseMs)
{
    bool holdInside = false, going = false;
    Commands commands(insideAndGo(holdInside, going));
    const QString count = QStringLiteral("select count(*) from rz where 号码 like 'n%'");
    for (;;) {
        bool inside = false;
        {
            std::unique_lock<std::mutex> lock(commands.mutex);
            if (commands.changed.wait_for(lock, std::chrono::milliseconds(pauseMs), [&] { return commands.quitting; }))
                break;
            inside = std::exchange(holdInside, false);
        }
        db::Connection conn;
        try {
            db::open_account_set_to_read(conn, file);
            if (!inside) {
                say(QStringLiteral("read %1").arg(conn.scalar(count).toInt()));
            } else {
                conn.executeScript(QStringLiteral("pragma cache_size=10; begin"));
                const int before = conn.scalar(count).toInt();
                say(QStringLiteral("inside %1").arg(before));
                {
                    std::unique_lock<std::mutex> lock(commands.mutex);
                    commands.changed.wait(lock, [&] { return going || commands.quitting; });
                    going = false;
                }
                const QString pages = conn.scalar(QStringLiteral("pragma quick_check")).toString();
                const int after = conn.scalar(count).toInt();
                conn.executeScript(QStringLiteral("commit"));
                if (pages != QLatin1String("ok"))
                    say(QStringLiteral("read damaged ") + pages);
                else
                    say(after == before ? QStringLiteral("read %1").arg(after)
                                        : QStringLiteral("read changed %1 %2").arg(before).arg(after));
            }
        } catch (const db::Error &e) {
            say(QStringLiteral("refused ") + e.text());
        }
        if (conn.isOpen())
            conn.close();
    }
    say(QStringLiteral("closed"));
    return 0;
}

// Saves every `pauseMs` on one open connection until told to quit, each
// written by `me`.
int loop(db::Connection &conn, int pauseMs, const QString &me, int checkpointPages)
{
    if (checkpointPages > 0)
        conn.executeScript(QStringLiteral("pragma wal_autocheckpoint=%1").arg(checkpointPages));
    bool holdInside = false, going = false;
    Commands commands(insideAndGo(holdInside, going));
    std::mutex &mutex = commands.mutex;
    std::condition_variable &changed = commands.changed;
    const bool &quitting = commands.quitting;
    const auto inside = [&](int number) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!holdInside)
            return;
        holdInside = false;
        say(QStringLiteral("inside %1").arg(number));
        changed.wait(lock, [&] { return going || quitting; });
        going = false;
    };
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (changed.wait_for(lock, std::chrono::milliseconds(pauseMs), [&] { return quitting; }))
                break;
        }
        int number = 0;
        try {
            number = holdertest::save_next_number(conn, me, [&](int n) {
                number = n;
                inside(n);
            });
            say(QStringLiteral("saved %1").arg(number));
        } catch (const db::Error &e) {
            say(QStringLiteral("not saved %1 ").arg(number) + e.text());
        }
    }
    conn.close();
    say(QStringLiteral("closed"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    const QString file = args.takeFirst();
    int beat = 0, believed = 0;
    bool sayWaits = false, look = true, cycling = false;
    int pauseMs = 0, loopMs = -1, readMs = -1, checkpointPages = 0;
    QString moveTo, as;
    while (args.size() >= 2) {
        const QString option = args.takeFirst();
        const QString value = args.takeFirst();
        if (option == QLatin1String("--computer"))
            db::claim_computer_for_tests({value, QStringLiteral("machine-") + value, QStringLiteral("boot-") + value});
        else if (option == QLatin1String("--beat"))
            beat = value.toInt();
        else if (option == QLatin1String("--believed"))
            believed = value.toInt();
        else if (option == QLatin1String("--move"))
            moveTo = value;
        else if (option == QLatin1String("--say-waits"))
            sayWaits = value == QLatin1String("1");
        else if (option == QLatin1String("--no-look"))
            look = value != QLatin1String("1");
        else if (option == QLatin1String("--cycle"))
            cycling = value == QLatin1String("1");
        else if (option == QLatin1String("--pause"))
            pauseMs = value.toInt();
        else if (option == QLatin1String("--loop"))
            loopMs = value.toInt();
        else if (option == QLatin1String("--as"))
            as = value;
        else if (option == QLatin1String("--read"))
            readMs = value.toInt();
        else if (option == QLatin1String("--checkpoint"))
            checkpointPages = value.toInt();
    }
    std::string line;
    if (!moveTo.isEmpty()) {
        try {
            const db::MoveHold hold(file, moveTo);
            say(QStringLiteral("moving"));
            while (std::getline(std::cin, line) && line != "quit") {
            }
        } catch (const db::Error &e) {
            say(QStringLiteral("refused ") + e.text());
            return 1;
        }
        say(QStringLiteral("closed"));
        return 0;
    }
    db::set_hold_times_for_tests(beat, believed);
    bool watched = false;
    db::set_wait_runner([&watched, sayWaits](const std::function<void()> &step, db::Wait &wait) {
        watched = watched || !wait.words().isEmpty();
        if (sayWaits && !wait.words().isEmpty())
            say(QStringLiteral("waiting ") + wait.words());
        step();
    });
    if (cycling)
        return cycle(file, pauseMs);
    if (readMs >= 0)
        return readLoop(file, readMs);
    db::Connection conn;
    try {
        if (look)
            db::check_account_set_file(file);
        conn.openFile(file);
    } catch (const db::Error &e) {
        say(QStringLiteral("refused ") + e.text());
        return 1;
    }
    say(watched ? QStringLiteral("open watched") : QStringLiteral("open"));
    if (loopMs >= 0)
        return loop(conn, loopMs, as.isEmpty() ? db::this_computer().name : as, checkpointPages);
    while (std::getline(std::cin, line)) {
        if (line == "quit")
            break;
        if (line != "save")
            continue;
        try {
            saveRow(conn, QStringLiteral("--"));
            say(QStringLiteral("saved"));
        } catch (const db::Error &e) {
            if (conn.inTransaction())
                conn.rollback();
            say(QStringLiteral("not saved ") + e.text());
        }
    }
    conn.close();
    say(QStringLiteral("closed"));
    return 0;
}
