// A whole file set moved into an empty server database: every table and
// row, counters continuing, sign-in with the same password, each table
// checked the same way on both sides; the file byte for byte as it was.
// Refused, writing nothing, for a database that is not empty, a file that
// is no account set, and a set another program has open. Every counter of
// a new server set continues its rows.
#include "admin_fixture.h"
#include "foreign_files.h"
#include "other_programs_lock.h"

#include "admin/servermove.h"
#include "db/lists/queryrows.h"
#include "db/transaction.h"
#include "db/sqlname.h"
#include "shell/sets/accountset.h"
#include "shell/passwords.h"

#include <QProcess>

using namespace admintest;

namespace {

#define REQUIRE_TEST_SERVER()                                                                                          \
    do {                                                                                                               \
        if (testsupport::server_url().isEmpty())                                                                       \
            GTEST_SKIP() << "no test server (TREVANTA_TEST_PG)";                                                       \
    } while (false)

// A database of the test server of its own, dropped afterwards.
class ServerDatabase {
public:
    ServerDatabase() : m_name(testsupport::empty_server_database()) { conn.open(url()); }
    ~ServerDatabase()
    {
        if (conn.isOpen())
            conn.close();
        testsupport::drop_server_database(m_name);
    }
    QString url() const { return testsupport::server_url_of(m_name); }
    int relations()
    {
        return conn.scalar(QStringLiteral("select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                                          "where n.nspname = current_schema()"))
            .toInt();
    }
    db::Connection conn;

private:
    QString m_name;
};

struct Counter {
    QString table, column;
};

QList<Counter> countersOf(db::Connection &server)
{
    QList<Counter> counters;
    const db::QueryRows rows = db::query_rows(
        server, QStringLiteral("select table_name, column_name from information_schema.columns "
                               "where table_schema = current_schema() and is_identity = 'YES' order by table_name"));
    for (const QVariantList &row : rows.rows)
        counters << Counter{row.at(0).toString(), row.at(1).toString()};
    return counters;
}

qint64 highest(db::Connection &conn, const Counter &c)
{
    return conn.scalar(QStringLiteral("select coalesce(max(%1), 0) from %2").arg(db::quoted_name(c.column), db::quoted_name(c.table)))
        .toLongLong();
}

// A row put into the tables the clerks fill most takes the number after the
// highest one there, and every counter gives that number next.
void expectCountersContinue(db::Connection &server)
{
    for (const Counter &c : {Counter{QStringLiteral("c_xs"), QStringLiteral("流水号")},
                             Counter{QStringLiteral("x_quanxian"), QStringLiteral("序号")}}) {
        SCOPED_TRACE(c.table.toStdString());
        const qint64 before = highest(server, c);
        ASSERT_NO_THROW(put_row(server, c.table, QStringLiteral("新的一行")));
        EXPECT_EQ(highest(server, c), before + 1);
    }
    const QList<Counter> counters = countersOf(server);
    EXPECT_GT(counters.size(), 10);
    for (const Counter &c : counters) {
        SCOPED_TRACE(c.table.toStdString());
        const qint64 before = highest(server, c);
        db::Transaction tx(server);
        EXPECT_EQ(server.scalar(QStringLiteral("select nextval(pg_get_serial_sequence(?, ?))"), {db::quoted_name(c.table), c.column})
                      .toLongLong(),
                  before + 1);
    }
}

TEST(ServerCounters, EveryCounterOfANewServerSetContinuesItsRows)
{
    REQUIRE_TEST_SERVER();
    ServerDatabase server;
    shell::create_server_account_set(server.conn);
    EXPECT_EQ(server.conn.scalar(QStringLiteral("select count(*) from x_quanxian")).toInt(),
              highest(server.conn, {QStringLiteral("x_quanxian"), QStringLiteral("序号")}));
    expectCountersContinue(server.conn);
}

class ServerMove : public AdminTest {
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        // Rows of every kind the move must carry: documents, logs, a login
        // with a password and rights, what an upgrade renamed.
        for (int i = 0; i < 300; ++i)
            put_row(conn(), QStringLiteral("c_xs"), QStringLiteral("销售%1：含\t制表符、\\反斜杠和换行\n").arg(i),
                    {{QStringLiteral("实发数量"), 0.1 * i}, {QStringLiteral("销售价格"), 1.0 / 3.0 + i}});
        put_row(conn(), QStringLiteral("升级改名"), QStringLiteral("改名"));
        put_row(conn(), QStringLiteral("rz"), QStringLiteral("日志"));
        conn().execute(QStringLiteral("insert into t_rybm (人员编码, 人员名称) values ('088', '李四')"));
        const qint64 staff = conn().scalar(QStringLiteral("select ID from t_rybm where 人员名称='李四'")).toLongLong();
        ASSERT_TRUE(shell::set_password(conn(), staff, QStringLiteral("李四的密码8")));
        path = conn().filePath();
        conn().close();
    }
    QStringList tablesOfTheFile()
    {
        db::Connection file;
        file.openFileToInspect(path);
        QStringList tables;
        for (const QVariantList &row :
             db::query_rows(file, QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite%' "
                                                 "order by name"))
                 .rows)
            tables << row.at(0).toString();
        file.close();
        return tables;
    }
    QString path;
};

TEST_F(ServerMove, AWholeFileSetMovesAndIsTheSameTableByTable)
{
    REQUIRE_TEST_SERVER();
    const QByteArray before = testsupport::file_hash(path);
    const QStringList tables = tablesOfTheFile();
    ServerDatabase server;
    QList<admin::MoveProgress> told;
    const QList<admin::TableCheck> moved =
        admin::move_to_server(path, server.conn, [&told](const admin::MoveProgress &p) { told << p; });

    EXPECT_EQ(testsupport::file_hash(path), before);
    ASSERT_EQ(moved.size(), tables.size());
    // Computed again from each side on its own.
    EXPECT_EQ(admin::check_tables(server.conn, tables), moved);
    {
        db::Connection file;
        file.openFileToInspect(path);
        EXPECT_EQ(admin::check_tables(file, tables), moved);
    }
    for (const admin::TableCheck &check : moved) {
        if (check.table == QLatin1String("c_xs")) {
            EXPECT_EQ(check.rows, 300);
        }
    }
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.first().stage, admin::MoveProgress::Stage::Copying);
    EXPECT_EQ(told.last().stage, admin::MoveProgress::Stage::Checking);
    EXPECT_EQ(told.last().index, tables.size());

    const QString stored =
        server.conn.scalar(QStringLiteral("select 人员暗码 from t_rybm where 人员名称='李四'")).toString();
    EXPECT_EQ(shell::match_password(stored, QStringLiteral("李四的密码8")), shell::PasswordMatch::Yes);
    expectCountersContinue(server.conn);
}

TEST_F(ServerMove, EachRefusalSaysWhyAndWritesNothing)
{
    REQUIRE_TEST_SERVER();
    const QString other = home->path() + QStringLiteral("/other.dat");
    testsupport::write_other_programs_database(other);
    const struct {
        const char *what;
        std::function<QString()> file; // the file to move, set up as the case needs
        bool filledServer;
        QString says;
    } cases[] = {
        {"a database that is not empty", [&] { return path; }, true, QStringLiteral("不是空的")},
        {"a file that is no account set", [&] { return other; }, false, QStringLiteral("不是帐套文件")},
        {"a set another program has open", [&] { return path; }, false, QStringLiteral("正由这台电脑上的另一个程序")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ServerDatabase server;
        if (c.filledServer)
            server.conn.execute(QStringLiteral("create table 别的表 (x integer)"));
        const int relations = server.relations();
        const QString file = c.file();
        const QByteArray before = testsupport::file_hash(file);
        std::optional<testsupport::OtherProgramsLock> lock;
        if (c.says.contains(QStringLiteral("另一个程序")))
            lock.emplace(path);
        try {
            admin::move_to_server(file, server.conn);
            ADD_FAILURE() << "moved";
        } catch (const db::Error &e) {
            EXPECT_TRUE(e.text().contains(c.says)) << e.text().toStdString();
        }
        lock.reset();
        EXPECT_EQ(server.relations(), relations);
        EXPECT_EQ(testsupport::file_hash(file), before);
    }
}

// The command says its progress and its end, and refuses in Chinese with
// status 1.
TEST_F(ServerMove, TheCommandTellsItsWayAndItsRefusal)
{
    REQUIRE_TEST_SERVER();
    ServerDatabase server;
    const auto run = [&](QString &out, QString &err) {
        QProcess tool;
        tool.start(QStringLiteral(TREVANTA_BUILD_DIR "/trevanta-accountset"), {QStringLiteral("server-move"), path, server.url()});
        EXPECT_TRUE(tool.waitForFinished(300000));
        out = QString::fromUtf8(tool.readAllStandardOutput());
        err = QString::fromUtf8(tool.readAllStandardError());
        return tool.exitCode();
    };
    QString out, err;
    EXPECT_EQ(run(out, err), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("正在复制表 c_xs"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("正在核对表 c_xs"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("帐套已经移到服务器上"))) << out.toStdString();
    EXPECT_EQ(run(out, err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("不是空的"))) << err.toStdString();
}

} // namespace
