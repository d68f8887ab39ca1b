// The key of a sales line's own, given to the lines of an older set by the
// upgrade, on both databases.
#include "account_set_fixture.h"

#include "sales/maintenance.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/listquery.h"
#include "db/schema.h"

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

// An account set as the step before the key left it.
class SalesLineKeys : public ::testing::Test {
protected:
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
        db::upgrade_schema(conn, key_step() - 1);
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
    EXPECT_EQ(column(QStringLiteral("select 备注 from c_xs order by 流水号")), inStoredOrder);
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(distinct 流水号) from c_xs")).toInt(), int(std::size(lines)));
    const db::QueryRows maintenance = db::list_rows(conn, sales::maintenance_list());
    QStringList remarks;
    for (const QVariantList &row : maintenance.rows)
        remarks << row.value(maintenance.columns.indexOf(u8("备注"))).toString();
    EXPECT_EQ(remarks, listed);

    // A line entered now is numbered past every line there.
    conn.execute(QStringLiteral("insert into c_xs (销售调单, 备注) values ('X9-1', 'h')"));
    EXPECT_EQ(column(QStringLiteral("select 备注 from c_xs order by 流水号")), inStoredOrder + QStringList{u8("h")});
}

} // namespace
