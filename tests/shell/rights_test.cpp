/*
 * Tests right lists from the plain functions up to the guards. The first three tests pass literals
 * to the substring match, the list builder and the stored form. The last goes through the fixture,
 * because the guards judge the list of the user signed in with signIn, and what they show is read
 * from the scripted prompt.
 */
#include "account_set_fixture.h"

#include "shell/appstate.h"
#include "kit/formkit.h"
#include "shell/rights.h"

#include <gtest/gtest.h>

using namespace shell;

namespace {

TEST(Rights, SubstringTest)
{
    struct Case {
        const char *list;
        const char *code;
        bool held;
    } cases[] = {
        {"1003A/", "1003A", true},  {"1003A/", "1003", true}, // an entry grants its prefix
        {".2610/", "2610", true},   {".2610/", "261", true},  {"", "2610", false},
        {"1028p/", "1028P", false}, // case matters
        {"1000B/.2001/", "2001", true}, {"1000B/.2001/", "B/.2", true}, // separators are not looked at
        {"", "", false},           {"x/", "", true},          // the empty code, as the function tree uses it
    };
    for (const Case &c : cases)
        EXPECT_EQ(rights_contains(QString::fromLatin1(c.list), QString::fromLatin1(c.code)), c.held)
            << c.list << " / " << c.code;
}

// An entry is the last five characters of a node's text: 采购入库.2001 gives .2001 with its point,
// 报表打印.1000B gives 1000B without it, and a shorter text such as 采购管理 comes back whole.
TEST(Rights, ListFromTickedNodes)
{
    // Tree order: the right 2001, then 1000B; the list runs the other way.
    EXPECT_EQ(build_right_list({QStringLiteral("采购入库.2001"), QStringLiteral("报表打印.1000B")}),
              QStringLiteral("1000B/.2001/"));
    EXPECT_EQ(build_right_list({}), QString());
    EXPECT_EQ(right_list_entry(QStringLiteral("组")), QStringLiteral("组"));
    EXPECT_EQ(right_list_entry(QStringLiteral("采购管理")), QStringLiteral("采购管理"));
    EXPECT_EQ(right_list_entry(QStringLiteral("x.123456")), QStringLiteral("23456")); // cut to five
}

TEST(Rights, StoredFormRoundTripsExactly)
{
    // Pointed and whole codes are mixed, since points and slashes must survive storing as well.
    const QString list = QStringLiteral("1000B/.2001/.2610/1028Q/");
    const QString stored = store_right_list(list);
    EXPECT_NE(stored, list);
    EXPECT_EQ(read_right_list(stored), list);
}

class RightCheck : public testsupport::AccountSetTest {};

TEST_F(RightCheck, DenialShowsTheMessage)
{
    signIn(QStringLiteral("张三"), QStringLiteral("007"), QStringLiteral("0001"), QStringLiteral("总公司"),
           QStringLiteral("1028P/.2620/"));
    // The engine's test only says what happened; the window's guard shows it.
    EXPECT_TRUE(require_right(QStringLiteral("1028P")).ok());
    const db::Outcome refused = require_right(QStringLiteral("1028Q"));
    EXPECT_EQ(refused.kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(refused.text, QStringLiteral("你没有权限做此操作！"));
    EXPECT_TRUE(prompt->get().shown.isEmpty());

    // The granted check runs first, so the empty prompt shows it is silent; the refused one then
    // accounts for the single message.
    EXPECT_TRUE(check_right(QStringLiteral("1028P")));
    EXPECT_TRUE(prompt->get().shown.isEmpty());
    EXPECT_FALSE(check_right(QStringLiteral("1028Q")));
    ASSERT_EQ(prompt->get().shown.size(), 1);
    EXPECT_EQ(prompt->get().shown[0].text, QStringLiteral("你没有权限做此操作！"));
    EXPECT_EQ(prompt->get().shown[0].title, QStringLiteral("系统提示！"));
    EXPECT_EQ(prompt->get().shown[0].icon, platform::Icon::Information);
}

} // namespace
