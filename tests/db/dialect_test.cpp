/*
 * Checks how SQL written for SQLite is cut into statements and reworded for PostgreSQL, and how a
 * failed write is run again. split_statements cuts a script, statement_for fits one statement to a
 * backend, and server_sql rewords like and function calls. One test runs the cut statements on a
 * real database, a file or a server as testsupport::on_server() says. The retry tests throw
 * made-up errors from the write itself, so they need no real clash and, but for the last, no open
 * database.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/transaction.h"

#include <QSqlError>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(Dialect, ScriptsAreCutAtSemicolonsOutsideQuotesAndComments)
{
    // Holds a semicolon in each place where it must not cut: a line comment, a block comment, a
    // text, a text with a doubled quote, and a quoted name. Comments between statements are
    // dropped, while '-- not a comment' stays because it is a text. The lone ";" and the blanks at
    // the end yield no empty statement, so three are left.
    const QString script = QStringLiteral(
        "-- heading; not a statement\n"
        "CREATE TABLE a (x TEXT); /* a; comment */\n"
        "INSERT INTO a (x) VALUES ('semi;colon'), ('it''s; fine');\n"
        "INSERT INTO \"b;c\" (x) VALUES ('-- not a comment');\n"
        ";\n  ");
    const QStringList statements = db::dialect::split_statements(script);
    // Stops the test here on a wrong count, since at() must not be called past the end.
    ASSERT_EQ(statements.size(), 3);
    EXPECT_EQ(statements.at(0), QStringLiteral("CREATE TABLE a (x TEXT)"));
    EXPECT_EQ(statements.at(1), QStringLiteral("INSERT INTO a (x) VALUES ('semi;colon'), ('it''s; fine')"));
    EXPECT_EQ(statements.at(2), QStringLiteral("INSERT INTO \"b;c\" (x) VALUES ('-- not a comment')"));
}

// A statement ends at a ";" of its own, never at one inside a body it opens:
// a trigger's BEGIN … END (with a CASE … END in it), a routine's dollar-quoted
// text, quoted names of either database.
TEST(Dialect, ScriptsAreCutWhereTheDatabaseEndsAStatement)
{
    // What a word means depends on what is open around it. In the trigger the first END closes the
    // CASE and only the second closes the body, so the cut comes after that one. A BEGIN followed
    // at once by ";" is a transaction's and opens no body. Inside $body$ a $$ is plain text, and
    // $1 is a parameter, not the start of a dollar quote.
    const struct {
        const char *what;
        const char *script;
        std::vector<const char *> statements;
    } cases[] = {
        {"a trigger body",
         "CREATE TRIGGER t_a AFTER INSERT ON a BEGIN\n"
         "  UPDATE b SET n = n + 1;\n"
         "  UPDATE b SET m = CASE WHEN new.x = 'end;' THEN 1 ELSE 2 END;\n"
         "END;\n"
         "INSERT INTO a (x) VALUES ('y');",
         {"CREATE TRIGGER t_a AFTER INSERT ON a BEGIN\n  UPDATE b SET n = n + 1;\n"
          "  UPDATE b SET m = CASE WHEN new.x = 'end;' THEN 1 ELSE 2 END;\nEND",
          "INSERT INTO a (x) VALUES ('y')"}},
        {"a CASE outside a trigger", "SELECT CASE WHEN 1 THEN 'a' END; SELECT 2",
         {"SELECT CASE WHEN 1 THEN 'a' END", "SELECT 2"}},
        {"a routine's dollar-quoted body",
         "CREATE FUNCTION f() RETURNS int LANGUAGE plpgsql AS $$ BEGIN RETURN 1; END $$; SELECT f();",
         {"CREATE FUNCTION f() RETURNS int LANGUAGE plpgsql AS $$ BEGIN RETURN 1; END $$", "SELECT f()"}},
        {"a tagged body holding $$",
         "CREATE FUNCTION g() RETURNS text LANGUAGE sql AS $body$ SELECT '$$;' $body$; SELECT 1",
         {"CREATE FUNCTION g() RETURNS text LANGUAGE sql AS $body$ SELECT '$$;' $body$", "SELECT 1"}},
        {"a standard routine body", "CREATE FUNCTION h() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; SELECT 2; END; SELECT 3",
         {"CREATE FUNCTION h() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; SELECT 2; END", "SELECT 3"}},
        {"names quoted either way", "INSERT INTO [a;b] (`c;d`) VALUES ($1); SELECT 1",
         {"INSERT INTO [a;b] (`c;d`) VALUES ($1)", "SELECT 1"}},
        {"a transaction's own BEGIN and END", "BEGIN; UPDATE a SET x = 1; END;", {"BEGIN", "UPDATE a SET x = 1", "END"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList expected;
        for (const char *statement : c.statements)
            expected << QString::fromUtf8(statement);
        EXPECT_EQ(db::dialect::split_statements(QString::fromUtf8(c.script)), expected);
    }
}

// A step holding a trigger (on a file) or a routine (on a server) runs as a
// step does, statement by statement, and what it makes works.
TEST(Dialect, AStepWithABodyRunsStatementByStatement)
{
    testsupport::TempHome home;
    db::Connection conn;
    // Stays empty when the test runs on a file, which skips the drop at the end.
    QString database;
    QString script;
    if (testsupport::on_server()) {
        if (testsupport::server_url().isEmpty())
            GTEST_SKIP() << "no PostgreSQL server (TREVANTA_TEST_PG unset)";
        database = testsupport::empty_server_database();
        conn.open(testsupport::server_url_of(database));
        script = QStringLiteral("CREATE TABLE a (x TEXT); CREATE TABLE b (n INTEGER);\n"
                                "INSERT INTO b (n) VALUES (0);\n"
                                "CREATE FUNCTION count_a() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                                "BEGIN\n  UPDATE b SET n = n + CASE WHEN new.x = 'two;' THEN 2 ELSE 1 END;\n  RETURN new;\nEND $$;\n"
                                "CREATE TRIGGER a_counted AFTER INSERT ON a FOR EACH ROW EXECUTE FUNCTION count_a();");
    } else {
        conn.createFile(home.path() + QStringLiteral("/trigger.dat"));
        // Does the work of the server's script without a function, as a SQLite trigger holds its
        // statements itself. The update by 0 puts a second statement into the body without
        // changing the sum.
        script = QStringLiteral("CREATE TABLE a (x TEXT); CREATE TABLE b (n INTEGER);\n"
                                "INSERT INTO b (n) VALUES (0);\n"
                                "CREATE TRIGGER a_counted AFTER INSERT ON a BEGIN\n"
                                "  UPDATE b SET n = n + CASE WHEN new.x = 'two;' THEN 2 ELSE 1 END;\n"
                                "  UPDATE b SET n = n + 0;\nEND;");
    }
    for (const QString &statement : db::dialect::split_statements(script)) {
        if (conn.backend() == db::Backend::SQLite)
            conn.executeScript(statement);
        else
            conn.execute(db::dialect::statement_for(conn.backend(), statement));
    }
    // The trigger fires for each row: 'one' adds 1 and 'two;' adds 2 to the 0 stored by the
    // script, which makes 3. The semicolon in the text shows that the body came through uncut.
    conn.execute(QStringLiteral("insert into a (x) values ('one'), ('two;')"));
    EXPECT_EQ(conn.scalar(QStringLiteral("select n from b")).toInt(), 3);
    // PostgreSQL refuses to drop a database that still has a session on it, so the connection goes
    // first.
    conn.close();
    if (!database.isEmpty())
        testsupport::drop_server_database(database);
}

TEST(Dialect, TableStatementsTakeTheServersTypes)
{
    // Types change only in statements that define a table: REAL becomes double precision there,
    // but the text 'REAL' in an insert stays. A bare rowid in any case becomes ctid, while the
    // quoted "rowid" and the longer rowid_x are other names. For c_xs the coalesce calls make a
    // null sort as '' or 0; PostgreSQL would otherwise put nulls last.
    const struct {
        const char *sqlite;
        const char *server;
    } cases[] = {
        {"CREATE TABLE t (ID INTEGER PRIMARY KEY AUTOINCREMENT, 数量 REAL, 标记 INTEGER DEFAULT 0)",
         "CREATE TABLE t (ID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, 数量 double precision, 标记 INTEGER DEFAULT 0)"},
        {"alter table t add column 金额 real", "alter table t add column 金额 double precision"},
        // Rows and other statements are left as written, but for the order rows are stored in.
        {"INSERT INTO t (名称) VALUES ('REAL')", "INSERT INTO t (名称) VALUES ('REAL')"},
        {"INSERT INTO n (k, \"rowid\") SELECT row_number() OVER (ORDER BY ROWID), 'rowid' FROM t",
         "INSERT INTO n (k, \"rowid\") SELECT row_number() OVER (ORDER BY ctid), 'rowid' FROM t"},
        {"UPDATE t SET rowid_x = 1", "UPDATE t SET rowid_x = 1"},
        // Sales lines are numbered as they were entered: by note, line and line key, the address only between
        // lines that share them (an update moves a row's address to the end).
        {"INSERT INTO c_xs_新 (分录id, 流水号) SELECT 分录id, row_number() OVER (ORDER BY rowid)\nFROM c_xs",
         "INSERT INTO c_xs_新 (分录id, 流水号) SELECT 分录id, row_number() OVER (ORDER BY coalesce(销售调拨单号, ''), "
         "coalesce(分录id, 0), coalesce(销售调单, ''), ctid)\nFROM c_xs"},
        {"CREATE INDEX t_x ON t (trim(x))", "CREATE INDEX t_x ON t (trim(x))"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sqlite);
        EXPECT_EQ(db::dialect::statement_for(db::Backend::PostgreSQL, QString::fromUtf8(c.sqlite)),
                  QString::fromUtf8(c.server));
        // The scripts are written for SQLite, so for that backend the text must come back
        // untouched.
        EXPECT_EQ(db::dialect::statement_for(db::Backend::SQLite, QString::fromUtf8(c.sqlite)), QString::fromUtf8(c.sqlite));
    }
}

TEST(Dialect, LikeMeansWhatItMeansOnSQLite)
{
    // SQLite's like ignores the case of ASCII letters and has no escape character unless one is
    // named; PostgreSQL's like heeds case and takes the backslash as escape. So like becomes ilike
    // with escape '', which turns the backslash into a plain character. A statement that names its
    // own escape keeps it and gets no second one.
    const struct {
        const char *sql;
        const char *server;
    } cases[] = {
        {"select * from t where a like ?", "select * from t where a ilike ? escape ''"},
        {"select * from t where a not like '%x' and b = 1", "select * from t where a not ilike '%x' escape '' and b = 1"},
        {"select * from t where a like ? escape '\\'", "select * from t where a ilike ? escape '\\'"},
        {"select * from t where a LIKE ? ESCAPE '\\' order by a", "select * from t where a ilike ? ESCAPE '\\' order by a"},
        // Words inside texts, quoted names and longer words stay.
        {"select 'like' as \"like\", unlike from t", "select 'like' as \"like\", unlike from t"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(db::dialect::server_sql(QString::fromUtf8(c.sql)), QString::fromUtf8(c.server));
    }
}

// Calls of the release's functions go to the names its digest gives them;
// the server's own (qualified, or not followed by a call), columns, texts
// and other quoted names stay.
TEST(Dialect, CallsGoToThisReleasesFunctions)
{
    // Asks for the name at run time, so the expected texts hold whatever the digest is.
    const auto fn = [](const char *name) { return db::dialect::server_function_name(QString::fromUtf8(name)); };
    // Names are matched as whole words: val_x, interval_val and 金额val all stay, so a Chinese
    // character counts as part of a word. Len keeps its capital and only gains the ending, which
    // is why the expected text takes the server name from its fourth letter on. In the aggregate's
    // definition group_concat_step is renamed with no bracket after it, because the definition
    // must point to the renamed step.
    const struct {
        QString sql;
        QString server;
    } cases[] = {
        {QStringLiteral("select val(a), nz (b, 0) from t"), QStringLiteral("select %1(a), %2 (b, 0) from t").arg(fn("val"), fn("nz"))},
        {QStringLiteral("select \"int\"(x), Len(y) from t"), QStringLiteral("select %1(x), Len%2(y) from t").arg(fn("int"), fn("len").mid(3))},
        {QStringLiteral("select extract(year from t), year, \"year\"(x), 'val(1)', pg_catalog.format('%I', ?) from t"),
         QStringLiteral("select extract(year from t), year, \"year\"(x), 'val(1)', pg_catalog.format('%I', ?) from t")},
        {QStringLiteral("select interval_val(x), val_x(y), 金额val(z) from t"),
         QStringLiteral("select interval_val(x), val_x(y), 金额val(z) from t")},
        {QStringLiteral("CREATE OR REPLACE AGGREGATE group_concat(text) (SFUNC = group_concat_step, STYPE = text)"),
         QStringLiteral("CREATE OR REPLACE AGGREGATE %1(text) (SFUNC = %2, STYPE = text)").arg(fn("group_concat"), fn("group_concat_step"))},
        {QStringLiteral("select 1 from t where month(d) = ? and a like ?"),
         QStringLiteral("select 1 from t where %1(d) = ? and a ilike ? escape ''").arg(fn("month"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        EXPECT_EQ(db::dialect::server_sql(c.sql).toStdString(), c.server.toStdString());
    }
    // Were the server name the same as the plain one, the cases above would pass without any
    // renaming.
    EXPECT_NE(fn("val"), QStringLiteral("val"));
}

db::Error transient()
{
    return db::Error(QStringLiteral("无法提交事务。"),
                     QSqlError(QStringLiteral("deadlock detected"), {}, QSqlError::StatementError, QStringLiteral("40P01")));
}

TEST(Retrying, DriverCodesThatMeanAnotherWriterWasInTheWay)
{
    // SQLite's extended codes carry the plain code in the low byte: 517 is 2 * 256 + 5, so it
    // counts as 5. The same sum must not be done on a SQLSTATE: 42501 is 166 * 256 + 5 and would
    // wrongly pass for a busy file.
    const struct {
        const char *code;
        bool transient;
    } cases[] = {{"40001", true}, {"40P01", true}, {"5", true}, {"6", true}, {"517", true},
                 {"23505", false}, {"19", false}, {"", false},
                 // A SQLSTATE of digits only is the server's, whatever its low byte.
                 {"42501", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const db::Error e(QStringLiteral("x"), QSqlError({}, {}, QSqlError::StatementError, QString::fromLatin1(c.code)));
        EXPECT_EQ(e.transient(), c.transient);
    }
}

TEST(Retrying, DriverCodesOfAFullOrFailingDisk)
{
    // 3338 is 13 * 256 + 10, so its low byte makes it an I/O error and not a full disk. 42509 and
    // 42506 leave 13 and 10 in the same way but have the five digits of a SQLSTATE.
    const struct {
        const char *code;
        bool full;
        bool io;
    } cases[] = {{"13", true, false}, {"53100", true, false}, {"10", false, true}, {"3338", false, true},
                 // SQLSTATEs whose low byte is SQLite's 13 or 10.
                 {"42509", false, false}, {"42506", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const db::Error e(QStringLiteral("x"), QSqlError({}, {}, QSqlError::StatementError, QString::fromLatin1(c.code)));
        EXPECT_EQ(e.diskFull(), c.full);
        EXPECT_EQ(e.ioError(), c.io);
    }
}

TEST(Retrying, RunsTheWriteAgainUntilItGoesThrough)
{
    db::Connection closed;
    int calls = 0, cleanups = 0;
    // Attempts one and two throw and the third returns 42, which is handed through as the result.
    // The cleanup runs once for each failed attempt that is followed by another, hence 2. The
    // connection was never opened, so no transaction of a caller is in the way.
    const int result = db::retrying(
        closed,
        [&] {
            if (++calls < 3)
                throw transient();
            return 42;
        },
        [&] { ++cleanups; });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(cleanups, 2);
}

TEST(Retrying, OtherFailuresAndTheLastAttemptReachTheCaller)
{
    db::Connection closed;
    int calls = 0;
    // An error without a driver code is not transient, so the write is not run again.
    EXPECT_THROW(db::retrying(closed, [&] { ++calls; throw db::Error(QStringLiteral("refused")); }), db::Error);
    EXPECT_EQ(calls, 1);

    calls = 0;
    EXPECT_THROW(db::retrying(closed, [&] { ++calls; throw transient(); }), db::Error);
    // A clash that never ends uses up the attempts, and the last error is thrown on.
    EXPECT_EQ(calls, db::kWriteAttempts);
}

// A write that met a lost connection before it had handed anything over
// runs once more; a second loss reaches the caller, however the attempts
// before it ended.
TEST(Retrying, AWriteLostBeforeItWentRunsOnceMore)
{
    const auto lost = [] { return db::Error(db::Cause::ConnectionLost, QString::fromUtf8(db::kConnectionLost)); };
    struct Case {
        const char *name;
        std::vector<bool> lostAt; // per attempt: lost (true) or clashed (false); the next attempt goes through
        bool stored;
        int calls;
    };
    // Losses are counted over all attempts, not in a row. In the last case the first loss is
    // forgiven, the clash is retried as usual, and the second loss ends it at call 3. A clash
    // before the first loss does not use up the one rerun.
    const Case cases[] = {
        {"lost once", {true}, true, 2},
        {"lost twice", {true, true}, false, 2},
        {"clashed, then lost", {false, true}, true, 3},
        {"lost, clashed, lost", {true, false, true}, false, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db::Connection closed;
        int calls = 0, cleanups = 0;
        const auto write = [&] {
            // Index of this attempt from 0, while calls is already the count; past the end of
            // lostAt the write succeeds.
            const size_t attempt = size_t(calls++);
            if (attempt < c.lostAt.size())
                throw c.lostAt[attempt] ? lost() : transient();
            return 7;
        };
        if (c.stored) {
            EXPECT_EQ(db::retrying(closed, write, [&] { ++cleanups; }), 7);
        } else {
            EXPECT_THROW(db::retrying(closed, write, [&] { ++cleanups; }), db::Error);
        }
        EXPECT_EQ(calls, c.calls);
        // Cleanup belongs between two attempts, so there is one fewer than calls, whether the last
        // attempt stored or threw.
        EXPECT_EQ(cleanups, c.calls - 1);
    }
}

TEST(Retrying, InsideACallersTransactionTheWriteRunsOnce)
{
    testsupport::TempHome home;
    db::Connection conn;
    conn.createFile(home.path() + QStringLiteral("/work/r.dat"));
    int calls = 0;
    // The write is only a part of this transaction, so a clash has to reach the caller, who alone
    // can start again from its own begin. Declared after conn, outer is destroyed first and rolls
    // back while the connection is still there.
    db::Transaction outer(conn);
    EXPECT_THROW(db::retrying(conn, [&] { ++calls; throw transient(); }), db::Error);
    EXPECT_EQ(calls, 1);
}

} // namespace
