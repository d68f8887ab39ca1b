/*
 * Checks how organisation units are numbered, added, modified and listed in t_jgsz. The head
 * office, 0001, is in the table before a test adds anything. The helper inserts rows straight
 * through SQL, so a test can set up codes, kinds and blanks of its own choosing. The functions
 * under test then run on the same connection, and their outcome, message text and the stored rows
 * are compared.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/recordset.h"
#include "masterdata/orgunits.h"
#include "shell/lookups.h"

#include <gtest/gtest.h>

using namespace masterdata;

namespace {

class OrgUnitTest : public testsupport::AccountSetTest {
protected:
    // Writes the row directly, so blanks in code or name reach the table untrimmed.
    void addUnit(const QString &code, const QString &kind, const QString &name = "x")
    {
        conn().execute("insert into t_jgsz (机构编码, 机构名称, 机构性质, 机构说明) values (?, ?, ?, 'd')",
                       {code, name, kind});
    }
};

TEST_F(OrgUnitTest, CodeProposalsByKind)
{
    struct Case {
        const char *what;
        std::vector<std::pair<const char *, const char *>> units; // code, kind
        const char *kind;
        OrgProposalOutcome outcome;
        // Expected code, empty where nothing is proposed. A proposal is one above the highest code
        // of that kind: 1001 and 1005 give 1006, while 1999 gives none, since 2000 would take the
        // branches' first digit.
        const char *code;
    } cases[] = {
        {"first department", {}, "部门", OrgProposalOutcome::Proposed, "1001"},
        {"first branch", {}, "分公司", OrgProposalOutcome::Proposed, "2001"},
        {"gaps are not filled", {{"1001", "部门"}, {"1005", "部门"}}, "部门", OrgProposalOutcome::Proposed, "1006"},
        {"stored with blanks", {{" 1003 ", "部门"}}, "部门", OrgProposalOutcome::Proposed, "1004"},
        {"kinds count apart", {{"1007", "部门"}, {"2002", "分公司"}}, "分公司", OrgProposalOutcome::Proposed, "2003"},
        {"the head office's code is no department code", {{"0001", "部门"}}, "部门", OrgProposalOutcome::Proposed,
         "1001"},
        {"a stray code of another digit is passed over", {{"2005", "部门"}, {"1002", "部门"}}, "部门",
         OrgProposalOutcome::Proposed, "1003"},
        {"last department code", {{"1998", "部门"}}, "部门", OrgProposalOutcome::Proposed, "1999"},
        {"after 1999 a department proposal is refused", {{"1999", "部门"}}, "部门", OrgProposalOutcome::UsedUp, ""},
        {"after 2999 a branch proposal is refused", {{"2999", "分公司"}}, "分公司", OrgProposalOutcome::UsedUp, ""},
        {"a typed kind proposes nothing", {}, "加盟分公司", OrgProposalOutcome::NoProposal, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the units of the case before, and the head office with them, so that just the
        // units of this case count towards the proposal.
        conn().execute("delete from t_jgsz");
        for (const auto &[code, kind] : c.units)
            addUnit(QString::fromUtf8(code), QString::fromUtf8(kind));
        const OrgCodeProposal p = propose_org_code(conn(), QString::fromUtf8(c.kind));
        EXPECT_EQ(p.outcome, c.outcome);
        EXPECT_EQ(p.code, QString::fromUtf8(c.code));
    }
}

TEST_F(OrgUnitTest, AddAndModify)
{
    struct Case {
        const char *what;
        const char *name, *code, *kind, *description;
    } empties[] = {
        {"no name", "", "1001", "部门", "d"},
        {"no code", "n", "", "部门", "d"},
        {"no kind", "n", "1001", "", "d"},
        {"no description", "n", "1001", "部门", ""},
    };
    // No unit 1001 is stored yet, so getting the empty-field text from modify_org_unit, and not
    // kOrgNotFound, shows that the empty box is reported ahead of the missing row.
    for (const Case &c : empties) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(add_org_unit(conn(), c.name, c.code, c.kind, c.description).text, QString::fromUtf8(kOrgEmptyField));
        EXPECT_EQ(modify_org_unit(conn(), c.name, c.code, c.kind, c.description).text, QString::fromUtf8(kOrgEmptyField));
    }
    ASSERT_EQ(add_org_unit(conn(), " 销售一部 ", " 1001 ", " 部门 ", " 卖货 ").text, QString::fromUtf8(kOrgSaved));
    EXPECT_EQ(count("select * from t_jgsz where 机构名称='销售一部' and 机构编码='1001' and 机构性质='部门' "
                    "and 机构说明='卖货'"),
              1);
    // Sets the flag on both rows, so that the modify can be seen to put it back to 0 on its own
    // row.
    conn().execute("update t_jgsz set 传送标记=1");
    ASSERT_EQ(modify_org_unit(conn(), "销售二部", "1001", "加盟分公司", "改").text, QString::fromUtf8(kOrgModified));
    EXPECT_EQ(count("select * from t_jgsz where 机构名称='销售二部' and 机构编码='1001' and 机构性质='加盟分公司' "
                    "and 机构说明='改' and 传送标记=0"),
              1);
    EXPECT_EQ(modify_org_unit(conn(), "n", "1009", "部门", "d").text, QString::fromUtf8(kOrgNotFound));
    EXPECT_EQ(count("select * from t_jgsz where 传送标记=1"), 1); // the head office, untouched
}

TEST_F(OrgUnitTest, NamesInTableOrder)
{
    // Entered against code order: the names come back as inserted and trimmed, while
    // list_org_units puts 1001 ahead of 2001.
    addUnit("2001", "分公司", " 南京分公司 ");
    addUnit("1001", "部门", "销售一部");
    EXPECT_EQ(shell::lookup::organisation_names(conn()), QStringList({"总公司", "南京分公司", "销售一部"}));
    const auto rows = list_org_units(conn());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].code, "0001"); // by code
    EXPECT_EQ(rows[1].name, "销售一部");
}

} // namespace
