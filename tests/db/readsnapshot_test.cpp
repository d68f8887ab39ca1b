// A read snapshot on a connection of its own: every statement in it sees the
// database as at its first read, and another desk's write commits meanwhile
// without waiting for it, on a file and on the server.
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/lists/readsnapshot.h"
#include "db/transaction.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

TEST(ReadSnapshot, SeesOneMomentAndHoldsBackNoWriter)
{
    testsupport::TempHome home;
    const struct {
        const char *where;
        bool server;
    } places[] = {{"file", false}, {"server", true}};
    for (const auto &place : places) {
        SCOPED_TRACE(place.where);
        db::Connection reader, writer;
        const QString table = QStringLiteral("snapshot_test_%1").arg(QCoreApplication::applicationPid());
        if (place.server) {
            if (testsupport::server_url().isEmpty())
                continue; // a file only, without a test server
            reader.open(testsupport::server_url());
            writer.open(testsupport::server_url());
        } else {
            reader.createFile(home.path() + QStringLiteral("/s.dat"));
            writer.openFile(home.path() + QStringLiteral("/s.dat"));
        }
        writer.execute(QStringLiteral("drop table if exists ") + table);
        writer.execute(QStringLiteral("create table ") + table + QStringLiteral(" (v integer)"));
        writer.execute(QStringLiteral("insert into ") + table + QStringLiteral(" (v) values (1)"));
        {
            const db::ReadSnapshot snapshot(reader);
            EXPECT_EQ(reader.scalar(QStringLiteral("select sum(v) from ") + table).toInt(), 1);
            // Another desk writes and commits while the snapshot is open: nothing waits.
            db::Transaction write(writer);
            writer.execute(QStringLiteral("insert into ") + table + QStringLiteral(" (v) values (2)"));
            write.commit();
            EXPECT_EQ(reader.scalar(QStringLiteral("select sum(v) from ") + table).toInt(), 1);
        }
        // Ended, the reader sees what was committed.
        EXPECT_EQ(reader.scalar(QStringLiteral("select sum(v) from ") + table).toInt(), 3);
        writer.execute(QStringLiteral("drop table ") + table);
    }
}

} // namespace
