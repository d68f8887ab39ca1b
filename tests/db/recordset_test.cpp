/*
 * Runs recordsets and row readers against a SQLite file that is created anew for each test, with
 * three rows a, b and c in a keyed table and an empty table without a key. A recordset is opened
 * on a statement, moved and edited, and an edit reaches the table through update or through a
 * move. After closing it, the writing tests mostly ask the connection itself for the stored
 * values, so that they check the table and not the recordset's own copy. The last tests compare
 * reading in slices with reading whole, and look at a statement that fails half way.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "db/recordset.h"
#include "slicedread.h"

#include <gtest/gtest.h>

using testsupport::TempHome;
using Lock = db::Recordset::Lock;

namespace {

class RecordsetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<TempHome>();
        conn.createFile(home->path() + QStringLiteral("/work/r.dat"));
        conn.execute(QStringLiteral(
            "create table t (ID integer primary key autoincrement, 名称 text, 数量 real, 标记 integer default 0)"));
        conn.execute(QStringLiteral("create table plain (部门 text, 计数 text)")); // no key column at all
        // The generated IDs are 1, 2 and 3 in this order, which the tests rely on. 标记 is not named
        // and takes its default 0.
        for (const char *n : {"a", "b", "c"})
            conn.execute(QStringLiteral("insert into t (名称, 数量) values (?, 1)"), {QString::fromLatin1(n)});
    }
    // Declared before the connection so that it is destroyed after it: the file's folder must
    // outlast the open database.
    std::unique_ptr<TempHome> home;
    db::Connection conn;
};

TEST_F(RecordsetTest, MovesThroughRowsWithEofAndBof)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select * from t order by ID"), conn);
    EXPECT_EQ(rs.recordCount(), 3);
    EXPECT_FALSE(rs.bof());
    QStringList seen;
    for (; !rs.eof(); rs.moveNext())
        seen << rs.text(QStringLiteral("名称"));
    EXPECT_EQ(seen, (QStringList{"a", "b", "c"}));
    // Reaching the end is a normal state, but moving on from it is an error, and so is reading a
    // value there.
    EXPECT_THROW(rs.moveNext(), db::Error);
    EXPECT_THROW(rs.value(QStringLiteral("名称")), db::Error);
    rs.moveLast();
    EXPECT_EQ(rs.text(QStringLiteral("名称")), QStringLiteral("c"));
    // From c the three steps lead to b, to a and then in front of the first row, which is where
    // bof becomes true.
    rs.movePrevious();
    rs.movePrevious();
    rs.movePrevious();
    EXPECT_TRUE(rs.bof());
    EXPECT_THROW(rs.movePrevious(), db::Error);
    // In front of the first row there is nothing to read under whatever name; after moveFirst
    // there is a current row, so the second refusal is about the field name itself.
    EXPECT_THROW(rs.value(QStringLiteral("nosuchfield")), db::Error);
    rs.moveFirst();
    EXPECT_THROW(rs.value(QStringLiteral("nosuchfield")), db::Error);
}

TEST_F(RecordsetTest, EmptyResultIsBothBofAndEof)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select * from t where ID=0"), conn);
    EXPECT_EQ(rs.recordCount(), 0);
    EXPECT_TRUE(rs.eof());
    EXPECT_TRUE(rs.bof());
}

TEST_F(RecordsetTest, OpenAndCloseRules)
{
    db::Recordset rs;
    EXPECT_THROW(rs.close(), db::Error); // never opened
    rs.open(QStringLiteral("select * from t"), conn);
    // An open recordset does not silently switch to a new statement; it has to be closed first.
    EXPECT_THROW(rs.open(QStringLiteral("select * from t"), conn), db::Error);
    rs.close();
    EXPECT_THROW(rs.close(), db::Error);
    EXPECT_THROW(rs.recordCount(), db::Error);
    // A closed recordset is opened again with a new statement.
    rs.open(QStringLiteral("select * from t where 名称=?"), conn, Lock::ReadOnly, {QStringLiteral("b")});
    EXPECT_EQ(rs.recordCount(), 1);
}

TEST_F(RecordsetTest, AddNewUpdateReadsBackGeneratedValues)
{
    db::Recordset rs;
    // Opened on no rows, just to add one. The new row stays in the recordset although its ID 4
    // does not meet the condition ID=0.
    rs.open(QStringLiteral("select * from t where ID=0"), conn, Lock::Optimistic);
    rs.addNew({{QStringLiteral("名称"), QStringLiteral("新")}, {QStringLiteral("数量"), 2.5}});
    rs.update();
    EXPECT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(QStringLiteral("ID")).toInt(), 4);
    EXPECT_EQ(rs.value(QStringLiteral("标记")).toInt(), 0); // the column's default
    rs.close();
    EXPECT_EQ(conn.scalar(QStringLiteral("select 数量 from t where 名称='新'")).toDouble(), 2.5);
}

TEST_F(RecordsetTest, UpdateWritesOnlyTheCurrentRow)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select * from t where 名称=?"), conn, Lock::Optimistic, {QStringLiteral("b")});
    rs.setValue(QStringLiteral("数量"), 9);
    rs.update();
    rs.close();
    // The inner select fixes the order by ID before the values are joined. The column is real, so
    // 1 reads as 1.0, and only the middle value, that of b, has changed.
    EXPECT_EQ(conn.scalar(QStringLiteral("select group_concat(数量) from (select 数量 from t order by ID)")).toString(),
              QStringLiteral("1.0,9.0,1.0"));
}

TEST_F(RecordsetTest, TableWithoutAnyKeyIsStillUpdatable)
{
    // Two rows with the same values and no key: the update must still reach one row only, so the
    // result is 6,5 and not 6,6.
    conn.execute(QStringLiteral("insert into plain values ('0001', '5'), ('0001', '5')"));
    db::Recordset rs;
    rs.open(QStringLiteral("select * from plain"), conn, Lock::Optimistic);
    rs.setValue(QStringLiteral("计数"), QStringLiteral("6"));
    rs.update();
    rs.close();
    EXPECT_EQ(conn.scalar(QStringLiteral("select group_concat(计数) from plain")).toString(), QStringLiteral("6,5"));
}

TEST_F(RecordsetTest, ChangedByAnotherWriterIsRefusedNotOverwritten)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select * from t where 名称='a'"), conn, Lock::Optimistic);
    conn.execute(QStringLiteral("update t set 数量=7 where 名称='a'")); // another workstation
    rs.setValue(QStringLiteral("数量"), 2);
    // The row was read with 数量 1 and now holds 7. The write of 2 is refused, and the 7 must still
    // be there at the end.
    EXPECT_THROW(rs.update(), db::Error);
    rs.cancelUpdate();
    rs.close();
    EXPECT_EQ(conn.scalar(QStringLiteral("select 数量 from t where 名称='a'")).toDouble(), 7.0);
}

TEST_F(RecordsetTest, RemoveDeletesTheCurrentRowAndMovesOn)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select * from t order by ID"), conn, Lock::Optimistic);
    rs.moveNext();
    rs.remove();
    // The removed row leaves a gap under the current position: there is nothing to read until the
    // next move, which leads to c without skipping it.
    EXPECT_THROW(rs.value(QStringLiteral("名称")), db::Error);
    rs.moveNext();
    EXPECT_EQ(rs.text(QStringLiteral("名称")), QStringLiteral("c"));
    EXPECT_EQ(rs.recordCount(), 2);
    rs.close();
    EXPECT_EQ(conn.scalar(QStringLiteral("select group_concat(名称) from t")).toString(), QStringLiteral("a,c"));
}

TEST_F(RecordsetTest, QueriesThatCannotBeWrittenBackAreReadOnly)
{
    const QStringList readOnly = {
        QStringLiteral("select * from t"),  // opened read-only
    };
    db::Recordset rs;
    rs.open(readOnly.first(), conn, Lock::ReadOnly);
    EXPECT_THROW(rs.addNew(), db::Error);
    EXPECT_THROW(rs.setValue(QStringLiteral("名称"), QStringLiteral("x")), db::Error);
    rs.close();

    // A row of these results does not stand for one row of one table, because of distinct,
    // grouping, a join or a list of tables. Opening them with an optimistic lock still works; the
    // refusal comes at the first attempt to write.
    for (const QString &sql : {QStringLiteral("select distinct 名称 from t"),
                               QStringLiteral("select 名称, count(*) as n from t group by 名称"),
                               QStringLiteral("select t.名称 from t join plain on 1=1"),
                               QStringLiteral("select a.名称 from t a, plain b")}) {
        SCOPED_TRACE(sql.toStdString());
        rs.open(sql, conn, Lock::Optimistic);
        EXPECT_THROW(rs.addNew(), db::Error);
        rs.close();
    }
}

TEST_F(RecordsetTest, MovingWithAPendingEditSavesIt)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select * from t order by ID"), conn, Lock::Optimistic);
    rs.setValue(QStringLiteral("名称"), QStringLiteral("A"));
    // No update is called; the move itself writes the new name and clears the pending edit.
    rs.moveNext();
    EXPECT_FALSE(rs.editPending());
    rs.close();
    EXPECT_EQ(conn.scalar(QStringLiteral("select 名称 from t where ID=1")).toString(), QStringLiteral("A"));
}

} // namespace

namespace {

TEST_F(RecordsetTest, CountAndEndsFollowRemovalsAndAdditions)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select * from t order by ID"), conn, Lock::Optimistic);
    rs.remove();
    rs.moveNext();
    rs.remove();
    rs.moveNext();
    EXPECT_EQ(rs.recordCount(), 1);
    // Positions count only the rows that remain: with a and b removed, c is at 0.
    EXPECT_EQ(rs.position(), 0);
    rs.remove();
    EXPECT_EQ(rs.recordCount(), 0);
    // With the last row gone the end is reached without a move, unlike a removal that leaves other
    // rows, and a further move is an error.
    EXPECT_TRUE(rs.eof());
    EXPECT_THROW(rs.moveNext(), db::Error);
    EXPECT_TRUE(rs.bof());
    // An emptied recordset still takes a new row, which becomes its current and only one.
    rs.addNew({{QStringLiteral("名称"), QStringLiteral("d")}});
    rs.update();
    EXPECT_EQ(rs.recordCount(), 1);
    EXPECT_FALSE(rs.eof());
    EXPECT_EQ(rs.text(QStringLiteral("名称")), QStringLiteral("d"));
    rs.moveFirst();
    EXPECT_EQ(rs.position(), 0);
    EXPECT_EQ(rs.text(QStringLiteral("名称")), QStringLiteral("d"));
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
}

TEST_F(RecordsetTest, ARowChangedAgainAfterItsInsertIsFoundByWhatWasStored)
{
    // The insert leaves 标记 to the column's default; the second write's
    // condition must carry the stored 0, not the unset value.
    db::Recordset rs;
    rs.open(QStringLiteral("select * from t where ID=0"), conn, Lock::Optimistic);
    rs.addNew({{QStringLiteral("名称"), QStringLiteral("新")}});
    rs.update();
    rs.setValue(QStringLiteral("标记"), 1);
    rs.update();
    rs.setValue(QStringLiteral("数量"), 3);
    rs.update();
    EXPECT_EQ(rs.rowValues().size(), 4);
    rs.close();
    // Both later writes arrived: 标记 is 1, and 数量 is 3.0 because the column is real.
    EXPECT_EQ(conn.scalar(QStringLiteral("select 标记 || '/' || 数量 from t where 名称='新'")).toString(),
              QStringLiteral("1/3.0"));
}

TEST_F(RecordsetTest, ReadRowsTakesTheRowsFromTheCurrentOneOn)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select 名称 from t order by ID"), conn);
    rs.moveNext();
    // The recordset stands on b, so a is not part of the result.
    const db::QueryRows rows = db::read_rows(rs);
    EXPECT_EQ(rows.columns, QStringList{QStringLiteral("名称")});
    ASSERT_EQ(rows.rows.size(), 2);
    EXPECT_EQ(rows.rows.at(0).at(0).toString(), QStringLiteral("b"));
    EXPECT_EQ(rows.rows.at(1).at(0).toString(), QStringLiteral("c"));
}

} // namespace

namespace {

// A statement that fails at its third row: both readers must say so rather
// than hand over the first two rows as the whole result.
TEST_F(RecordsetTest, AStatementFailingPartWayIsAnErrorNotAShortResult)
{
    // SQLite's abs fails with an integer overflow on the smallest 64-bit value, as its positive
    // counterpart does not fit. That value is written as a subtraction because its digits without
    // the sign are already too large for an integer. IDs 1 and 2 pass unharmed.
    const QString sql = QStringLiteral("select abs(case when ID = 3 then -9223372036854775807 - 1 else ID end) as v "
                                       "from t order by ID");
    EXPECT_THROW(db::query_rows(conn, sql), db::Error);
    db::Recordset rs;
    EXPECT_THROW(rs.open(sql, conn, Lock::ReadOnly), db::Error);
    qsizetype sliced = 0;
    EXPECT_THROW(db::query_rows(conn, sql, {}, 1, 0, [&](db::RowSlice &&slice) { sliced += slice.rows.rows.size(); }),
                 db::Error);
    // The two good rows had already gone out in slices before the error came, so a receiver must
    // not take what it got as complete until query_rows has returned.
    EXPECT_EQ(sliced, 2);
    EXPECT_EQ(db::query_rows(conn, QStringLiteral("select ID from t")).rows.size(), 3); // the connection reads on
    // The same expression kept away from the failing row. The rows go to the callback, yet the
    // returned value still names the columns.
    EXPECT_EQ(db::query_rows(conn, sql.left(sql.indexOf(QStringLiteral(" from"))) + QStringLiteral(" from t where ID < 3"), {},
                             1, 0, [](db::RowSlice &&) {})
                  .columns,
              QStringList{QStringLiteral("v")});
}

// The rows read in slices hold each value as the rows read whole hold it: a
// null, an empty text, a text the driver mends, a blob, a text repeated down
// a column.
TEST_F(RecordsetTest, RowsReadInSlicesHoldTheValuesOfTheRowsReadWhole)
{
    conn.execute(QStringLiteral("create table v (k integer, kt text, 名称 text, 数量 real, 件数 integer, 内容 blob)"));
    const QString stored[] = {QStringLiteral("'甲'"), QStringLiteral("''"), QStringLiteral("null"),
                              QStringLiteral("cast(x'e7babfefbfbee69d90' as text)"), QStringLiteral("'乙'")};
    for (int i = 0; i < 23; ++i) {
        const QString text = stored[i % 5];
        // The text is put into the statement rather than bound, because some entries are SQL
        // expressions; both %1 marks take the same one. The bytes are given with their length
        // since the first is a zero, which would otherwise end them, and the shift by 40 bits
        // makes integers too large for 32 bits.
        conn.execute(QStringLiteral("insert into v values (?, %1, %1, ?, ?, ?)").arg(text),
                     {i, i % 3 ? QVariant(i * 0.25) : QVariant(), i % 4 ? QVariant(qlonglong(i) << 40) : QVariant(),
                      i % 6 ? QVariant(QByteArray("\x00\xff", 2) + QByteArray::number(i)) : QVariant()});
    }
    dbtest::expect_slices_read_whole(conn, QStringLiteral("select k, kt, 名称, 数量, 件数, 内容, 名称 || 'x' as 加 from v order by k"), 1);
    // A text key as its slices hand it: an empty text is no null.
    QVariantList textKeys;
    // 23 keys come back for 23 rows, so the index into the list is also the value of k: 0 has a
    // text, 1 the empty text and 2 the null.
    db::query_rows(conn, QStringLiteral("select kt, k from v order by k"), {}, 1, 1,
                   [&](db::RowSlice &&slice) { textKeys << slice.lastKeys; });
    ASSERT_EQ(textKeys.size(), 23);
    EXPECT_TRUE(textKeys.at(1).typeId() == QMetaType::QString && !textKeys.at(1).isNull() && textKeys.at(1).toString().isEmpty());
    EXPECT_TRUE(textKeys.at(2).isNull());
    EXPECT_EQ(textKeys.at(0).toString(), QStringLiteral("甲"));
}

} // namespace
