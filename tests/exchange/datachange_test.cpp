#include "exchange_fixture.h"
#include "hostile_inputs.h"

#include "common/textlimit.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "db/upgrade/storedtexts.h"
#include "db/transaction.h"

using namespace exchangetest;

namespace {

TEST_F(ExchangeTest, TwoBranchesSendTheirRowsToOneCentralServerWithoutDuplicates)
{
    db::Connection &a = conn();
    db::Connection &b = secondBranch();
    // The same fixtures on both branches, plus one row of each branch's own.
    for (db::Connection *branch : {&a, &b}) {
        addLot(*branch, u8("K0001"), 10);
        addSale(*branch, u8("X0001-1"), u8("K0001"));
        addPartner(*branch, u8("华东钢铁"), u8("0101"));
    }
    addLot(a, u8("KA"), 5);
    addLot(b, u8("KB"), 7);
    // Written before keys were stored trimmed: the central key is the trimmed one.
    a.execute(u8("update t_yhda set 用户名称=? where 用户名称=?"), {u8("华东钢铁  "), u8("华东钢铁")});

    const auto first = run(a);
    ASSERT_TRUE(first.ok()) << first.failure.toStdString();
    EXPECT_EQ(step(first, 1).selected, 2);
    EXPECT_EQ(step(first, 1).message, u8("上传ok--->2"));
    EXPECT_EQ(step(first, 3).message, u8("销售上传ok->1"));
    EXPECT_EQ(step(first, 10).message, u8("用户上传ok--->1"));
    // No central product: the run ends on the products' step, counting none.
    EXPECT_EQ(first.text, u8("产品数据要下传ok<---0"));
    const auto fromB = run(b);
    ASSERT_TRUE(fromB.ok()) << fromB.failure.toStdString();

    // The same key from two branches is two central rows, one per branch.
    EXPECT_EQ(centralCount(u8("select count(*) from c_jh")), 4);
    EXPECT_EQ(centralCount(u8("select count(*) from c_jh where 分支='0001'")), 2);
    EXPECT_EQ(centralCount(u8("select count(*) from c_xs")), 2);
    EXPECT_EQ(centralCount(u8("select count(*) from t_yhda where 用户名称=?"), {u8("华东钢铁")}), 2);
    EXPECT_EQ(centralCount(u8("select count(*) from c_jh where 传送标记=0")), 4); // the flag travels with the row
    for (db::Connection *branch : {&a, &b}) {
        EXPECT_EQ(countOn(*branch, u8("select count(*) from c_jh where 传送标记=1")), 2);
        EXPECT_EQ(countOn(*branch, u8("select count(*) from t_yhda where 传送标记=0")), 0);
    }

    // A second run sends nothing and adds nothing; a row changed since goes up
    // again onto its own central row.
    const auto again = run(a);
    ASSERT_TRUE(again.ok());
    for (const auto &s : again.steps)
        EXPECT_EQ(s.written, 0) << s.step;
    a.execute(u8("update c_jh set 当前库存=?, 传送标记=0 where 进货号=?"), {4.0, u8("KA")});
    ASSERT_TRUE(run(a).ok());
    EXPECT_EQ(centralCount(u8("select count(*) from c_jh")), 4);
    EXPECT_EQ(owner.scalar(u8("select 当前库存 from c_jh where 进货号=?"), {u8("KA")}).toDouble(), 4.0);
}

TEST_F(ExchangeTest, OnlyRowsFlaggedZeroGoUpAndAKeyThatNamesTwoRowsStaysHome)
{
    db::Connection &a = conn();
    addLot(a, u8("K-ORDER"), 3, exchange::kOrdered);
    addLot(a, u8("K-DOWN"), 3, exchange::kSendDown);
    addLot(a, u8("K-DONE"), 3, exchange::kExchanged);
    addPartner(a, u8("重名单位"), u8("0201"));
    addPartner(a, u8("重名单位"), u8("0202"));
    addPartner(a, u8("唯一单位"), u8("0203"));

    const auto r = run(a);
    ASSERT_TRUE(r.ok()) << r.failure.toStdString();
    EXPECT_EQ(step(r, 1).selected, 0);
    EXPECT_EQ(centralCount(u8("select count(*) from c_jh")), 0);
    const auto &partners = step(r, 10);
    EXPECT_EQ(partners.selected, 3);
    ASSERT_EQ(partners.doubles.size(), 2);
    const QStringList ids = {
        QStringLiteral("double") + a.scalar(u8("select min(ID) from t_yhda where 用户名称=?"), {u8("重名单位")}).toString(),
        QStringLiteral("double") + a.scalar(u8("select max(ID) from t_yhda where 用户名称=?"), {u8("重名单位")}).toString()};
    QStringList shown = partners.doubles;
    shown.sort();
    EXPECT_EQ(shown, ids);
    EXPECT_EQ(countOn(a, u8("select count(*) from t_yhda where 传送标记=0")), 2);
    EXPECT_EQ(centralCount(u8("select count(*) from t_yhda")), 1);
    EXPECT_EQ(exchange::step_notice(partners), partners.doubles.join(QLatin1Char('\n')));
}

TEST_F(ExchangeTest, MarkedPurchaseLinesComeDownOntoTheirLocalLotKeepingItsStockMovements)
{
    db::Connection &a = conn();
    addLot(a, u8("K0001"), 10);
    ASSERT_TRUE(run(a).ok());
    // Sold locally since, and changed and marked centrally.
    a.execute(u8("update c_jh set 当前库存=6, 已销数量=4, 传送标记=1 where 进货号=?"), {u8("K0001")});
    owner.execute(u8("update c_jh set 估计进价=3200, 当前库存=10, 传送标记=8 where 进货号=?"), {u8("K0001")});
    owner.execute(u8("insert into c_jh (进货号, 产品名称, 传送标记, 分支) values (?, ?, 8, '0001')"),
                  {u8("K-NOWHERE"), u8("冷轧卷")});
    // Another branch's marked line stays where it is.
    owner.execute(u8("insert into c_jh (进货号, 产品名称, 传送标记, 分支) values (?, ?, 8, '0002')"), {u8("K0001"), u8("冷轧卷")});

    const auto r = run(a);
    ASSERT_TRUE(r.ok()) << r.failure.toStdString();
    const auto &down = step(r, 2);
    EXPECT_EQ(down.message, u8("下传ok-->2"));
    EXPECT_EQ(down.doubles, QStringList{QStringLiteral("doubleK-NOWHERE")});
    const auto lot = db::query_rows(a, u8("select 估计进价, 当前库存, 已销数量, 传送标记 from c_jh where 进货号=?"), {u8("K0001")});
    ASSERT_EQ(lot.rows.size(), 1);
    EXPECT_EQ(lot.rows[0][0].toDouble(), 3200.0);
    EXPECT_EQ(lot.rows[0][1].toDouble(), 6.0); // the local sale is kept
    EXPECT_EQ(lot.rows[0][2].toDouble(), 4.0);
    EXPECT_EQ(lot.rows[0][3].toInt(), exchange::kSendDown);
    EXPECT_EQ(countOn(a, u8("select count(*) from c_jh where 进货号=?"), {u8("K-NOWHERE")}), 0);
    EXPECT_EQ(centralCount(u8("select 传送标记 from c_jh where 进货号=? and 分支='0001'"), {u8("K0001")}), 0);
    EXPECT_EQ(centralCount(u8("select 传送标记 from c_jh where 进货号=? and 分支='0002'"), {u8("K0001")}), 8);
    EXPECT_EQ(centralCount(u8("select 传送标记 from c_jh where 进货号=?"), {u8("K-NOWHERE")}), 8);
    // The line that came down stays home until a local change.
    EXPECT_EQ(step(run(a), 1).selected, 0);
}

TEST_F(ExchangeTest, ProductsComeDownWithUniqueNamesAndUnchangedOnesWriteNothing)
{
    db::Connection &a = conn();
    addProduct(a, u8("01"), u8("板材"));
    addProduct(a, u8("09"), u8("只在本地"));
    addProduct(a, u8("07"), u8("型钢"));
    const QVariant boardId = a.scalar(u8("select id from pc_cp where 编码=?"), {u8("01")});
    owner.execute(u8("insert into pc_cp (编码, 名称, 规格, 传送标记) values (?, ?, ?, 0)"), {u8("01 "), u8("板材"), u8("2mm")});
    owner.execute(u8("insert into pc_cp (编码, 名称, 传送标记) values (?, ?, 0)"), {u8("02"), u8("卷材")});
    // A central product under a name that another local product holds.
    owner.execute(u8("insert into pc_cp (编码, 名称, 传送标记) values (?, ?, 0)"), {u8("08"), u8("型钢")});

    const auto r = run(a);
    ASSERT_TRUE(r.ok()) << r.failure.toStdString();
    const auto &products = step(r, 12);
    EXPECT_EQ(products.selected, 3);
    // The count is every central product, the two written and the one refused.
    EXPECT_EQ(products.message, u8("产品数据要下传ok<---3"));
    EXPECT_EQ(products.written, 2);
    EXPECT_EQ(products.nameClashes, QStringList{u8("型钢")});
    EXPECT_EQ(a.scalar(u8("select 规格 from pc_cp where id=?"), {boardId}).toString(), u8("2mm"));
    EXPECT_EQ(countOn(a, u8("select count(*) from pc_cp where 编码=? and 名称=?"), {u8("02"), u8("卷材")}), 1);
    EXPECT_EQ(countOn(a, u8("select count(*) from pc_cp where 编码=?"), {u8("08")}), 0);
    EXPECT_EQ(countOn(a, u8("select count(*) from pc_cp where 名称=?"), {u8("只在本地")}), 1);
    EXPECT_EQ(centralCount(u8("select count(*) from pc_cp where 传送标记=1")), 2);

    const auto again = run(a);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(step(again, 12).written, 0);
    EXPECT_EQ(step(again, 12).centralStatements, 1); // the read, no flag to set
    // Nothing written, every central product still counted.
    EXPECT_EQ(again.text, u8("产品数据要下传ok<---3"));
    EXPECT_EQ(countOn(a, u8("select count(*) from pc_cp")), 4);
}

// Central rows an older desk wrote with characters no set stores come down
// as the set stores them, and are compared with its rows so: a name equal to
// a local one once mended is that name.
TEST_F(ExchangeTest, CentralTextsComeDownMendedAndAreComparedAsStored)
{
    db::Connection &a = conn();
    addProduct(a, u8("01"), u8("板材\uFFFD"));
    const auto raw = [](const QByteArray &bytes) { return testsupport::raw_text_sql(db::Backend::PostgreSQL, bytes); };
    owner.execute(u8("insert into pc_cp (编码, 名称, 属性, 传送标记) values ('01', %1, 1, 0), ('03', %2, 1, 0), ('04', %3, 1, 0)")
                      .arg(raw("板材\x01"), raw("卷材\x7F\xEF\xBF\xBE"), raw("板材\x02")));

    const auto r = run(a);
    ASSERT_TRUE(r.ok()) << r.failure.toStdString();
    EXPECT_EQ(step(r, 12).nameClashes, QStringList{u8("板材\uFFFD")});
    EXPECT_EQ(countOn(a, u8("select count(*) from pc_cp where 编码='03' and 名称=?"), {u8("卷材\uFFFD\uFFFD")}), 1);
    EXPECT_EQ(countOn(a, u8("select count(*) from pc_cp where 编码='04'")), 0);
    EXPECT_EQ(countOn(a, u8("select count(*) from pc_cp where 名称 <> storable_text(名称)")), 0);
    EXPECT_EQ(countOn(a, u8("select count(*) from pc_cp")), 2);
}

TEST_F(ExchangeTest, AStepWhoseColumnsDifferIsRefusedAndTheOthersRun)
{
    db::Connection &a = conn();
    addLot(a, u8("K0001"), 10);
    addPartner(a, u8("华东钢铁"), u8("0101"));
    owner.execute(u8("alter table t_yhda add column 总部备注 text"));

    const auto r = run(a);
    ASSERT_TRUE(r.ok());
    const auto &partners = step(r, 10);
    EXPECT_TRUE(partners.refusal.contains(u8("第10步"))) << partners.refusal.toStdString();
    EXPECT_TRUE(partners.refusal.contains(u8("只在中心：总部备注"))) << partners.refusal.toStdString();
    EXPECT_EQ(exchange::step_notice(partners), partners.refusal);
    EXPECT_EQ(centralCount(u8("select count(*) from t_yhda")), 0);
    EXPECT_EQ(countOn(a, u8("select count(*) from t_yhda where 传送标记=0")), 1);
    EXPECT_EQ(centralCount(u8("select count(*) from c_jh")), 1);
    EXPECT_EQ(step(r, 12).refusal, QString());
}

TEST_F(ExchangeTest, AServerFailureInTheMiddleLeavesBothSidesConsistent)
{
    db::Connection &a = conn();
    addLot(a, u8("K0001"), 10);
    addSale(a, u8("X0001-1"), u8("K0001"));
    addSale(a, u8("X0001-2"), u8("K0001"));
    addPartner(a, u8("华东钢铁"), u8("0101"));
    // The central server refuses the sales lines: its disk is full.
    owner.execute(QStringLiteral("create function xc_refuse() returns trigger language plpgsql as "
                                 "$$ begin raise exception 'disk full' using errcode = 'disk_full'; end $$"));
    owner.execute(QStringLiteral("create trigger xc_refuse before insert on c_xs for each row execute function xc_refuse()"));

    const auto failed = run(a);
    EXPECT_EQ(failed.failedStep, 3);
    EXPECT_TRUE(failed.failure.startsWith(u8("第3步（销售上传）失败，本步未完成：磁盘空间已满：帐套服务器 ")))
        << failed.failure.toStdString();
    EXPECT_FALSE(failed.failure.contains(u8("重做")));
    EXPECT_EQ(failed.steps.size(), 2); // steps after the failure do not run
    EXPECT_EQ(centralCount(u8("select count(*) from c_xs")), 0);
    EXPECT_EQ(countOn(a, u8("select count(*) from c_xs where 传送标记=0")), 2);
    EXPECT_EQ(countOn(a, u8("select count(*) from c_jh where 传送标记=1")), 1); // step 1 stays done

    // The account set fails the flags after the central rows were written:
    // the rows go up again next time, onto the same central rows.
    owner.execute(QStringLiteral("drop trigger xc_refuse on c_xs"));
    refuse(QStringLiteral("before update"), QStringLiteral("c_xs"), QStringLiteral("locked"));
    const auto flagFailed = run(a);
    EXPECT_EQ(flagFailed.failedStep, 3);
    EXPECT_EQ(centralCount(u8("select count(*) from c_xs")), 2);
    EXPECT_EQ(countOn(a, u8("select count(*) from c_xs where 传送标记=0")), 2);
    allow(QStringLiteral("c_xs"));
    const auto recovered = run(a);
    ASSERT_TRUE(recovered.ok()) << recovered.failure.toStdString();
    EXPECT_EQ(centralCount(u8("select count(*) from c_xs")), 2);
    EXPECT_EQ(countOn(a, u8("select count(*) from c_xs where 传送标记=1")), 2);
    EXPECT_EQ(centralCount(u8("select count(*) from t_yhda")), 1);
}

TEST_F(ExchangeTest, ABranchCanNeitherSeeNorChangeAnotherBranchsRows)
{
    db::Connection &a = conn();
    db::Connection &b = secondBranch();
    addLot(a, u8("K0001"), 10);
    addLot(b, u8("K0001"), 7);
    ASSERT_TRUE(run(a).ok());
    ASSERT_TRUE(run(b).ok());
    ASSERT_TRUE(centralB.isOpen());

    EXPECT_EQ(countOn(centralB, u8("select count(*) from c_jh")), 1);
    EXPECT_EQ(centralB.execute(u8("update c_jh set 当前库存=0")), 1); // its own row only
    EXPECT_EQ(centralB.execute(u8("update c_jh set 当前库存=0 where 分支='0001'")), 0);
    const struct {
        const char *sql;
    } refused[] = {
        {"insert into c_jh (进货号, 分支) values ('K-FORGED', '0001')"},
        {"update c_jh set 分支='0001'"},
        {"select count(*) from exchange_branch"},
        {"update exchange_branch set 帐套标识 = null"},
    };
    for (const auto &c : refused)
        EXPECT_THROW(centralB.execute(u8(c.sql)), db::Error) << c.sql;
    EXPECT_EQ(owner.scalar(u8("select 当前库存 from c_jh where 分支='0001' and 进货号='K0001'")).toDouble(), 10.0);
    EXPECT_EQ(centralCount(u8("select count(*) from c_jh")), 2);
}

TEST_F(ExchangeTest, ASecondAccountSetUnderTheSameCodeIsRefusedBeforeAnythingGoesUp)
{
    db::Connection &a = conn();
    addLot(a, u8("K0001"), 10);
    ASSERT_TRUE(run(a).ok());

    // A second branch set up with the first one's login and code.
    db::Connection &b = secondBranch();
    addLot(b, u8("K0001"), 3);
    addLot(b, u8("KB"), 3);
    const auto refused = exchange::run_exchange(b, central, QStringLiteral("0001"));
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.steps.isEmpty());
    EXPECT_TRUE(refused.failure.contains(u8("机构设置"))) << refused.failure.toStdString();
    EXPECT_TRUE(refused.failure.contains(u8("[central] uid"))) << refused.failure.toStdString();
    EXPECT_EQ(centralCount(u8("select count(*) from c_jh")), 1);
    EXPECT_EQ(owner.scalar(u8("select 当前库存 from c_jh where 进货号='K0001'")).toDouble(), 10.0);
    EXPECT_EQ(countOn(b, u8("select count(*) from c_jh where 传送标记=0")), 2);

    // A login used with another code than its own.
    const auto otherCode = exchange::run_exchange(a, central, QStringLiteral("0003"));
    EXPECT_FALSE(otherCode.ok());
    EXPECT_TRUE(otherCode.failure.contains(QStringLiteral("0003"))) << otherCode.failure.toStdString();

    // Nor can a new login be made for a code that a branch holds.
    try {
        exchange::create_central(owner, a, role + QStringLiteral("_c"), QStringLiteral("x"), QStringLiteral("0001"));
        ADD_FAILURE() << "a second login for code 0001 was made";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.text().contains(u8("机构设置"))) << e.text().toStdString();
    }
}

TEST_F(ExchangeTest, StaffGoUpWithNamesAndCodesOnlyOneRowPerBranch)
{
    db::Connection &a = conn();
    db::Connection &b = secondBranch();
    for (db::Connection *branch : {&a, &b}) {
        branch->execute(u8("delete from t_rybm"));
        branch->execute(u8("insert into t_rybm (人员名称, login, 人员编码, 人员暗码, 机构编码, 系统权限, 传送标记) "
                           "values ('sys', 'sys', '001', '$argon2id$secret', '0001', 'all-rights', 0)"));
    }
    ASSERT_TRUE(run(a).ok());
    ASSERT_TRUE(run(b).ok());
    EXPECT_EQ(centralCount(u8("select count(*) from t_rybm where login='sys'")), 2);
    EXPECT_EQ(centralCount(u8("select count(*) from information_schema.columns where table_name='t_rybm' "
                              "and column_name in ('人员暗码', '系统权限')")),
              0);
    EXPECT_EQ(countOn(a, u8("select count(*) from t_rybm where 传送标记=1")), 1);
}

TEST_F(ExchangeTest, TheExchangeRoleMayOnlyDoWhatTheExchangeDoes)
{
    addProduct(conn(), u8("01"), u8("板材"));
    owner.execute(u8("insert into pc_cp (编码, 名称, 传送标记) values (?, ?, 0)"), {u8("01"), u8("板材")});
    const struct {
        const char *sql;
    } refused[] = {
        {"delete from c_jh"},
        {"truncate t_yhda"},
        {"update pc_cp set 名称='x'"},
        {"insert into pc_cp (编码, 名称) values ('03', 'y')"},
        {"create table xc_other (a integer)"},
    };
    for (const auto &c : refused)
        EXPECT_THROW(central.execute(u8(c.sql)), db::Error) << c.sql;
    EXPECT_TRUE(run().ok());
}

TEST(ExchangeSettings, ThePasswordHasNoDefaultAndReachesTheServerWhole)
{
    exchange::CentralSettings s;
    s.host = QStringLiteral("central.example");
    s.database = QStringLiteral("orbane");
    s.user = QStringLiteral("trevanta_exchange");
    QString why;
    EXPECT_TRUE(exchange::central_connection_string(s, &why).isEmpty());
    EXPECT_TRUE(why.contains(QStringLiteral("pwd"))) << why.toStdString();

    s.password = QStringLiteral("p@ss:w/rd;x=1 ?#");
    s.port = 6543;
    const QUrl url(exchange::central_connection_string(s, &why));
    EXPECT_EQ(url.password(), s.password);
    EXPECT_EQ(url.host(), s.host);
    EXPECT_EQ(url.port(), 6543);
    EXPECT_EQ(url.path(), QStringLiteral("/orbane"));
}

} // namespace

namespace {

// Central rows an older desk wrote with characters no set stores, and their
// home rows held as the set stores them (each such character as U+FFFD).
struct HeldUnmended {
    const char *table;
    const char *key;
    QByteArray raw;   // the central key's bytes
    QString mended;   // the home key
    const char *home; // the home row, its key bound
    const char *there; // the central row of branch 0001, its key as %1
};

const HeldUnmended kHeldUnmended[] = {
    {"t_yhda", "用户名称", QByteArray("\xE5\x8D\x8E\xE4\xB8\x9C\xEF\xBF\xBE"), QString::fromUtf8("华东\uFFFD"),
     "insert into t_yhda (用户编码, 用户名称, 性质, 传送标记) values ('0101', ?, '外', 0)",
     "insert into t_yhda (用户编码, 用户名称, 性质, 传送标记, 分支) values ('0101', %1, '外', 0, '0001')"},
    {"t_jgsz", "机构名称", QByteArray("\xE5\x88\x86\xEF\xBF\xBF"), QString::fromUtf8("分\uFFFD"),
     "insert into t_jgsz (机构编码, 机构名称, 传送标记) values ('0009', ?, 0)",
     "insert into t_jgsz (机构编码, 机构名称, 传送标记, 分支) values ('0009', %1, 0, '0001')"},
    {"t_rybm", "login", QByteArray("clerk\x01"), QString::fromUtf8("clerk\uFFFD"),
     "insert into t_rybm (人员名称, login, 人员编码, 机构编码, 传送标记) values ('张三', ?, '009', '0001', 0)",
     "insert into t_rybm (人员名称, login, 人员编码, 机构编码, 传送标记, 分支) values ('张三', %1, '009', '0001', 0, '0001')"},
};

const exchange::ExchangeStep &stepOf(const char *table)
{
    for (const auto &s : exchange::exchange_steps())
        if (QLatin1String(s.table) == QLatin1String(table) && s.direction == exchange::Direction::Up)
            return s;
    return exchange::exchange_steps().front();
}

} // namespace

// A central row stored unmended is the home row it mends to: the upload
// mends it where it lies and writes onto it, never a second row beside it,
// and a second run has nothing to send.
TEST_F(ExchangeTest, ACentralRowStoredUnmendedMeetsItsHomeRowAndIsNotDoubled)
{
    db::Connection &a = conn();
    const auto raw = [](const QByteArray &bytes) { return testsupport::raw_text_sql(db::Backend::PostgreSQL, bytes); };
    for (const auto &c : kHeldUnmended) {
        a.execute(u8(c.home), {c.mended});
        owner.execute(u8(c.there).arg(raw(c.raw)));
    }

    const auto first = run(a);
    ASSERT_TRUE(first.ok()) << first.failure.toStdString();
    for (const auto &c : kHeldUnmended) {
        SCOPED_TRACE(c.table);
        const auto &s = step(first, stepOf(c.table).number);
        const QString rows = QStringLiteral("select count(*) from %1 where 分支='0001' and %2").arg(u8(c.table), u8(c.key));
        EXPECT_EQ(centralCount(rows + QStringLiteral(" like ?"), {QString(c.mended.left(c.mended.size() - 1) + QLatin1Char('%'))}), 1);
        EXPECT_EQ(centralCount(rows + QStringLiteral("=?"), {c.mended}), 1);
        EXPECT_EQ(s.mended, 1);
        EXPECT_TRUE(s.unmended.isEmpty());
        EXPECT_EQ(countOn(a, QStringLiteral("select count(*) from %1 where 传送标记=0").arg(u8(c.table))), 0);
    }
    EXPECT_EQ(step(first, stepOf("t_yhda").number).message, u8("用户上传ok--->1"));

    const auto again = run(a);
    ASSERT_TRUE(again.ok()) << again.failure.toStdString();
    for (const auto &c : kHeldUnmended) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(step(again, stepOf(c.table).number).selected, 0);
        EXPECT_EQ(step(again, stepOf(c.table).number).written, 0);
    }
}

// A branch whose row was already doubled at the centre by an older desk (the
// row stored unmended beside the one stored mended): the unmended one is
// left as it is and named for the head office, the home row goes onto the
// mended one, and nothing is added.
TEST_F(ExchangeTest, ACentralRowThatMendedWouldBeAnothersIsNamedAndLeftAlone)
{
    db::Connection &a = conn();
    const auto raw = [](const QByteArray &bytes) { return testsupport::raw_text_sql(db::Backend::PostgreSQL, bytes); };
    const auto &c = kHeldUnmended[0];
    a.execute(u8(c.home), {c.mended});
    owner.execute(u8(c.there).arg(raw(c.raw)));
    owner.execute(u8(c.there).arg(QStringLiteral("'%1'").arg(c.mended)));

    const auto r = run(a);
    ASSERT_TRUE(r.ok()) << r.failure.toStdString();
    const auto &s = step(r, stepOf(c.table).number);
    EXPECT_EQ(s.mended, 0);
    ASSERT_EQ(s.unmended.size(), 1);
    EXPECT_TRUE(s.unmended.first().contains(u8("华东<U+FFFE>"))) << s.unmended.first().toStdString();
    EXPECT_TRUE(exchange::step_notice(s).contains(s.unmended.first()));
    EXPECT_EQ(centralCount(u8("select count(*) from t_yhda where 分支='0001'")), 2);
    EXPECT_EQ(centralCount(u8("select count(*) from t_yhda where 用户名称=?"), {c.mended}), 1);
}

// Central lines and products whose keys were stored unmended come down once:
// their flags are found where they lie, so the next run has nothing to send
// down and nothing to write.
TEST_F(ExchangeTest, CentralRowsStoredUnmendedComeDownOnce)
{
    db::Connection &a = conn();
    const auto raw = [](const QByteArray &bytes) { return testsupport::raw_text_sql(db::Backend::PostgreSQL, bytes); };
    const QString lot = u8("K\uFFFD1");
    addLot(a, lot, 10, exchange::kExchanged);
    owner.execute(u8("insert into c_jh (进货号, 产品名称, 估计进价, 传送标记, 分支) values (%1, %2, 3100, 8, '0001')")
                      .arg(raw("K\x7F" "1"), raw("热轧板\xEF\xBF\xBF")));
    owner.execute(u8("insert into pc_cp (编码, 名称, 属性, 传送标记) values (%1, '角钢', 1, 0)").arg(raw("P\xEF\xBF\xBE")));

    const auto first = run(a);
    ASSERT_TRUE(first.ok()) << first.failure.toStdString();
    EXPECT_EQ(step(first, 2).message, u8("下传ok-->1"));
    EXPECT_TRUE(step(first, 2).doubles.isEmpty());
    EXPECT_EQ(countOn(a, u8("select count(*) from c_jh where 进货号=? and 估计进价=3100 and 产品名称=?"),
                      {lot, u8("热轧板\uFFFD")}),
              1);
    EXPECT_EQ(centralCount(u8("select count(*) from c_jh where 进货号=? and 传送标记=0"), {lot}), 1);
    EXPECT_EQ(countOn(a, u8("select count(*) from pc_cp where 编码=?"), {u8("P\uFFFD")}), 1);
    EXPECT_EQ(centralCount(u8("select count(*) from pc_cp where 传送标记=1")), 1);

    const auto again = run(a);
    ASSERT_TRUE(again.ok()) << again.failure.toStdString();
    EXPECT_EQ(step(again, 2).selected, 0);
    EXPECT_EQ(step(again, 12).written, 0);
    EXPECT_EQ(step(again, 12).centralStatements, 1); // the read, no flag to set
    EXPECT_EQ(countOn(a, u8("select count(*) from c_jh where 进货号=?"), {lot}), 1);
    EXPECT_EQ(countOn(a, u8("select count(*) from pc_cp where 编码=?"), {u8("P\uFFFD")}), 1);
}

namespace {

// The key of a central row meets a home key exactly where the set would
// store that row's key as the home key (trimmed, then mended): the server's
// test and the program's rule agree on every character, at either end and
// inside.
TEST_F(ExchangeTest, TheServersTestOfAKeyToMendIsTheProgramsRule)
{
    const QString pattern = exchange::key_to_mend_sql(QStringLiteral("t"));
    const db::QueryRows rows = db::query_rows(
        owner, QStringLiteral("select c, (select %1 from (select chr(c) || 'A' as t) x) as lead, "
                              "(select %1 from (select 'A' || chr(c) as t) x) as trail, "
                              "(select %1 from (select 'A' || chr(c) || 'A' as t) x) as inside "
                              "from generate_series(1, 65535) c where c < 55296 or c > 57343")
                      .arg(pattern));
    ASSERT_EQ(rows.rows.size(), 65535 - 2048);
    QStringList disagree;
    for (const QVariantList &row : rows.rows) {
        const char32_t c = char32_t(row.at(0).toUInt());
        const QString ch = QString::fromUcs4(&c, 1), a = QStringLiteral("A");
        const QString texts[] = {ch + a, a + ch, a + ch + a};
        for (int i = 0; i < 3; ++i)
            if (row.at(i + 1).toBool() != (exchange::key_as_sent(texts[i]) != texts[i]))
                disagree << QStringLiteral("U+%1 (%2)").arg(uint(c), 4, 16, QLatin1Char('0')).arg(i);
    }
    EXPECT_TRUE(disagree.isEmpty()) << disagree.join(QLatin1Char(' ')).toStdString();
}

// A table the exchange uploads, its key, and a home row and a central row
// of branch 0001 with the key as %1 (an SQL expression) and a serial as %2.
struct Uploaded {
    const char *table;
    const char *key;
    const char *home;
    const char *there;
};

const Uploaded kUploaded[] = {
    {"t_yhda", "用户名称", "insert into t_yhda (用户编码, 用户名称, 性质, 传送标记) values ('01%2', %1, '外', 0)",
     "insert into t_yhda (用户编码, 用户名称, 性质, 传送标记, 分支) values ('01%2', %1, '外', 0, '0001')"},
    {"t_rybm", "login", "insert into t_rybm (人员名称, login, 人员编码, 机构编码, 传送标记) values ('员%2', %1, '%2', '0001', 0)",
     "insert into t_rybm (人员名称, login, 人员编码, 机构编码, 传送标记, 分支) values ('员%2', %1, '%2', '0001', 0, '0001')"},
    {"c_jh", "进货号", "insert into c_jh (进货号, 产品名称, 数量, 当前库存, 已销数量, 传送标记) values (%1, '热轧板%2', 1, 1, 0, 0)",
     "insert into c_jh (进货号, 产品名称, 数量, 当前库存, 已销数量, 传送标记, 分支) values (%1, '热轧板%2', 1, 1, 0, 0, '0001')"},
};

// Keys an older desk stored at home and at the centre as they were typed or
// brought in: a control character a trim takes at either end, noncharacters
// and control characters inside, and a pair that meets once mended, of which
// the upgrade renames one.
const QByteArray kOlderKeys[] = {
    QByteArray("K1\xC2\x85"), QByteArray("\x0BK2"), QByteArray("K3\x0C"), QByteArray("K4\xEF\xBF\xBE"),
    QByteArray("K5\xEF\xBF\xBF"), QByteArray("K6\x02"), QByteArray("K6\x03"),
};

// A row of `t` stored by an older desk at home and at the centre alike, its
// key as the bytes `raw`.
void storeAtBothEnds(db::Connection &home, db::Connection &centre, const Uploaded &t, const QByteArray &raw, int serial)
{
    home.execute(u8(t.home).arg(testsupport::raw_text_sql(home.backend(), raw)).arg(serial));
    centre.execute(u8(t.there).arg(testsupport::raw_text_sql(db::Backend::PostgreSQL, raw)).arg(serial));
}

// The older set's texts mended as its upgrade mends them.
void mendAsUpgraded(db::Connection &home)
{
    db::Transaction tx(home);
    db::mend_stored_texts(home);
    tx.commit();
}

class RenamedKeysTest : public ExchangeTest {
protected:
    // Runs the exchange twice: every home row of each uploaded table has one
    // central row under its key, nothing is left for the head office, and
    // the second run sends nothing.
    void runTwiceKeepingOneCentralRowPerRecord(db::Connection &a)
    {
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            const auto r = this->run(a);
            ASSERT_TRUE(r.ok()) << r.failure.toStdString();
            for (const Uploaded &t : kUploaded) {
                SCOPED_TRACE(t.table);
                const QString table = u8(t.table), key = u8(t.key);
                const auto &s = step(r, stepOf(t.table).number);
                EXPECT_TRUE(s.unmended.isEmpty()) << s.unmended.join(QLatin1Char('\n')).toStdString();
                EXPECT_TRUE(s.doubles.isEmpty()) << s.doubles.join(QLatin1Char('\n')).toStdString();
                const db::QueryRows home = db::query_rows(a, QStringLiteral("select %1 from %2").arg(key, table));
                ASSERT_GE(home.rows.size(), 2);
                EXPECT_EQ(s.selected, run == 1 ? home.rows.size() : 0);
                EXPECT_EQ(centralCount(QStringLiteral("select count(*) from %1 where 分支='0001'").arg(table)),
                          home.rows.size());
                for (const QVariantList &row : home.rows)
                    EXPECT_EQ(centralCount(QStringLiteral("select count(*) from %1 where 分支='0001' and %2=?").arg(table, key),
                                           {row.at(0)}),
                              1)
                        << row.at(0).toString().toStdString();
            }
        }
    }
};

// Home rows of an older set and their central copies, stored unmended alike;
// the set is then brought up to date as the upgrade does it (a record
// renamed where two would meet). Run twice, the exchange leaves one central
// row per home record, each under the key the set holds, and sends nothing
// the second time.
TEST_F(RenamedKeysTest, CentralRowsStoredUnmendedAndRenamedRecordsKeepOneRowEach)
{
    db::Connection &a = conn();
    for (const Uploaded &t : kUploaded) {
        int serial = 0;
        for (const QByteArray &raw : kOlderKeys)
            storeAtBothEnds(a, owner, t, raw, ++serial);
        // Stored by an older desk with blanks at its end, typed at home without.
        a.execute(u8(t.home).arg(QStringLiteral("'K7'")).arg(++serial));
        owner.execute(u8(t.there).arg(QStringLiteral("'K7  '")).arg(serial));
    }
    mendAsUpgraded(a);
    for (const Uploaded &t : kUploaded)
        a.execute(QStringLiteral("update %1 set 传送标记=0").arg(u8(t.table)));

    runTwiceKeepingOneCentralRowPerRecord(a);
}

// A pair met once mended where the record that held its key as it is was
// entered second, and an upgrade that keeps the key for the first entered:
// the record renamed away from a key it held as it is gives that key up to
// the other record's central row. Run twice, one central row per record,
// none left for the head office.
TEST_F(RenamedKeysTest, ARecordRenamedAwayFromAKeyItHeldAsItIsGivesItsCentralRowTheNewKey)
{
    db::Connection &a = conn();
    const QByteArray raw[] = {QByteArray("K8\x02"), QByteArray("K8")};
    for (const Uploaded &t : kUploaded) {
        int serial = 20;
        for (const QByteArray &r : raw)
            storeAtBothEnds(a, owner, t, r, ++serial);
    }
    mendAsUpgraded(a);
    {
        // The upgrade's choice, kept with the set as it keeps its renames.
        db::Transaction tx(a);
        for (const Uploaded &t : kUploaded) {
            const QString table = u8(t.table), key = u8(t.key);
            a.execute(QStringLiteral("update %1 set %2=? where %2=?").arg(table, key), {u8("K8~2"), QStringLiteral("K8")});
            a.execute(QStringLiteral("update %1 set %2=? where %2=?").arg(table, key), {QStringLiteral("K8"), u8("K8\uFFFD")});
            const struct {
                QByteArray was;
                const char *now;
            } kept[] = {{raw[1], "K8~2"}, {raw[0], "K8"}};
            int order = 1000;
            for (const auto &k : kept)
                a.execute(u8("insert into 升级改名 (次序, 表名, 列名, 原值, 新值) values (?, ?, ?, ?, ?)"),
                          {++order, table, key, QString::fromLatin1(k.was.toHex()), u8(k.now)});
        }
        tx.commit();
    }
    runTwiceKeepingOneCentralRowPerRecord(a);
}

// A branch whose renamed records were doubled at the centre by a run before
// the renames were known (their raw rows beside the rows of their new keys):
// each raw row is left as it is and named with the home record it is now,
// for the head office to delete.
TEST_F(ExchangeTest, ARawRowBesideItsRecordsRowIsNamedWithTheHomeRecord)
{
    db::Connection &a = conn();
    const Uploaded &t = kUploaded[0];
    const QByteArray pair[] = {QByteArray("K6\x02"), QByteArray("K6\x03")};
    int serial = 0;
    for (const QByteArray &raw : pair)
        storeAtBothEnds(a, owner, t, raw, ++serial);
    mendAsUpgraded(a);
    const db::QueryRows home = db::query_rows(a, u8("select 用户名称 from t_yhda where 用户编码 in ('011', '012') order by 用户编码"));
    ASSERT_EQ(home.rows.size(), 2);
    for (const QVariantList &row : home.rows)
        owner.execute(u8(t.there).arg(QStringLiteral("'%1'").arg(row.at(0).toString())).arg(++serial));

    const auto r = run(a);
    ASSERT_TRUE(r.ok()) << r.failure.toStdString();
    const auto &s = step(r, stepOf(t.table).number);
    ASSERT_EQ(s.unmended.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QString line = s.unmended.at(i);
        EXPECT_TRUE(line.contains(common::shown_unstorable(pair[i]))) << line.toStdString();
        EXPECT_TRUE(line.contains(u8("本分支现在的“%1”").arg(home.rows.at(i).at(0).toString()))) << line.toStdString();
        EXPECT_TRUE(line.contains(u8("请总部删除这一行"))) << line.toStdString();
    }
    EXPECT_EQ(centralCount(u8("select count(*) from t_yhda where 分支='0001'")), 4);
}

// Products the head office stored with codes an older set held alike, one of
// which the upgrade renamed: each comes down onto its own home product.
TEST_F(ExchangeTest, ProductsStoredUnmendedComeDownOntoTheirRenamedHomeProducts)
{
    db::Connection &a = conn();
    const struct {
        QByteArray code;
        const char *name;
    } products[] = {{QByteArray("P\x02"), "角钢"}, {QByteArray("P\x03"), "槽钢"}};
    for (const auto &p : products) {
        a.execute(u8("insert into pc_cp (编码, 名称, 属性, 规格) values (%1, ?, 1, '旧')")
                      .arg(testsupport::raw_text_sql(a.backend(), p.code)),
                  {u8(p.name)});
        owner.execute(u8("insert into pc_cp (编码, 名称, 属性, 规格, 传送标记) values (%1, ?, 1, '新', 0)")
                          .arg(testsupport::raw_text_sql(db::Backend::PostgreSQL, p.code)),
                      {u8(p.name)});
    }
    mendAsUpgraded(a);
    const int local = countOn(a, u8("select count(*) from pc_cp"));
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const auto r = this->run(a);
        ASSERT_TRUE(r.ok()) << r.failure.toStdString();
        EXPECT_TRUE(exchange::step_notice(step(r, 12)).isEmpty()) << exchange::step_notice(step(r, 12)).toStdString();
        EXPECT_EQ(step(r, 12).written, run == 1 ? 2 : 0);
        EXPECT_EQ(countOn(a, u8("select count(*) from pc_cp")), local);
        for (const auto &p : products)
            EXPECT_EQ(countOn(a, u8("select count(*) from pc_cp where 名称=? and 规格='新'"), {u8(p.name)}), 1);
        EXPECT_EQ(centralCount(u8("select count(*) from pc_cp where 传送标记=1")), 2);
    }
}

} // namespace
