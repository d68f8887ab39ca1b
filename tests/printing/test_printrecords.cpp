// What a print leaves for a death to show: its record says, before each step
// of the print is taken, what may have happened by then; and the next start
// reads each state a dead program left for what it is, telling the print
// once and cancelling only a job that never had its document. Against the
// tests' own print server; each job's end is read back by its number.
#include "printing/jobs.h"
#include "printing/later.h"
#include "printing/printer.h"
#include "printing/records.h"
#include "support/account_set_fixture.h"
#include "support/print/printserver.h"
#include "support/relay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>
#include <thread>

namespace {

using printing::PrintRun;
using printing::records::Record;
using printing::records::Told;
using testsupport::PrintServer;
using testsupport::Relay;

const QString kNotPrinted = QStringLiteral("没有打印出来，可以重新打印");
const QString kPrinted = QStringLiteral("打印出来了，不要重新打印");

class PrintRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRINT_SERVER(server);
        testsupport::set_print_answer_ms(1500);
    }
    void TearDown() override { qputenv("CUPS_SERVER", server.socket().toUtf8()); }

    // The print's record as it lies on the disk: what a death now leaves.
    static std::optional<Record> recordOf(const QString &jobName)
    {
        for (const Record &r : printing::records::own())
            if (r.name == jobName)
                return r;
        return std::nullopt;
    }
    // What is told later, until `done` or a wide guard, and a moment more:
    // a second telling would come within it.
    static QStringList toldUntil(const std::function<bool(const QStringList &)> &done)
    {
        QStringList told;
        const QDeadlineTimer guard(60000);
        while (!done(told) && !guard.hasExpired()) {
            told << printing::late_print_words();
            QThread::msleep(50);
        }
        QThread::msleep(1500);
        return told << printing::late_print_words();
    }

    testsupport::TempHome home;
    PrintServer server;
};

// Held at each step by the relay, the print's record already says what the
// step may have done: the job may exist before Create-Job reaches the
// server; its number, and that its document may have gone, before the
// document does; and so while the job is followed.
TEST_F(PrintRecordTest, EachStepIsWrittenDownBeforeItIsTaken)
{
    ASSERT_TRUE(server.addQueue(QStringLiteral("Own")));
    const struct {
        const char *moment;
        std::function<void(Relay &)> hold;
        bool numbered;
        bool documentMayHaveGone;
    } moments[] = {
        {"Create-Job on its way", [](Relay &r) { r.holdRequestsFrom(Relay::CreateJob); }, false, false},
        {"Send-Document on its way", [](Relay &r) { r.holdRequestsFrom(Relay::SendDocument); }, true, true},
        {"part of the document at the server", [](Relay &r) { r.holdRequestsFrom(Relay::SendDocument, 500); }, true, true},
        {"the job followed",
         [](Relay &r) { r.slowAnswersFrom(Relay::GetJobAttributes, 60000, Relay::Held::ThatAnswer); }, true, true},
    };
    int n = 0;
    for (const auto &m : moments) {
        SCOPED_TRACE(m.moment);
        Relay relay(server.port());
        m.hold(relay);
        qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(relay.port()).toUtf8());
        PrintRun run(QStringLiteral("steps"), QStringLiteral("Own"));
        run.setDocument(QStringLiteral("入库单 RK%1").arg(++n));
        ASSERT_TRUE(run.begin());
        {
            QPainter painter(&run.pages());
            painter.drawText(QPointF(300, 300), QStringLiteral("steps"));
        }
        std::thread printing([&run] { run.finish(); });
        const QDeadlineTimer guard(60000);
        while (!relay.operationSeen() && !guard.hasExpired())
            QThread::msleep(5);
        const std::optional<Record> r = recordOf(run.jobName());
        printing.join();
        ASSERT_TRUE(relay.operationSeen());
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->document, QStringLiteral("入库单 RK%1").arg(n));
        EXPECT_EQ(r->told, Told::Waiting);
        EXPECT_EQ(r->documentSent, m.documentMayHaveGone);
        qputenv("CUPS_SERVER", server.socket().toUtf8());
        if (m.numbered) {
            ASSERT_FALSE(server.jobs(QStringLiteral("Own")).isEmpty());
            EXPECT_EQ(r->id, server.jobs(QStringLiteral("Own")).last().id);
        } else {
            EXPECT_EQ(r->id, 0);
        }
    }
}

// A job is named for what the clerk looks for in the queue: the document
// and a short mark of the print's own.
TEST_F(PrintRecordTest, AJobIsNamedForItsDocument)
{
    ASSERT_TRUE(server.addQueue(QStringLiteral("Own")));
    PrintRun run(QStringLiteral("dw_rk"), QStringLiteral("Own"));
    run.setDocument(QStringLiteral("总公司【入库单】 RK0001"));
    ASSERT_TRUE(run.begin());
    {
        QPainter painter(&run.pages());
        painter.drawText(QPointF(300, 300), QStringLiteral("RK0001"));
    }
    EXPECT_TRUE(run.finish());
    ASSERT_EQ(server.jobs(QStringLiteral("Own")).size(), 1);
    const QString title = server.jobs(QStringLiteral("Own")).first().title;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^总公司【入库单】 RK0001 #[0-9a-f]{6}$")).match(title).hasMatch())
        << title.toStdString();
    EXPECT_EQ(title, run.jobName());
}

// What a dead program's record says, against what its job came to at the
// server: the next start cancels only a job that never had its document,
// follows one still printing to its end, and tells each once.
TEST_F(PrintRecordTest, TheNextStartReadsEachStateForWhatItIs)
{
    server.setSlowPrinterMs(3000);
    ASSERT_TRUE(server.addQueue(QStringLiteral("Now")));
    ASSERT_TRUE(server.addQueue(QStringLiteral("Slow"), PrintServer::Trouble::Slow));
    ASSERT_TRUE(server.addQueue(QStringLiteral("Held"), PrintServer::Trouble::Holding));
    enum class Job { None, WithoutDocument, Printed, Printing, Held, CancelledBeforeItsPage };
    const struct {
        const char *name;
        const char *queue;
        Job job;
        bool numbered;
        bool documentMayHaveGone;
        Told told;
        QString says; // told once, holding this; empty: nothing
        const char *ends; // the job's state once it is told; "": no job
    } cases[] = {
        {"no number, no job", "Now", Job::None, false, false, Told::Waiting, kNotPrinted, ""},
        {"no number, a job without its document", "Now", Job::WithoutDocument, false, false, Told::Waiting, kNotPrinted,
         "canceled"},
        {"a number, its document never sent", "Now", Job::WithoutDocument, true, false, Told::Waiting, kNotPrinted,
         "canceled"},
        {"the document may have gone and never arrived", "Now", Job::WithoutDocument, true, true, Told::Waiting,
         kNotPrinted, "canceled"},
        {"the document may have gone, printed", "Now", Job::Printed, true, true, Told::Waiting, kPrinted, "completed"},
        {"the document may have gone, still printing", "Slow", Job::Printing, true, true, Told::Waiting, kPrinted,
         "completed"},
        {"the document may have gone, held", "Held", Job::Held, true, true, Told::Waiting,
         QStringLiteral("任务在队列中等待"), "held"},
        {"the document may have gone, cancelled by another hand", "Now", Job::CancelledBeforeItsPage, true, true,
         Told::Waiting, QStringLiteral("已被取消"), "canceled"},
        {"told nothing, printed", "Now", Job::Printed, true, true, Told::Nothing, {}, "completed"},
        {"told it was not printed, without its document", "Now", Job::WithoutDocument, true, false, Told::NotPrinted, {},
         "canceled"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString queue = QString::fromLatin1(c.queue);
        Record r;
        r.key = printing::ipp::unique_mark();
        r.server = server.socket();
        r.queue = queue;
        r.document = QStringLiteral("入库单 RK%1").arg(++n);
        r.name = printing::ipp::job_name(r.document, r.key);
        r.documentSent = c.documentMayHaveGone;
        r.told = c.told;
        int id = 0;
        switch (c.job) {
        case Job::None:
            break;
        case Job::WithoutDocument:
            id = server.createJob(queue, r.name);
            break;
        case Job::Printed:
        case Job::Printing:
            id = server.holdJob(queue, r.name);
            ASSERT_TRUE(server.release(id));
            break;
        case Job::Held:
            id = server.holdJob(queue, r.name);
            break;
        case Job::CancelledBeforeItsPage:
            id = server.holdJob(queue, r.name);
            ASSERT_TRUE(server.cancel(id));
            break;
        }
        if (c.job != Job::None) {
            ASSERT_GT(id, 0);
        }
        if (c.job == Job::Printed) {
            ASSERT_TRUE(server.allEnded(queue));
        }
        if (c.numbered)
            r.id = id;
        ASSERT_TRUE(printing::records::leave_as_dead_program_for_tests(r));

        printing::later::take_over_earlier();
        // Told, the job at its end, and the record gone but for a job that
        // waits, which is followed on.
        const QStringList told = toldUntil([&](const QStringList &saidSoFar) {
            return (c.says.isEmpty() || !saidSoFar.isEmpty()) && (id > 0 ? server.stateOf(id) : QString()) == QLatin1String(c.ends)
                   && (c.job == Job::Held || !recordOf(r.name));
        });
        std::cerr << c.name << ": " << (told.isEmpty() ? "(nothing)" : told.join(" | ").toStdString()) << " | the job: "
                  << (id > 0 ? server.stateOf(id).toStdString() : "none") << '\n';
        if (c.says.isEmpty()) {
            EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
        } else {
            ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
            EXPECT_TRUE(told.first().startsWith(QStringLiteral("之前的打印“%1”：").arg(r.document))) << told.first().toStdString();
            EXPECT_TRUE(told.first().contains(c.says)) << told.first().toStdString();
        }
        EXPECT_EQ(id > 0 ? server.stateOf(id) : QString(), QString::fromLatin1(c.ends));
        if (c.job == Job::Held) {
            // Told that it waits, and followed on, its record this program's
            // now: what becomes of it is told too.
            ASSERT_TRUE(recordOf(r.name).has_value());
            ASSERT_TRUE(server.cancel(id));
            const QStringList then = toldUntil([&](const QStringList &) { return !recordOf(r.name); });
            ASSERT_EQ(then.size(), 1) << then.join(" | ").toStdString();
            EXPECT_TRUE(then.first().contains(QStringLiteral("已被取消"))) << then.first().toStdString();
        }
    }
}

} // namespace
