// A failed write is judged in one place, in one order: what comes first wins
// whatever else the failure also says.
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"

#include <QSqlError>
#include <gtest/gtest.h>

using testsupport::TempHome;

namespace {

// A failure built without a db::Cause, with only the driver's native code as text: a
// five-character SQLSTATE for PostgreSQL, a decimal result code for SQLite. The same code can mean
// different things on the two, so write_fault has to judge it together with the connection.
db::Error driverFailure(const char *code)
{
    return db::Error(QStringLiteral("写入失败"), QSqlError(QStringLiteral("driver words"), {}, QSqlError::StatementError,
                                                      QString::fromLatin1(code)));
}

struct Case {
    const char *name;
    db::Error failure;
    // Passed to write_fault as its third argument. With code 53100, true must give ConnectionLost
    // and false DiskFull.
    bool lostMeanwhile;
    db::Cause cause;
    // Empty means two things: the server test demands empty words, the file test leaves the words
    // unchecked.
    QString words;
};

// A server's failures: no file system of the desk's is asked.
TEST(WriteFault, AServersFailureIsJudgedInOrder)
{
    // Never opened, so these cases need no running server.
    const db::Connection server; // not a file
    const Case cases[] = {
        {"a lost COMMIT beats a loss meanwhile", db::Error(db::Cause::CommitUnknown, QStringLiteral("x")), true,
         db::Cause::CommitUnknown, {}},
        {"a lost connection", db::Error(db::Cause::ConnectionLost, QStringLiteral("x")), false, db::Cause::ConnectionLost, {}},
        {"a loss meanwhile beats a full disk", driverFailure("53100"), true, db::Cause::ConnectionLost, {}},
        {"the server's full disk", driverFailure("53100"), false, db::Cause::DiskFull, {}},
        {"a standby named alone", driverFailure("25006"), false, db::Cause::ReadOnly, db::cause_text(db::Cause::ReadOnly)},
        {"a lock waited out", driverFailure("55P03"), false, db::Cause::LockTimeout, QString::fromUtf8(db::kLockWaited)},
        {"a damaged file's code means nothing on a server", driverFailure("11"), false, db::Cause::Other, {}},
        {"anything else", driverFailure("42P01"), false, db::Cause::Other, {}},
    };
    for (const Case &c : cases) {
        const db::WriteFault fault = db::write_fault(server, c.failure, c.lostMeanwhile);
        EXPECT_EQ(fault.cause, c.cause) << c.name;
        EXPECT_EQ(fault.words, c.words) << c.name;
        EXPECT_EQ(fault.logged, c.failure.logged()) << c.name;
    }
}

// A file's failures: the file's own cause in the clerk's words, the
// driver's alone to the log where the failure said its cause already.
TEST(WriteFault, AFilesFailureSaysTheFilesCause)
{
    // Declared before the connection and so destroyed after it, because the connection's file lies
    // under this directory.
    TempHome home;
    const QString path = home.path() + QStringLiteral("/work/账套.dat");
    db::Connection file;
    file.createFile(path);
    const db::Error damaged = driverFailure("11");
    // Built with its cause, so no driver code is involved, and its message must come back
    // unchanged as the words.
    const db::Error takenOver(db::Cause::OtherComputer, QStringLiteral("这个帐套已经由电脑 乙 接管了。"), QStringLiteral("holder"));
    // 778 is an extended SQLite code, 3 * 256 + 10: its low byte, 10, is the general I/O error,
    // which must be told apart from 13, the full disk.
    const Case cases[] = {
        {"SQLite's full disk", driverFailure("13"), false, db::Cause::DiskFull, {}},
        {"an I/O error with room left is a failing disk", driverFailure("778"), false, db::Cause::DiskError,
         db::cause_text(db::Cause::DiskError)},
        {"a damaged page", damaged, false, db::Cause::Damaged, db::cause_text(db::Cause::Damaged)},
        {"taken over: in its own words", takenOver, false, db::Cause::OtherComputer, takenOver.message()},
        {"a lock timeout on a writable file", driverFailure(db::kFileLockCode), false, db::Cause::LockTimeout, {}},
    };
    for (const Case &c : cases) {
        const db::WriteFault fault = db::write_fault(file, c.failure, c.lostMeanwhile);
        EXPECT_EQ(fault.cause, c.cause) << c.name;
        if (!c.words.isEmpty()) {
            EXPECT_EQ(fault.words, c.words) << c.name;
        }
    }
    // For these two the log must get detail(), as their words already state the cause; the server
    // cases expect logged() instead.
    EXPECT_EQ(db::write_fault(file, damaged, false).logged, damaged.detail());
    EXPECT_EQ(db::write_fault(file, takenOver, false).logged, takenOver.detail());
}

} // namespace
