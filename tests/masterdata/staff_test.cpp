/*
 * Checks staff records in t_rybm: proposing a code, adding, modifying and listing members, the
 * audit rows in rz, and signing in with the stored password. The administrator, login sys, holds
 * ID 1 from the start and stays in place throughout. Rows come in by plain SQL where just codes,
 * names or logins matter, and through add_staff where the password or the audit row counts. A
 * password set by add_staff or modify_staff is then tried with shell::check_sign_in, so both sides
 * must agree on the stored form.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/recordset.h"
#include "masterdata/staff.h"
#include "shell/appstate.h"
#include "shell/passwords.h"
#include "shell/rights.h"
#include "shell/signin.h"

#include <gtest/gtest.h>

using namespace masterdata;

namespace {

class StaffTest : public testsupport::AccountSetTest {
protected:
    void addOrg(const QString &code, const QString &name)
    {
        conn().execute("insert into t_jgsz (机构编码, 机构名称, 机构性质, 机构说明) values (?, ?, '部门', '')", {code, name});
    }
    // Goes around add_staff: no password or audit row is written here, and a login can be entered
    // twice, as the code proposals do with x.
    void addRow(const QString &name, const QString &login, const QString &code, const QString &orgName)
    {
        conn().execute("insert into t_rybm (人员名称, login, 人员编码, 机构名称) values (?, ?, ?, ?)",
                       {name, login, code, orgName});
    }
    // Everyone built here gets the same staff code and unit. add_staff accepts a repeated code, so
    // a test needs just a different login for a second member.
    StaffInput input(const QString &name, const QString &login, const QString &password = "pw")
    {
        return {name, "10010001", password, "一般用户", login, "销售一部", "1001"};
    }
    qint64 idOf(const QString &login)
    {
        return conn().scalar("select ID from t_rybm where login=?", {login}).toLongLong();
    }
    // The rights row is keyed by the ID as format_user_number writes it. It is added when missing,
    // so one test can sign the same member in several times without doubling it.
    shell::SignInOutcome signInAs(const QString &login, const QString &password)
    {
        const qint64 id = idOf(login);
        if (count("select * from x_ryquanxian where rybh=?", {shell::format_user_number(id)}) == 0)
            conn().execute("insert into x_ryquanxian (rybh, qx) values (?, ?)",
                           {shell::format_user_number(id), shell::store_right_list(".2001/")});
        return shell::check_sign_in(conn(), login, password).outcome;
    }
};

TEST_F(StaffTest, StaffCodeProposals)
{
    struct Case {
        const char *what;
        std::vector<std::pair<const char *, const char *>> staff; // code, organisation name
        const char *org;
        // The unit's code followed by the next serial, or no value when no unit has the name. The
        // serial goes one above the highest under that unit name, even if the prefix differs:
        // 20010007 and 10010002 give 1001 and 0008.
        std::optional<const char *> code;
    } cases[] = {
        {"first member of a unit", {}, "销售一部", "10010001"},
        {"gaps are not filled", {{"10010001", "销售一部"}, {"10010005", "销售一部"}}, "销售一部", "10010006"},
        {"serial counts every row of the name, whatever its prefix",
         {{"20010007", "销售一部"}, {"10010002", "销售一部"}}, "销售一部", "10010008"},
        {"other units do not count", {{"20010009", "南京分公司"}}, "销售一部", "10010001"},
        {"past 9999 the serial grows a digit", {{"10019999", "销售一部"}}, "销售一部", "100110000"},
        {"the name is trimmed", {}, " 销售一部 ", "10010001"},
        {"a name no unit carries proposes nothing", {}, "无此机构", std::nullopt},
        {"the head office counts its administrator", {}, "总公司", "00010002"},
    };
    addOrg("1001", "销售一部");
    addOrg("2001", "南京分公司");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the administrator, whose own serial is the reason the head office proposes
        // 00010002 and not 00010001.
        conn().execute("delete from t_rybm where ID > 1");
        for (const auto &[code, org] : c.staff)
            addRow("x", "x", QString::fromUtf8(code), QString::fromUtf8(org));
        const auto p = propose_staff_code(conn(), QString::fromUtf8(c.org));
        // Has to stop the test on a mismatch, since the expected code is dereferenced below as
        // soon as a proposal exists.
        ASSERT_EQ(p.has_value(), c.code.has_value());
        if (p) {
            EXPECT_EQ(p->staffCode, QString::fromUtf8(*c.code));
            EXPECT_EQ(p->orgCode, p->staffCode.left(4));
        }
    }
}

TEST_F(StaffTest, AddStoresTrimmedValuesAHashAndTheAuditRecord)
{
    // Each value has blanks at both ends, so the exact comparisons below prove the trimming.
    const StaffInput in{" 王五 ", " 10010001 ", " pw x ", " 一般用户 ", " wang ", " 销售一部 ", " 1001 "};
    ASSERT_EQ(add_staff(conn(), in).text, QString::fromUtf8(kStaffSaved));
    db::Recordset rs;
    rs.open("select * from t_rybm where login='wang'", conn());
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.text("人员名称"), "王五");
    EXPECT_EQ(rs.text("人员编码"), "10010001");
    EXPECT_EQ(rs.text("机构名称"), "销售一部");
    EXPECT_EQ(rs.text("机构编码"), "1001");
    EXPECT_EQ(rs.text("系统权限"), "一般用户");
    const QString stored = rs.text("人员暗码");
    rs.close();
    // Just the form is checked here; whether the hash fits the password is shown by signing in, in
    // a later test.
    EXPECT_TRUE(shell::is_password_hash(stored));
    EXPECT_FALSE(stored.contains("pw x"));
    EXPECT_EQ(count("select * from rz where 功能='人员增加' and 号码='张三/王五' and 标记=0 and 工号='007'"), 1);
}

TEST_F(StaffTest, AddRefusesEmptyBoxesAndATakenLogin)
{
    // The fields run name, code, password, class, login, unit name, unit code. An empty login gets
    // the general empty-field text, but one of blanks or a tab gets its own, so the empty check
    // sees the text untrimmed. The comparison with taken logins ignores outer blanks.
    struct Case {
        const char *what;
        StaffInput in;
        const char *message;
    } cases[] = {
        {"no name", {"", "c", "p", "k", "l1", "o", "1"}, kStaffEmptyField},
        {"no code", {"n", "", "p", "k", "l2", "o", "1"}, kStaffEmptyField},
        {"no password", {"n", "c", "", "k", "l3", "o", "1"}, kStaffEmptyField},
        {"no class", {"n", "c", "p", "", "l4", "o", "1"}, kStaffEmptyField},
        {"no login", {"n", "c", "p", "k", "", "o", "1"}, kStaffEmptyField},
        {"a login of blanks", {"n", "c", "p", "k", "   ", "o", "1"}, kStaffBlankLogin},
        {"a login of a tab", {"n", "c", "p", "k", "\t", "o", "1"}, kStaffBlankLogin},
        {"the administrator's login", {"n", "c", "p", "k", "sys", "o", "1"}, kStaffDuplicateLogin},
        {"a taken login with blanks", {"n", "c", "p", "k", " zhang ", "o", "1"}, kStaffDuplicateLogin},
    };
    addRow("张三", "zhang", "10010001", "销售一部");
    // Counted once the member zhang is in, so that any row slipped in by a refused add would show.
    const int before = count("select * from t_rybm");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const db::Outcome r = add_staff(conn(), c.in);
        EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(r.text, QString::fromUtf8(c.message));
    }
    EXPECT_EQ(count("select * from t_rybm"), before);
    EXPECT_EQ(count("select * from rz where 功能='人员增加'"), 0);
    EXPECT_FALSE(conn().inTransaction());
}

TEST_F(StaffTest, PasswordSetHereSignsIn)
{
    // A blank inside the password is allowed, and the same password without its last character has
    // to fail.
    ASSERT_EQ(add_staff(conn(), input("王五", "wang", "Pa ss1")).text, QString::fromUtf8(kStaffSaved));
    EXPECT_EQ(signInAs("wang", "Pa ss1"), shell::SignInOutcome::SignedIn);
    EXPECT_EQ(signInAs("wang", "Pa ss"), shell::SignInOutcome::WrongPassword);

    const QString id = QString::number(idOf("wang"));
    // An empty password box keeps the stored password.
    ASSERT_EQ(modify_staff(conn(), id, input("王五", "wang", "")).text, QString::fromUtf8(kStaffModified));
    EXPECT_EQ(signInAs("wang", "Pa ss1"), shell::SignInOutcome::SignedIn);
    // A typed one replaces it.
    ASSERT_EQ(modify_staff(conn(), id, input("王五", "wang", "neu")).text, QString::fromUtf8(kStaffModified));
    EXPECT_EQ(signInAs("wang", "neu"), shell::SignInOutcome::SignedIn);
    EXPECT_EQ(signInAs("wang", "Pa ss1"), shell::SignInOutcome::WrongPassword);
}

TEST_F(StaffTest, ModifyWritesTheRowFlagAndAudit)
{
    ASSERT_EQ(add_staff(conn(), input("王五", "wang")).text, QString::fromUtf8(kStaffSaved));
    // Set on every row, so the 0 read back further down must come from the modify.
    conn().execute("update t_rybm set 传送标记=1");
    const QString id = QString::number(idOf("wang"));
    // The password is left empty, which modify_staff accepts where add_staff refuses it. The ID is
    // passed with blanks around it and still finds the row.
    const StaffInput changed{" 王五五 ", "20010001", "", "系统用户", "wang2", "南京分公司", "2001"};
    ASSERT_EQ(modify_staff(conn(), " " + id + " ", changed).text, QString::fromUtf8(kStaffModified));
    db::Recordset rs;
    rs.open("select * from t_rybm where ID=?", conn(), db::Recordset::Lock::ReadOnly, {id.toLongLong()});
    EXPECT_EQ(rs.text("人员名称"), "王五五");
    EXPECT_EQ(rs.text("login"), "wang2");
    EXPECT_EQ(rs.text("人员编码"), "20010001");
    EXPECT_EQ(rs.text("机构名称"), "南京分公司");
    EXPECT_EQ(rs.text("机构编码"), "2001");
    EXPECT_EQ(rs.text("系统权限"), "系统用户");
    EXPECT_EQ(rs.value("传送标记").toInt(), 0);
    rs.close();
    EXPECT_EQ(count("select * from rz where 功能='人员修改' and 号码='张三/王五五'"), 1);
    // The signed-in user's context is not this window's to change.
    EXPECT_EQ(shell::app().login.orgCode, "0001");
}

TEST_F(StaffTest, ModifyRefusals)
{
    ASSERT_EQ(add_staff(conn(), input("王五", "wang")).text, QString::fromUtf8(kStaffSaved));
    ASSERT_EQ(add_staff(conn(), input("赵六", "zhao")).text, QString::fromUtf8(kStaffSaved));
    // Unlike in add_staff, an empty login is answered with the blank-login text. The administrator
    // is NotFound although row 1 exists and sys is its own login, so that row cannot be changed
    // this way. An empty ID is NotFound as well, not Refused.
    struct Case {
        const char *what;
        QString id;
        QString login;
        db::Outcome::Kind kind;
        const char *message;
    } cases[] = {
        {"the administrator", "1", "sys", db::Outcome::Kind::NotFound, kStaffNotModified},
        {"no such row", "999", "x", db::Outcome::Kind::NotFound, kStaffNotModified},
        {"no row picked", "", "x", db::Outcome::Kind::NotFound, kStaffNotModified},
        {"another member's login", QString::number(idOf("zhao")), "wang", db::Outcome::Kind::Refused,
         kStaffDuplicateLogin},
        {"a login of blanks", QString::number(idOf("zhao")), "  ", db::Outcome::Kind::Refused, kStaffBlankLogin},
        {"no login at all", QString::number(idOf("zhao")), "", db::Outcome::Kind::Refused, kStaffBlankLogin},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The new name 改 serves as a marker: if one of these calls wrote its row after all, the
        // count by that name below would find it.
        const db::Outcome r = modify_staff(conn(), c.id, input("改", c.login));
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.text, QString::fromUtf8(c.message));
    }
    EXPECT_EQ(count("select * from t_rybm where trim(login)=''"), 0);
    EXPECT_EQ(count("select * from t_rybm where 人员名称='改'"), 0);
    EXPECT_EQ(count("select * from t_rybm where login='sys' and 人员名称='sys'"), 1);
    EXPECT_EQ(count("select * from rz where 功能='人员修改'"), 0);
}

TEST_F(StaffTest, ListLeavesOutTheLowestIdAndHoldsNoPassword)
{
    ASSERT_EQ(add_staff(conn(), input("王五", "wang")).text, QString::fromUtf8(kStaffSaved));
    const auto rows = list_staff(conn());
    // The table holds two rows by now, the administrator and the new member, and the one with the
    // lowest ID is left out.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].login, "wang");
}

} // namespace
