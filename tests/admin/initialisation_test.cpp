/*
 * Runs admin::initialise and admin::export_counterparties on the test's own set and checks what
 * remains in the tables, in the export file and in the records under 系统初始化. The three table lists
 * say what a group empties and what it must leave alone, and the tables are filled first so that
 * an emptied one can be told from one that never had rows. A group is expected to work as a unit:
 * a refused delete brings back that group's rows, while groups finished earlier stay emptied.
 */
#include "admin_fixture.h"

#include "admin/initialisation.h"
#include "db/statement.h"
#include "platform/paths.h"

#include <QFile>

using namespace admintest;
using admin::InitGroup;

namespace {

// The groups as the window lists them, each with the tables it empties.
const QStringList kBusiness = {
    "c_xs",   "c_jh",    "cw_hsk_xs", "cw_hsk_xs_mx", "cw_fp_jh",  "sksj",      "cw_yzf",     "rep_rbb",
    "cw_zj_ini", "jxcbb", "qm_cgfp",  "qm_xsfp",      "cw_hsk_jh", "cw_kp_u",   "cw_kp_u_",   "qm_xsfx_mx",
    "jzb",    "xh",      "qm_yw_yeb", "qm_jg",        "qm_tzd",    "qm_jxc"};
// pc_cp and qm_bank can also be emptied alone, through the groups Products and Banks. The place of
// pc_fk matters to the rollback test, which relies on two tables being deleted before it.
const QStringList kBasic = {"t_yhda", "pc_cp", "pc_fk", "pc_cd", "qm_bank", "qm_b_pjxm", "qm_b_fyxm"};
// Tables no group touches, some of which look like business data.
const QStringList kUntouched = {"qm_b_dw", "pc_yhda", "qm_ykd", "qm_xsfx_mx_gys", "x_group"};

class Initialisation : public AdminTest {
protected:
    // One row in every table a group names, and in the untouched ones.
    void fillEverything()
    {
        // Tables that already have a row are skipped, so a second call refills just what a group
        // has emptied and does not pile up rows elsewhere.
        for (const QStringList *list : {&kBusiness, &kBasic, &kUntouched})
            for (const QString &table : *list)
                if (rows_of(conn(), table) == 0)
                    put_row(conn(), table, u8("甲") + table);
    }
};

TEST_F(Initialisation, EachGroupEmptiesItsTablesAndLeavesEveryOtherTable)
{
    const struct {
        InitGroup group;
        QStringList emptied;
    } cases[] = {
        {InitGroup::Business, kBusiness},
        {InitGroup::Products, {"pc_cp"}},
        {InitGroup::Banks, {"qm_bank"}},
        {InitGroup::Basic, kBasic},
    };
    for (const auto &c : cases) {
        // Refilled on each pass, because the group before has left its tables empty and they would
        // look emptied by this one.
        fillEverything();
        const db::Outcome outcome = admin::initialise(conn(), {c.group});
        ASSERT_TRUE(outcome.ok()) << outcome.dbWords.toStdString();
        // Both sides are true or false together: a table must be empty exactly when the group
        // lists it. For Products, pc_cp has to be empty and c_xs must still have its row.
        for (const QStringList *list : {&kBusiness, &kBasic, &kUntouched})
            for (const QString &table : *list)
                EXPECT_EQ(rows_of(conn(), table) == 0, c.emptied.contains(table))
                    << int(c.group) << " " << table.toStdString();
    }
}

TEST_F(Initialisation, BasicDataKeepsTheHeadOfficeTheAdministratorAndLoginW)
{
    // A row is kept when its name is sys or its login is w. The rows with nulls matter because
    // null <> 'w' is not true in SQL, so a plain comparison in the delete would leave them behind.
    const struct {
        const char *name;
        const char *login;
        bool kept;
    } staff[] = {
        {"sys", nullptr, true}, {"张三", "w", true}, {"sys", "w", true}, {"李四", nullptr, false},
        {"王五", "x", false},   {nullptr, "y", false}, {nullptr, nullptr, false},
    };
    // Both tables are cleared first, so the totals below count only the rows entered here.
    conn().execute(QStringLiteral("delete from t_rybm"));
    conn().execute(QStringLiteral("delete from t_jgsz"));
    for (const auto &s : staff)
        conn().execute(QStringLiteral("insert into t_rybm (人员名称, login) values (?, ?)"),
                       {s.name ? QVariant(u8(s.name)) : QVariant(QMetaType(QMetaType::QString)),
                        s.login ? QVariant(u8(s.login)) : QVariant(QMetaType(QMetaType::QString))});
    for (const char *code : {"0001", "1002"})
        conn().execute(QStringLiteral("insert into t_jgsz (机构编码, 机构名称) values (?, ?)"), {u8(code), u8(code)});
    // An office with no code at all is not the head office and has to go, though a comparison with
    // its null code is never true.
    conn().execute(QStringLiteral("insert into t_jgsz (机构名称) values (?)"), {u8("无编码")});

    ASSERT_TRUE(admin::initialise(conn(), {InitGroup::Basic}).ok());

    int kept = 0;
    for (const auto &s : staff)
        kept += s.kept;
    // Three of the seven rows are marked as kept.
    EXPECT_EQ(rows_of(conn(), QStringLiteral("t_rybm")), kept);
    // A row whose name is null escapes this condition as well, so it is the total above that shows
    // such rows are gone.
    EXPECT_EQ(count(QStringLiteral("select * from t_rybm where login is null and 人员名称<>'sys'")), 0);
    EXPECT_EQ(count(QStringLiteral("select * from t_jgsz")), 1);
    EXPECT_EQ(count(QStringLiteral("select * from t_jgsz where 机构编码='0001'")), 1);
}

TEST_F(Initialisation, EachTickedGroupLeavesOneRecordAndNoneTickedOnlySaysItEnded)
{
    // With no group given the run still ends normally, with its closing message but without a
    // record.
    db::Outcome outcome = admin::initialise(conn(), {});
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.text, u8("初始化结束！"));
    EXPECT_EQ(outcome.title, QStringLiteral("sys"));
    EXPECT_EQ(outcome.icon, platform::Icon::Information);
    EXPECT_TRUE(records(u8("系统初始化")).isEmpty());

    outcome = admin::initialise(conn(), {InitGroup::Basic, InitGroup::Banks, InitGroup::Business, InitGroup::Products});
    EXPECT_TRUE(outcome.ok());
    // Business data comes first although Basic was named first in the call. The other three groups
    // share the label 基本数据, so their records look the same.
    EXPECT_EQ(records(u8("系统初始化")),
              QStringList({u8("业务数据/张三|0"), u8("基本数据/张三|0"), u8("基本数据/张三|0"), u8("基本数据/张三|0")}));
}

TEST_F(Initialisation, AFailingGroupRollsBackWholeRecordsTheErrorAndStopsTheRun)
{
    // pc_fk needs a row, since a trigger that fires for each deleted row would otherwise have
    // nothing to refuse.
    fillEverything();
    // pc_fk comes third in its group: t_yhda and pc_cp are deleted before it fails.
    refuse(QStringLiteral("before delete"), QStringLiteral("pc_fk"), u8("磁盘已满"));

    const db::Outcome outcome =
        admin::initialise(conn(), {InitGroup::Business, InitGroup::Products, InitGroup::Banks, InitGroup::Basic});

    EXPECT_EQ(outcome.kind, db::Outcome::Kind::Failed);
    // The server's words are the record's and the log's.
    EXPECT_FALSE(outcome.text.contains(u8("磁盘已满"))) << outcome.text.toStdString();
    EXPECT_TRUE(outcome.driverWords.contains(u8("磁盘已满"))) << outcome.driverWords.toStdString();
    EXPECT_EQ(outcome.title, u8("系统提示"));
    EXPECT_EQ(outcome.icon, platform::Icon::Information);
    // The groups before it stay done.
    EXPECT_EQ(rows_of(conn(), QStringLiteral("c_xs")), 0);
    EXPECT_EQ(rows_of(conn(), QStringLiteral("qm_bank")), 0);
    // The failing group changed nothing: 产品维护 emptied pc_cp already, the rest is back.
    for (const QString &table : {u8("t_yhda"), u8("pc_fk"), u8("pc_cd"), u8("qm_b_fyxm")})
        EXPECT_EQ(rows_of(conn(), table), 1) << table.toStdString();
    const QStringList written = records(u8("系统初始化"));
    // Three records for the finished groups and one for the failure.
    ASSERT_EQ(written.size(), 4);
    EXPECT_EQ(written.mid(0, 3), QStringList({u8("业务数据/张三|0"), u8("基本数据/张三|0"), u8("基本数据/张三|0")}));
    // In a failed record the error stands between the user and the final 1.
    EXPECT_TRUE(written.at(3).startsWith(u8("基本数据/张三/"))) << written.at(3).toStdString();
    EXPECT_TRUE(written.at(3).contains(u8("磁盘已满")));
    EXPECT_TRUE(written.at(3).endsWith(QStringLiteral("|1")));
}

TEST_F(Initialisation, TheCounterpartyExportWritesEveryColumnButTheRowNumber)
{
    const QString file = admin::counterparty_export_file();
    // A file left by an earlier run would make the check for a missing file fail.
    QFile::remove(file);
    EXPECT_EQ(admin::export_counterparties(conn(), file).text, QStringLiteral("ok"));
    EXPECT_FALSE(QFile::exists(file)); // no rows: no file

    // The blanks around the code are there to be trimmed: the file must have A01.
    conn().execute(QStringLiteral("insert into t_yhda (用户编码, 用户名称) values (?, ?)"), {u8(" A01 "), u8("华东钢厂")});
    conn().execute(QStringLiteral("insert into t_yhda (用户编码) values (null)"));
    const db::Outcome outcome = admin::export_counterparties(conn(), file);
    ASSERT_TRUE(outcome.ok()) << outcome.dbWords.toStdString();

    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(written.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3); // two lines and the empty text after the last CR LF
    // The row number is not written, hence one less. A comma stands before each value, so a line
    // has as many commas as values: a table of 5 columns would give 4.
    const int columns = int(conn().tableInfo(QStringLiteral("t_yhda")).columns.size()) - 1;
    EXPECT_TRUE(lines.at(0).startsWith(u8(",A01,华东钢厂,"))) << lines.at(0).toStdString();
    EXPECT_EQ(lines.at(0).count(QLatin1Char(',')), columns);
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral(",,,"))) << lines.at(1).toStdString(); // nulls are empty
    EXPECT_EQ(lines.at(1).count(QLatin1Char(',')), columns);
    EXPECT_TRUE(lines.at(2).isEmpty());

    // An empty table leaves the last file as it was.
    conn().execute(QStringLiteral("delete from t_yhda"));
    admin::export_counterparties(conn(), file);
    EXPECT_TRUE(QFile::exists(file));
}

} // namespace
