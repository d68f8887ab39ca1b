#include "support/print/printfates.h"

#include "support/print/printtable.h"

#include "printing/printer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

namespace testsupport {

namespace {

// The bound the table is written for, and answers well within it and past it.
constexpr int kAnswerMs = 2000;
constexpr int kWithinMs = 1500;
constexpr int kPastMs = 5000;
constexpr int kLateMs = 3000; // an answer past the bound that comes all the same

bool plain_queue(PrintServer &server, const QString &queue)
{
    return server.addQueue(queue);
}

} // namespace

const std::vector<PrintFate> &print_fates()
{
    using T = PrintServer::Trouble;
    static const std::vector<PrintFate> fates = {
        {"failing printer, the job aborted",
         [](PrintServer &s, const QString &q, Relay &) { return s.addQueue(q, T::FailingAbort); },
         {QStringLiteral("没有打印出这次的内容"), QStringLiteral("打印服务已中止这个任务")},
         false,
         {QStringLiteral("aborted")}},
        {"failing printer, the job held for a retry",
         [](PrintServer &s, const QString &q, Relay &) { return s.addQueue(q, T::FailingRetry); },
         {QStringLiteral("没能打印出来"), QStringLiteral("任务在队列中等待打印服务重试")},
         false,
         {QStringLiteral("held"), QStringLiteral("pending"), QStringLiteral("processing")},
         true},
        {"a queue that holds every job",
         [](PrintServer &s, const QString &q, Relay &) { return s.addQueue(q, T::Holding); },
         {QStringLiteral("被暂缓打印"), QStringLiteral("任务在队列中等待")},
         false,
         {QStringLiteral("held")},
         true},
        {"a printer stopped in an administrator's words",
         [](PrintServer &s, const QString &q, Relay &) {
             return plain_queue(s, q) && s.disable(q, QStringLiteral("卡纸，正在处理"));
         },
         {QStringLiteral("已停止"), QStringLiteral("卡纸，正在处理")},
         false,
         {}},
        {"every answer late, within the bound",
         [](PrintServer &s, const QString &q, Relay &r) {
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
         {QStringLiteral("没有回答，用不了打印机"), QStringLiteral("这次没有打印。")},
         false,
         {}},
        // The whole document reaches the server and only its answer comes
        // late: the job is looked at anew, by its number, and found waiting.
        {"the document's answer past the bound, the job looked at anew",
         [](PrintServer &s, const QString &q, Relay &r) {
             r.slowAnswersFrom(Relay::SendDocument, kLateMs, Relay::Held::ThatAnswer);
             return s.addQueue(q, PrintServer::Trouble::Holding);
         },
         {QStringLiteral("被暂缓打印"), QStringLiteral("任务在队列中等待")},
         false,
         {QStringLiteral("held")},
         true},
        // Nobody answers once the document went: it may have printed, and
        // what became of it is told once it is known.
        {"every answer past the bound once the document went",
         [](PrintServer &s, const QString &q, Relay &r) {
             r.slowAnswersFrom(Relay::SendDocument, kLateMs, Relay::Held::Every);
             return s.addQueue(q, PrintServer::Trouble::Holding);
         },
         {QStringLiteral("可能已经打印，也可能没有打印"), QStringLiteral("以免打印两份"),
          QStringLiteral("程序会继续查看这次打印")},
         false,
         {QStringLiteral("held")},
         true,
         {QStringLiteral("被暂缓打印"), QStringLiteral("任务在队列中等待")}},
        // The same with a printer that prints at once: told later that it
        // printed, and a path that marks what it printed marks it then.
        {"every answer past the bound once the document went, the job printed",
         [](PrintServer &s, const QString &q, Relay &r) {
             r.slowAnswersFrom(Relay::SendDocument, kLateMs, Relay::Held::Every);
             return plain_queue(s, q);
         },
         {QStringLiteral("可能已经打印，也可能没有打印"), QStringLiteral("程序会继续查看这次打印")},
         false,
         {QStringLiteral("completed")},
         true,
         {QStringLiteral("这次已经在打印机"), QStringLiteral("上打印出来了，不要重新打印。")},
         true},
        // The job's creation is never answered: it never gets its document,
        // is cancelled behind the clerk's back, and nothing printed.
        {"every answer past the bound from the job's creation on",
         [](PrintServer &s, const QString &q, Relay &r) {
             r.slowAnswersFrom(Relay::CreateJob, kLateMs, Relay::Held::Every);
             return plain_queue(s, q);
         },
         {QStringLiteral("没有回答，用不了打印机"), QStringLiteral("这次没有打印。")},
         false,
         {QStringLiteral("canceled"), QStringLiteral("pending"), QStringLiteral("held")}},
        {"a web server answering 404 named as the print server",
         [](PrintServer &s, const QString &q, Relay &r) {
             r.answerNotFound();
             return plain_queue(s, q);
         },
         {QStringLiteral("不是打印服务"), QStringLiteral("127.0.0.1:")},
         false,
         {}},
    };
    return fates;
}

void run_print_fates(PrintServer &server, const char *path, const std::function<PrintTold()> &print,
                     const std::function<QStringList()> &toldLater, const QString &notMarked,
                     const std::function<bool()> &marked)
{
    if (!print_table_file().isEmpty()) {
        run_print_table(server, path, print, toldLater, marked);
        return;
    }
    set_print_answer_ms(kAnswerMs);
    static int n = 0; // a queue of its own for every fate of every path
    // Each fate's relay lives to the end of the table: the program follows a
    // job at the address it went to, and a port let go would be taken by the
    // next listener of any process, whose server knows no such job.
    std::vector<std::unique_ptr<Relay>> relays;
    for (const PrintFate &fate : print_fates()) {
        SCOPED_TRACE(fate.name);
        const QString queue = QStringLiteral("Fate%1").arg(++n);
        Relay &relay = *relays.emplace_back(std::make_unique<Relay>(server.port()));
        ASSERT_TRUE(fate.make(server, queue, relay));
        printing::set_chosen_printer(queue);
        qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(relay.port()).toUtf8());
        follow_to_its_end(fate.printed);
        QElapsedTimer waited;
        waited.start();
        const PrintTold told = print();
        const qint64 ms = waited.elapsed();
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
            EXPECT_EQ(words.contains(notMarked), fate.unsure || notMarked.isEmpty()) << words.toStdString();
        }
        // Told once more afterwards, while the windows go on.
        QStringList later;
        QElapsedTimer since;
        since.start();
        while (!fate.later.isEmpty() && later.isEmpty() && since.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            later << toldLater();
        }
        // What goes on behind the clerk's back reaches the server as the print did.
        qputenv("CUPS_SERVER", server.socket().toUtf8());
        if (!fate.later.isEmpty()) {
            std::cerr << path << " / " << fate.name << ": later, after " << since.elapsed()
                      << " ms: " << later.join(QStringLiteral(" | ")).toStdString() << '\n';
            ASSERT_EQ(later.size(), 1);
            for (const QString &w : fate.later)
                EXPECT_TRUE(later.first().contains(w)) << later.first().toStdString();
        }
        if (fate.printsLater && marked) {
            EXPECT_TRUE(marked()) << "marked once it printed";
        }
        // The program's words only: the printer's name, the server's
        // address and the document's number are the only Latin letters in a
        // box.
        QString rest = words + later.join(QString());
        rest.remove(queue);
        rest.remove(QRegularExpression(QStringLiteral("刚才的打印“[^”]*”")));
        EXPECT_FALSE(rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << words.toStdString();
        const auto jobs = server.jobs(queue);
        if (fate.jobs.isEmpty()) {
            EXPECT_TRUE(jobs.isEmpty()) << jobs.size();
        } else {
            ASSERT_EQ(jobs.size(), 1) << "printed once";
            // A job that is to end has ended, and ended so.
            if (std::all_of(fate.jobs.begin(), fate.jobs.end(), [](const QString &s) {
                    return s == QLatin1String("completed") || s == QLatin1String("canceled") || s == QLatin1String("aborted");
                })) {
                EXPECT_TRUE(server.allEnded(queue));
            }
            EXPECT_TRUE(fate.jobs.contains(server.jobs(queue).first().state)) << server.jobs(queue).first().state.toStdString();
        }
    }
}

} // namespace testsupport
