#include "support/print/printtable.h"

#include "platform/endrequest.h"
#include "printing/printer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>
#include <thread>

namespace testsupport {

namespace {

using Held = Relay::Held;

// How long a case waits for its jobs to end and what is told of them.
constexpr qint64 kCaseMs = 120000;
// How long it goes on listening once every job has ended.
constexpr qint64 kAfterEndMs = 3000;

struct TableCase {
    QString name;
    bool slow; // the printer takes slowPrinterMs() over a job
    // Adds the queue and makes its trouble, before the call.
    std::function<bool(PrintServer &, const QString &queue, Relay &)> make;
    // On a thread of its own beside the call.
    std::function<void(PrintServer &, const QString &queue, Relay &)> during = {};
    // Right after the call, with the print's jobs.
    std::function<void(PrintServer &, const QString &queue, const QList<int> &jobs)> after = {};
};

// The desk's request of the operation armed has come (within a minute).
bool seen(const Relay &r)
{
    const QDeadlineTimer due(60000);
    while (!r.operationSeen() && !due.hasExpired())
        QThread::msleep(20);
    return r.operationSeen();
}

bool add(PrintServer &s, const QString &q, bool slow)
{
    return slow ? s.addQueue(q, PrintServer::Trouble::Slow) : s.addQueue(q);
}

std::vector<TableCase> table_cases()
{
    std::vector<TableCase> cases;
    for (const bool slow : {false, true}) {
        const auto plain = [slow](PrintServer &s, const QString &q, Relay &) { return add(s, q, slow); };
        cases.push_back({QStringLiteral("answers on time"), slow, plain});
        cases.push_back({QStringLiteral("the document's answer alone 6 s late"), slow,
                         [slow](PrintServer &s, const QString &q, Relay &r) {
                             r.slowAnswersFrom(Relay::SendDocument, 6000, Held::ThatAnswer);
                             return add(s, q, slow);
                         }});
        for (const int late : {2000, 4000, 6000})
            cases.push_back({QStringLiteral("every answer from the document on %1 s late").arg(late / 1000), slow,
                             [slow, late](PrintServer &s, const QString &q, Relay &r) {
                                 r.slowAnswersFrom(Relay::SendDocument, late, Held::Every);
                                 return add(s, q, slow);
                             }});
        cases.push_back({QStringLiteral("the server silent 40 s once the document went"), slow,
                         [slow](PrintServer &s, const QString &q, Relay &r) {
                             r.silenceFrom(Relay::SendDocument, 40000);
                             return add(s, q, slow);
                         }});
        // What the network carried meanwhile never comes: a look sent into
        // it is answered by none.
        cases.push_back({QStringLiteral("the network carrying nothing 40 s from the first look at the job"), slow,
                         [slow](PrintServer &s, const QString &q, Relay &r) {
                             r.loseFrom(Relay::GetJobAttributes, 40000);
                             return add(s, q, slow);
                         }});
        // The end request is what TERM, INT and HUP note.
        cases.push_back({QStringLiteral("asked to end (TERM, INT, HUP) during the hand-over"), slow,
                         [slow](PrintServer &s, const QString &q, Relay &r) {
                             r.slowAnswersFrom(Relay::SendDocument, 60000, Held::ThatAnswer);
                             return add(s, q, slow);
                         },
                         [](PrintServer &, const QString &, Relay &r) {
                             if (!seen(r))
                                 return;
                             QThread::msleep(300); // the rest of the document on its way
                             platform::note_end_request();
                         }});
    }
    cases.push_back({QStringLiteral("a held job released after the call"), false,
                     [](PrintServer &s, const QString &q, Relay &) { return s.addQueue(q, PrintServer::Trouble::Holding); },
                     {},
                     [](PrintServer &s, const QString &, const QList<int> &jobs) {
                         for (const int id : jobs)
                             s.release(id);
                     }});
    cases.push_back({QStringLiteral("the queue paused before the call"), false,
                     [](PrintServer &s, const QString &q, Relay &) {
                         return s.addQueue(q) && s.disable(q, QStringLiteral("暂停使用"));
                     }});
    // Paused while the job is made, before its document goes; resumed
    // after the call.
    cases.push_back({QStringLiteral("the queue paused during the hand-over, resumed after the call"), false,
                     [](PrintServer &s, const QString &q, Relay &r) {
                         r.slowAnswersFrom(Relay::CreateJob, 1500, Held::ThatAnswer);
                         return s.addQueue(q);
                     },
                     [](PrintServer &s, const QString &q, Relay &r) {
                         if (seen(r))
                             s.disable(q, QStringLiteral("暂停使用"));
                     },
                     [](PrintServer &s, const QString &q, const QList<int> &) { s.enable(q); }});
    cases.push_back({QStringLiteral("the connection reset once the document reached the server"), false,
                     [](PrintServer &s, const QString &q, Relay &r) {
                         r.resetAt(Relay::SendDocument);
                         return s.addQueue(q);
                     }});
    cases.push_back({QStringLiteral("every connection reset"), false, [](PrintServer &s, const QString &q, Relay &r) {
                         r.resetEvery();
                         return s.addQueue(q);
                     }});
    cases.push_back({QStringLiteral("a port that speaks only TLS"), false, [](PrintServer &s, const QString &q, Relay &r) {
                         r.answerAsTls();
                         return s.addQueue(q);
                     }});
    return cases;
}

bool ended(const QString &state)
{
    return state == QLatin1String("completed") || state == QLatin1String("canceled") || state == QLatin1String("aborted");
}

// "Not printed" or "print again" in the clerk's words.
bool says_not_printed(const QString &words)
{
    return words.contains(QStringLiteral("这次没有打印")) || words.contains(QStringLiteral("没有打印出来"))
           || words.contains(QStringLiteral("可以重新打印"));
}

// One cell: the words on one line, no column bar.
QString cell(const QString &words)
{
    QString one = words;
    one.replace(QLatin1Char('\n'), QStringLiteral(" / "));
    one.replace(QLatin1Char('|'), QStringLiteral("｜"));
    return one.isEmpty() ? QStringLiteral("—") : one;
}

void add_row(const QString &row)
{
    std::cerr << row.toStdString() << '\n';
    QFile table(print_table_file());
    if (!table.open(QIODevice::Append))
        return;
    if (table.size() == 0)
        table.write("| path | case | printer | told at ms | told | later at ms | later | jobs at the server | "
                    "the other print's job | marked | told not printed, yet printed |\n"
                    "|---|---|---|---|---|---|---|---|---|---|---|\n");
    table.write(row.toUtf8() + '\n');
}

} // namespace

QString print_table_file()
{
    return qEnvironmentVariable("TREVANTA_PRINT_TABLE");
}

void run_print_table(PrintServer &server, const char *path, const std::function<PrintTold()> &print,
                     const std::function<QStringList()> &toldLater, const std::function<bool()> &marked)
{
    // The shipped bounds (config/defaults.ini).
    set_print_setting("answer_ms", 5000);
    set_print_setting("follow_ms", kShippedFollowMs);
    set_print_setting("late_follow_ms", 1800000);
    const QByteArray ownServer = qgetenv("CUPS_SERVER");
    static int n = 0; // a queue of its own for every case of every path
    QString title;    // the path's job title, learnt from its first job
    // TREVANTA_PRINT_TABLE_CASES keeps the cases whose name holds it.
    const QString only = qEnvironmentVariable("TREVANTA_PRINT_TABLE_CASES");
    for (const TableCase &c : table_cases()) {
        if (!c.name.contains(only))
            continue;
        SCOPED_TRACE(c.name.toStdString());
        const QString queue = QStringLiteral("Table%1").arg(++n);
        Relay relay(server.port());
        ASSERT_TRUE(c.make(server, queue, relay));
        // Another print of the same title under the same login, held beside it.
        const int other = title.isEmpty() ? 0 : server.holdJob(queue, title);
        printing::set_chosen_printer(queue);
        qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(relay.port()).toUtf8());
        std::thread beside;
        if (c.during)
            beside = std::thread([&] { c.during(server, queue, relay); });
        QElapsedTimer clock;
        clock.start();
        const PrintTold told = print();
        const qint64 toldMs = clock.elapsed();
        if (beside.joinable())
            beside.join();
        platform::forget_end_request();
        QList<int> own;
        for (const PrintServer::Job &job : server.jobs(queue))
            if (job.id != other)
                own << job.id;
        if (c.after)
            c.after(server, queue, own);
        // Until every job has ended and what is told of it is told, while
        // the windows go on; the print's later looks go the way it went.
        // The clerk was told the job is not printed yet or may have printed:
        // he is to be told once more.
        const QString toldNow = told.boxes.join(QLatin1Char('\n'));
        const bool promised = toldNow.contains(QStringLiteral("可能已经打印")) || toldNow.contains(QStringLiteral("还在打印"))
                              || toldNow.contains(QStringLiteral("等待"));
        QStringList later;
        qint64 laterMs = 0;
        qint64 allEndedAt = -1;
        while (clock.elapsed() < kCaseMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            const QStringList words = toldLater();
            if (!words.isEmpty() && later.isEmpty())
                laterMs = clock.elapsed();
            later << words;
            bool all = true;
            for (const PrintServer::Job &job : server.jobs(queue))
                all = all && (job.id == other || ended(job.state));
            if (!all)
                allEndedAt = -1;
            else if (allEndedAt < 0)
                allEndedAt = clock.elapsed();
            if (allEndedAt >= 0 && clock.elapsed() - allEndedAt > kAfterEndMs && (!promised || !later.isEmpty()))
                break;
            QThread::msleep(50);
        }
        qputenv("CUPS_SERVER", ownServer);
        QStringList jobs;
        bool printed = false;
        for (const PrintServer::Job &job : server.jobs(queue)) {
            if (job.id == other)
                continue;
            const QString state = server.stateOf(job.id);
            jobs << QStringLiteral("%1: %2").arg(job.id).arg(state);
            printed = printed || state == QLatin1String("completed");
            if (title.isEmpty())
                title = job.title.left(job.title.lastIndexOf(QStringLiteral(" #")));
        }
        const QString otherState = other > 0 ? server.stateOf(other) : QString();
        const QString everything = told.boxes.join(QLatin1Char('\n')) + later.join(QLatin1Char('\n'));
        const bool wrong = printed && says_not_printed(everything);
        const QStringList row = {
            QString::fromUtf8(path),
            c.name,
            c.slow ? QStringLiteral("15 s") : QStringLiteral("at once"),
            QString::number(toldMs),
            cell(told.boxes.join(QStringLiteral(" ‖ "))),
            later.isEmpty() ? QStringLiteral("—") : QString::number(laterMs),
            cell(later.join(QStringLiteral(" ‖ "))),
            jobs.isEmpty() ? QStringLiteral("none") : jobs.join(QStringLiteral(", ")),
            other > 0 ? QStringLiteral("%1: %2").arg(other).arg(otherState) : QStringLiteral("—"),
            marked ? (marked() ? QStringLiteral("yes") : QStringLiteral("no")) : QStringLiteral("—"),
            wrong ? QStringLiteral("**yes**") : QStringLiteral("no"),
        };
        add_row(QStringLiteral("| ") + row.join(QStringLiteral(" | ")) + QStringLiteral(" |"));
        EXPECT_FALSE(wrong) << everything.toStdString();
        EXPECT_LE(later.size(), 1) << "told once";
        if (other > 0) {
            EXPECT_EQ(otherState, QStringLiteral("held")) << "another print's job touched";
        }
    }
}

} // namespace testsupport
