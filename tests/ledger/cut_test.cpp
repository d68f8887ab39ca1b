// A program killed (kill -9) at each step of its record's life, from the
// set's open to its first save's BEGIN, on a local disk (unnamed files) and
// on a folder without unnamed files (a FUSE mount): the next start tells a
// save whose note was written once, naming its document and when it began;
// where no save was under way it tells nothing; either way nothing of the
// killed program stays in the records folder once the start has read it.
#include "fuse_mount.h"
#include "ledger_edges.h"

#include "ledger/record.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace ledgertest;
using ledger::record::MakingStep;

const char kNumber[] = "CUT1";

// The records folder's files but this program's own record.
QStringList othersRecords(const QString &own)
{
    QStringList left = QDir(ledger::records_folder()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QFileInfo(own).fileName());
    return left;
}

class CutSave : public LedgerEdges {
protected:
    // The records folder mounted through bindfs, a folder without unnamed
    // files, once this program's record of the set has gone.
    std::unique_ptr<testsupport::FuseMount> recordsWithoutUnnamedFiles()
    {
        ledger::close();
        return std::make_unique<testsupport::FuseMount>(m_source.path(), ledger::records_folder());
    }

    // Another program opens the set and saves document kNumber, killed the
    // moment its record reaches `cut` (none: it ends as a program ends,
    // the save's answer read); `madeAtSave`: no record could be made as the
    // set opened, so its save makes it. Whether it was killed there.
    bool runKilledAt(std::optional<MakingStep> cut, bool madeAtSave)
    {
        ledger::close();
        const db::Connection::Place place = conn().place();
        const pid_t child = ::fork();
        if (child == 0) {
            ledger::draw_series_for_tests();
            ledger::record::set_making_gate_for_tests([cut](MakingStep step) {
                if (step == cut)
                    ::kill(::getpid(), SIGKILL);
            });
            db::Connection mine;
            mine.openAt(place);
            mine.useSaveMarks();
            ledger::keep_records(!madeAtSave);
            ledger::open_set(mine);
            ledger::keep_records(true);
            const db::Outcome saved = shell::run_write(mine, {u8("进货单没有能够保存，请重做！%1")}, [&mine] {
                mine.execute(u8("insert into pc_fk (分库名称, ccf) values (?, 1)"), {QString::fromLatin1(kNumber)});
                db::Outcome done = db::Outcome::done();
                done.numbered(QString::fromLatin1(kNumber));
                return done;
            });
            ledger::answers_shown(ledger::answers_given());
            ledger::close();
            mine.close();
            ::_exit(saved.ok() ? 0 : 1);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child)
            return false;
        return cut ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL : WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Every cut, on the records folder as it is now.
    void everyCutIsToldTruly()
    {
        const struct {
            const char *what;
            std::optional<MakingStep> cut;
            bool madeAtSave;
            bool toldNotSaved; // else nothing is told
            bool stored;
        } cases[] = {
            {"killed as the set opens, its record made and not yet locked", MakingStep::Opened, false, false, false},
            {"killed as the set opens, its record written, before its name", MakingStep::Written, false, false, false},
            {"killed as the set opens, its record named, before its flush", MakingStep::Named, false, false, false},
            {"killed in the first save, its note written, as the record's head goes to the disk", MakingStep::Flushing,
             false, true, false},
            {"the same, where the save made the record itself", MakingStep::Flushing, true, true, false},
            // Before the record's name the save has written and sent nothing:
            // the set holds nothing of it, as after a kill before the press.
            {"killed in a save that makes the record itself, before its name", MakingStep::Written, true, false, false},
            {"ended as a program ends, the save's answer read", std::nullopt, false, false, true},
        };
        static const QRegularExpression notSaved(
            u8("^上次退出时正在保存的进货单（(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)开始保存）没有保存，请重做。$"));
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            conn().execute(QStringLiteral("delete from pc_fk where 分库名称 = ?"), {QString::fromLatin1(kNumber)});
            const QDateTime before = QDateTime::currentDateTime().addMSecs(-999);
            ASSERT_TRUE(runKilledAt(c.cut, c.madeAtSave));
            const QDateTime after = QDateTime::currentDateTime();
            startAgain();
            const QStringList said = tellings();
            if (c.toldNotSaved) {
                ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('|')).toStdString();
                const QRegularExpressionMatch told = notSaved.match(said.first());
                ASSERT_TRUE(told.hasMatch()) << said.first().toStdString();
                const QDateTime began = QDateTime::fromString(told.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
                EXPECT_TRUE(began >= before && began <= after) << told.captured(1).toStdString();
            } else {
                EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('|')).toStdString();
            }
            EXPECT_EQ(count(QStringLiteral("select * from pc_fk where 分库名称 = ?"), {QString::fromLatin1(kNumber)}),
                      c.stored ? 1 : 0);
            // Told once; then nothing of that program stays.
            startAgain();
            EXPECT_TRUE(tellings().isEmpty());
            startAgain();
            EXPECT_TRUE(othersRecords(ledger::own_record(conn())).isEmpty())
                << othersRecords(ledger::own_record(conn())).join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(marks(QStringLiteral("%+")), 0);
        }
    }

private:
    QTemporaryDir m_source;
};

TEST_F(CutSave, OnALocalDisk)
{
    everyCutIsToldTruly();
}

TEST_F(CutSave, OnAFolderWithoutUnnamedFiles)
{
    const auto mount = recordsWithoutUnnamedFiles();
    SKIP_WITHOUT_FUSE(*mount);
    everyCutIsToldTruly();
    ledger::close();
}

// A record being made under its .part name, caught before its lock, is
// never taken by a start's sweep for a dead program's half: the sweep
// passes it over, and it is named whole once its maker goes on.
TEST_F(CutSave, ARecordBeingMadeIsNeverSwept)
{
    const auto mount = recordsWithoutUnnamedFiles();
    SKIP_WITHOUT_FUSE(*mount);
    ledger::open_set(conn());
    QFile mine(ledger::own_record(conn()));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    const std::optional<ledger::record::Head> head = ledger::record::decode_head(mine.read(ledger::record::kHeadBytes));
    ASSERT_TRUE(head.has_value());

    std::mutex m;
    std::condition_variable cv;
    bool opened = false, goOn = false;
    ledger::record::set_making_gate_for_tests([&](MakingStep step) {
        if (step != MakingStep::Opened)
            return;
        std::unique_lock<std::mutex> lock(m);
        opened = true;
        cv.notify_all();
        cv.wait(lock, [&] { return goOn; });
    });
    ledger::record::Own other;
    bool made = false;
    QString why;
    std::thread maker([&] { made = other.make(ledger::records_folder(), head->place, QString(24, QLatin1Char('e')), &why); });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return opened; });
    }
    const QStringList halfBefore = QDir(ledger::records_folder()).entryList({QStringLiteral("*.rec.part")}, QDir::Files);
    const QStringList said = tellings();
    const QStringList halfAfter = QDir(ledger::records_folder()).entryList({QStringLiteral("*.rec.part")}, QDir::Files);
    {
        const std::lock_guard<std::mutex> lock(m);
        goOn = true;
    }
    cv.notify_all();
    maker.join();
    ledger::record::set_making_gate_for_tests({});
    EXPECT_EQ(halfBefore.size(), 1);
    EXPECT_EQ(halfAfter, halfBefore);
    EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(made) << why.toStdString();
    EXPECT_TRUE(QFileInfo::exists(other.path()));
    EXPECT_TRUE(QDir(ledger::records_folder()).entryList({QStringLiteral("*.rec.part")}, QDir::Files).isEmpty());
    other.discard();
    ledger::close();
}

} // namespace
