/*
 * Checks the customer card functions on t_yhda: proposing a code, saving a new card, loading,
 * modifying, listing and searching. The signed-in user matters here, since the organisation code
 * starts a proposed code and the branch name ends a new card's name. Most checks call a function
 * and then read the table back, because some fields of a card are deliberately not stored as
 * given.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/recordset.h"
#include "masterdata/yhdagroup.h"

#include <gtest/gtest.h>

using namespace masterdata;

namespace {

class CardEditorTest : public testsupport::AccountSetTest {
protected:
    // Fills each field that save_new_card demands, so a test can blank one and know that this one
    // caused the refusal. The credit "3级" carries a unit to show that the leading number is what
    // gets stored.
    Card card(const QString &name, const QString &code)
    {
        Card c;
        c.name = name;
        c.code = code;
        c.searchCode = "js";
        c.shortName = "简";
        c.legalPerson = "法人";
        c.kind = "上";
        c.credit = "3级";
        c.phone = "123";
        return c;
    }
};

TEST_F(CardEditorTest, CodeProposalFollowsTheRowCount)
{
    // The code is the organisation code followed by the row count plus one in six digits: 25 rows
    // under 2001 give 2001 and 000026.
    struct Case {
        int rows;
        const char *org, *code;
    } cases[] = {{0, "0001", "0001000001"}, {25, "2001", "2001000026"}};
    for (const Case &c : cases) {
        // Each case needs an exact row count, so rows from the case before must go. The inserted
        // codes start with 9999, which shows that the proposal counts rows and does not read
        // existing codes.
        conn().execute("delete from t_yhda");
        for (int i = 0; i < c.rows; ++i)
            conn().execute("insert into t_yhda (用户编码) values (?)", {QString("9999%1").arg(i)});
        signIn("张三", "007", c.org, "总公司");
        EXPECT_EQ(propose_card_code(conn()), QString::fromLatin1(c.code)) << c.rows;
    }
}

TEST_F(CardEditorTest, NewCardTakesTheBranchSuffixAndModifyKeepsCreditAndCode)
{
    // The branch name is trimmed and loses its "分公司" before it is joined to the trimmed card name:
    // "甲" becomes "甲-南京".
    signIn("张三", "007", "2001", " 南京分公司 ");
    ASSERT_EQ(save_new_card(conn(), card(" 甲 ", " 2001000001 ")).text, QString::fromUtf8(kCardSaved));
    db::Recordset rs;
    rs.open("select * from t_yhda", conn());
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.text("用户名称"), "甲-南京");
    EXPECT_EQ(rs.text("用户编码"), "2001000001");
    EXPECT_EQ(rs.number("信用等级"), 3);
    EXPECT_EQ(rs.text("性质"), "上");
    rs.close();

    std::optional<Card> loaded = load_card(conn(), " 2001000001 ");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name, "甲-南京");
    // The credit change must be ignored while the emptied phone is stored. The loaded name already
    // ends in "-南京", so saving it again must not add the suffix twice.
    loaded->credit = "9";
    loaded->phone = "";
    ASSERT_EQ(modify_card(conn(), *loaded).text, QString::fromUtf8(kCardSaved));
    rs.open("select * from t_yhda", conn());
    EXPECT_EQ(rs.text("用户名称"), "甲-南京");
    EXPECT_EQ(rs.number("信用等级"), 3);
    EXPECT_EQ(rs.text("性质"), "上");
    EXPECT_EQ(rs.text("联系电话"), "");
    EXPECT_EQ(rs.value("传送标记").toInt(), 0);
    rs.close();
}

TEST_F(CardEditorTest, RefusalsAndMissingRows)
{
    struct Case {
        const char *what;
        void (*blank)(Card &);
    } missing[] = {
        {"name", [](Card &c) { c.name.clear(); }},        {"code", [](Card &c) { c.code.clear(); }},
        {"search code", [](Card &c) { c.searchCode.clear(); }}, {"short name", [](Card &c) { c.shortName.clear(); }},
        {"legal person", [](Card &c) { c.legalPerson.clear(); }}, {"kind", [](Card &c) { c.kind.clear(); }},
    };
    for (const Case &m : missing) {
        SCOPED_TRACE(m.what);
        Card c = card("甲", "0001000001");
        m.blank(c);
        EXPECT_EQ(save_new_card(conn(), c).text, QString::fromUtf8(kCardMissingField));
    }
    // None of the refused cards left a row behind.
    EXPECT_EQ(count("select * from t_yhda"), 0);
    ASSERT_EQ(save_new_card(conn(), card("甲", "0001000001")).text, QString::fromUtf8(kCardSaved));
    // The code alone decides: a different name with a code already in use is refused.
    EXPECT_EQ(save_new_card(conn(), card("乙", "0001000001")).kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(count("select * from t_yhda"), 1);
    EXPECT_EQ(modify_card(conn(), card("乙", "0001000009")).kind, db::Outcome::Kind::NotFound);
    EXPECT_FALSE(load_card(conn(), "0001000009").has_value());
    Card noShort = card("乙", "0001000001");
    noShort.shortName.clear(); // modify asks only for name, code and search code
    EXPECT_EQ(modify_card(conn(), noShort).text, QString::fromUtf8(kCardSaved));
}

TEST_F(CardEditorTest, ListAndSearch)
{
    // The rows go in out of order so that the first listed row, 0001, shows the sorting by code.
    conn().execute("insert into t_yhda (用户名称, 用户编码, 用户检索码) values ('乙', '0002', 'ab'), ('甲', '0001', 'abc'), "
                   "('丙', '0003', 'xa')");
    const CardList all = list_cards(conn());
    ASSERT_EQ(all.rows.size(), 3);
    EXPECT_EQ(all.headings.value(1), "用户编码");
    EXPECT_EQ(all.rows[0].value(1).toString(), "0001");
    // The typed text is trimmed and finds "ab" and "abc".
    EXPECT_EQ(search_cards(conn(), " ab ").rows.size(), 2);
    EXPECT_EQ(search_cards(conn(), "").rows.size(), 3);
    // Quotes in the typed text are part of the value searched for and must not end the SQL string;
    // otherwise the condition would match all three rows.
    EXPECT_EQ(search_cards(conn(), "x' or '1'='1").rows.size(), 0);
}

TEST_F(CardEditorTest, SearchTakesWildcardsAsText)
{
    conn().execute("insert into t_yhda (用户名称, 用户编码, 用户检索码) values ('乙', '0002', 'ab'), "
                   "('甲', '0001', '5%off'), ('丙', '0003', 'a_c')");
    struct Case {
        // The text must match the start of the search code, with % and _ standing for themselves.
        // So "%" finds nothing although "5%off" contains one, while "a" finds both "ab" and "a_c".
        const char *typed;
        int rows;
    } cases[] = {{"%", 0}, {"_", 0}, {"5%", 1}, {"a_", 1}, {"a", 2}};
    for (const Case &c : cases)
        EXPECT_EQ(search_cards(conn(), QString::fromUtf8(c.typed)).rows.size(), size_t(c.rows)) << c.typed;
}

} // namespace
