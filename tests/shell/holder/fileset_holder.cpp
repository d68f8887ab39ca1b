// Another program with an account-set file open, as a process of its own:
// a desk of this computer, or, told `--computer NAME`, one that claims to be
// another computer (reaching the folder through a mount of its own). It
// opens the set as the start does and answers on standard output, a line
// each: "open" ("open watched" when it first watched another computer's
// record), or "refused " and the words it was refused in; then for each
// line "save" on its standard input "saved" or "not saved " and why.
// "quit" closes the set and answers "closed". Told `--move DESTINATION` it
// holds the set as a move to a server does instead ("moving", or "refused "
// and why), until "quit".
#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/fileguard/filehold.h"
#include "db/fileguard/thiscomputer.h"
#include "db/fileguard/movehold.h"
#include "db/stop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void say(const QString &line)
{
    QString one = line;
    one.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::printf("%s\n", one.toUtf8().constData());
    std::fflush(stdout);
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
    QString moveTo;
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
    db::set_wait_runner([&watched](const std::function<void()> &step, db::Wait &wait) {
        watched = watched || !wait.words().isEmpty();
        step();
    });
    db::Connection conn;
    try {
        db::check_account_set_file(file);
        conn.openFile(file);
    } catch (const db::Error &e) {
        say(QStringLiteral("refused ") + e.text());
        return 1;
    }
    say(watched ? QStringLiteral("open watched") : QStringLiteral("open"));
    while (std::getline(std::cin, line)) {
        if (line == "quit")
            break;
        if (line != "save")
            continue;
        try {
            conn.begin();
            conn.execute(QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码, 标记) values ('001', ?, '另一台电脑', '--', 0)"),
                         {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))});
            conn.commit();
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
