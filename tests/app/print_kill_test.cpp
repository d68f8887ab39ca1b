// A print whose program is killed at a moment of it (kill -9, as a crash, an
// out-of-memory kill or a killed session ends it; a power cut, with the
// record's folder as it lay at the kill): the next start of that program,
// at once or once the job has ended, tells the print truly and once, and
// cancels no job that printed or may be printing. The main program prints
// a grid, the print program its document, each against the tests' own
// print server (a printer that prints at once, and one slow at its work)
// behind a relay that holds the print at its moment: a request kept from
// the server, an answer kept back; a moment the program reaches by itself
// is read from what it says, never waited for by the clock. Each job's end
// is read back at the server by its number.
#include "account_set_fixture.h"
#include "tool_desk.h"

#include "printing/printer.h"
#include "support/print/printserver.h"
#include "support/relay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <ostream>

namespace {

using apptest::kBuild;
using testsupport::PrintServer;
using testsupport::Relay;

const QString kPassword = QStringLiteral("Ostler-7 quay");
const QString kNotPrinted = QStringLiteral("没有打印出来，可以重新打印");
const QString kPrinted = QStringLiteral("打印出来了，不要重新打印");

enum class Program { Main, PrintProgram };
// Where the print is when its program is killed.
enum class Moment {
    BeforeCreateJob, // the job's creation asked, the request not at the server
    AfterCreateJob,  // the job made and its number told, its document not at the server
    InTheDocument,   // part of the document at the server
    DocumentsAnswer, // the whole document at the server, its answer not back
    Following,       // the document taken, the program looking at the job
    StillPrinting,   // the clerk moved on, the printer still at work
    Printed,         // the job printed, and all that was to be told of it told
};
enum class Next {
    AtOnce,
    AfterTheEnd, // once the job has ended, or waits for a document that will never come
    PowerCut,    // the same, from the record's folder as it lay at the kill
};

struct KillCase {
    Program program;
    Moment moment;
    bool slow; // the printer takes its time over a job
    Next next;
};

const char *name_of(Program p)
{
    return p == Program::Main ? "main program" : "print program";
}
const char *name_of(Moment m)
{
    switch (m) {
    case Moment::BeforeCreateJob:
        return "before Create-Job";
    case Moment::AfterCreateJob:
        return "after Create-Job's answer";
    case Moment::InTheDocument:
        return "during Send-Document's body";
    case Moment::DocumentsAnswer:
        return "Send-Document's body gone, its answer late";
    case Moment::Following:
        return "after Send-Document's answer, following";
    case Moment::StillPrinting:
        return "the printer still printing";
    case Moment::Printed:
        return "after it printed";
    }
    return "";
}
const char *name_of(Next n)
{
    switch (n) {
    case Next::AtOnce:
        return "at once";
    case Next::AfterTheEnd:
        return "after the job ended";
    case Next::PowerCut:
        return "power cut, after the job ended";
    }
    return "";
}

void PrintTo(const KillCase &c, std::ostream *os)
{
    *os << name_of(c.program) << ", " << name_of(c.moment) << ", " << (c.slow ? "slow printer" : "printer at once")
        << ", next start " << name_of(c.next);
}

// What the next start tells, by the moment: the job never had its document
// before the whole of it reached the server, and is cancelled and told not
// printed; it prints from then on, whether its answer came or not, and is
// told printed where the clerk had not been told anything yet (a print the
// clerk moved on from while it printed was told nothing, and says nothing
// of a good end).
bool never_has_its_document(Moment m)
{
    return m == Moment::BeforeCreateJob || m == Moment::AfterCreateJob || m == Moment::InTheDocument;
}

// The whole table on request (TREVANTA_PRINT_KILLS names the file its rows
// go to), else one of each kind of end.
std::vector<KillCase> kill_cases()
{
    if (qEnvironmentVariableIsEmpty("TREVANTA_PRINT_KILLS"))
        return {
            {Program::Main, Moment::BeforeCreateJob, false, Next::AfterTheEnd},
            {Program::Main, Moment::InTheDocument, false, Next::AtOnce},
            {Program::Main, Moment::Following, true, Next::AtOnce},
            {Program::Main, Moment::AfterCreateJob, true, Next::PowerCut},
            {Program::PrintProgram, Moment::Following, false, Next::AfterTheEnd},
            {Program::PrintProgram, Moment::DocumentsAnswer, false, Next::AtOnce},
        };
    std::vector<KillCase> all;
    for (const Program p : {Program::Main, Program::PrintProgram})
        for (const Moment m : {Moment::BeforeCreateJob, Moment::AfterCreateJob, Moment::InTheDocument,
                               Moment::DocumentsAnswer, Moment::Following, Moment::StillPrinting, Moment::Printed})
            for (const bool slow : {false, true})
                for (const Next n : {Next::AtOnce, Next::AfterTheEnd, Next::PowerCut})
                    // A printer that prints at once is never still printing.
                    if (slow || m != Moment::StillPrinting)
                        all.push_back({p, m, slow, n});
    return all;
}

// How long the slow printer takes over a job: 6 s, or as
// TREVANTA_SLOW_PRINTER_MS says (the table: 15000, as the desk's are).
int slow_printer_ms()
{
    const int ms = qEnvironmentVariableIntValue("TREVANTA_SLOW_PRINTER_MS");
    return ms > 0 ? ms : 6000;
}

bool ended(const QString &state)
{
    return state == QLatin1String("completed") || state == QLatin1String("canceled") || state == QLatin1String("aborted");
}

class PrintKilled : public ::testing::TestWithParam<KillCase> {
protected:
    void SetUp() override
    {
        REQUIRE_PRINT_SERVER(server);
        home = std::make_unique<testsupport::TempHome>();
        ASSERT_NO_FATAL_FAILURE(apptest::make_desk_with_the_tool(home->path(), kPassword));
        ASSERT_NO_FATAL_FAILURE(apptest::hand_off_a_purchase_order());
        server.setSlowPrinterMs(slow_printer_ms());
    }
    void TearDown() override
    {
        for (QProcess *p : {&killed, &next})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
    }

    // A program of the build, reaching the print server through the relay.
    void start(QProcess &p, Program program, bool printing)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("127.0.0.1:%1").arg(relay->port()));
        if (program == Program::Main) {
            p.setProcessEnvironment(env);
            p.start(kBuild + QStringLiteral("/tests/trevanta_probe"),
                    printing ? QStringList{QStringLiteral("sys"), kPassword, QStringLiteral("gate"), QStringLiteral("handover")}
                             : QStringList{QStringLiteral("sys"), kPassword, QStringLiteral("answer-ready")});
        } else {
            if (printing)
                env.insert(QStringLiteral("TREVANTA_PROBE_PRINT"), QStringLiteral("1"));
            p.setProcessEnvironment(env);
            p.start(kBuild + QStringLiteral("/tests/print_probe"), {});
        }
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    // Reads what the program says until `done`, or a wide guard.
    bool readUntil(QProcess &p, QString &said, const std::function<bool()> &done, int guardMs = 120000)
    {
        const QDeadlineTimer guard(guardMs);
        while (!done() && !guard.hasExpired()) {
            p.waitForReadyRead(50);
            said += QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            if (p.state() == QProcess::NotRunning && !done())
                return false;
        }
        return done();
    }

    QString printjobs() const { return home->path() + QStringLiteral("/printjobs"); }
    QStringList recordsLeft() const { return QDir(printjobs()).entryList({QStringLiteral("*.job")}, QDir::Files); }

    // The queue's jobs as the server tells them by their numbers.
    QString jobsAtTheServer(const QString &queue) const
    {
        QStringList jobs;
        for (const PrintServer::Job &job : server.jobs(queue))
            jobs << QStringLiteral("%1 %2").arg(job.id).arg(server.stateOf(job.id));
        return jobs.isEmpty() ? QStringLiteral("none") : jobs.join(QStringLiteral(", "));
    }

    std::unique_ptr<testsupport::TempHome> home;
    PrintServer server;
    std::unique_ptr<Relay> relay;
    QProcess killed;
    QProcess next;
};

TEST_P(PrintKilled, TheNextStartTellsItTrulyOnceAndCancelsNoJobThatMayPrint)
{
    const KillCase &c = GetParam();
    const QString queue = c.slow ? QStringLiteral("Slow") : QStringLiteral("Now");
    ASSERT_TRUE(c.slow ? server.addQueue(queue, PrintServer::Trouble::Slow) : server.addQueue(queue));
    printing::set_chosen_printer(queue);
    relay = std::make_unique<Relay>(server.port());
    // The program waits at a moment the relay holds for as long as the kill takes.
    const bool held = never_has_its_document(c.moment) || c.moment == Moment::DocumentsAnswer
                      || c.moment == Moment::Following;
    testsupport::set_print_answer_ms(held ? 600000 : 5000);
    if (c.moment == Moment::StillPrinting)
        testsupport::set_print_setting("follow_ms", 500);
    switch (c.moment) {
    case Moment::BeforeCreateJob:
        relay->holdRequestsFrom(Relay::CreateJob);
        break;
    case Moment::AfterCreateJob:
        relay->holdRequestsFrom(Relay::SendDocument);
        break;
    case Moment::InTheDocument:
        relay->holdRequestsFrom(Relay::SendDocument, 2000);
        break;
    case Moment::DocumentsAnswer:
        relay->slowAnswersFrom(Relay::SendDocument, 600000, Relay::Held::ThatAnswer);
        break;
    case Moment::Following:
        relay->slowAnswersFrom(Relay::GetJobAttributes, 600000, Relay::Held::ThatAnswer);
        break;
    case Moment::StillPrinting:
    case Moment::Printed:
        break;
    }

    // The print, killed at its moment.
    ASSERT_NO_FATAL_FAILURE(start(killed, c.program, true));
    QString said;
    const auto returned = [&] { return said.contains(QStringLiteral("printed")); };
    const auto atTheMoment = [&]() -> bool {
        switch (c.moment) {
        case Moment::BeforeCreateJob:
        case Moment::AfterCreateJob:
        case Moment::InTheDocument:
        case Moment::Following:
            return relay->operationSeen();
        case Moment::DocumentsAnswer: {
            // The server has it whole once it takes the job up.
            const auto jobs = server.jobs(queue);
            if (!relay->operationSeen() || jobs.isEmpty())
                return false;
            const QString state = server.stateOf(jobs.last().id);
            return state == QLatin1String("processing") || state == QLatin1String("completed");
        }
        case Moment::StillPrinting: {
            const auto jobs = server.jobs(queue);
            return returned() && !jobs.isEmpty() && server.stateOf(jobs.last().id) == QLatin1String("processing");
        }
        case Moment::Printed: {
            const auto jobs = server.jobs(queue);
            return returned() && !jobs.isEmpty() && server.stateOf(jobs.last().id) == QLatin1String("completed")
                   && recordsLeft().isEmpty();
        }
        }
        return false;
    };
    ASSERT_TRUE(readUntil(killed, said, atTheMoment)) << said.toStdString();
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(10000));
    const QString atTheKill = jobsAtTheServer(queue);
    // A power cut keeps the folder as it lay.
    const QString copy = home->path() + QStringLiteral("/printjobs-at-the-kill");
    if (c.next == Next::PowerCut) {
        QDir().mkpath(copy);
        for (const QString &name : QDir(printjobs()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(printjobs() + QLatin1Char('/') + name, copy + QLatin1Char('/') + name));
    }

    if (c.next != Next::AtOnce) {
        // Ended, or waiting for a document that will never come.
        const QDeadlineTimer guard(120000);
        for (;;) {
            bool settled = true;
            for (const PrintServer::Job &job : server.jobs(queue)) {
                const QString state = server.stateOf(job.id);
                settled = settled && (ended(state) || state == QLatin1String("held"));
            }
            if (settled || guard.hasExpired())
                break;
            QThread::msleep(100);
        }
    }
    if (c.next == Next::PowerCut) {
        QDir(printjobs()).removeRecursively();
        QDir().mkpath(printjobs());
        for (const QString &name : QDir(copy).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(copy + QLatin1Char('/') + name, printjobs() + QLatin1Char('/') + name));
    }

    // The next start tells it, once the job has come to its end.
    const bool toldNotPrinted = never_has_its_document(c.moment);
    const bool toldPrinted = c.moment == Moment::DocumentsAnswer || c.moment == Moment::Following;
    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_NO_FATAL_FAILURE(start(next, c.program, false));
    QString told;
    qint64 toldMs = -1;
    const auto toldAll = [&] {
        const bool some = told.contains(QStringLiteral("之前的打印"));
        if (some && toldMs < 0)
            toldMs = sinceStart.elapsed();
        if ((toldNotPrinted || toldPrinted) && !some)
            return false;
        for (const PrintServer::Job &job : server.jobs(queue))
            if (!ended(server.stateOf(job.id)))
                return false;
        return true;
    };
    EXPECT_TRUE(readUntil(next, told, toldAll)) << told.toStdString();
    // Once: a second telling would come within a look or two.
    const QDeadlineTimer quiet(2500);
    readUntil(next, told, [&] { return quiet.hasExpired(); });
    ::kill(pid_t(next.processId()), SIGTERM);
    EXPECT_TRUE(next.waitForFinished(60000));
    told += QString::fromUtf8(next.readAllStandardOutput() + next.readAllStandardError());
    QStringList boxes;
    for (const QString &line : told.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("message box: ")))
            boxes << line.mid(13);
    // A box's further lines follow its first.
    const QString words = told.mid(told.indexOf(QStringLiteral("之前的打印"))).section(QStringLiteral("\nmessage box:"), 0, 0);
    const QString atTheEnd = jobsAtTheServer(queue);
    std::cerr << name_of(c.program) << " | " << name_of(c.moment) << " | " << (c.slow ? "slow" : "at once") << " | "
              << name_of(c.next) << " | jobs at the kill: " << atTheKill.toStdString() << " | told at " << toldMs
              << " ms: " << (words.contains(QStringLiteral("之前的打印")) ? words.simplified().toStdString() : "(nothing)")
              << " | jobs at the end: " << atTheEnd.toStdString() << '\n';

    // Told once, truly.
    EXPECT_EQ(told.count(QStringLiteral("之前的打印")), toldNotPrinted || toldPrinted ? 1 : 0) << told.toStdString();
    const auto jobs = server.jobs(queue);
    if (c.moment == Moment::BeforeCreateJob) {
        EXPECT_TRUE(jobs.isEmpty()) << atTheEnd.toStdString();
    } else {
        ASSERT_EQ(jobs.size(), 1) << atTheEnd.toStdString();
    }
    for (const PrintServer::Job &job : jobs) {
        const QString state = server.stateOf(job.id);
        // Only a job that never had its document is cancelled; every other prints.
        EXPECT_EQ(state, toldNotPrinted ? QStringLiteral("canceled") : QStringLiteral("completed")) << atTheEnd.toStdString();
        // The printer that prints at once leaves each page it printed in a file.
        if (!c.slow) {
            EXPECT_EQ(server.output(job.id).isEmpty(), toldNotPrinted) << "printed: " << state.toStdString();
        }
        if (state == QLatin1String("completed")) {
            EXPECT_FALSE(told.contains(kNotPrinted) || told.contains(QStringLiteral("没有打印"))) << told.toStdString();
        }
    }
    if (toldNotPrinted) {
        EXPECT_TRUE(words.contains(kNotPrinted)) << words.toStdString();
    }
    if (toldPrinted) {
        EXPECT_TRUE(words.contains(kPrinted)) << words.toStdString();
    }
    // Nothing left behind: the dead program's records and lock taken over
    // and gone, and the next start's own lock gone with its end.
    EXPECT_EQ(QDir(printjobs()).entryList(QDir::Files), QStringList());

    if (const QString file = qEnvironmentVariable("TREVANTA_PRINT_KILLS"); !file.isEmpty()) {
        QFile table(file);
        ASSERT_TRUE(table.open(QIODevice::Append | QIODevice::Text));
        const QString row = QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |\n")
                                .arg(QString::fromLatin1(name_of(c.program)), QString::fromLatin1(name_of(c.moment)),
                                     c.slow ? QStringLiteral("%1 s").arg(slow_printer_ms() / 1000) : QStringLiteral("at once"),
                                     QString::fromLatin1(name_of(c.next)), atTheKill,
                                     toldMs < 0 ? QStringLiteral("—") : QString::number(toldMs),
                                     words.contains(QStringLiteral("之前的打印")) ? words.simplified() : QStringLiteral("(nothing)"),
                                     atTheEnd);
        table.write(row.toUtf8());
    }
}

// Named short: the program, the moment, the printer, the next start.
std::string test_name(const ::testing::TestParamInfo<KillCase> &info)
{
    static const char *const moments[] = {"BeforeCreateJob", "AfterCreateJob", "InTheDocument", "DocumentsAnswer",
                                          "Following",       "StillPrinting",  "Printed"};
    static const char *const nexts[] = {"AtOnce", "AfterTheEnd", "PowerCut"};
    const KillCase &c = info.param;
    return std::string(c.program == Program::Main ? "Main" : "PrintProgram") + "_" + moments[int(c.moment)] + "_"
           + (c.slow ? "Slow" : "AtOnce") + "_Next" + nexts[int(c.next)];
}

INSTANTIATE_TEST_SUITE_P(PrintKills, PrintKilled, ::testing::ValuesIn(kill_cases()), test_name);

} // namespace
