// The key of a sales line's own, given to the lines of an older set by the
// upgrade, on both databases.
#include "account_set_fixture.h"
#include "hostile_inputs.h"

#include "sales/maintenance.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/lists/listquery.h"
#include "db/upgrade/schema.h"
#include "common/textlimit.h"

#include <gtest/gtest.h>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// The step that gives the lines their key.
int key_step()
{
    for (const db::SchemaStep &step : db::schema_steps())
        if (step.name.endsWith(QStringLiteral("-sales-line-keys")))
            return step.number;
    return 0;
}

// The step that mends stored texts.
int mending_step()
{
    for (const db::SchemaStep &step : db::schema_steps())
        if (step.name.endsWith(QStringLiteral("-stored-texts")))
            return step.number;
    return 0;
}

// An account set as the step before the key left it.
class SalesLineKeys : public ::testing::Test {
protected:
    virtual int upTo() const { return key_step() - 1; }
    void SetUp() override
    {
        home = std::make_unique<testsupport::TempHome>();
        if (testsupport::on_server()) {
            if (testsupport::server_url().isEmpty())
                GTEST_SKIP() << "no PostgreSQL server (TREVANTA_TEST_PG unset)";
            database = testsupport::empty_server_database();
            conn.open(testsupport::server_url_of(database));
        } else {
            conn.createFile(home->path() + QStringLiteral("/work/old.dat"));
        }
        ASSERT_GT(key_step(), 1);
        ASSERT_GT(mending_step(), 1);
        db::upgrade_schema(conn, upTo());
    }
    void TearDown() override
    {
        conn.close();
        if (!database.isEmpty())
            testsupport::drop_server_database(database);
    }
    QStringList column(const QString &sql)
    {
        QStringList out;
        for (const QVariantList &row : db::query_rows(conn, sql).rows)
            out << row.at(0).toString();
        return out;
    }

    std::unique_ptr<testsupport::TempHome> home;
    QString database;
    db::Connection conn;
};

TEST_F(SalesLineKeys, AnOlderSetsLinesAreKeyedInTheOrderTheyAreListedIn)
{
    // Lines entered out of note order; some tie on note, line and a missing
    // line key, told apart here only by their remark.
    const struct {
        const char *note;
        int line;
        const char *key;
        const char *remark;
    } lines[] = {
        {"X2", 1, "X2-1", "a"}, {"X1", 2, nullptr, "b"}, {"X1", 2, nullptr, "c"}, {"X1", 1, "X1-1", "d"},
        {"X3", 1, nullptr, "e"}, {"X3", 1, nullptr, "f"}, {"X1", 2, nullptr, "g"},
    };
    for (const auto &l : lines)
        conn.execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 备注) values (?, ?, ?, ?)"),
                     {u8(l.note), l.line, l.key ? QVariant(u8(l.key)) : QVariant(QMetaType(QMetaType::QString)),
                      u8(l.remark)});
    // A line changed since: a server stores it anew, behind the others.
    conn.execute(QStringLiteral("update c_xs set 调拨数量 = 1 where 备注 = 'b'"));
    const QString stored = db::dialect::stored_order(conn.backend());
    const QStringList listed = column(QStringLiteral("select 备注 from c_xs order by coalesce(销售调拨单号, ''), "
                                                     "coalesce(分录id, 0), coalesce(销售调单, ''), ")
                                      + stored);
    const QStringList inStoredOrder = column(QStringLiteral("select 备注 from c_xs order by ") + stored);

    db::upgrade_schema(conn);

    EXPECT_EQ(db::schema_version(conn), db::latest_schema_version());
    // A file numbers them in the order they were entered (rowid); a server,
    // whose row addresses move on update, by note, line and line key.
    const bool server = conn.backend() == db::Backend::PostgreSQL;
    EXPECT_EQ(column(QStringLiteral("select 备注 from c_xs order by 流水号")), server ? listed : inStoredOrder);
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(distinct 流水号) from c_xs")).toInt(), int(std::size(lines)));
    const db::QueryRows maintenance = db::list_rows(conn, sales::maintenance_list());
    QStringList remarks;
    for (const QVariantList &row : maintenance.rows)
        remarks << row.value(maintenance.columns.indexOf(u8("备注"))).toString();
    EXPECT_EQ(remarks, listed);

    // A line entered now is numbered past every line there.
    conn.execute(QStringLiteral("insert into c_xs (销售调单, 备注) values ('X9-1', 'h')"));
    EXPECT_EQ(column(QStringLiteral("select 备注 from c_xs order by 流水号")), (server ? listed : inStoredOrder) + QStringList{u8("h")});
}

// An account set as the step before stored texts were mended left it.
class LinesBeforeMending : public SalesLineKeys {
protected:
    int upTo() const override { return mending_step() - 1; }
};

TEST_F(LinesBeforeMending, AMendedRowKeepsItsPlaceInTheListsNumberedInStoredOrder)
{
    // Lines that tie on note, line and key, and entries of a name list; some hold a character the
    // upgrade mends (a server would store such a row anew, behind the others).
    const auto remark = [](int i) {
        QByteArray r = QByteArray("r") + QByteArray::number(i);
        if (i % 4 == 3)
            r += '\x01';
        return r;
    };
    QStringList lines;
    for (int i = 0; i < 10; ++i) {
        const QString raw = testsupport::raw_text_sql(conn.backend(), remark(i));
        conn.execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 备注) values ('X1', 1, %1)").arg(raw));
        conn.execute(QStringLiteral("insert into qm_b_dw (单位名称) values (%1)").arg(raw));
        lines << common::storable_text(QString::fromUtf8(remark(i)));
    }

    db::upgrade_schema(conn);

    // Sales lines that tie on note, line and key are told apart on a server
    // only by where they lie, which mending a row moves: there each is
    // numbered once, in some order.
    QStringList numbered = column(QStringLiteral("select 备注 from c_xs order by 流水号"));
    if (conn.backend() == db::Backend::PostgreSQL) {
        numbered.sort();
        lines.sort();
    }
    EXPECT_EQ(numbered, lines);
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(distinct 流水号) from c_xs")).toInt(), 10);
    for (int i = 0; i < 10; ++i)
        lines[i] = common::storable_text(QString::fromUtf8(remark(i)));
    EXPECT_EQ(column(QStringLiteral("select 单位名称 from qm_b_dw where 单位名称 like 'r%' order by 序号")), lines);
}

TEST_F(SalesLineKeys, TheKeysCountersOfAnUpgradedServerSetAreNamedAndGrantedAsAFreshSetsAre)
{
    if (!testsupport::on_server())
        GTEST_SKIP() << "sequences are a server's";
    // A second login granted as the README's grants give, before the steps that add keys.
    conn.execute(QStringLiteral("do $$ begin create role trevanta_key_reader nologin; "
                                "exception when duplicate_object then null; end $$"));
    conn.execute(QStringLiteral("grant select, insert, update, delete on all tables in schema public to trevanta_key_reader"));
    conn.execute(QStringLiteral("grant usage, select, update on all sequences in schema public to trevanta_key_reader"));
    db::upgrade_schema(conn);

    const QString sequences = QStringLiteral("select relname from pg_class where relkind = 'S' "
                                             "and relnamespace = current_schema()::regnamespace order by relname");
    const QStringList upgraded = column(sequences);
    const QString fresh = testsupport::empty_server_database();
    {
        db::Connection made;
        made.open(testsupport::server_url_of(fresh));
        db::upgrade_schema(made);
        QStringList names;
        for (const QVariantList &row : db::query_rows(made, sequences).rows)
            names << row.at(0).toString();
        made.close();
        EXPECT_EQ(names, upgraded);
    }
    testsupport::drop_server_database(fresh);
    for (const QString &name : upgraded) {
        EXPECT_FALSE(name.contains(QStringLiteral("_新_"))) << name.toStdString();
        EXPECT_TRUE(conn.scalar(QStringLiteral("select has_sequence_privilege('trevanta_key_reader', ?, 'usage, select, update')"),
                                {name})
                        .toBool())
            << name.toStdString();
    }
    EXPECT_TRUE(upgraded.contains(QStringLiteral("c_xs_流水号_seq")));
}

} // namespace
