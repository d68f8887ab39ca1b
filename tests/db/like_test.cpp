// Typed search text in a LIKE: the same matches on SQLite and on
// PostgreSQL, % _ and \ only ever matching themselves.
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/like.h"
#include "db/lists/queryrows.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using testsupport::TempHome;

namespace {

// The first of a pair holds a special character and the second does not, so a search that let % or
// _ act as a wildcard would show: an unescaped a_ also finds axb.
const char *const kValues[] = {"50%off", "50xoff", "a_b", "axb", "c\\d", "cd", "o'k", "ok"};

struct Case {
    const char *typed;
    bool anywhere;
    QStringList found;
};
// The prefix b finds nothing although a_b and axb contain it, and an empty prefix leaves a pattern
// that finds all eight values.
const Case kCases[] = {
    {"50%", false, {"50%off"}},      {"%", true, {"50%off"}},
    {"a_", false, {"a_b"}},          {"_", true, {"a_b"}},
    {"c\\", false, {"c\\d"}},        {"\\", true, {"c\\d"}},
    {"o'", false, {"o'k"}},          {"'", true, {"o'k"}},
    {"x", true, {"50xoff", "axb"}},  {"", false, {"50%off", "50xoff", "a_b", "axb", "c\\d", "cd", "o'k", "ok"}},
    {"b", false, {}},
};

// The table name is joined into the text because SQL binds values, not names, while the pattern is
// bound. The escape clause is spelled out since SQLite's LIKE has no default escape character and
// PostgreSQL's has. Ordering by id gives the insertion order of kValues, which the found lists
// follow.
QStringList search(db::Connection &conn, const QString &table, const Case &c)
{
    const QString typed = QString::fromUtf8(c.typed);
    const db::QueryRows rows =
        db::query_rows(conn,
                       QStringLiteral("select v from ") + table + QStringLiteral(" where v like ?")
                           + QLatin1String(db::kLikeEscape) + QStringLiteral(" order by id"),
                       {c.anywhere ? db::like_containing(typed) : db::like_prefix(typed)});
    QStringList out;
    for (const QVariantList &r : rows.rows)
        out << r.value(0).toString();
    return out;
}

void fill(db::Connection &conn, const QString &table)
{
    for (const char *v : kValues)
        conn.execute(QStringLiteral("insert into ") + table + QStringLiteral(" (v) values (?)"), {QString::fromUtf8(v)});
}

TEST(Like, EscapedTextMatchesOnlyItselfOnSQLite)
{
    TempHome home;
    db::Connection conn;
    conn.createFile(home.path() + QStringLiteral("/like.dat"));
    conn.execute(QStringLiteral("create table t (id integer primary key autoincrement, v text)"));
    fill(conn, QStringLiteral("t"));
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(search(conn, QStringLiteral("t"), c), c.found);
    }
}

TEST(Like, EscapedTextMatchesOnlyItselfOnPostgreSQL)
{
    // FAIL and GTEST_SKIP both return from the test, so the code below runs only with a URL.
    const QString url = qEnvironmentVariable("TREVANTA_TEST_PG");
    if (url.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "TREVANTA_TEST_PG is not set: the PostgreSQL server did not start";
        GTEST_SKIP() << "no PostgreSQL server (TREVANTA_TEST_PG unset)";
    }
    db::Connection conn;
    conn.open(url);
    // The process id keeps test processes on one server apart; the drop below clears a table left
    // under a reused id.
    const QString table = QStringLiteral("like_test_%1").arg(QCoreApplication::applicationPid());
    conn.execute(QStringLiteral("drop table if exists ") + table);
    conn.execute(QStringLiteral("create table ") + table + QStringLiteral(" (id serial primary key, v text)"));
    fill(conn, table);
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(search(conn, table, c), c.found);
    }
    conn.execute(QStringLiteral("drop table ") + table);
}

TEST(Like, EscapesAndRefusals)
{
    EXPECT_EQ(db::like_escaped(QStringLiteral("a%b_c\\d")), QStringLiteral("a\\%b\\_c\\\\d"));
    EXPECT_EQ(db::like_prefix(QStringLiteral("'x")), QStringLiteral("'x%"));
    EXPECT_EQ(db::like_containing(QStringLiteral("_")), QStringLiteral("%\\_%"));
    // The longest allowed text passes whole and one character more is refused, so the limit is
    // inclusive.
    EXPECT_EQ(db::search_text(QString(db::kSearchMaxLength, u'字')).size(), db::kSearchMaxLength);
    const struct {
        QString typed;
        QString message;
    } refused[] = {
        {QString(db::kSearchMaxLength + 1, u'字'), QStringLiteral("查询内容太长，最多%1个字符！").arg(db::kSearchMaxLength)},
        {QStringLiteral("a") + QChar(u'\0'), QStringLiteral("查询内容含有无效字符！")},
    };
    // The refusal comes from building the pattern, before a statement is sent, and the message is
    // compared in full.
    for (const auto &r : refused) {
        try {
            db::like_prefix(r.typed);
            ADD_FAILURE() << "accepted";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.text(), r.message);
        }
    }
}

} // namespace
