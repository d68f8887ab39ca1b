// What a print tells rests on its own job: against the tests' own print
// server behind a relay that holds answers (Send-Document's alone, every
// answer from the job's creation on, the server silent after a request), a
// connection reset, a port that speaks only TLS and a queue that holds its
// jobs, each with a printer that prints at once and one slow at its work,
// the clerk is told "not printed" only where the job never got its
// document, "may have printed" where nobody can say, and what became of it
// once, later; each job's end is read back at the server by its number.
#include "platform/endrequest.h"
#include "printing/printer.h"
#include "support/account_set_fixture.h"
#include "support/print/printserver.h"
#include "support/relay.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

namespace {

using printing::PrintRun;
using testsupport::PrintServer;
using testsupport::Relay;
using Held = Relay::Held;

constexpr int kAnswerMs = 1500;     // the bound these tests set
constexpr int kLateMs = 3000;       // an answer past it
constexpr int kSilentMs = 5000;     // a server silent past it
constexpr int kFollowMs = 2000;     // how long the clerk waits for a job's end
// How long the slow printer takes over a job: 6 s, or as
// TREVANTA_SLOW_PRINTER_MS says (15000 for a printer as slow as the desk's).
const int kSlowPrinterMs = qEnvironmentVariableIntValue("TREVANTA_SLOW_PRINTER_MS") > 0
                               ? qEnvironmentVariableIntValue("TREVANTA_SLOW_PRINTER_MS")
                               : 6000;

// What one print came to: its fate and words, when it was told (ms from
// the print's start), its job, and what was told of it later and when.
struct Printed {
    PrintRun::Fate fate = PrintRun::Fate::Refused;
    bool printed = false;
    QString told;
    qint64 toldMs = 0;
    int jobId = 0;
    QString jobName;
    QStringList later;
    qint64 laterMs = 0;
};

class PrintJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRINT_SERVER(server);
        testsupport::set_print_answer_ms(kAnswerMs);
        testsupport::set_print_setting("follow_ms", kFollowMs);
    }
    void TearDown() override { platform::forget_end_request(); }

    // One page to `queue` through the relay, by a caller that marks what it
    // printed (so every later fate is told).
    static Printed print(const QString &title, const QString &queue, Relay &relay)
    {
        qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(relay.port()).toUtf8());
        QElapsedTimer clock;
        clock.start();
        return printOn(title, queue, clock);
    }
    // The same to the print server the process reaches, told when by `clock`.
    static Printed printOn(const QString &title, const QString &queue, const QElapsedTimer &clock)
    {
        Printed p;
        PrintRun run(title, queue);
        run.setMark(QStringLiteral("这张单据没有标记为已打印。"));
        if (run.begin()) {
            QPainter painter;
            if (painter.begin(&run.pages())) {
                painter.drawText(QPointF(300, 300), title);
                painter.end();
            }
            p.printed = run.finish();
        }
        p.toldMs = clock.elapsed();
        p.fate = run.fate();
        p.told = run.message();
        p.jobId = run.jobId();
        p.jobName = run.jobName();
        return p;
    }
    // What is told later, until `count` words came or `ms` passed.
    static void waitForLater(Printed &p, qint64 startedMs, QElapsedTimer &clock, int count, int ms)
    {
        const qint64 until = clock.elapsed() + ms;
        while (p.later.size() < count && clock.elapsed() < until) {
            const QStringList words = printing::late_print_words();
            if (!words.isEmpty())
                p.laterMs = clock.elapsed() - startedMs;
            p.later << words;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // The job the print made, found at the server by its number, or by its
    // name where its number never came back.
    QString stateOf(const Printed &p, const QString &queue) const
    {
        if (p.jobId > 0)
            return server.stateOf(p.jobId);
        for (const PrintServer::Job &job : server.jobs(queue))
            if (job.title == p.jobName)
                return server.stateOf(job.id);
        return {};
    }
    // Waits until the job has ended (a generous minute), and says how.
    QString endOf(const Printed &p, const QString &queue) const
    {
        QElapsedTimer waited;
        waited.start();
        QString state = stateOf(p, queue);
        while (waited.elapsed() < 60000 && state != QLatin1String("completed") && state != QLatin1String("canceled")
               && state != QLatin1String("aborted")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            state = stateOf(p, queue);
        }
        return state;
    }

    testsupport::TempHome home;
    PrintServer server;
};

const QString kNotPrinted = QStringLiteral("这次没有打印。");
const QString kPrintedLater = QStringLiteral("这次已经在打印机“%1”上打印出来了，不要重新打印。");

// A case of a print server that answers late, not at all for a while,
// resets, or speaks only TLS, with a printer that prints at once or one
// that takes its time: what the clerk is told at once and later, and how
// the job ended at the server.
struct Case {
    const char *name;
    PrintServer::Trouble printer; // Slow, or NeverDone for a printer that prints at once
    std::function<void(Relay &)> relay;
    PrintRun::Fate fate;
    QStringList told; // each told at once
    QString later;    // told once later; empty: nothing
    const char *ends; // the job's end at the server; "": no job
    int followMs = kFollowMs;
};

const Case kCases[] = {
    {"SendDocumentLateAloneFastPrinter", PrintServer::Trouble::NeverDone,
     [](Relay &r) { r.slowAnswersFrom(Relay::SendDocument, kLateMs, Held::ThatAnswer); }, PrintRun::Fate::Printed, {},
     {}, "completed", testsupport::kFollowedToItsEndMs},
    {"SendDocumentLateAloneSlowPrinter", PrintServer::Trouble::Slow,
     [](Relay &r) { r.slowAnswersFrom(Relay::SendDocument, kLateMs, Held::ThatAnswer); }, PrintRun::Fate::Printing,
     {QStringLiteral("打印机还在打印")}, kPrintedLater, "completed"},
    {"EveryAnswerLateFromTheJobsCreationOn", PrintServer::Trouble::NeverDone,
     [](Relay &r) { r.slowAnswersFrom(Relay::CreateJob, kLateMs, Held::Every); }, PrintRun::Fate::Refused,
     {QStringLiteral("没有回答"), kNotPrinted}, {}, "canceled"},
    {"SilentAfterTheJobsCreation", PrintServer::Trouble::NeverDone,
     [](Relay &r) { r.silenceFrom(Relay::CreateJob, kSilentMs); }, PrintRun::Fate::Refused,
     {QStringLiteral("没有回答"), kNotPrinted}, {}, "canceled"},
    {"SilentOnceTheDocumentWentFastPrinter", PrintServer::Trouble::NeverDone,
     [](Relay &r) { r.silenceFrom(Relay::SendDocument, kSilentMs); }, PrintRun::Fate::Uncertain,
     {QStringLiteral("可能已经打印，也可能没有打印"), QStringLiteral("程序会继续查看这次打印")}, kPrintedLater, "completed"},
    {"SilentOnceTheDocumentWentSlowPrinter", PrintServer::Trouble::Slow,
     [](Relay &r) { r.silenceFrom(Relay::SendDocument, kSilentMs); }, PrintRun::Fate::Uncertain,
     {QStringLiteral("可能已经打印，也可能没有打印")}, kPrintedLater, "completed"},
    {"ResetOnceTheDocumentReachedTheServer", PrintServer::Trouble::NeverDone,
     [](Relay &r) { r.resetAt(Relay::SendDocument); }, PrintRun::Fate::Printed, {}, {}, "completed", testsupport::kFollowedToItsEndMs},
    {"EveryConnectionReset", PrintServer::Trouble::NeverDone, [](Relay &r) { r.resetEvery(); }, PrintRun::Fate::Refused,
     {QStringLiteral("无法和打印服务（127.0.0.1:"), QStringLiteral("连接被打印服务断开了"), kNotPrinted}, {}, ""},
    {"APortThatSpeaksOnlyTls", PrintServer::Trouble::NeverDone, [](Relay &r) { r.answerAsTls(); },
     PrintRun::Fate::Refused,
     {QStringLiteral("无法和打印服务（127.0.0.1:"), QStringLiteral("只接受加密的连接"), kNotPrinted}, {}, ""},
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class PrintJobCase : public PrintJobTest, public ::testing::WithParamInterface<Case> {};

// Never "not printed" for a job that printed; "not printed" only where the
// job never got its document (and it is cancelled), or none was made.
TEST_P(PrintJobCase, WhatTheClerkIsToldRestsOnThePrintsOwnJob)
{
    const Case &c = GetParam();
    testsupport::set_print_setting("follow_ms", c.followMs);
    server.setSlowPrinterMs(kSlowPrinterMs);
    const QString queue = QStringLiteral("Own");
    if (c.printer == PrintServer::Trouble::NeverDone)
        ASSERT_TRUE(server.addQueue(queue));
    else
        ASSERT_TRUE(server.addQueue(queue, c.printer));
    Relay relay(server.port());
    c.relay(relay);
    QElapsedTimer clock;
    clock.start();
    Printed p = print(QStringLiteral("own job"), queue, relay);
    if (!c.later.isEmpty())
        waitForLater(p, 0, clock, 1, 60000);
    const QString ends = QString::fromLatin1(c.ends).isEmpty() ? QString() : endOf(p, queue);
    qputenv("CUPS_SERVER", server.socket().toUtf8());
    std::cerr << c.name << ": told at " << p.toldMs << " ms: " << (p.told.isEmpty() ? "(nothing)" : p.told.toStdString())
              << (p.later.isEmpty() ? std::string()
                                    : " | later, at " + std::to_string(p.laterMs) + " ms: " + p.later.join(" | ").toStdString())
              << " | the job: " << (ends.isEmpty() ? "none" : ends.toStdString()) << '\n';
    EXPECT_EQ(p.fate, c.fate) << p.told.toStdString();
    EXPECT_EQ(p.printed, c.fate == PrintRun::Fate::Printed);
    for (const QString &words : c.told)
        EXPECT_TRUE(p.told.contains(words)) << p.told.toStdString();
    if (c.told.isEmpty()) {
        EXPECT_EQ(p.told, QString());
    }
    if (c.later.isEmpty()) {
        EXPECT_TRUE(p.later.isEmpty()) << p.later.join(" | ").toStdString();
    } else {
        ASSERT_EQ(p.later.size(), 1);
        EXPECT_TRUE(p.later.first().contains(c.later.arg(queue))) << p.later.first().toStdString();
    }
    EXPECT_EQ(ends, QString::fromLatin1(c.ends));
    if (ends == QLatin1String("completed")) {
        EXPECT_FALSE(p.told.contains(kNotPrinted) || p.told.contains(QStringLiteral("可以重新打印")));
    }
    if (QString::fromLatin1(c.ends).isEmpty()) {
        EXPECT_TRUE(server.jobs(queue).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(PrintJobTest, PrintJobCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// A job a queue holds is told waiting; released after the clerk moved on,
// it prints, and that is told once.
TEST_F(PrintJobTest, AHeldJobReleasedLaterIsToldOnceWhenItPrints)
{
    ASSERT_TRUE(server.addQueue(QStringLiteral("Held"), PrintServer::Trouble::Holding));
    Relay relay(server.port());
    QElapsedTimer clock;
    clock.start();
    Printed p = print(QStringLiteral("held job"), QStringLiteral("Held"), relay);
    EXPECT_EQ(p.fate, PrintRun::Fate::Waiting);
    EXPECT_TRUE(p.told.contains(QStringLiteral("任务在队列中等待"))) << p.told.toStdString();
    ASSERT_GT(p.jobId, 0);
    EXPECT_EQ(server.stateOf(p.jobId), QStringLiteral("held"));
    const qint64 released = clock.elapsed();
    ASSERT_TRUE(server.release(p.jobId));
    waitForLater(p, released, clock, 1, 60000);
    std::cerr << "held, released " << released << " ms after the call: later, " << p.laterMs << " ms after the release: "
              << p.later.join(" | ").toStdString() << " | the job: " << server.stateOf(p.jobId).toStdString() << '\n';
    ASSERT_EQ(p.later.size(), 1);
    EXPECT_TRUE(p.later.first().contains(kPrintedLater.arg(QStringLiteral("Held")))) << p.later.first().toStdString();
    EXPECT_EQ(server.stateOf(p.jobId), QStringLiteral("completed"));
    // Once: the follower has ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(printing::late_print_words().isEmpty());
}

// Nine prints of one title side by side under one login, beside another
// program's job of the same title and user: with every print's document
// answered late, and with every answer late from the first document on,
// each print is told of its own job alone, only a job of a print told it
// was not printed is ever cancelled, and the other job is never touched.
TEST_F(PrintJobTest, NinePrintsSideBySideTouchOnlyTheirOwnJobs)
{
    ASSERT_TRUE(server.addQueue(QStringLiteral("Other"), PrintServer::Trouble::Holding));
    Relay direct(server.port());
    Printed other = print(QStringLiteral("入库单"), QStringLiteral("Other"), direct);
    ASSERT_GT(other.jobId, 0);
    const struct {
        const char *name;
        std::function<void(Relay &)> relay;
    } rounds[] = {
        {"each document's answer late", [](Relay &r) { r.slowAnswers(kLateMs, 0, -1, 8000); }},
        {"every answer late from the first document on",
         [](Relay &r) { r.slowAnswersFrom(Relay::SendDocument, kLateMs, Held::Every); }},
    };
    int round = 0;
    for (const auto &r : rounds) {
        SCOPED_TRACE(r.name);
        const QString queue = QStringLiteral("Side%1").arg(++round);
        ASSERT_TRUE(server.addQueue(queue));
        Relay relay(server.port());
        r.relay(relay);
        qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(relay.port()).toUtf8());
        std::vector<Printed> prints(9);
        std::vector<std::thread> threads;
        QElapsedTimer clock;
        clock.start();
        for (Printed &p : prints)
            threads.emplace_back([&p, &queue, &clock] { p = printOn(QStringLiteral("入库单"), queue, clock); });
        for (std::thread &t : threads)
            t.join();
        // Until every job has ended and what is to be told later is told.
        QStringList later;
        const auto unsure = [](const Printed &p) {
            return p.fate == PrintRun::Fate::Waiting || p.fate == PrintRun::Fate::Uncertain
                   || p.fate == PrintRun::Fate::Printing;
        };
        const qsizetype toldLater = std::count_if(prints.begin(), prints.end(), unsure);
        while (clock.elapsed() < 60000) {
            later << printing::late_print_words();
            bool ended = later.size() >= toldLater;
            for (const Printed &p : prints) {
                const QString state = stateOf(p, queue);
                ended = ended && (state.isEmpty() || state == QLatin1String("completed") || state == QLatin1String("canceled"));
            }
            if (ended)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        QSet<QString> names, toldNotPrinted;
        int printedJobs = 0;
        for (const Printed &p : prints) {
            const QString state = stateOf(p, queue);
            std::cerr << r.name << ": " << p.jobName.toStdString() << ": told at " << p.toldMs << " ms: "
                      << (p.told.isEmpty() ? "(nothing)" : p.told.section(QLatin1Char('\n'), 0, 0).toStdString())
                      << " | the job: " << (state.isEmpty() ? "none" : state.toStdString()) << '\n';
            names << p.jobName;
            printedJobs += state == QLatin1String("completed");
            if (p.told.contains(kNotPrinted))
                toldNotPrinted << p.jobName;
            if (state == QLatin1String("completed")) {
                EXPECT_FALSE(p.told.contains(kNotPrinted) || p.told.contains(QStringLiteral("可以重新打印")))
                    << p.told.toStdString();
            }
            if (p.told.contains(kNotPrinted)) {
                EXPECT_TRUE(state.isEmpty() || state == QLatin1String("canceled")) << state.toStdString();
            }
            // A print told it may print hears once what became of it.
            if (unsure(p)) {
                EXPECT_EQ(later.filter(QStringLiteral("打印出来了")).isEmpty(), state != QLatin1String("completed"));
            }
        }
        for (const QString &words : std::as_const(later))
            std::cerr << r.name << ", later: " << words.section(QLatin1Char('\n'), 1).toStdString() << '\n';
        EXPECT_EQ(later.size(), toldLater);
        EXPECT_EQ(names.size(), 9) << "each job a name of its own";
        // Only a job of a print told it was not printed was cancelled.
        qputenv("CUPS_SERVER", server.socket().toUtf8());
        for (const PrintServer::Job &job : server.jobs(queue))
            if (job.state == QLatin1String("canceled")) {
                EXPECT_TRUE(toldNotPrinted.contains(job.title)) << job.title.toStdString();
            }
        std::cerr << r.name << ": " << printedJobs << " of 9 printed\n";
    }
    // The other program's job is untouched.
    EXPECT_EQ(server.stateOf(other.jobId), QStringLiteral("held"));
}

// A look sent into a silence (a network that lost what it carried once the
// document went) is given up on within its own bound and asked again on a
// connection of its own: the following asks again while the network carries
// nothing, and the first look once it carries is answered and tells what
// became of the print. A look that waited out the silence whole would ask
// once in it.
TEST_F(PrintJobTest, AfterASilenceTheFollowingAsksAgainAsSoonAsItCanBeAnswered)
{
    ASSERT_TRUE(server.addQueue(QStringLiteral("Own")));
    Relay relay(server.port());
    // From the clerk's first look on, four looks' bounds (twice the answer's each) of nothing.
    relay.loseFrom(Relay::GetJobAttributes, 4 * 2 * kAnswerMs);
    QElapsedTimer clock;
    clock.start();
    Printed p = print(QStringLiteral("silence"), QStringLiteral("Own"), relay);
    const int lostByTheClerk = relay.lostRequestsOf(Relay::GetJobAttributes);
    waitForLater(p, 0, clock, 1, 120000);
    qputenv("CUPS_SERVER", server.socket().toUtf8());
    std::cerr << "the network carrying nothing " << 8 * kAnswerMs / 1000 << " s from the first look: told at "
              << p.toldMs << " ms: " << p.told.toStdString() << " | later, at " << p.laterMs
              << " ms: " << p.later.join(" | ").toStdString() << " | looks lost: " << lostByTheClerk << " by the clerk, "
              << relay.lostRequestsOf(Relay::GetJobAttributes) - lostByTheClerk << " following"
              << " | looks in all: " << relay.requestsOf(Relay::GetJobAttributes)
              << " | the job: " << endOf(p, QStringLiteral("Own")).toStdString() << '\n';
    EXPECT_EQ(p.fate, PrintRun::Fate::Uncertain) << p.told.toStdString();
    EXPECT_TRUE(p.told.contains(QStringLiteral("程序会继续查看这次打印"))) << p.told.toStdString();
    EXPECT_GE(lostByTheClerk, 1);
    // Asked again while nothing was carried, then answered and told once.
    EXPECT_GE(relay.lostRequestsOf(Relay::GetJobAttributes) - lostByTheClerk, 2);
    ASSERT_EQ(p.later.size(), 1);
    EXPECT_TRUE(p.later.first().contains(kPrintedLater.arg(QStringLiteral("Own")))) << p.later.first().toStdString();
    EXPECT_EQ(endOf(p, QStringLiteral("Own")), QStringLiteral("completed"));
}

// Asked to end while the whole document has gone and its answer is late,
// the print cancels its own job within a short bound and says nothing.
TEST_F(PrintJobTest, AnEndRequestDuringTheHandOverCancelsItsJob)
{
    ASSERT_TRUE(server.addQueue(QStringLiteral("Held"), PrintServer::Trouble::Holding));
    Relay relay(server.port());
    relay.slowAnswersFrom(Relay::SendDocument, 600000, Held::ThatAnswer);
    testsupport::set_print_answer_ms(600000);
    std::thread asker([&relay] {
        while (!relay.operationSeen())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        platform::note_end_request();
    });
    Printed p = print(QStringLiteral("ended job"), QStringLiteral("Held"), relay);
    asker.join();
    platform::forget_end_request();
    qputenv("CUPS_SERVER", server.socket().toUtf8());
    std::cerr << "asked to end during the hand-over: ended at " << p.toldMs << " ms | the job: "
              << server.stateOf(p.jobId).toStdString() << '\n';
    EXPECT_EQ(p.fate, PrintRun::Fate::Stopped);
    EXPECT_EQ(p.told, QString());
    ASSERT_GT(p.jobId, 0);
    EXPECT_EQ(server.stateOf(p.jobId), QStringLiteral("canceled"));
}

} // namespace
