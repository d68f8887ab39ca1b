/*
 * Checks the SQL condition built for a text prefix by running it over a table of awkward texts and
 * comparing the rows with a prefix test made in C++. Both sides work on the texts in the form in
 * which they are stored. The exact condition must find just the expected texts, while the
 * case-folding one may find more but must miss none.
 */
#include "account_set_fixture.h"

#include "common/textlimit.h"
#include "db/connection.h"
#include "db/lists/queryrows.h"
#include "db/textprefix.h"

#include <gtest/gtest.h>

using testsupport::TempHome;

namespace {

TEST(TextPrefix, TheRangeHoldsExactlyTheTextsThatBeginWithThePrefix)
{
    TempHome home;
    db::Connection conn;
    conn.createFile(home.path() + QStringLiteral("/work/p.dat"));
    conn.execute(QStringLiteral("create table t (s text)"));
    // Many texts sit at the edge of a range: "abd" comes just after all that begins with "abc",
    // and 丮 is the character right after 中. Nothing follows U+10FFFF, so a prefix of that
    // character has no next one to end its range.
    const QStringList texts = {
        QStringLiteral("abc"),  QStringLiteral("abcd"), QStringLiteral("abd"),     QStringLiteral("ABC"),
        QStringLiteral("aBc"),  QStringLiteral("ab%"),  QStringLiteral("ab%x"),    QStringLiteral("ab_"),
        QStringLiteral("abz"),  QStringLiteral("中文"), QStringLiteral("中"),      QStringLiteral("丮"),
        QStringLiteral("\U00020000x"), QStringLiteral("\U00020001"), QStringLiteral("\uFFFD"),
        QStringLiteral("\uFEFEx"), QStringLiteral("\uFF00"),
        QStringLiteral("\U0010FFFF\U0010FFFF"), QStringLiteral("\U0010FFFFa"), QString(),
        // Stored mended, as every bound text is; a text may begin with a mark.
        QStringLiteral("a\x01b"), QStringLiteral("a\uFFFDc"), QStringLiteral("~x"), QStringLiteral("\u00A0"),
        QStringLiteral("\uFEFFa"), QStringLiteral("\n") + QChar(0x0B), QStringLiteral("\rx"), QStringLiteral("\U00010000"),
        QStringLiteral("\uFFFDz"),
    };
    for (const QString &s : texts)
        conn.execute(QStringLiteral("insert into t values (?)"), {s});

    // The % and _ prefixes have to be taken literally: "ab%" may find "ab%" and "ab%x" but not
    // "abc", which a like wildcard would let in.
    const struct {
        QString prefix;
        bool fold;
    } cases[] = {
        {QStringLiteral("abc"), false},  {QStringLiteral("abc"), true},  {QStringLiteral("ab%"), false},
        {QStringLiteral("ab_"), false},  {QStringLiteral("中"), false},   {QStringLiteral("\U00020000"), false},
        {QStringLiteral("\uFFFD"), false}, {QStringLiteral("\uFEFE"), false}, {QStringLiteral("\U0010FFFF"), false},
        {QStringLiteral("AB"), true},
        // Prefixes the binding mends, and prefixes whose next character is one it would mend.
        {QStringLiteral("a\x01"), false}, {QStringLiteral("a") + QChar(0xFFFE), false}, {QStringLiteral("~"), false},
        {QStringLiteral("\n"), false}, {QStringLiteral("\uFEFF"), false}, {QString(QChar(0xDC00)), false},
    };
    for (const auto &c : cases) {
        // Shown as hex, since several prefixes are control characters or others that would not
        // print.
        SCOPED_TRACE(c.prefix.toUtf8().toHex().toStdString() + (c.fold ? " (any case)" : ""));
        QVariantList params;
        // Fills params with the values for the placeholders of the returned condition, so it has
        // to run before the query that takes both.
        const QString where = db::prefix_condition(QStringLiteral("s"), c.prefix, params, c.fold);
        QStringList found;
        for (const QVariantList &row : db::query_rows(conn, QStringLiteral("select s from t where ") + where, params).rows)
            found << row.at(0).toString();
        QStringList expected;
        // Both sides pass through storable_text, because the table holds the mended form of a text
        // and the prefix is mended when bound.
        for (const QString &s : texts)
            if (common::storable_text(s).startsWith(common::storable_text(c.prefix),
                                                    c.fold ? Qt::CaseInsensitive : Qt::CaseSensitive))
                expected << common::storable_text(s);
        if (c.fold) {
            // A wider net: every case variant, and nothing the like would take is left out.
            for (const QString &e : expected)
                EXPECT_TRUE(found.contains(e)) << e.toStdString();
        } else {
            // The query has no order by, so both lists are sorted first; the comparison then also
            // catches a text found twice or too seldom.
            found.sort();
            expected.sort();
            EXPECT_EQ(found, expected);
        }
    }
}

} // namespace
