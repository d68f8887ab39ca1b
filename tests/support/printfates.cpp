/*
 * Runs one print path through a list of server troubles and checks what the clerk is told, whether
 * the print counts as done and which job is left in the queue. print_fates() holds the cases as
 * data, each with a function that prepares the queue and, where needed, slows the relay.
 * run_print_fates() takes them in order, each with a fresh queue and relay, and points CUPS_SERVER
 * at the relay only while print() runs.
 */
#include "support/printfates.h"

#include "platform/gui/printer.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>

namespace testsupport {

namespace {

// The bound the table is written for, and answers well within it and past it.
constexpr int kAnswerMs = 2000;
constexpr int kWithinMs = 1500;
constexpr int kPastMs = 5000;

bool plain_queue(PrintServer &server, const QString &queue)
{
    return server.addQueue(queue);
}

} // namespace

const std::vector<PrintFate> &print_fates()
{
    using T = PrintServer::Trouble;
    // After the name and the set-up come the parts the one box must contain (none: no box at all),
    // whether it counts as printed, and the job states accepted, one of which is enough (none: no
    // job may exist).
    static const std::vector<PrintFate> fates = {
        {"failing printer, the job aborted",
         [](PrintServer &s, const QString &q, Relay &) { return s.addQueue(q, T::FailingAbort); },
         {QStringLiteral("没有打印出这次的内容"), QStringLiteral("打印服务已中止这个任务")},
         false,
         {QStringLiteral("aborted")}},
        {"failing printer, the job held for a retry",
         [](PrintServer &s, const QString &q, Relay &) { return s.addQueue(q, T::FailingRetry); },
         {QStringLiteral("没能打印出来"), QStringLiteral("任务在队列中等待打印服务重试")},
         true,
         {QStringLiteral("held"), QStringLiteral("pending"), QStringLiteral("processing")}},
        {"a queue that holds every job",
         [](PrintServer &s, const QString &q, Relay &) { return s.addQueue(q, T::Holding); },
         {QStringLiteral("被暂缓打印"), QStringLiteral("任务在队列中等待")},
         true,
         {QStringLiteral("held")}},
        {"a printer stopped in an administrator's words",
         [](PrintServer &s, const QString &q, Relay &) {
             return plain_queue(s, q) && s.disable(q, QStringLiteral("卡纸，正在处理"));
         },
         {QStringLiteral("已停止"), QStringLiteral("卡纸，正在处理")},
         false,
         {}},
        {"every answer late, within the bound",
         [](PrintServer &s, const QString &q, Relay &r) {
             // The 1500 ms apply to each answer, so the whole print may take longer than the 2000
             // ms bound and must still succeed without a box.
             r.slowAnswers(kWithinMs);
             return plain_queue(s, q);
         },
         {},
         true,
         {QStringLiteral("completed")}},
        {"every answer past the bound",
         [](PrintServer &s, const QString &q, Relay &r) {
             r.slowAnswers(kPastMs);
             return plain_queue(s, q);
         },
         {QStringLiteral("没有回答，这次没有打印。")},
         false,
         {}},
        // The job is made (and held by its queue) before the answers slow
        // down: only the document's answer comes late.
        {"the hand-over's answers past the bound once the job is made, the job cancelled",
         [](PrintServer &s, const QString &q, Relay &r) {
             // The relay counts the 8000 bytes per connection: small questions stay below that and
             // are answered on time, the document passes it. A cancel sent on another connection
             // starts its own count.
             r.slowAnswers(kPastMs, 0, -1, 8000);
             return s.addQueue(q, PrintServer::Trouble::Holding);
         },
         {QStringLiteral("没有回答，这次没有打印。")},
         false,
         {QStringLiteral("canceled")}},
        {"the hand-over's and the cancel's answers past the bound once the job is made",
         [](PrintServer &s, const QString &q, Relay &r) {
             // With the last argument true the bytes count across all connections, so after the
             // document the cancel's answer is late as well, whichever connection carries it.
             r.slowAnswers(kPastMs, 0, -1, 8000, true);
             return s.addQueue(q, PrintServer::Trouble::Holding);
         },
         {QStringLiteral("可能已经打印，也可能没有打印"), QStringLiteral("以免打印两份")},
         false,
         // The cancel reaches the server; only its answer is kept from the desk.
         {QStringLiteral("held"), QStringLiteral("canceled")}},
    };
    return fates;
}

void run_print_fates(PrintServer &server, const char *path, const std::function<PrintTold()> &print)
{
    set_print_answer_ms(kAnswerMs);
    static int n = 0; // a queue of its own for every fate of every path
    for (const PrintFate &fate : print_fates()) {
        SCOPED_TRACE(fate.name);
        // With eight fates, a first full run uses Fate1 to Fate8 and the next path starts at
        // Fate9, so the jobs read back belong to this fate alone.
        const QString queue = QStringLiteral("Fate%1").arg(++n);
        Relay relay(server.port());
        // Must come before print(): the relay takes its delay for a connection when it accepts it.
        ASSERT_TRUE(fate.make(server, queue, relay));
        platform::set_chosen_printer(queue);
        qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(relay.port()).toUtf8());
        QElapsedTimer waited;
        waited.start();
        const PrintTold told = print();
        const qint64 ms = waited.elapsed();
        // Put back before the checks, because a failing ASSERT returns at once and the relay's
        // port closes with it.
        qputenv("CUPS_SERVER", server.socket().toUtf8());
        const QString words = told.boxes.join(QStringLiteral(" | "));
        std::cerr << path << " / " << fate.name << ": " << ms << " ms: " << (words.isEmpty() ? "(nothing)" : words.toStdString())
                  << '\n';
        EXPECT_EQ(told.printed, fate.printed);
        if (fate.said.isEmpty()) {
            EXPECT_TRUE(told.boxes.isEmpty()) << words.toStdString();
        } else {
            ASSERT_EQ(told.boxes.size(), 1) << words.toStdString();
            for (const QString &w : fate.said)
                EXPECT_TRUE(words.contains(w)) << words.toStdString();
            EXPECT_TRUE(words.contains(QStringLiteral("“%1”").arg(queue)) || words.contains(QStringLiteral("127.0.0.1")))
                << words.toStdString();
        }
        // The program's words only: the printer's name and the server's
        // address are the only Latin letters in a box.
        QString rest = words;
        // A name such as Fate3 has Latin letters itself, so it goes first; the digits and dots of
        // an address don't match the pattern.
        rest.remove(queue);
        EXPECT_FALSE(rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << words.toStdString();
        const auto jobs = server.jobs(queue);
        if (fate.jobs.isEmpty()) {
            EXPECT_TRUE(jobs.isEmpty()) << jobs.size();
        } else {
            ASSERT_EQ(jobs.size(), 1) << "printed once";
            if (fate.jobs.contains(QStringLiteral("completed"))) {
                EXPECT_TRUE(server.allEnded(queue));
            }
            // Read again, since the list above was taken before allEnded() and may show an older
            // state.
            EXPECT_TRUE(fate.jobs.contains(server.jobs(queue).first().state)) << server.jobs(queue).first().state.toStdString();
        }
    }
}

} // namespace testsupport
