// A server whose disk is full refuses a write with SQLSTATE 53100: the
// desk reads that in Chinese with the server's name, and no request to redo.
// (A file's full disk is a small file system of the admin suite's own.)
#include "account_set_fixture.h"

#include "db/connection.h"
#include "shell/auditlog.h"
#include "shell/writes.h"

#include <QSqlDatabase>

namespace {

class ServerDiskFull : public testsupport::AccountSetTest {};

TEST_F(ServerDiskFull, AWriteSaysTheServersDiskIsFullAndAsksNoRedo)
{
    if (!testsupport::on_server())
        GTEST_SKIP() << "the server's disk_full; a file's full disk is FullDisk in the admin suite";
    conn().execute(QStringLiteral("create function no_room() returns trigger language plpgsql as $$ begin "
                                  "raise exception 'could not extend file: No space left on device' using errcode = "
                                  "'disk_full'; end $$"));
    conn().execute(QStringLiteral("create trigger no_room before insert on pc_cd for each row execute function no_room()"));
    const db::Outcome r = shell::run_write(conn(), {QStringLiteral("产地没有保存，请重做！")}, [&] {
        conn().execute(QStringLiteral("insert into pc_cd (产地, jc) values (?, ?)"), {QStringLiteral("鞍山"), QStringLiteral("as")});
        return db::Outcome::done();
    });
    EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
    const QSqlDatabase server = conn().database();
    EXPECT_TRUE(r.text.startsWith(QStringLiteral("磁盘空间已满：帐套服务器 %1（数据库 %2）")
                                      .arg(server.hostName(), server.databaseName())))
        << r.text.toStdString();
    EXPECT_FALSE(r.text.contains(QStringLiteral("重做")));
    EXPECT_TRUE(r.driverWords.contains(QStringLiteral("No space left on device"))) << r.driverWords.toStdString();
    EXPECT_EQ(count(QStringLiteral("select * from pc_cd where 产地='鞍山'")), 0);
}

} // namespace
