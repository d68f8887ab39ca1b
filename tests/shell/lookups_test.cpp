/*
 * Checks the lookups by name and by search code against a seeded account set. SetUp inserts rows
 * whose search codes differ by a single character, so a search text taken as a LIKE pattern
 * instead of plain text would bring back an extra row. The tests mostly compare whole result
 * lists, order included. The last one sends texts that must either be refused with a db::Error or
 * be searched for as they stand.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/like.h"
#include "shell/lookups.h"

#include <gtest/gtest.h>

using namespace shell::lookup;

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

class LookupTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // Insertion order is the table order the expected lists rely on. 50%off is paired with
        // 50xoff and a_b with axb: a % or _ acting as a wildcard would find both rows of a pair
        // instead of one.
        const char *counterparties[][4] = {
            {"乙钢厂", "0001000002", "ygc", "上"},     {" 甲钢厂 ", "0001000001", "jgc", "上"},
            {"丙客户", "0001000003", "bkh", "外"},     {"百分", "0001000004", "50%off", "外"},
            {"百分之五十", "0001000005", "50xoff", "外"}, {"下划", "0001000006", "a_b", "上"},
            {"下划二", "0001000007", "axb", "上"},     {"引号", "0001000008", "o'k", "内"},
            {"反斜", "0001000009", "c\\d", "外"},
        };
        for (const auto &c : counterparties)
            conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户编码, 用户检索码, 性质) values (?, ?, ?, ?)"),
                           {u8(c[0]), u8(c[1]), u8(c[2]), u8(c[3])});
        // The fifth value goes into 属性. The row with 0 is the category node; its code gc contains
        // a c just as xc_1 does, so a search for c finds both unless the node is filtered out.
        const char *products[][5] = {
            {"螺纹钢", "1.01.001.0001", "lwg", "Φ20", "1"},
            {"线材", "1.01.001.0002", "xc_1", "Φ6.5", "1"},
            {"钢材", "1.01.000.0000", "gc", "", "0"},
        };
        for (const auto &p : products)
            conn().execute(QStringLiteral("insert into pc_cp (名称, 编码, jc, 规格, 属性) values (?, ?, ?, ?, ?)"),
                           {u8(p[0]), u8(p[1]), u8(p[2]), u8(p[3]), QString::fromLatin1(p[4]).toInt()});
        // The blanks around the first name test the trimming, and the code b%x gives the percent
        // sign something literal to match.
        conn().execute(QStringLiteral("insert into pc_cd (产地, jc) values (' 鞍山 ', 'as'), ('本溪', 'b%x')"));
    }

    // Keeps the order of the result, so comparing these lists also checks the order of the rows.
    static QStringList codes(const QVector<Counterparty> &found)
    {
        QStringList out;
        for (const Counterparty &c : found)
            out << c.code;
        return out;
    }
};

TEST_F(LookupTest, NameListsAreTrimmedInTableOrderWithoutTheAdministrator)
{
    conn().execute(QStringLiteral("insert into pc_fk (分库名称) values (' 一号库 '), ('二号库')"));
    // ' sys ' is stored with blanks, so leaving it out has to work on the trimmed name. It has the
    // highest ID, 22, and the last member is expected to be 21.
    conn().execute(QStringLiteral("insert into t_rybm (ID, 人员名称) values (20, '王五 '), (21, '赵六'), (22, ' sys ')"));
    EXPECT_EQ(warehouse_names(conn()), (QStringList{u8("一号库"), u8("二号库")}));
    EXPECT_EQ(origin_names(conn()), (QStringList{u8("鞍山"), u8("本溪")}));
    conn().execute(QStringLiteral("insert into qm_bank (bank) values (' 工行 '), ('农行')"));
    EXPECT_EQ(bank_names(conn()), (QStringList{u8("工行"), u8("农行")}));
    EXPECT_EQ(organisation_names(conn()), QStringList{u8("总公司")});

    const QStringList names = staff_names(conn());
    EXPECT_FALSE(names.contains(QStringLiteral("sys")));
    EXPECT_EQ(names.mid(names.size() - 2), (QStringList{u8("王五"), u8("赵六")}));
    const QVector<StaffMember> members = staff(conn());
    ASSERT_FALSE(members.isEmpty());
    EXPECT_EQ(members.last().id, 21);
}

TEST_F(LookupTest, CounterpartiesBySearchCodeAndKind)
{
    struct Case {
        const char *what;
        const char *typed;
        const char *kind;
        Match match;
        QStringList codes; // table order
    } const cases[] = {
        {"beginning", "jg", "", Match::Beginning, {"0001000001"}},
        {"beginning only", "gc", "", Match::Beginning, {}},
        {"anywhere", "gc", "", Match::Anywhere, {"0001000002", "0001000001"}},
        {"kind exactly", "b", "外", Match::Anywhere, {"0001000003"}},
        {"kind trimmed", "", " 内 ", Match::Beginning, {"0001000008"}},
        {"every kind", "o", "", Match::Anywhere, {"0001000004", "0001000005", "0001000008"}},
        {"percent is text", "50%", "", Match::Beginning, {"0001000004"}},
        {"lone percent", "%", "", Match::Anywhere, {"0001000004"}},
        {"underscore is text", "a_", "", Match::Beginning, {"0001000006"}},
        {"lone underscore", "_", "", Match::Anywhere, {"0001000006"}},
        {"quote is text", "o'", "", Match::Beginning, {"0001000008"}},
        {"backslash is text", "c\\", "", Match::Beginning, {"0001000009"}},
        {"nothing", "zz", "", Match::Anywhere, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codes(counterparties(conn(), u8(c.typed), u8(c.kind), c.match)), c.codes);
    }
    // The empty kind sets no filter. The name was stored as ' 甲钢厂 ', so the entry and the name
    // below also show the trimming.
    const QVector<Counterparty> one = counterparties(conn(), QStringLiteral("jgc"), {}, Match::Beginning);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(entries(one), QStringList{u8("甲钢厂.0001000001")});
    EXPECT_EQ(names(one), QStringList{u8("甲钢厂")});
    EXPECT_EQ(one.first().searchCode, QStringLiteral("jgc"));
    EXPECT_EQ(one.first().kind, u8("上"));
}

TEST_F(LookupTest, ProductsAndOriginsBySearchCode)
{
    const QVector<Product> found = products(conn(), QStringLiteral("c"), Match::Anywhere);
    ASSERT_EQ(found.size(), 1); // the category node is never offered
    EXPECT_EQ(found.first().spec, u8("Φ6.5"));
    EXPECT_EQ(entries(found), QStringList{u8("线材.1.01.001.0002")});
    EXPECT_EQ(entries(products(conn(), QStringLiteral("_"), Match::Anywhere)), QStringList{u8("线材.1.01.001.0002")});
    // As a pattern l_g would match lwg, so the empty result shows that the underscore is text. The
    // search for b_x below does the same against b%x.
    EXPECT_TRUE(products(conn(), QStringLiteral("l_g"), Match::Anywhere).isEmpty());

    EXPECT_EQ(origins(conn(), QStringLiteral("a"), Match::Beginning), QStringList{u8("鞍山")});
    EXPECT_EQ(origins(conn(), QStringLiteral("%"), Match::Anywhere), QStringList{u8("本溪")});
    EXPECT_TRUE(origins(conn(), QStringLiteral("b_x"), Match::Anywhere).isEmpty());
}

// Hostile search texts: a clear refusal or a literal match, never an SQL error.
TEST_F(LookupTest, HostileSearchTextIsRefusedOrTakenLiterally)
{
    // typed is a QString because a C string would end at its first NUL, and the two NUL rows would
    // lose what they test.
    struct Case {
        const char *what;
        QString typed;
        const char *refusal; // nullptr: searched, matching nothing
    } const cases[] = {
        {"quotes", QStringLiteral("'\"; drop table t_yhda; --"), nullptr},
        {"percent and underscore", QStringLiteral("%_%_"), nullptr},
        {"NUL", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), db::kSearchHasNul},
        {"lone NUL", QString(QChar(u'\0')), db::kSearchHasNul},
        {"20,000 characters", QString(20000, u'好'), db::kSearchTooLong},
        {"one past the limit", QString(db::kSearchMaxLength + 1, u'a'), db::kSearchTooLong},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (Match match : {Match::Beginning, Match::Anywhere}) {
            try {
                // A search that returns must find nothing and have no refusal listed. A db::Error
                // goes to the catch, where a row without a refusal fails and prints the error's
                // text.
                EXPECT_TRUE(counterparties(conn(), c.typed, {}, match).isEmpty());
                EXPECT_TRUE(products(conn(), c.typed, match).isEmpty());
                EXPECT_TRUE(origins(conn(), c.typed, match).isEmpty());
                EXPECT_EQ(c.refusal, nullptr);
            } catch (const db::Error &e) {
                ASSERT_NE(c.refusal, nullptr) << e.text().toStdString();
                // arg puts the limit in place of a %1 and leaves a message without a placeholder
                // as it is, so one comparison serves both refusals.
                EXPECT_EQ(e.text(), u8(c.refusal).arg(db::kSearchMaxLength));
            }
        }
    }
    // SetUp inserted nine rows; finding all nine shows that the drop table text was never run as
    // SQL.
    EXPECT_EQ(count(QStringLiteral("select * from t_yhda")), 9);
    // The limit is inclusive: exactly kSearchMaxLength characters are searched, one more is
    // refused above.
    EXPECT_EQ(counterparties(conn(), QString(db::kSearchMaxLength, u'a'), {}, Match::Anywhere).size(), 0);
}

} // namespace
