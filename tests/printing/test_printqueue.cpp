// A print's way to a real print queue (a print server of the test's own):
// each state of the queue or the server ends in a print on paper or in
// words that say why, never in silence and never in a stand-in file.
#include "platform/endrequest.h"
#include "printing/printer.h"
#include "support/account_set_fixture.h"
#include "support/print/printserver.h"
#include "support/relay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>

#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

using printing::PrintRun;

class PrintQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRINT_SERVER(server);
        testsupport::set_print_answer_ms(1500);
    }
    // Files the print left in tmp/.
    QStringList leftInTmp() const
    {
        return QDir(home.path() + QStringLiteral("/tmp")).entryList(QDir::Files);
    }
    // One page with the words on it.
    static bool draw(PrintRun &run, const QString &words)
    {
        QPainter painter;
        if (!painter.begin(&run.pages()))
            return false;
        painter.drawText(QPointF(300, 300), words);
        return painter.end();
    }

    testsupport::TempHome home;
    testsupport::PrintServer server;
};

} // namespace

TEST_F(PrintQueueTest, EveryStateOfTheQueueEndsOnPaperOrInWordsThatSayWhy)
{
    ASSERT_TRUE(server.addQueue(QStringLiteral("Office")));
    using Change = std::function<void(const QString &queue)>;
    const Change none = [](const QString &) {};
    const struct {
        const char *name;
        Change before;  // before the printer is looked up
        Change between; // between the look-up and the hand-over
        PrintRun::Fate fate;
        QStringList said; // the message holds each
        int jobs;         // the queue holds afterwards
    } cases[] = {
        {"taken", none, none, PrintRun::Fate::Printed, {}, 1},
        {"refusing jobs", [&](const QString &q) { server.reject(q); }, none, PrintRun::Fate::Refused,
         {QStringLiteral("拒绝接受打印任务"), QStringLiteral("这次没有打印")}, 0},
        {"refusing once looked up", none, [&](const QString &q) { server.reject(q); }, PrintRun::Fate::Refused,
         {QStringLiteral("拒绝接受打印任务"), QStringLiteral("这次没有打印")}, 0},
        {"stopped", [&](const QString &q) { server.disable(q); }, none, PrintRun::Fate::Refused,
         {QStringLiteral("已停止"), QStringLiteral("这次没有打印")}, 0},
        {"stopped once looked up", none, [&](const QString &q) { server.disable(q); }, PrintRun::Fate::Waiting,
         {QStringLiteral("已停止"), QStringLiteral("任务在队列中等待")}, 1},
        {"removed once chosen", [&](const QString &q) { server.remove(q); }, none, PrintRun::Fate::Refused,
         {QStringLiteral("已不存在"), QStringLiteral("打印机设置"), QStringLiteral("Office")}, 0},
        {"removed once looked up", none, [&](const QString &q) { server.remove(q); }, PrintRun::Fate::Refused,
         {QStringLiteral("这次没有打印")}, 0},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString queue = QStringLiteral("Bills%1").arg(++n);
        ASSERT_TRUE(server.addQueue(queue));
        c.before(queue);
        testsupport::follow_to_its_end(c.fate == PrintRun::Fate::Printed);
        PrintRun run(QStringLiteral("queue test %1").arg(n), queue);
        bool printed = false;
        if (run.begin()) {
            ASSERT_TRUE(draw(run, QStringLiteral("page of %1").arg(queue)));
            c.between(queue);
            printed = run.finish();
        }
        EXPECT_EQ(run.fate(), c.fate);
        EXPECT_EQ(printed, c.fate == PrintRun::Fate::Printed) << "a job that waits is not printed";
        EXPECT_EQ(run.printerName(), queue);
        for (const QString &words : c.said)
            EXPECT_TRUE(run.message().contains(words)) << run.message().toStdString();
        if (!c.said.isEmpty()) {
            EXPECT_TRUE(run.message().contains(QStringLiteral("“%1”").arg(queue))) << run.message().toStdString();
        } else {
            EXPECT_EQ(run.message(), QString());
        }
        // The server's English words ("maintenance", "paper jam") stay out:
        // the printers' names are the only Latin letters.
        EXPECT_FALSE(QString(run.message())
                         .remove(QRegularExpression(QStringLiteral("Bills\\d|Office")))
                         .contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
            << run.message().toStdString();
        EXPECT_EQ(server.jobs(queue).size(), c.jobs);
        EXPECT_EQ(leftInTmp(), QStringList()) << "no stand-in, no spool file";
    }
    // Nothing went to the default printer instead.
    EXPECT_TRUE(server.jobs(QStringLiteral("Office")).isEmpty());

    // The job that was taken comes out of the printer, its page on it.
    ASSERT_TRUE(server.allEnded(QStringLiteral("Bills1")));
    const auto jobs = server.jobs(QStringLiteral("Bills1"));
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs.first().state, QStringLiteral("completed"));
    // Named by its title and a mark of its own.
    EXPECT_TRUE(jobs.first().title.startsWith(QStringLiteral("queue test 1 #"))) << jobs.first().title.toStdString();
    EXPECT_FALSE(server.output(jobs.first().id).isEmpty());
}

// A job its printer is still printing when the follow ends is not printed,
// however long it has been printing: a failing printer may take that long
// to fail it. The clerk moves on, the job goes on at the server.
TEST_F(PrintQueueTest, AJobStillPrintingWhenTheFollowEndsIsNotPrinted)
{
    testsupport::set_print_setting("follow_ms", 1000);
    testsupport::set_print_setting("late_follow_ms", 0);
    ASSERT_TRUE(server.addQueue(QStringLiteral("Busy"), testsupport::PrintServer::Trouble::NeverDone));
    PrintRun run(QStringLiteral("still printing"), QStringLiteral("Busy"));
    ASSERT_TRUE(run.begin());
    ASSERT_TRUE(draw(run, QStringLiteral("a page")));
    EXPECT_FALSE(run.finish());
    EXPECT_EQ(run.fate(), PrintRun::Fate::Printing);
    EXPECT_TRUE(run.unsure());
    EXPECT_TRUE(run.message().contains(QStringLiteral("打印机“Busy”，打印机还在打印"))) << run.message().toStdString();
    const auto jobs = server.jobs(QStringLiteral("Busy"));
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(jobs.first().state == QStringLiteral("processing") || jobs.first().state == QStringLiteral("pending"))
        << jobs.first().state.toStdString();
}

// Without a chosen printer the print goes to the system's default; the
// printer list is the server's.
TEST_F(PrintQueueTest, TheDefaultPrinterAndTheList)
{
    ASSERT_TRUE(server.addQueue(QStringLiteral("Office")));
    ASSERT_TRUE(server.addQueue(QStringLiteral("Bills")));
    const printing::PrinterList list = printing::list_printers();
    EXPECT_EQ(list.names, (QStringList{QStringLiteral("Bills"), QStringLiteral("Office")}));
    EXPECT_EQ(list.defaultName, QStringLiteral("Office"));
    EXPECT_EQ(list.why, QString());

    PrintRun run(QStringLiteral("default test"), {});
    ASSERT_TRUE(run.begin());
    ASSERT_TRUE(draw(run, QStringLiteral("default page")));
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.printerName(), QStringLiteral("Office"));
    EXPECT_EQ(server.jobs(QStringLiteral("Office")).size(), 1);
    EXPECT_TRUE(server.jobs(QStringLiteral("Bills")).isEmpty());
}

// A server that is gone, does not answer, or is no print server at all:
// said at once with the printer chosen, with nothing printed, no stand-in,
// and the printer list says why it is empty.
TEST_F(PrintQueueTest, AServerGoneOrSilentIsToldNeverTakenForNoPrinter)
{
    ASSERT_TRUE(server.addQueue(QStringLiteral("Office")));
    testsupport::set_print_answer_ms(500);
    testsupport::Relay webServer(server.port());
    webServer.answerNotFound();
    const struct {
        const char *name;
        std::function<void()> change;
        const char *said;
    } cases[] = {
        {"not answering", [&] { server.freeze(); }, "没有回答"},
        {"stopped", [&] { server.stop(); }, "连接不上打印服务"},
        // The computer answers, the service on it does not.
        {"stopped, reached over the network",
         [&] { qputenv("CUPS_SERVER", server.address().toUtf8()); }, "（打印服务没有运行）"},
        {"a web server named as the print server",
         [&] { qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(webServer.port()).toUtf8()); },
         "不是打印服务"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        for (const QString &chosen : {QString(), QStringLiteral("Office")}) {
            PrintRun run(QStringLiteral("server test"), chosen);
            EXPECT_FALSE(run.begin());
            EXPECT_EQ(run.fate(), PrintRun::Fate::Refused);
            EXPECT_TRUE(run.message().contains(QString::fromUtf8(c.said))) << run.message().toStdString();
            // The server named by its address, or as this computer's own on a socket here.
            const QString named = qEnvironmentVariable("CUPS_SERVER").startsWith(QLatin1Char('/'))
                                      ? QStringLiteral("（本机）")
                                      : qEnvironmentVariable("CUPS_SERVER");
            EXPECT_TRUE(run.message().contains(named)) << run.message().toStdString();
            EXPECT_FALSE(QString(run.message())
                             .remove(named)
                             .remove(chosen)
                             .contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
                << run.message().toStdString();
            EXPECT_FALSE(run.message().contains(QStringLiteral("没有安装打印机")));
            if (!chosen.isEmpty()) {
                EXPECT_TRUE(run.message().contains(QStringLiteral("打印机“Office”"))) << run.message().toStdString();
            }
        }
        const printing::PrinterList list = printing::list_printers();
        EXPECT_TRUE(list.names.isEmpty());
        EXPECT_TRUE(list.why.contains(QString::fromUtf8(c.said))) << list.why.toStdString();
        EXPECT_EQ(leftInTmp(), QStringList());
    }
}

// A print server slow to answer costs the clerk about its delay once per
// question: the printer's look-up asks one, the hand-over two (the job
// made, then its pages), and each look at the job one; an answer past the
// bound (the shipped one) is given up on at the look-up, before a job is
// made. The clerk's wait is logged, for each delay.
TEST_F(PrintQueueTest, ASlowServerCostsItsDelayOnce)
{
    ASSERT_TRUE(server.addQueue(QStringLiteral("Office")));
    testsupport::set_print_answer_ms(5000);
    // A job still printing as the clerk moves on is followed by questions
    // of its own, which are not the clerk's.
    testsupport::set_print_setting("late_follow_ms", 0);
    const QString getPrinter = QStringLiteral("Get-Printer-Attributes");
    const QString getDefault = QStringLiteral("CUPS-Get-Default");
    const struct {
        int delayMs;
        const char *chosen;
        bool printed;
        QString lookUp; // the look-up's one question
    } cases[] = {
        {2000, "Office", true, getPrinter},
        {4000, "Office", true, getPrinter},
        {6000, "Office", false, getPrinter},
        {2000, "", true, getDefault},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.delayMs) + " ms, chosen: " + c.chosen);
        testsupport::Relay relay(server.port());
        relay.slowAnswers(c.delayMs);
        qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(relay.port()).toUtf8());
        const qsizetype before = server.questions().size();
        const QString title = QStringLiteral("slow %1 %2").arg(c.delayMs).arg(QString::fromLatin1(c.chosen));
        QElapsedTimer waited;
        waited.start();
        PrintRun run(title, QString::fromLatin1(c.chosen));
        bool printed = false;
        if (run.begin()) {
            ASSERT_TRUE(draw(run, title));
            printed = run.finish();
        }
        const qint64 ms = waited.elapsed();
        qputenv("CUPS_SERVER", server.socket().toUtf8());
        const QStringList asked = server.questions().mid(before);
        std::cerr << c.delayMs << " ms late, chosen \"" << c.chosen << "\": the clerk waited " << ms << " ms, "
                  << asked.join(QLatin1Char(',')).toStdString() << ": " << run.message().toStdString() << '\n';
        RecordProperty("waited_ms_" + std::to_string(c.delayMs) + (*c.chosen ? "" : "_default"), int(ms));
        EXPECT_EQ(printed, c.printed);
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked.first(), c.lookUp);
        if (!c.printed) {
            EXPECT_EQ(asked.size(), 1) << asked.join(QLatin1Char(',')).toStdString();
            EXPECT_TRUE(run.message().contains(QStringLiteral("没有回答，用不了打印机“Office”"))) << run.message().toStdString();
            EXPECT_TRUE(server.jobs(QStringLiteral("Office")).isEmpty()
                        || !server.jobs(QStringLiteral("Office")).last().title.startsWith(title.trimmed() + QStringLiteral(" #")));
            continue;
        }
        ASSERT_GE(asked.size(), 4) << asked.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(asked.at(1), QStringLiteral("Create-Job"));
        EXPECT_EQ(asked.at(2), QStringLiteral("Send-Document"));
        for (const QString &look : asked.mid(3))
            EXPECT_EQ(look, QStringLiteral("Get-Job-Attributes")) << asked.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(run.message(), QString());
        ASSERT_TRUE(server.allEnded(QStringLiteral("Office")));
        EXPECT_TRUE(server.jobs(QStringLiteral("Office")).last().title.startsWith(title.trimmed() + QStringLiteral(" #")));
        EXPECT_EQ(server.jobs(QStringLiteral("Office")).last().state, QStringLiteral("completed"));
    }
}

// A program asked to end while the server does not answer stops waiting
// for it: the print ends as stopped, long before the server could be given
// up on, and says nothing.
TEST_F(PrintQueueTest, AnEndRequestStopsTheWaitForASilentServer)
{
    ASSERT_TRUE(server.addQueue(QStringLiteral("Office")));
    testsupport::set_print_answer_ms(600000);
    PrintRun looked(QStringLiteral("end test"), {});
    ASSERT_TRUE(looked.begin());
    ASSERT_TRUE(draw(looked, QStringLiteral("end page")));
    server.freeze();
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step == 0 ? "looking the printer up" : "handing the pages over");
        std::thread asker([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            platform::note_end_request();
        });
        PrintRun fresh(QStringLiteral("end test"), {});
        PrintRun &run = step == 0 ? fresh : looked;
        const bool reached = step == 0 ? run.begin() : run.finish();
        asker.join();
        platform::forget_end_request();
        EXPECT_FALSE(reached);
        EXPECT_EQ(run.fate(), PrintRun::Fate::Stopped);
        EXPECT_EQ(run.message(), QString());
    }
    EXPECT_EQ(leftInTmp(), QStringList());
}

// A job still under way when the clerk moves on is not printed; one that
// then ends without being printed is told once, as soon as it is known.
TEST_F(PrintQueueTest, AJobThatFailsAfterTheClerkMovedOnIsToldOnce)
{
    ASSERT_TRUE(server.addQueue(QStringLiteral("Broken"), testsupport::PrintServer::Trouble::FailingAbort));
    testsupport::set_print_setting("follow_ms", 0);
    PrintRun run(QStringLiteral("late test"), QStringLiteral("Broken"));
    ASSERT_TRUE(run.begin());
    ASSERT_TRUE(draw(run, QStringLiteral("late page")));
    EXPECT_FALSE(run.finish());
    EXPECT_EQ(run.fate(), PrintRun::Fate::Printing);
    EXPECT_TRUE(run.followedLater());
    QStringList told;
    QElapsedTimer waited;
    waited.start();
    while (told.isEmpty() && waited.elapsed() < 60000) {
        told << printing::late_print_words();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(told.size(), 1);
    for (const QString &words : {QStringLiteral("“late test”"), QStringLiteral("打印机“Broken”没有打印出这次的内容")})
        EXPECT_TRUE(told.first().contains(words)) << told.first().toStdString();
    ASSERT_EQ(server.jobs(QStringLiteral("Broken")).size(), 1);
    EXPECT_EQ(server.jobs(QStringLiteral("Broken")).first().state, QStringLiteral("aborted"));
    // Told once: the follower has ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(printing::late_print_words().isEmpty());
}
