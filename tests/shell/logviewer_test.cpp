/*
 * Tests how the log table rz is listed, filtered and deleted from, first through functions such as
 * query_log and delete_log and then through the window qm_rz. The tests share five log rows and a
 * signed-in user, 012, set up afresh for each; some replace the rows with their own. A deletion
 * writes a record of itself into the same table, so counts taken after one have to allow for that
 * row. The window tests trigger actions by caption and read the messages from a scripted prompt,
 * whose answer must be queued before the action that asks for it.
 */
#include "account_set_fixture.h"
#include "hostile_inputs.h"
#include "staff_rows.h"

#include "db/connection.h"
#include "db/like.h"
#include "platform/gui/flexgrid.h"
#include "admin/forms/qm_rz.h"
#include "list_keys.h"
#include "shell/appstate.h"
#include "shell/logviewer.h"

#include <QAction>
#include <QComboBox>
#include <gtest/gtest.h>

using namespace shell;

namespace {

class LogViewerTest : public testsupport::AccountSetTest {
protected:
    // The base set-up runs first because it provides the connection used here. The log is emptied
    // after the staff are added, so that the tests can count on exactly the five rows below.
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // Staff numbers are given as integers, while the log holds them as text padded to three
        // digits: 12 here is "012" in 工号.
        testsupport::add_staff(conn(), 12, QStringLiteral("wang"), QStringLiteral("王五"), QString());
        testsupport::add_staff(conn(), 13, QStringLiteral("li"), QStringLiteral("李四"), QString());
        conn().execute(QStringLiteral("delete from rz"));
        // Number 001 is the administrator, listed as "sys". 099 belongs to nobody, so its row is
        // in the table but in no listing.
        const struct {
            const char *number, *event, *detail;
        } rows[] = {
            {"001", "登录系统", "--"},      {"012", "登录系统", "--"},        {"012", "进货单录入", "王五/K1"},
            {"013", "进货单录入", "李四/K2"}, {"099", "登录系统", "--"}, // no such staff member
        };
        // Each row gets the same time, so time cannot decide the order of a listing; the tests
        // expect the order of insertion.
        for (const auto &r : rows)
            conn().execute(QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码, 标记) values (?, ?, ?, ?, 0)"),
                           {QString::fromLatin1(r.number), QStringLiteral("2002-03-05 10:00:00"),
                            QString::fromUtf8(r.event), QString::fromUtf8(r.detail)});
        // The last argument holds the user's rights. The final test signs in without the 1028P
        // entry and is refused at each button.
        signIn(QStringLiteral("王五"), QStringLiteral("012"), QStringLiteral("0001"), QStringLiteral("总公司"),
               QStringLiteral("1028P/.2620/"));
    }

    // Reduces each listed row to "name:event", as in "王五:登录系统", from columns 0 and 3 of the query.
    // The order of the rows is kept, so comparisons check that too.
    QStringList names(const db::QueryRows &rows)
    {
        QStringList out;
        for (const QVariantList &row : rows.rows)
            out << row.value(0).toString() + QLatin1Char(':') + row.value(3).toString();
        return out;
    }

    // Finds the action by its object name, which is the caption. The assertion leaves only this
    // helper, so the calling test runs on after a missing action. trigger() does nothing on a
    // disabled action.
    static void press(qm_rz &w, const char *caption)
    {
        QAction *a = w.findChild<QAction *>(QString::fromUtf8(caption));
        ASSERT_NE(a, nullptr) << caption;
        a->trigger();
    }
};

// An event logged several times appears once, and a user appears as name, dot and padded number.
// The unknown 099 is missing from the user list as well as the administrator.
TEST_F(LogViewerTest, FilterListsLeaveOutTheAdministrator)
{
    EXPECT_EQ(log_event_items(conn()), QStringList({QStringLiteral("登录系统"), QStringLiteral("进货单录入")}));
    EXPECT_EQ(log_user_items(conn()), QStringList({QStringLiteral("王五.012"), QStringLiteral("李四.013")}));
}

TEST_F(LogViewerTest, QueryFiltersByEventAndUser)
{
    // The event text matches from the start of 功能, so "登录" finds 登录系统. The user part filters by
    // the number behind the dot, and both conditions must hold when both are given.
    const struct {
        const char *event, *user;
        QStringList rows;
    } cases[] = {
        // The administrator's rows show without a user; unknown numbers never.
        {"", "", {"sys:登录系统", "王五:登录系统", "王五:进货单录入", "李四:进货单录入"}},
        {"登录", "", {"sys:登录系统", "王五:登录系统"}},
        {"进货", "王五.012", {"王五:进货单录入"}},
        {"", "李四.013", {"李四:进货单录入"}},
        {"收付款", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.event) + "/" + c.user);
        const db::QueryRows rows = query_log(conn(), {QString::fromUtf8(c.event), QString::fromUtf8(c.user)});
        EXPECT_EQ(names(rows), c.rows);
        // Later tests rely on this order: they take the row's key 流水号 from column 1 and the event
        // from column 3.
        EXPECT_EQ(rows.columns, QStringList({QStringLiteral("人员名称"), QStringLiteral("流水号"),
                                              QStringLiteral("使用时间"), QStringLiteral("功能"), QStringLiteral("号码")}));
    }
}

// Only the form is checked, without a connection: empty, or a dot followed by at least three
// digits, with blanks around it ignored. So "钱八.1000" passes although this set has no such member,
// while "王五.12" fails for its two digits.
TEST_F(LogViewerTest, UserFilterMustNameAListItem)
{
    const struct {
        const char *user;
        bool valid;
    } cases[] = {
        {"", true}, {"王五.012", true}, {" 王五.012 ", true}, {".012", true}, {"钱八.1000", true},
        {"王五", false}, {"012", false}, {"王五.01a", false}, {"王五012", false}, {"王五.12", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(log_filter_valid({QString(), QString::fromUtf8(c.user)}), c.valid) << c.user;
}

TEST_F(LogViewerTest, DeletionByEventAndUserIsRecorded)
{
    // Both conditions apply together: 012 has a row of the same event, and it must survive.
    EXPECT_EQ(delete_log(conn(), {QStringLiteral("进货"), QStringLiteral("李四.013")}, QStringLiteral("王五")).value, 1);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 工号='013'")), 0);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 工号='012' and 功能='进货单录入'")), 1);
    // The deletion is logged under the signed-in user's number, and 号码 holds the name and the
    // condition used, between slashes. The doubled quotes are SQL escapes for single ones in the
    // stored text.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='删除日志' and 工号='012' and 标记=0 and "
                                   "号码='王五/功能 like ''进货%'' and 工号 like ''013%''/'")),
              1);

    // Both boxes empty: everything listed goes, then the deletion's own record.
    // The row of an unknown user number is not listed, so it stays.
    delete_log(conn(), {}, QStringLiteral("王五"));
    // The record of the first deletion belongs to 012 and is therefore listed, so the second
    // deletion removes it too. Only the second one's own record remains to be listed.
    const db::QueryRows rows = query_log(conn(), {});
    EXPECT_EQ(names(rows), QStringList({QStringLiteral("王五:删除日志")}));
    EXPECT_EQ(count(QStringLiteral("select * from rz where 工号<>'099'")), 1);
}

TEST_F(LogViewerTest, TypedTextMatchesAsTypedAndTheDeleteTakesExactlyTheListedRows)
{
    // The rows come in near pairs that a plain LIKE could confuse: "100%完成" and "100元", "a_b" and
    // "axb", "ABC" and "abc".
    const struct {
        const char *number, *event;
    } rows[] = {
        {"012", "100%完成"}, {"012", "100元"},  {"012", "a_b"},     {"013", "axb"},     {"013", "ABC"},
        {"012", "abc"},      {"013", "登录系统"}, {"012", "登录系统"}, {"099", "登录系统"}, {"001", "进货单录入"},
    };
    // Wildcards typed by the user count as ordinary characters and case matters, so "a_" finds
    // "a_b" but not "axb". For users the name has to fit the number: "李.013" finds 李四's rows from
    // part of the name, "王五.013" finds none.
    const struct {
        const char *event, *user;
        QStringList listed;
    } cases[] = {
        {"100%", "", {"王五:100%完成"}},
        {"%", "", {}},
        {"_", "", {}},
        {"a_", "", {"王五:a_b"}},
        {"abc", "", {"王五:abc"}},
        {"ABC", "", {"李四:ABC"}},
        {"登录", "李四.013", {"李四:登录系统"}},
        {"", "王五.012", {"王五:100%完成", "王五:100元", "王五:a_b", "王五:abc", "王五:登录系统"}},
        {"", "李.013", {"李四:axb", "李四:ABC", "李四:登录系统"}},
        {"", "王五.013", {}}, // the number is 李四's: nobody's rows
        {"", "", {"王五:100%完成", "王五:100元", "王五:a_b", "李四:axb", "李四:ABC", "王五:abc", "李四:登录系统",
                  "王五:登录系统", "sys:进货单录入"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.event) + "/" + c.user);
        // Filled again for each case, because the deletion at the end of the previous one took
        // rows away and added its record.
        conn().execute(QStringLiteral("delete from rz"));
        for (const auto &r : rows)
            conn().execute(QStringLiteral("insert into rz (工号, 功能, 号码, 标记) values (?, ?, '--', 0)"),
                           {QString::fromLatin1(r.number), QString::fromUtf8(r.event)});
        const LogFilter filter{QString::fromUtf8(c.event), QString::fromUtf8(c.user)};
        const db::QueryRows listed = query_log(conn(), filter);
        EXPECT_EQ(names(listed), c.listed);
        QVariantList listedNumbers;
        // The keys are collected before the deletion, as they are needed afterwards to look for
        // exactly these rows.
        for (const QVariantList &row : listed.rows)
            listedNumbers << row.value(1);

        const db::Outcome deleted = delete_log(conn(), filter, QStringLiteral("王五"));
        // Nothing listed: nothing deleted, and it says so.
        EXPECT_EQ(deleted.kind, listed.rows.empty() ? db::Outcome::Kind::NotFound : db::Outcome::Kind::Done);
        EXPECT_EQ(deleted.value.toInt(), int(listed.rows.size()));
        // std::as_const keeps the loop from detaching the Qt container, which would copy it.
        for (const QVariant &n : std::as_const(listedNumbers))
            EXPECT_EQ(count(QStringLiteral("select * from rz where 流水号=?"), {n}), 0);
        // The deletion's own record is left out of the count. Of the ten rows, "a_" lists one and
        // leaves nine; the empty filter lists nine and leaves only that of 099.
        EXPECT_EQ(count(QStringLiteral("select * from rz where 功能<>'删除日志'")),
                  int(std::size(rows)) - int(listed.rows.size()));
    }
}

TEST_F(LogViewerTest, AByteOrderMarkIsTextLikeAnyOther)
{
    // U+FFFE is U+FEFF with its two bytes swapped, so the second row begins with a character that
    // must not be taken for the first.
    const QString bom(QChar(0xFEFF)), reversed(QChar(0xFFFE));
    conn().execute(QStringLiteral("delete from rz"));
    for (const QString &event : QStringList{bom + QStringLiteral("导入"), reversed + QStringLiteral("导出"), QStringLiteral("登录系统")})
        conn().execute(QStringLiteral("insert into rz (工号, 功能, 号码, 标记) values ('012', ?, '--', 0)"), {event});
    // Stored and read back as written, the mark included (the server's driver
    // reads a leading mark of its UTF-8 as a byte-order mark and drops it).
    if (!testsupport::on_server()) {
        EXPECT_EQ(conn().scalar(QStringLiteral("select 功能 from rz where 功能 like ?"), {QStringLiteral("%导入")}).toString(),
                  bom + QStringLiteral("导入"));
    }
    // A mark typed alone finds the one row that begins with it, and two marks find none. The bare
    // "导" finds nothing either, since both rows containing it begin with a mark and the match
    // starts at the first character.
    const struct {
        QString typed;
        QStringList events; // listed
    } cases[] = {
        {bom, {bom + QStringLiteral("导入")}},
        {bom + bom, {}},
        {bom + QStringLiteral("导"), {bom + QStringLiteral("导入")}},
        {QStringLiteral("导"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QStringList events;
        for (const QVariantList &row : query_log(conn(), {c.typed, {}}).rows)
            events << row.value(3).toString();
        // Puts back the mark the server's driver drops on reading. This cannot hide a wrong match:
        // a row listed by mistake would still differ from the expected text, or stand where
        // nothing is expected.
        if (testsupport::on_server()) {
            for (QString &e : events)
                if (!e.startsWith(bom))
                    e.prepend(bom);
        }
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(LogViewerTest, FourDigitUserNumbersAreTheirOwn)
{
    // The number 100 is the beginning of 1000, so a filter that compared only the first digits
    // would mix up these two users.
    testsupport::add_staff(conn(), 100, QStringLiteral("qian"), QStringLiteral("钱八"), QString());
    testsupport::add_staff(conn(), 1000, QStringLiteral("sun"), QStringLiteral("孙九"), QString());
    for (const char *number : {"100", "1000"})
        conn().execute(QStringLiteral("insert into rz (工号, 功能, 号码, 标记) values (?, '登录系统', '--', 0)"),
                       {QString::fromLatin1(number)});
    EXPECT_TRUE(log_user_items(conn()).contains(QStringLiteral("孙九.1000")));
    EXPECT_EQ(names(query_log(conn(), {QString(), QStringLiteral("孙九.1000")})),
              QStringList({QStringLiteral("孙九:登录系统")}));
    // Deleting for the shorter number is the critical direction, as it could take the longer
    // number's row along.
    delete_log(conn(), {QString(), QStringLiteral("钱八.100")}, QStringLiteral("王五"));
    EXPECT_EQ(count(QStringLiteral("select * from rz where 工号='100'")), 0);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 工号='1000'")), 1);
}

TEST_F(LogViewerTest, AQueryLeavesTheCurrentCellOnData)
{
    // The query is handed over as a callable, so the shared helper can run it itself and examine
    // the grid's current cell.
    qm_rz w;
    w.show();
    testsupport::expect_query_keeps_to_data(*w.grid(), [&] { press(w, "查询"); });
}

TEST_F(LogViewerTest, WindowQueriesDeletesAfterConfirmingAndExports)
{
    qm_rz w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("日志管理"));
    auto *events = w.findChild<QComboBox *>(QStringLiteral("Combo1"));
    auto *users = w.findChild<QComboBox *>(QStringLiteral("Combo2"));
    EXPECT_EQ(events->count(), 2);
    EXPECT_EQ(users->count(), 2);

    // Nothing queried yet: nothing to export.
    press(w, "导出");
    EXPECT_EQ(prompt->get().lastMessage(), QStringLiteral("没有数据！"));

    // Typed text need not be a list item here: the start of an event's name is enough.
    events->setEditText(QStringLiteral("进货"));
    press(w, "查询");
    platform::FlexGrid *grid = w.grid();
    // One heading row and the two matching entries, one each of 012 and 013. Grid columns lie one
    // to the right of the query's, so 功能, column 3 there, is column 4 here.
    EXPECT_EQ(grid->rows(), 3);
    EXPECT_EQ(grid->textMatrix(0, 1), QStringLiteral("人员名称"));
    EXPECT_EQ(grid->textMatrix(1, 4), QStringLiteral("进货单录入"));
    EXPECT_EQ(grid->colWidthTwips(3), 2000);
    EXPECT_EQ(grid->colWidthTwips(5), 2500);

    // Declined: nothing deleted.
    prompt->get().expectAnswer(platform::Answer::No);
    // The answer No was queued beforehand, because the question is asked while the action runs.
    // All five rows must still be there.
    press(w, "删除");
    EXPECT_EQ(prompt->get().shown.last().buttons, platform::Buttons::YesNo);
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 5);

    prompt->get().expectAnswer(platform::Answer::Yes);
    press(w, "删除");
    EXPECT_EQ(prompt->get().lastMessage(), QStringLiteral("删除完成."));
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='进货单录入'")), 0);
    EXPECT_EQ(grid->rows(), 2); // the refreshed list is empty

    // A user text that is no list item is refused before anything is deleted.
    events->setEditText(QString());
    // "王" lacks the dot and number, so the filter is invalid. With the event box empty, a deletion
    // that went ahead could take login rows, and all three of them are counted below.
    users->setEditText(QStringLiteral("王"));
    press(w, "删除");
    EXPECT_EQ(prompt->get().lastMessage(), QStringLiteral("请从人员列表中选择人员！"));
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='登录系统'")), 3);
}

// The 项目 box holds no more than a search takes; a quote, a NUL or text
// beyond that never reaches the database as an error.
TEST_F(LogViewerTest, HostileEventTextNeverEndsInADatabaseError)
{
    qm_rz w;
    auto *events = w.findChild<QComboBox *>(QStringLiteral("Combo1"));
    // One window serves all inputs, so the recorded messages are cleared each round; a message of
    // any kind then fails the case.
    for (const testsupport::HostileInput &in : testsupport::hostile_inputs()) {
        if (in.kind == testsupport::Hostile::Percent || in.kind == testsupport::Hostile::Underscore)
            continue; // which rows these list is the log filter's own rule
        SCOPED_TRACE(in.what);
        prompt->get().shown.clear();
        // Goes through the box's line edit, so that its length limit applies to the text.
        testsupport::type_into(events->lineEdit(), in.text);
        EXPECT_LE(events->currentText().size(), db::kSearchMaxLength);
        press(w, "查询");
        EXPECT_TRUE(prompt->get().shown.isEmpty()) << prompt->get().lastMessage().toStdString();
        // Two rows are what the grid shows for an empty list, so none of these texts matches an
        // entry.
        EXPECT_EQ(w.grid()->rows(), 2);
    }
}

TEST_F(LogViewerTest, EveryButtonNeedsTheLogRight)
{
    // Signs in again before the window is built, with the same user and the same rights except
    // 1028P.
    signIn(QStringLiteral("王五"), QStringLiteral("012"), QStringLiteral("0001"), QStringLiteral("总公司"),
           QStringLiteral(".2620/"));
    qm_rz w;
    for (const char *button : {"查询", "删除", "导出"}) {
        SCOPED_TRACE(button);
        prompt->get().shown.clear();
        press(w, button);
        // Exactly one message also means that the deletion is refused before its Yes/No question;
        // the assertion protects the indexed access below.
        ASSERT_EQ(prompt->get().shown.size(), 1);
        EXPECT_EQ(prompt->get().shown[0].text, QStringLiteral("你没有权限做此操作！"));
        EXPECT_EQ(prompt->get().shown[0].title, QStringLiteral("系统提示！"));
    }
    // The five rows show that nothing was deleted and that the refusals added no log entry.
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 5);
}

} // namespace
