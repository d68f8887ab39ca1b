/*
 * Runs admin::import_backup on backup sets that the tests fill themselves, then reads the current
 * set through conn() to see which rows arrived and how. A test that needs existing rows puts them
 * in the current set, fills a BackupSet, closes it, and only then imports. The option names handed
 * to the importer decide which tables it copies. The outcome and the records kept under 数据导入 are
 * checked next to the rows, since a failure has to show in both.
 */
#include "admin_fixture.h"
#include "hostile_inputs.h"
#include "plan_order.h"

#include "admin/backupimport.h"
#include "db/lists/queryrows.h"
#include "db/upgrade/schema.h"
#include "platform/datasource.h"

#include <QFile>

using namespace admintest;

namespace {

class BackupImport : public AdminTest {
protected:
    // The list becomes a set here, so a test may name an option twice, as it does when one option
    // covers two tables, and the importer still gets it once.
    db::Outcome import(const QStringList &checks)
    {
        return admin::import_backup(conn(), backupPath(), QSet<QString>(checks.begin(), checks.end()));
    }
    // Gives the first column of the result as text, in the order the query returns it, so a caller
    // that compares lists needs an "order by". A null comes back as an empty string and still
    // takes a place in the list.
    QStringList column(const QString &sql)
    {
        QStringList out;
        for (const QVariantList &row : db::query_rows(conn(), sql).rows)
            out << row.at(0).toString();
        return out;
    }
};

TEST_F(BackupImport, RowsWithClashingIdsAreAddedAndRowsThatAreThereStayAsTheyAre)
{
    // Tables whose rows the database numbers: a counterparty's ID, a sales
    // line's own key. The backup numbered its rows as this set did.
    const struct {
        const char *check, *table, *number, *key, *text;
    } tables[] = {
        {"Check3", "t_yhda", "ID", "用户编码", "用户名称"},
        {"Check11", "c_xs", "流水号", "销售调单", "备注"},
    };
    QStringList checks;
    for (const auto &t : tables) {
        // The database numbers these two rows itself: A1 gets the lower number and C1 the higher
        // one. The backup below is built around those two numbers.
        conn().execute(u8("insert into %1 (%2, %3) values ('A1', '旧名称'), ('C1', '现有')").arg(u8(t.table), u8(t.key), u8(t.text)));
        checks << u8(t.check);
    }
    {
        BackupSet backup(backupPath());
        for (const auto &t : tables) {
            // The numbers are read back rather than assumed. If they are 1 and 2, the backup holds
            // A1 as 1, B1 as 2 and C2 as 3. B1 then clashes with C1 at once, and C2 clashes with
            // the next free number, which a renumbered B1 may already have taken.
            const QStringList ids = column(u8("select %1 from %2 order by %1").arg(u8(t.number), u8(t.table)));
            backup.conn().execute(u8("insert into %1 (%2, %3, %4) values (?, 'A1', '新名称'), (?, 'B1', '乙'), (?, 'C2', '丙')")
                                      .arg(u8(t.table), u8(t.number), u8(t.key), u8(t.text)),
                                  {ids.at(0), ids.at(1), ids.at(1).toInt() + 1});
        }
        // The backup is closed before the import opens the same file by its path.
        backup.close();
    }
    const db::Outcome outcome = import(checks);

    ASSERT_TRUE(outcome.ok()) << outcome.dbWords.toStdString();
    EXPECT_EQ(outcome.text, u8("数据导入结束！"));
    for (const auto &t : tables) {
        SCOPED_TRACE(t.table);
        // In key order the rows are A1, B1, C1 and C2. A1 keeps 旧名称 although the backup has 新名称
        // for it, and B1 and C2 are added around the existing C1.
        EXPECT_EQ(column(u8("select %1 from %2 order by %3").arg(u8(t.text), u8(t.table), u8(t.key))),
                  QStringList({u8("旧名称"), u8("乙"), u8("现有"), u8("丙")}));
        // Four distinct numbers for four rows: no added row shares a number with another.
        EXPECT_EQ(count(u8("select distinct %1 from %2").arg(u8(t.number), u8(t.table))), 4);
    }
    // A finished import leaves a single record whatever the number of options; its ending 0 marks
    // success, where a failed one ends in 1.
    EXPECT_EQ(records(u8("数据导入")), QStringList({u8("数据/张三|0")}));
    // A line added afterwards is numbered past every line there.
    conn().execute(u8("insert into c_xs (销售调单) values ('D1')"));
    // The new row is compared with the highest number among all the others. Where the server keeps
    // its counter apart from the rows, copying rows with explicit numbers can leave that counter
    // behind, and the next insert would clash.
    EXPECT_EQ(count(u8("select * from c_xs where 销售调单 = 'D1' and 流水号 > (select max(流水号) from c_xs where 销售调单 <> 'D1')")), 1);
}

// The copies are numbered in the backup's order, not in their keys' order nor
// in the order a server's plan or the backup's index reads them.
TEST_F(BackupImport, CopiesAreNumberedInTheBackupsOrder)
{
    const struct {
        const char *check, *table, *key, *number;
    } tables[] = {
        {"Check3", "t_yhda", "用户编码", "ID"},
        {"Check5", "pc_cd", "产地", "id"},
        {"Check8", "qm_b_pjxm", "票据名称", "序号"},
        {"Check9", "qm_b_fyxm", "费用名称", "序号"},
    };
    // Neither ascending nor descending, so a copy sorted by key in either direction (A1 M5 Z9 or
    // Z9 M5 A1) differs from the expected order.
    const QStringList entered{u8("Z9"), u8("A1"), u8("M5")};
    QStringList checks;
    {
        BackupSet backup(backupPath());
        for (const auto &t : tables) {
            for (const QString &key : entered)
                backup.conn().execute(u8("insert into %1 (%2) values (?)").arg(u8(t.table), u8(t.key)), {key});
            checks << u8(t.check);
        }
        backup.close();
    }
    // Set on the connection the import will use, and before it starts, so that a copy relying on
    // whatever order the plan yields has a chance to come out wrong here.
    testsupport::prefer_unsorted_plans(conn());
    const db::Outcome outcome = import(checks);
    ASSERT_TRUE(outcome.ok()) << outcome.dbWords.toStdString();
    for (const auto &t : tables) {
        SCOPED_TRACE(t.table);
        // Reading the keys by their new numbers gives the order of numbering, which must be "Z9 A1
        // M5". Joined into one string, a mismatch prints the whole sequence.
        EXPECT_EQ(column(u8("select %1 from %2 order by %3").arg(u8(t.key), u8(t.table), u8(t.number))).join(u8(" ")).toStdString(),
                  entered.join(u8(" ")).toStdString());
    }
}

TEST_F(BackupImport, KeysAreComparedTrimmedEachKeyIsAddedOnceAndEmptyKeysNever)
{
    conn().execute(u8("insert into pc_cp (编码, 名称) values ('01', '卷材')"));
    {
        BackupSet backup(backupPath());
        // ' B1 ' and 'B1' are one key after trimming, and the first of them wins. The null key and
        // the key of blanks both count as empty, so only B1 and C1 remain to be added.
        backup.conn().execute(u8("insert into t_yhda (用户编码, 用户名称) values (' B1 ', '第一'), ('B1', '第二'), "
                                 "(null, '无编码'), ('  ', '空编码'), ('C1', '丙')"));
        // A product whose name another code holds is left out; the table goes on.
        backup.conn().execute(u8("insert into pc_cp (编码, 名称) values ('02', '卷材'), ('03', '板材'), (' 01', '别名')"));
        backup.close();
    }
    ASSERT_TRUE(import({QStringLiteral("Check3"), QStringLiteral("Check4")}).ok());

    // The stored key must be trimmed too, not just compared so. Concatenating a null key gives
    // null, which column() returns as an empty entry, so a wrongly added row without a key would
    // also break this list.
    EXPECT_EQ(column(u8("select 用户编码 || '=' || 用户名称 from t_yhda order by 用户编码")),
              QStringList({u8("B1=第一"), u8("C1=丙")}));
    // 02 is missing because 01 already owns the name 卷材, and ' 01' is missing because it trims to
    // a code that is there. 03 comes after the rejected row and still arrives.
    EXPECT_EQ(column(u8("select 编码 || '=' || 名称 from pc_cp order by 编码")),
              QStringList({u8("01=卷材"), u8("03=板材")}));
}

// A backup's texts come in as this set stores texts: mended, its keys
// compared so, on a file by the import's statement, on a server through COPY.
TEST_F(BackupImport, TextsComeInMendedAndKeysEqualOnceMendedAreOneKey)
{
    // This key and the backup's A\x01 differ as bytes but are equal once their last character is
    // mended, so the backup's row must not be added beside this one.
    conn().execute(u8("insert into t_yhda (用户编码, 用户名称) values (?, '现有')"), {QStringLiteral("A\x03")});
    {
        BackupSet backup(backupPath());
        // The bytes are written into the statement as an SQL expression instead of being bound.
        // The SQLite form is right whatever conn() runs on, because the backup is a file.
        const auto raw = [](const QByteArray &bytes) { return testsupport::raw_text_sql(db::Backend::SQLite, bytes); };
        qsizetype i = 0;
        for (const auto &c : testsupport::unstorable_characters()) {
            // The running number keeps the keys apart: different characters are mended to the same
            // replacement, so without it the rows would fall together into one key.
            const QByteArray n = QByteArray::number(i++);
            backup.conn().execute(u8("insert into t_yhda (用户编码, 用户名称, 备注) values (%1, %2, %3)")
                                      .arg(raw("K" + n + c.raw), raw("客户" + n + c.raw), raw(c.raw + "注")));
        }
        // Two codes equal once mended, and one equal to the current set's.
        backup.conn().execute(u8("insert into t_yhda (用户编码, 用户名称) values (%1, '第一'), (%2, '第二'), (%3, '备份')")
                                  .arg(raw("B\x01"), raw("B\xEF\xBF\xBF"), raw("A\x01")));
        backup.close();
    }
    const db::Outcome outcome = import({QStringLiteral("Check3")});
    ASSERT_TRUE(outcome.ok()) << outcome.dbWords.toStdString();

    // Mending a mended text must change nothing, so a row that differs from its own
    // storable_text() came in unmended. A null column makes its comparison null and is not
    // counted.
    EXPECT_EQ(count(u8("select * from t_yhda where 用户编码 <> storable_text(用户编码) or 用户名称 <> storable_text(用户名称) "
                       "or 备注 <> storable_text(备注)")),
              0);
    const auto characters = testsupport::unstorable_characters();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        SCOPED_TRACE(characters.at(i).what);
        const QString n = QString::number(i);
        // A blank that a typed text's trim drops goes at the end, as it does when typed.
        const QString last = QLatin1String(characters.at(i).what) == QLatin1String("U+0085") ? QString() : QString(QChar(0xFFFD));
        // For the first character the code looked up is K0 followed by U+FFFD, and the name must
        // be 客户0 with the same ending. Finding exactly one row shows that key and name were mended
        // alike.
        EXPECT_EQ(column(u8("select 用户名称 from t_yhda where 用户编码 = 'K%1'").arg(n + last)),
                  QStringList{u8("客户") + n + last});
    }
    // One row for A and one for B: 备份 lost to the row already here, and 第二 lost to 第一 from the
    // same backup.
    EXPECT_EQ(column(u8("select 用户名称 from t_yhda where 用户编码 like 'B%' or 用户编码 like 'A%' order by 用户编码")),
              QStringList({u8("现有"), u8("第一")}));
}

// Every option reads its own table(s) of the backup; an opening row of the
// invoicing status is added only for a partner with no row at all, and the
// piece weights have no key, so a second import adds them again.
TEST_F(BackupImport, EachOptionCopiesItsTablesByTheirKeys)
{
    // keyColumn: a column only the backup's K1 row fills here.
    const struct {
        const char *check;
        const char *table;
        const char *keyColumn;
        // Columns put_row is to fill with given values. The Check21 rows need zy set to 上年结转, as
        // otherwise they would not be opening rows and would not be read.
        QVariantMap values;
    } rows[] = {
        {"Check3", "t_yhda", "用户编码", {}},
        {"Check4", "pc_cp", "编码", {}},
        {"Check5", "pc_cd", "产地", {}},
        {"Check6", "pc_fk", "分库名称", {}},
        {"Check7", "qm_bank", "bh", {}},
        {"Check8", "qm_b_pjxm", "票据名称", {}},
        {"Check9", "qm_b_fyxm", "费用名称", {}},
        {"Check10", "c_jh", "进货号", {}},
        {"Check10", "jzb", "入库单号", {}},
        {"Check11", "c_xs", "销售调单", {}},
        {"Check12", "sksj", "收款单号", {}},
        {"Check13", "cw_yzf", "费用登记号", {}},
        {"Check14", "qm_cgfp", "cgfpsqh", {}},
        {"Check15", "qm_xsfp", "xsfpsqh", {}},
        {"Check16", "cw_hsk_xs", "销售核算卡号", {}},
        {"Check17", "cw_hsk_jh", "进货核算卡号", {}},
        {"Check18", "cw_zj_ini", "用户名", {}},
        {"Check20", "xh", "部门", {}},
        {"Check21", "cw_kp_u", "mustkpje", {{u8("zy"), u8("上年结转")}}},
        {"Check21", "cw_kp_u_", "mustkpje", {{u8("zy"), u8("上年结转")}}},
    };
    // Check10 and Check21 end up in this list twice, once for each of their tables; import() drops
    // the repeats.
    QStringList checks;
    {
        BackupSet backup(backupPath());
        for (const auto &r : rows) {
            put_row(backup.conn(), u8(r.table), u8("K1"), r.values);
            checks << u8(r.check);
        }
        // Not an opening row: never read.
        put_row(backup.conn(), u8("cw_kp_u"), u8("K2"), {{u8("zy"), u8("本年")}, {u8("mustkpje"), QVariant()}});
        // A partner that has a row of another year here gets no opening row.
        put_row(backup.conn(), u8("cw_kp_u_"), u8("K3"), {{u8("zy"), u8("上年结转")}, {u8("mustkpje"), QVariant()}});
        backup.close();
    }
    // mustkpje is null in this row, so the count by keyColumn for cw_kp_u_ sees the K1 row alone
    // and stays at 1.
    put_row(conn(), QStringLiteral("cw_kp_u_"), u8("K3"),
            {{u8("zy"), u8("本年")}, {u8("rq"), u8("2003-05-01")}, {u8("mustkpje"), QVariant()}});

    // The first run leaves one option out; the second takes them all.
    QStringList first = checks;
    // Leaving out Check12 shows that an option that is not ticked copies nothing: sksj must still
    // be empty after the first run.
    first.removeAll(QStringLiteral("Check12"));
    ASSERT_TRUE(import(first).ok());
    // qstrcmp gives 0 for equal strings, so the expected count is 0 for the table of Check12 and 1
    // for the others.
    for (const auto &r : rows)
        EXPECT_EQ(count(QStringLiteral("select * from %1 where %2 is not null").arg(u8(r.table), u8(r.keyColumn))),
                  qstrcmp(r.check, "Check12") == 0 ? 0 : 1)
            << r.table;

    ASSERT_TRUE(import(checks).ok());
    // After the second run sksj has its row, and the tables with a key still hold one because K1
    // was recognised. Only jzb has doubled.
    for (const auto &r : rows)
        EXPECT_EQ(count(QStringLiteral("select * from %1 where %2 is not null").arg(u8(r.table), u8(r.keyColumn))),
                  qstrcmp(r.table, "jzb") == 0 ? 2 : 1)
            << r.table;
    EXPECT_EQ(count(u8("select * from cw_kp_u where yh='K2'")), 0);
    // The one row is the one put here before the import, not the backup's opening row.
    EXPECT_EQ(count(u8("select * from cw_kp_u_ where yh='K3'")), 1);
    // Two runs gave one opening row: after the first, partner K1 has a row and no longer
    // qualifies.
    EXPECT_EQ(count(u8("select * from cw_kp_u_ where yh='K1' and zy='上年结转'")), 1);
}

TEST_F(BackupImport, ColumnsAreMatchedByNameWhateverTheirOrder)
{
    {
        BackupSet backup(backupPath());
        // An older layout: other order, one column fewer, one the program does not have.
        backup.conn().execute(QStringLiteral("drop table pc_cd"));
        // With the columns in this order, a copy by position would put 简称 and 旧 where they do not
        // belong.
        backup.conn().execute(u8("create table pc_cd (jc text, 旧列 text, 产地 text, id integer primary key)"));
        backup.conn().execute(u8("insert into pc_cd (id, jc, 旧列, 产地) values (7, '简称', '旧', '鞍山')"));
        backup.conn().execute(u8("drop table pc_fk"));
        backup.conn().execute(u8("create table pc_fk (分库名称 text)"));
        backup.conn().execute(u8("insert into pc_fk (分库名称) values ('一号库')"));
        backup.close();
    }
    ASSERT_TRUE(import({QStringLiteral("Check5"), QStringLiteral("Check6")}).ok());

    EXPECT_EQ(column(u8("select 产地 || '/' || jc from pc_cd")), QStringList({u8("鞍山/简称")}));
    // ccf exists only in the current table, so the row is copied without it and the column stays
    // null.
    EXPECT_EQ(count(u8("select * from pc_fk where 分库名称='一号库' and ccf is null")), 1);
}

TEST_F(BackupImport, AFailingTableIsRolledBackAndNamedAfterError2001)
{
    {
        BackupSet backup(backupPath());
        put_row(backup.conn(), QStringLiteral("t_yhda"), u8("K1"));
        put_row(backup.conn(), QStringLiteral("c_xs"), u8("X1"));
        put_row(backup.conn(), QStringLiteral("c_xs"), u8("X2"));
        backup.close();
    }
    // The condition refuses X2 alone, so X1 can be inserted first and there is something to roll
    // back.
    refuse(QStringLiteral("before insert"), QStringLiteral("c_xs"), u8("磁盘已满"), u8("new.销售调单 = 'X2'"));

    const db::Outcome outcome = import({QStringLiteral("Check3"), QStringLiteral("Check11")});

    EXPECT_EQ(outcome.kind, db::Outcome::Kind::Failed);
    // The outcome splits the error in three: a general text, the table's name in dbWords and the
    // database's own message in driverWords.
    EXPECT_EQ(outcome.text, u8("错误2001"));
    EXPECT_TRUE(outcome.dbWords.startsWith(u8("销售数据（c_xs）"))) << outcome.dbWords.toStdString();
    EXPECT_TRUE(outcome.driverWords.contains(u8("磁盘已满")));
    EXPECT_EQ(rows_of(conn(), QStringLiteral("t_yhda")), 1); // copied before the failure
    EXPECT_EQ(rows_of(conn(), QStringLiteral("c_xs")), 0);  // X1 went back with X2
    const QStringList written = records(u8("数据导入"));
    ASSERT_EQ(written.size(), 1);
    // The record of a failure names the table after the user and ends in 1.
    EXPECT_TRUE(written.first().startsWith(u8("数据/张三/销售数据（c_xs）："))) << written.first().toStdString();
    EXPECT_TRUE(written.first().endsWith(QStringLiteral("|1")));
}

TEST_F(BackupImport, ABackupThatCannotBeReadIsRefusedBeforeAnythingIsCopied)
{
    {
        BackupSet backup(backupPath());
        put_row(backup.conn(), QStringLiteral("t_yhda"), u8("K1"));
        backup.close();
    }
    QFile garbage(home->path() + QStringLiteral("/garbage.obn"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // 4096 bytes without the header of an SQLite file: the file exists and can be opened, but not
    // read as a database.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    const QString newer = home->path() + QStringLiteral("/newer.obn");
    {
        BackupSet backup(newer);
        put_row(backup.conn(), QStringLiteral("t_yhda"), u8("K2"));
        // One above the newest schema version this program knows, the smallest step that must be
        // refused.
        backup.conn().execute(QStringLiteral("pragma user_version=%1").arg(db::latest_schema_version() + 1));
        backup.close();
    }
    struct Case {
        QString path;
        QStringList checks;
        const char *cause;
    };
    // The first two cases tick no option, so a bad path is refused even when there would be
    // nothing to copy.
    QList<Case> cases = {
        {QString(), {}, "没有指定备份数据文件"},
        {home->path() + QStringLiteral("/missing.obn"), {}, "无法打开：文件不存在"},
        {garbage.fileName(), {QStringLiteral("Check3")}, "无法打开：这个文件已经损坏"},
        {newer, {QStringLiteral("Check3")}, "版本比本程序新"},
    };
    // The path is empty when the current set is not a file, and then it cannot be chosen as its
    // own backup.
    if (!conn().filePath().isEmpty())
        cases.append({conn().filePath(), {QStringLiteral("Check3")}, "就是当前帐套"});
    for (const Case &c : cases) {
        const db::Outcome outcome = admin::import_backup(conn(), c.path, QSet<QString>(c.checks.begin(), c.checks.end()));
        EXPECT_EQ(outcome.text, u8("错误2001")) << c.cause;
        EXPECT_TRUE(outcome.dbWords.contains(u8(c.cause))) << outcome.dbWords.toStdString();
    }
    // newer.obn is a readable set holding K2, so a row here would mean that copying began before
    // the version was checked.
    EXPECT_EQ(rows_of(conn(), QStringLiteral("t_yhda")), 0);
    const QStringList written = records(u8("数据导入"));
    // Each refusal leaves its own record, and none of them may end in the 0 of a success.
    EXPECT_EQ(written.size(), cases.size());
    EXPECT_TRUE(written.filter(QStringLiteral("|0")).isEmpty());
}

TEST_F(BackupImport, TheDataSourceNamesTheBackupAndNoTickedOptionStillEndsTheImport)
{
    {
        BackupSet backup(backupPath());
        backup.close();
    }
    // The blanks around the path must be gone when the data source is read back.
    admin::register_backup_source(QStringLiteral("  ") + backupPath() + QStringLiteral(" "), QStringLiteral("B"));
    EXPECT_EQ(platform::data_source_dbq(QStringLiteral("orbanex"), QStringLiteral("B")), backupPath());
    const db::Outcome outcome = import({});
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(records(u8("数据导入")), QStringList({u8("数据/张三|0")}));
}

} // namespace
