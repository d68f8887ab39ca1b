// A whole file set moved into an empty server database: every table and
// row, counters continuing, sign-in with the same password, each table
// checked the same way on both sides; the file byte for byte as it was.
// Refused, writing nothing, for a database that is not empty, a file that
// is no account set, and a set another program has open. Every counter of
// a new server set continues its rows. The move's edges, one table of
// cases: deleted numbers, values the server cannot hold as they are, a
// column the server lacks, a move killed and run again, a move asked to
// end; a desk started while the move runs; the check by stored bytes.
#include "admin_fixture.h"
#include "foreign_files.h"
#include "hostile_inputs.h"
#include "other_programs_lock.h"
#include "statement_gate.h"

#include "admin/movecheck.h"
#include "admin/servermove.h"
#include "db/fileguard/filehold.h"
#include "db/fileguard/holderrecord.h"
#include "db/fileguard/movehold.h"
#include "db/lists/queryrows.h"
#include "db/transaction.h"
#include "db/sqlname.h"
#include "shell/sets/accountset.h"
#include "shell/passwords.h"

#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <signal.h>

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
        const QStringList tables = admin::moving::file_tables(file);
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

const QString kTool = QStringLiteral(TREVANTA_BUILD_DIR "/trevanta-accountset");
// The move's read of the sales lines: where a move run as the tool is held.
const QString kCopyOfSalesLines = QStringLiteral("from \"c_xs\" order by rowid");

// Another program of this computer that opens the set as the start does:
// its first answer ("open", or "refused " and the words), then it quits.
QString deskOpening(const QString &file)
{
    QProcess desk;
    desk.start(QStringLiteral(TREVANTA_BUILD_DIR "/tests/fileset_holder"), {file});
    QString answer;
    if (desk.waitForReadyRead(60000))
        answer = QString::fromUtf8(desk.readLine()).trimmed();
    desk.write("quit\n");
    desk.closeWriteChannel();
    EXPECT_TRUE(desk.waitForFinished(60000));
    return answer;
}

bool besideTheSet(const QString &file, const QString &what)
{
    return QFileInfo::exists(file + what);
}

// How a case's move runs: in this process, or as the tool held at its copy
// of the sales lines and then killed, or asked to end (TERM) there.
enum class Run { InProcess, Killed, Terminated };

struct Edge {
    const char *what;
    std::function<void(db::Connection &file)> make; // the file before the move
    Run run;
    QStringList says; // the refusal's words, each; none when the set moved
};

void setText(db::Connection &file, const QString &column, int line, const QByteArray &utf8)
{
    file.execute(QStringLiteral("update c_xs set %1 = %2 where 流水号 = %3")
                     .arg(db::quoted_name(column), testsupport::raw_text_sql(db::Backend::SQLite, utf8))
                     .arg(line));
}

const QString kNothingLeft = QStringLiteral("服务器上没有留下任何数据，帐套文件没有改动。");

// Per counter of the server, the number it gives next, read in a
// transaction that is rolled back.
QHash<QString, qint64> nextNumbers(db::Connection &server)
{
    QHash<QString, qint64> next;
    db::Transaction tx(server);
    for (const Counter &c : countersOf(server))
        next.insert(c.table.toLower(),
                    server.scalar(QStringLiteral("select nextval(pg_get_serial_sequence(?, ?))"), {db::quoted_name(c.table), c.column})
                        .toLongLong());
    return next;
}

// The number the file's own counter gives next, per table it numbers:
// past the highest row and past every number it handed out.
QHash<QString, qint64> fileNextNumbers(const QString &path)
{
    db::Connection file;
    file.openFileToInspect(path);
    QHash<QString, qint64> next;
    for (const QVariantList &row : db::query_rows(file, QStringLiteral("select name, seq from sqlite_sequence")).rows) {
        const QString table = row.at(0).toString();
        const qint64 highest = file.scalar(QStringLiteral("select coalesce(max(rowid), 0) from %1").arg(db::quoted_name(table))).toLongLong();
        next.insert(table.toLower(), std::max(highest, row.at(1).toLongLong()) + 1);
    }
    file.close();
    return next;
}

TEST_F(ServerMove, EachEdgeOfTheFileMovesWholeOrIsRefusedLeavingNothing)
{
    REQUIRE_TEST_SERVER();
    const Edge edges[] = {
        {"rows deleted after the highest numbers were handed out",
         [](db::Connection &file) {
             file.execute(QStringLiteral("delete from c_xs where 流水号 > 295"));
             file.execute(QStringLiteral("delete from 升级改名"));
         },
         Run::InProcess, {}},
        {"bytes that are no UTF-8 (41 FF 42)", [](db::Connection &file) { setText(file, QStringLiteral("备注"), 7, "A\xff" "B"); },
         Run::InProcess,
         {QStringLiteral("帐套文件中表 c_xs rowid 为 7 的一行（流水号 7）的列 备注 是文字“A<FF>B”"),
          QStringLiteral("update \"c_xs\" set \"备注\" = 正确的值 where rowid = 7;"), kNothingLeft}},
        {"an empty text in a number column",
         [](db::Connection &file) { file.execute(QStringLiteral("update c_xs set 销售价格 = '' where 流水号 = 9")); },
         Run::InProcess,
         {QStringLiteral("表 c_xs rowid 为 9 的一行（流水号 9）的列 销售价格 是空文字（“”），服务器上这一列只能存放数字"), kNothingLeft}},
        {"a text in a number column",
         [](db::Connection &file) { file.execute(QStringLiteral("update c_xs set 实发数量 = '十二' where 流水号 = 11")); },
         Run::InProcess,
         {QStringLiteral("rowid 为 11 的一行（流水号 11）的列 实发数量 是文字“十二”，服务器上这一列只能存放数字"), kNothingLeft}},
        {"a NUL in a text", [](db::Connection &file) { setText(file, QStringLiteral("产品名称"), 13, QByteArray("A\0B", 3)); },
         Run::InProcess, {QStringLiteral("rowid 为 13 的一行（流水号 13）的列 产品名称 是文字“A<U+0000>B”"), kNothingLeft}},
        {"a column the server's set lacks",
         [](db::Connection &file) { file.execute(QStringLiteral("alter table c_xs add column 多余 text")); }, Run::InProcess,
         {QStringLiteral("帐套文件中的表 c_xs 有一列 多余，服务器上的帐套却没有这一列"), kNothingLeft}},
        {"a move killed at the sales lines, run again", {}, Run::Killed, {}},
        {"a move asked to end at the sales lines (TERM)", {}, Run::Terminated,
         {QStringLiteral("收到了结束的请求，移动已经停止，帐套没有移过去：") + kNothingLeft}},
    };
    const QString set = path;
    for (const Edge &edge : edges) {
        SCOPED_TRACE(edge.what);
        const QString file = home->path() + QStringLiteral("/edge.dat");
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(set, file));
        if (edge.make) {
            db::Connection writing;
            writing.openFile(file);
            edge.make(writing);
            writing.close();
        }
        const QByteArray before = testsupport::file_hash(file);
        ServerDatabase server;
        QString refusal;
        if (edge.run == Run::InProcess) {
            try {
                admin::move_to_server(file, server.conn);
            } catch (const db::Error &e) {
                refusal = e.text();
            }
        } else {
            QProcess tool;
            testsupport::hold_at_statement(tool, kCopyOfSalesLines);
            tool.start(kTool, {QStringLiteral("server-move"), file, server.url()});
            QString said;
            ASSERT_TRUE(testsupport::held_at_gate(tool, said)) << said.toStdString() << tool.readAllStandardError().toStdString();
            if (edge.run == Run::Killed) {
                tool.kill();
            } else {
                ::kill(pid_t(tool.processId()), SIGTERM);
                testsupport::open_gate(tool);
            }
            ASSERT_TRUE(tool.waitForFinished(120000));
            refusal = QString::fromUtf8(tool.readAllStandardError());
            if (edge.run == Run::Terminated) {
                EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(tool.exitCode(), 1);
            }
            // Whatever ended the move before its commit left nothing on the server.
            EXPECT_EQ(server.relations(), 0);
        }
        for (const QString &words : edge.says)
            EXPECT_TRUE(refusal.contains(words)) << refusal.toStdString() << "\nlacks: " << words.toStdString();
        EXPECT_EQ(testsupport::file_hash(file), before);
        if (!edge.says.isEmpty()) {
            EXPECT_EQ(server.relations(), 0);
            EXPECT_FALSE(besideTheSet(file, QStringLiteral(".moving")));
            EXPECT_FALSE(besideTheSet(file, QStringLiteral(".inuse")));
            continue;
        }
        if (edge.run == Run::Killed) {
            // What the killed move left beside the set holds nobody back; the
            // move run again takes it over and leaves nothing.
            EXPECT_TRUE(besideTheSet(file, QStringLiteral(".moving")));
            EXPECT_EQ(deskOpening(file), QStringLiteral("open"));
            QProcess again;
            again.start(kTool, {QStringLiteral("server-move"), file, server.url()});
            ASSERT_TRUE(again.waitForFinished(300000));
            EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
            EXPECT_FALSE(besideTheSet(file, QStringLiteral(".moving")));
        } else {
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        }
        // Moved: the same table by table, and every counter goes on as the file's would.
        db::Connection reading;
        reading.openFileToInspect(file);
        const QStringList tables = tablesOfTheFile();
        EXPECT_EQ(admin::check_tables(server.conn, tables), admin::check_tables(reading, tables));
        reading.close();
        const QHash<QString, qint64> fileNext = fileNextNumbers(file);
        const QHash<QString, qint64> serverNext = nextNumbers(server.conn);
        ASSERT_FALSE(fileNext.isEmpty());
        for (auto it = fileNext.begin(); it != fileNext.end(); ++it)
            EXPECT_EQ(serverNext.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_FALSE(besideTheSet(file, QStringLiteral(".inuse")));
    }
}

// A desk started while the move copies the sales lines is refused in words
// that say the set is being moved, by whom and to where, and so is a
// program that opens it to write after its look; the move then carries
// every row, and the set opens again once it has ended.
TEST_F(ServerMove, ADeskStartedDuringTheMoveIsToldTheSetIsBeingMoved)
{
    REQUIRE_TEST_SERVER();
    ServerDatabase server;
    QProcess tool;
    testsupport::hold_at_statement(tool, kCopyOfSalesLines);
    tool.start(kTool, {QStringLiteral("server-move"), path, server.url()});
    QString said;
    ASSERT_TRUE(testsupport::held_at_gate(tool, said)) << said.toStdString() << tool.readAllStandardError().toStdString();

    const QUrl url(server.url());
    const QString moving = QStringLiteral("这个帐套正在由这台电脑上的程序 trevanta-accountset（进程号 %1，用户 ").arg(tool.processId());
    const QString where = QStringLiteral("）移到服务器 %1:%2 上的数据库 %3（开始于 ").arg(url.host()).arg(url.port(5432)).arg(url.path().mid(1));
    const QString desk = deskOpening(path);
    EXPECT_TRUE(desk.startsWith(QStringLiteral("refused 帐套文件 %1 无法打开：%2").arg(path, moving))) << desk.toStdString();
    EXPECT_TRUE(desk.contains(where)) << desk.toStdString();
    EXPECT_TRUE(desk.contains(QStringLiteral("移动期间不能使用帐套文件：这时保存的单据不会到服务器上。"))) << desk.toStdString();
    EXPECT_EQ(db::move_under_way(path), desk.mid(desk.indexOf(moving)));
    // The holder's record names the tool as the move's does: by its whole name.
    EXPECT_EQ(db::holder::parse(db::holder::read_record(path)).program, QStringLiteral("trevanta-accountset"));
    {
        db::Connection late;
        try {
            late.openFile(path);
            ADD_FAILURE() << "opened to write during the move";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.cause(), db::Cause::BeingMoved);
        }
    }

    testsupport::open_gate(tool);
    ASSERT_TRUE(tool.waitForFinished(300000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    db::Connection file;
    file.openFileToInspect(path);
    EXPECT_EQ(admin::check_tables(server.conn, {QStringLiteral("c_xs"), QStringLiteral("rz")}),
              admin::check_tables(file, {QStringLiteral("c_xs"), QStringLiteral("rz")}));
    file.close();
    EXPECT_FALSE(besideTheSet(path, QStringLiteral(".moving")));
    EXPECT_EQ(deskOpening(path), QStringLiteral("open"));
}

// The check reads what each side stores: bytes 41 FF 42 in the file and
// the U+FFFD a decoder would make of them on the server differ, in that
// column alone, and the row is named.
TEST_F(ServerMove, TheCheckComparesStoredBytesAndNamesTheRow)
{
    REQUIRE_TEST_SERVER();
    ServerDatabase server;
    admin::move_to_server(path, server.conn);
    {
        db::Connection writing;
        writing.openFile(path);
        setText(writing, QStringLiteral("备注"), 5, "A\xff" "B");
        writing.close();
    }
    server.conn.execute(QStringLiteral("update c_xs set 备注 = ? where 流水号 = 5"), {QStringLiteral("A\uFFFDB")});
    db::Connection file;
    file.openFileToInspect(path);
    const admin::TableCheck fromFile = admin::check_tables(file, {QStringLiteral("c_xs")}).first();
    const admin::TableCheck fromServer = admin::check_tables(server.conn, {QStringLiteral("c_xs")}).first();
    EXPECT_EQ(fromFile.rows, fromServer.rows);
    // The checks hold the columns by name, case aside.
    QStringList differ;
    QStringList columns;
    for (const QVariantList &row : db::query_rows(file, QStringLiteral("select name from pragma_table_info('c_xs')")).rows)
        columns << row.at(0).toString();
    std::sort(columns.begin(), columns.end(), [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    for (qsizetype c = 0; c < columns.size(); ++c)
        if (fromFile.columns.value(c) != fromServer.columns.value(c))
            differ << columns.at(c);
    EXPECT_EQ(differ, QStringList{QStringLiteral("备注")});
    const QString row = admin::first_differing_row(file, server.conn, QStringLiteral("c_xs"));
    EXPECT_TRUE(row.contains(QStringLiteral("rowid 为 5 的一行（流水号 5）"))) << row.toStdString();
    file.close();
}

} // namespace
