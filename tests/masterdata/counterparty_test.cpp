/*
 * Runs the counterparty functions against the test account set and checks both what they return
 * and what they leave in the tables. Rows go into t_yhda either by plain SQL, to set a scene, or
 * through add_counterparty, which also writes an audit row to rz; counting both tables afterwards
 * shows whether a refused call wrote anything. Outcomes carry a kind, a message text and a value,
 * and after an add the value is the next free code, which the tests feed into the following add.
 * The list tests share one fixed set of nine rows whose search codes are chosen to expose wildcard
 * and sorting errors.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/recordset.h"
#include "masterdata/counterparty.h"
#include "shell/lookups.h"
#include "shell/appstate.h"

#include <gtest/gtest.h>

using namespace masterdata;

namespace {

// Turns the UTF-8 character constants of the module, such as kKindSupplier, into QString so that
// they can be bound to SQL and compared with column texts.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Supplies the scene for the tests: rows written directly, a card that passes the required-field
// check, and documents that refer to a partner by name. Connection, sign-in and row counting come
// from the base fixture.
class CounterpartyTest : public testsupport::AccountSetTest {
protected:
    // Inserts straight into t_yhda, past add_counterparty. No audit row appears, no code is
    // checked, and the same code can be stored twice, which the tests for ambiguous and
    // concurrently taken codes rely on.
    void addRow(const QString &code, const QString &name, const QString &search, const QString &kind)
    {
        conn().execute(QStringLiteral("insert into t_yhda (用户编码,用户名称,用户检索码,性质) values (?,?,?,?)"),
                       {code, name, search, kind});
    }

    // Returns a card with all the required boxes filled, so that a test changes just the field it
    // is about and any refusal can be traced to that change.
    CounterpartyCard card(const QString &code, const QString &name = QStringLiteral("华东钢铁"))
    {
        CounterpartyCard c;
        c.code = code;
        c.name = name;
        c.searchCode = QStringLiteral("hdgt");
        c.shortName = QStringLiteral("华东");
        c.legalPerson = QStringLiteral("王五");
        c.kind = u(kKindSupplier);
        c.branch = QStringLiteral("总公司");
        c.openingDate = QDate(2024, 1, 31);
        // The balance is text as typed in the box; turning it into a number is left to the
        // functions under test.
        c.openingBalance = QStringLiteral("100");
        return c;
    }

    // Counts audit rows by their event text in 功能, whoever was signed in.
    int auditRows(const QString &event) { return count(QStringLiteral("select * from rz where 功能=?"), {event}); }

    // Takes a zero-based column. In the list and search results the code is at index 1, so
    // column(rows, 1) gives the codes in result order.
    QStringList column(const db::QueryRows &rows, int col)
    {
        QStringList out;
        for (const auto &r : rows.rows)
            out.append(r.at(col).toString());
        return out;
    }

    // A document row naming the partner; columns the table requires get filler values.
    void addDocument(const QString &table, const QString &col, const QString &name)
    {
        // A partner-name table that the account set lacks is created with just the linked column,
        // so the delete check can be tried on it all the same.
        if (!db::dialect::has_table(conn(), table))
            conn().execute(QStringLiteral("create table %1 (%2 TEXT)").arg(table, col));
        // Names and values grow in step: position i in cols belongs to position i in values, with
        // the partner name at position 0.
        QStringList cols = {col};
        QVariantList values = {name};
        db::Recordset info;
        info.open(conn().backend() == db::Backend::SQLite
                      ? QStringLiteral("select name from pragma_table_info(?) where \"notnull\"=1 and dflt_value is null")
                      : QStringLiteral("select column_name as name from information_schema.columns where table_name = "
                                       "lower(?) and is_nullable = 'NO' and column_default is null and is_identity = 'NO'"),
                  conn(), db::Recordset::Lock::ReadOnly, {table});
        for (; !info.eof(); info.moveNext()) {
            // The linked column may itself be required. It is already first in the list, and
            // naming it twice would make the insert invalid.
            if (info.text(QStringLiteral("name")) == col)
                continue;
            cols.append(info.text(QStringLiteral("name")));
            // Fillers run T1, T2, T3 and so on without restarting, so a required column that is
            // also unique does not collide when a second document is added.
            values.append(QStringLiteral("T%1").arg(++m_filler));
        }
        info.close();
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks.append(QStringLiteral("?"));
        cols[0] = col;
        // Table and column names cannot be bound as parameters and are therefore put into the
        // statement text; the values are bound, one question mark for each column.
        conn().execute(QStringLiteral("insert into %1 (%2) values (%3)")
                           .arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                       values);
    }

    // Last filler number handed out; it lives as long as the test and is not reset between
    // addDocument calls.
    int m_filler = 0;
};

// ---- numbering -------------------------------------------------------------

TEST_F(CounterpartyTest, CodeProposalCountsPerOrganisation)
{
    // One numbering situation: the codes already stored, the organisation that asks, and the
    // proposal. An expected nullopt means that no code can be proposed.
    struct Case {
        const char *what;
        QStringList existing;
        QString org;
        std::optional<QString> expected;
    };
    // A code is the organisation code followed by a six-digit serial. With 0001000001 and
    // 0001000007 stored, the highest serial 7 gives 0001000008 and the gap from 2 to 6 stays open.
    // In a LIKE pattern 00_1 would also match 0021, so serial 9 of that organisation would wrongly
    // lead to 10; the expected serial is 1. After 999999 a further step would need a seventh
    // digit, hence no proposal.
    const Case cases[] = {
        {"first of an empty table", {}, QStringLiteral("0001"), QStringLiteral("0001000001")},
        {"other organisations ignored", {QStringLiteral("0002000005"), QStringLiteral("0003000100")},
         QStringLiteral("0001"), QStringLiteral("0001000001")},
        {"highest + 1, gaps kept", {QStringLiteral("0001000001"), QStringLiteral("0001000007"), QStringLiteral("0002000050")},
         QStringLiteral("0001"), QStringLiteral("0001000008")},
        {"organisation code trimmed", {QStringLiteral("0001000009")}, QStringLiteral(" 0001 "), QStringLiteral("0001000010")},
        {"wildcard in the organisation code is literal", {QStringLiteral("0021000009")}, QStringLiteral("00_1"),
         QStringLiteral("00_1000001")},
        {"serial used up", {QStringLiteral("0001999999")}, QStringLiteral("0001"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one database, so the rows of the previous case must go before the next
        // highest serial is looked up.
        conn().execute(QStringLiteral("delete from t_yhda"));
        for (const QString &code : c.existing)
            addRow(code, code, code, u(kKindSupplier));
        // Compares the optionals as a whole, which covers both a wrong code and a proposal where
        // none is expected.
        EXPECT_EQ(next_counterparty_code(conn(), c.org), c.expected);
    }
}

// ---- card ------------------------------------------------------------------

TEST_F(CounterpartyTest, AddStoresTrimmedTextsAndProposesTheNextCode)
{
    // The audit row checked further down takes its person and number from this sign-in.
    signIn(QStringLiteral("张三"), QStringLiteral("007"), QStringLiteral("0002"), QStringLiteral("二分公司"));
    // A row of another organisation with serial 5. Were serials counted across organisations, the
    // first proposal for 0002 would end in 000006 instead of 000001.
    addRow(QStringLiteral("0001000005"), QStringLiteral("别家"), QStringLiteral("bj"), u(kKindCustomer));
    const QString first = next_counterparty_code(conn(), QStringLiteral("0002")).value();
    ASSERT_EQ(first, QStringLiteral("0002000001"));

    // The blanks around name, address, mail and balance must be gone in the stored row.
    CounterpartyCard c = card(first, QStringLiteral("  华东钢铁 "));
    c.address = QStringLiteral(" 上海 ");
    c.email = QStringLiteral("a@b.cn ");
    // The quote would end an SQL literal and the percent sign is a LIKE wildcard; both have to
    // come back unchanged.
    c.remark = QStringLiteral("O'Brien 100%");
    c.openingBalance = QStringLiteral(" 1,500.75");
    const db::Outcome r = add_counterparty(conn(), c);
    EXPECT_EQ(r.text, QString::fromUtf8(kAddSaved));
    // The card just saved took serial 1, so the outcome already proposes serial 2 and a card
    // window can go on without asking again.
    EXPECT_EQ(r.value.toString(), QStringLiteral("0002000002"));

    db::Recordset rs;
    rs.open(QStringLiteral("select * from t_yhda where 用户编码=?"), conn(), db::Recordset::Lock::ReadOnly, {first});
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.text(QStringLiteral("用户名称")), QStringLiteral("华东钢铁"));
    EXPECT_EQ(rs.text(QStringLiteral("地址")), QStringLiteral("上海"));
    EXPECT_EQ(rs.text(QStringLiteral("信箱")), QStringLiteral("a@b.cn"));
    EXPECT_EQ(rs.text(QStringLiteral("备注")), QStringLiteral("O'Brien 100%"));
    EXPECT_EQ(rs.text(QStringLiteral("性质")), u(kKindSupplier));
    EXPECT_EQ(rs.text(QStringLiteral("负责分公司")), QStringLiteral("总公司"));
    EXPECT_EQ(rs.text(QStringLiteral("期初日期")), QStringLiteral("2024-01-31"));
    EXPECT_DOUBLE_EQ(rs.number(QStringLiteral("期初余额")), 1.0); // the number ends at the separator
    // A new row starts with the exchange flag at 0, while the period's debit, which the card does
    // not carry, stays NULL rather than 0.
    EXPECT_EQ(rs.value(QStringLiteral("传送标记")).toInt(), 0);
    EXPECT_TRUE(rs.value(QStringLiteral("本期借方")).isNull());
    rs.close();

    // The audit text is the signed-in name, a slash, and the counterparty name after trimming.
    // Demanding exactly one row also catches a double entry.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能=? and 号码=? and 标记=0 and 工号='007'"),
                    {QStringLiteral("用户档案增加/应收应付期初"), QStringLiteral("张三/华东钢铁")}),
              1);

    // The next counterparty takes the proposal.
    CounterpartyCard second = card(r.value.toString(), QStringLiteral("华南钢铁"));
    // An empty balance box is no error; it is stored as 0.
    second.openingBalance.clear();
    EXPECT_EQ(add_counterparty(conn(), second).value.toString(), QStringLiteral("0002000003"));
    EXPECT_EQ(conn().scalar(QStringLiteral("select 期初余额 from t_yhda where 用户编码='0002000002'")).toDouble(), 0.0);
}

TEST_F(CounterpartyTest, AddRequiresTheIdentityBoxesAsTyped)
{
    struct Case {
        const char *what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*clear)(CounterpartyCard &);
    };
    const Case cases[] = {
        {"code", [](CounterpartyCard &c) { c.code.clear(); }},
        {"name", [](CounterpartyCard &c) { c.name.clear(); }},
        {"search code", [](CounterpartyCard &c) { c.searchCode.clear(); }},
        {"short name", [](CounterpartyCard &c) { c.shortName.clear(); }},
        {"legal person", [](CounterpartyCard &c) { c.legalPerson.clear(); }},
        {"kind", [](CounterpartyCard &c) { c.kind.clear(); }},
    };
    // Every round starts from a complete card and empties one box, so each required field is shown
    // to cause the refusal by itself.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CounterpartyCard typed = card(QStringLiteral("0001000001"));
        c.clear(typed);
        EXPECT_EQ(add_counterparty(conn(), typed).kind, db::Outcome::Kind::Refused);
    }
    // Counted after all six refusals: neither a card nor an audit row may be left by any of them.
    EXPECT_EQ(count(QStringLiteral("select * from t_yhda")), 0);
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);

    // Blanks pass the test and are stored empty.
    CounterpartyCard blanks = card(QStringLiteral("0001000001"));
    // The required check looks at the text before trimming. Three blanks are not empty, so the
    // card is accepted, and trimming then leaves nothing to store.
    blanks.legalPerson = QStringLiteral("   ");
    EXPECT_TRUE(add_counterparty(conn(), blanks).ok());
    EXPECT_EQ(conn().scalar(QStringLiteral("select 单位法人 from t_yhda")).toString(), QString());
}

// Covers the gap between proposing a code and saving it, in which another card can take the same
// number.
TEST_F(CounterpartyTest, AddRefusesACodeStoredMeanwhile)
{
    const QString proposed = next_counterparty_code(conn(), QStringLiteral("0001")).value();
    addRow(proposed, QStringLiteral("另一工作站"), QStringLiteral("lw"), u(kKindCustomer)); // saved by another card
    const db::Outcome r = add_counterparty(conn(), card(proposed));
    EXPECT_EQ(r.text, QString::fromUtf8(kCodeTaken));
    // The refusal brings a fresh proposal: serial 1 is now taken, so serial 2 is offered and the
    // user can save again at once.
    EXPECT_EQ(r.value.toString(), QStringLiteral("0001000002"));
    // Still one row under the contested code, so the other card was neither doubled nor replaced.
    EXPECT_EQ(count(QStringLiteral("select * from t_yhda where 用户编码=?"), {proposed}), 1);
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);

    // Saving the same card under the offered code succeeds, which shows that the refusal left
    // nothing behind that blocks it.
    EXPECT_TRUE(add_counterparty(conn(), card(r.value.toString())).ok());
}

TEST_F(CounterpartyTest, ModifyRewritesTheRowButNotItsCode)
{
    ASSERT_TRUE(add_counterparty(conn(), card(QStringLiteral("0001000001"))).ok());
    // Gives two columns that the card does not carry values other than those of a new row. Had
    // modify rebuilt the row from the card alone, 1 and 5 would be lost.
    conn().execute(QStringLiteral("update t_yhda set 传送标记=1, 本期借方=5"));

    // The code is trimmed before the lookup, so blanks around it still find the row.
    std::optional<CounterpartyCard> loaded = load_counterparty(conn(), QStringLiteral(" 0001000001 "));
    ASSERT_TRUE(loaded);
    // The stored number comes back as plain text without added decimals, ready for the edit box.
    EXPECT_EQ(loaded->openingBalance, QStringLiteral("100"));
    EXPECT_EQ(loaded->openingDate, QDate(2024, 1, 31));
    EXPECT_EQ(loaded->kind, u(kKindSupplier));

    CounterpartyCard edited = *loaded;
    edited.code = QStringLiteral("9999999999"); // the code box is read-only; its text is not written
    edited.name = QString();                    // nothing is required when changing
    edited.kind = u(kKindCustomer);
    edited.openingBalance = QStringLiteral("-20.5");
    // An invalid QDate stands for an empty date box and must be stored as NULL, not as some text.
    edited.openingDate = QDate();
    // The row is found by the separate code argument, again trimmed, and not by edited.code, which
    // holds 9999999999 here.
    EXPECT_TRUE(modify_counterparty(conn(), QStringLiteral("0001000001 "), edited).ok());

    db::Recordset rs;
    rs.open(QStringLiteral("select * from t_yhda"), conn());
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.text(QStringLiteral("用户编码")), QStringLiteral("0001000001"));
    EXPECT_EQ(rs.text(QStringLiteral("用户名称")), QString());
    EXPECT_EQ(rs.text(QStringLiteral("性质")), u(kKindCustomer));
    EXPECT_DOUBLE_EQ(rs.number(QStringLiteral("期初余额")), -20.5);
    EXPECT_TRUE(rs.value(QStringLiteral("期初日期")).isNull());
    EXPECT_EQ(rs.value(QStringLiteral("传送标记")).toInt(), 1); // the exchange flag is not reset
    EXPECT_DOUBLE_EQ(rs.number(QStringLiteral("本期借方")), 5.0);
    rs.close();
    EXPECT_EQ(auditRows(QStringLiteral("用户档案修改/应收应付期初")), 1);
    // The edited name is empty, so the audit text ends right after the slash.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 号码='张三/'")), 1);
}

// Modify needs the code to match exactly one row. No row and two rows give different messages, and
// in both cases load returns nothing and neither t_yhda nor rz changes.
TEST_F(CounterpartyTest, ModifyWithoutExactlyOneRowWritesNothing)
{
    EXPECT_FALSE(load_counterparty(conn(), QStringLiteral("0001000001")));
    EXPECT_EQ(modify_counterparty(conn(), QStringLiteral("0001000001"), card({})).text, QString::fromUtf8(kCardNotFound));

    // Two rows under one code can only be set up directly, since add_counterparty refuses a code
    // that is already stored.
    addRow(QStringLiteral("0001000001"), QStringLiteral("甲"), QStringLiteral("j"), u(kKindSupplier));
    addRow(QStringLiteral("0001000001"), QStringLiteral("乙"), QStringLiteral("y"), u(kKindSupplier));
    EXPECT_FALSE(load_counterparty(conn(), QStringLiteral("0001000001")));
    EXPECT_EQ(modify_counterparty(conn(), QStringLiteral("0001000001"), card({})).text, QString::fromUtf8(kCardAmbiguous));
    // Both names are still there, so the empty name of the card reached neither row.
    EXPECT_EQ(count(QStringLiteral("select * from t_yhda where 用户名称 in ('甲','乙')")), 2);
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
}

TEST_F(CounterpartyTest, BranchNamesAreTrimmedInTableOrder)
{
    conn().execute(QStringLiteral("insert into t_jgsz (机构编码,机构名称) values ('2001',' 二分公司 ')"));
    // The first name is the head office that the account set already contains; the new branch
    // follows it, without its blanks.
    EXPECT_EQ(shell::lookup::organisation_names(conn()), (QStringList{QStringLiteral("总公司"), QStringLiteral("二分公司")}));
}

// ---- list ------------------------------------------------------------------

class CounterpartyListTest : public CounterpartyTest {
protected:
    // Two suppliers, six customers and one row of kind kKindOwn make nine rows, and the counts in
    // the list tests rest on that split.
    void SetUp() override
    {
        // The base set-up has to run first, because addRow needs an open account set.
        CounterpartyTest::SetUp();
        // Code 3 goes in before code 1, so a list that shows 1 before 3 was sorted by the query
        // and did not just follow the insert order.
        addRow(QStringLiteral("0001000003"), QStringLiteral("乙供应"), QStringLiteral("ygy"), u(kKindSupplier));
        addRow(QStringLiteral("0001000001"), QStringLiteral("甲供应"), QStringLiteral("jgy"), u(kKindSupplier));
        addRow(QStringLiteral("0001000002"), QStringLiteral("丙客户"), QStringLiteral("bkh"), u(kKindCustomer));
        addRow(QStringLiteral("0001000004"), QStringLiteral("本公司"), QStringLiteral("bgs"), u(kKindOwn));
        addRow(QStringLiteral("0001000005"), QStringLiteral("引号"), QStringLiteral("o'k"), u(kKindCustomer));
        // This row and the three after it form two pairs: 50%off with 50xoff, and a_b with axb.
        // The second of each pair matches only if the percent sign or underscore of a search text
        // is taken as a wildcard.
        addRow(QStringLiteral("0001000006"), QStringLiteral("百分"), QStringLiteral("50%off"), u(kKindCustomer));
        addRow(QStringLiteral("0001000007"), QStringLiteral("百分之五十"), QStringLiteral("50xoff"), u(kKindCustomer));
        addRow(QStringLiteral("0001000008"), QStringLiteral("下划"), QStringLiteral("a_b"), u(kKindCustomer));
        addRow(QStringLiteral("0001000009"), QStringLiteral("下划二"), QStringLiteral("axb"), u(kKindCustomer));
    }
};

TEST_F(CounterpartyListTest, KindViewsFilterAndSort)
{
    const db::QueryRows suppliers = counterparty_list(conn(), CounterpartyView::Suppliers);
    // Stops the test before index 1 is read if the result has fewer than two columns.
    ASSERT_GE(suppliers.columns.size(), 2);
    EXPECT_EQ(suppliers.columns.at(1), QStringLiteral("用户编码")); // the list reads the code from column 2
    EXPECT_EQ(column(suppliers, 1), (QStringList{QStringLiteral("0001000001"), QStringLiteral("0001000003")}));

    const db::QueryRows customers = counterparty_list(conn(), CounterpartyView::Customers);
    EXPECT_EQ(customers.rows.size(), 6);
    EXPECT_EQ(column(customers, 1).first(), QStringLiteral("0001000002"));

    // The view of all kinds includes the kKindOwn row that neither of the other views shows: 2 + 6
    // + 1 = 9.
    const db::QueryRows all = counterparty_list(conn(), CounterpartyView::All);
    EXPECT_EQ(all.rows.size(), 9);
}

TEST_F(CounterpartyListTest, SearchTakesTheTextLiterally)
{
    struct Case {
        const char *what;
        QString text;
        QString kind;
        QStringList codes; // sorted by name, then code
    };
    // The text is compared with the start of the search code. It finds jgy for jg, but gy finds
    // nothing, although jgy and ygy contain it. For b the start matches bkh and bgs; the kind then
    // keeps one of them, and a blank kind keeps both. A trailing wildcard typed by the user stays
    // text, so a_ finds a_b and not axb.
    const Case cases[] = {
        {"prefix", QStringLiteral("jg"), {}, {QStringLiteral("0001000001")}},
        {"beginning only", QStringLiteral("gy"), {}, {}},
        {"blanks trimmed", QStringLiteral("  ygy "), {}, {QStringLiteral("0001000003")}},
        {"quote is text", QStringLiteral("o'"), {}, {QStringLiteral("0001000005")}},
        {"percent is text", QStringLiteral("50%"), {}, {QStringLiteral("0001000006")}},
        {"underscore is text", QStringLiteral("a_"), {}, {QStringLiteral("0001000008")}},
        {"kind restricts exactly", QStringLiteral("b"), u(kKindOwn), {QStringLiteral("0001000004")}},
        {"kind trimmed", QStringLiteral("b"), QStringLiteral(" 外 "), {QStringLiteral("0001000002")}},
        {"no kind: every kind", QStringLiteral("b"), QStringLiteral("  "),
         {QStringLiteral("0001000002"), QStringLiteral("0001000004")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const db::QueryRows rows = counterparty_search(conn(), c.text, c.kind);
        // Both lists are sorted before comparing, so this checks which rows are found and leaves
        // their order open.
        QStringList codes = column(rows, 1);
        QStringList expected = c.codes;
        codes.sort();
        expected.sort();
        EXPECT_EQ(codes, expected);
    }
    EXPECT_TRUE(counterparty_search(conn(), QStringLiteral("zzz"), {}).empty());
}

TEST_F(CounterpartyListTest, OpeningDataOfSuppliersOrCustomers)
{
    conn().execute(QStringLiteral("update t_yhda set 期初日期='2024-01-01', 期初余额=100"));
    // The flag picks the side: true gives the two suppliers, false the six customers. The kKindOwn
    // row is in neither.
    const db::QueryRows suppliers = counterparty_opening_data(conn(), true);
    EXPECT_EQ(suppliers.columns, (QStringList{QStringLiteral("用户名称"), QStringLiteral("期初日期"), QStringLiteral("期初余额")}));
    EXPECT_EQ(suppliers.rows.size(), 2);
    EXPECT_EQ(counterparty_opening_data(conn(), false).rows.size(), 6);
}

TEST_F(CounterpartyListTest, PickerLookupMatchesBeginningOrAnywhere)
{
    using shell::lookup::Match;
    // Reduces the picks to their codes, in the order the lookup returned them.
    auto names = [](const QVector<shell::lookup::Counterparty> &picks) {
        QStringList out;
        for (const auto &p : picks)
            out.append(p.code);
        return out;
    };
    const auto find = [this](const QString &typed, const QString &kind, Match match) {
        return shell::lookup::counterparties(conn(), typed, kind, match);
    };
    // The same text finds nothing at the beginning of a search code but two rows when it may stand
    // anywhere, in ygy and jgy.
    EXPECT_EQ(names(find(QStringLiteral("gy"), {}, Match::Beginning)), QStringList{});
    QStringList anywhere = names(find(QStringLiteral("gy"), {}, Match::Anywhere));
    anywhere.sort();
    EXPECT_EQ(anywhere, (QStringList{QStringLiteral("0001000001"), QStringLiteral("0001000003")}));
    // As a wildcard this would match all nine rows; as text it is found in 50%off alone.
    EXPECT_EQ(names(find(QStringLiteral("%"), {}, Match::Anywhere)), QStringList{QStringLiteral("0001000006")});
    // In table order.
    EXPECT_EQ(names(find(QStringLiteral("b"), u(kKindCustomer), Match::Anywhere)),
              (QStringList{QStringLiteral("0001000002"), QStringLiteral("0001000008"), QStringLiteral("0001000009")}));
    // Checks the remaining fields of a pick on a text that just one search code, bkh, begins with.
    const auto picks = find(QStringLiteral("bk"), {}, Match::Beginning);
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks.first().name, QStringLiteral("丙客户"));
    EXPECT_EQ(picks.first().kind, u(kKindCustomer));
}

TEST_F(CounterpartyListTest, AddModeKey)
{
    // The text zj in place of a code asks for a new card; an ordinary code does not.
    EXPECT_TRUE(is_add_mode_key(QStringLiteral("zj")));
    EXPECT_FALSE(is_add_mode_key(QStringLiteral("0001000001")));
}

// ---- delete ----------------------------------------------------------------

TEST_F(CounterpartyTest, DeleteRemovesTheRowsOfTheCode)
{
    addRow(QStringLiteral("0001000001"), QStringLiteral("甲"), QStringLiteral("j"), u(kKindSupplier));
    addRow(QStringLiteral("0001000002"), QStringLiteral("乙"), QStringLiteral("y"), u(kKindSupplier));
    // A blank code is told apart from an unknown one: the first asks for a selection, the second
    // reports that nothing was found.
    EXPECT_EQ(delete_counterparty(conn(), QStringLiteral("   ")).text, QString::fromUtf8(kSelectBeforeDelete));
    EXPECT_EQ(delete_counterparty(conn(), QStringLiteral("0001000009")).kind, db::Outcome::Kind::NotFound);
    // The whole text is treated as one code that matches no row. The count of 2 below shows that
    // its second half was not run as a statement.
    EXPECT_EQ(delete_counterparty(conn(), QStringLiteral("0001'; delete from t_yhda; --")).kind,
              db::Outcome::Kind::NotFound);
    EXPECT_EQ(count(QStringLiteral("select * from t_yhda")), 2);

    EXPECT_TRUE(delete_counterparty(conn(), QStringLiteral(" 0001000001 ")).ok());
    EXPECT_EQ(count(QStringLiteral("select * from t_yhda")), 1);
    EXPECT_EQ(count(QStringLiteral("select * from t_yhda where 用户编码='0001000002'")), 1);
}

TEST_F(CounterpartyTest, DeleteRefusedWhileADocumentNamesThePartner)
{
    // Walks through the whole table of name links, so a link added to kNameLinks is tested without
    // touching this loop.
    for (const NameLink &link : kNameLinks) {
        const QString table = QString::fromUtf8(link.table);
        SCOPED_TRACE(table.toStdString());
        // The previous round leaves the refused partner in the table; without this, its code would
        // be stored twice.
        conn().execute(QStringLiteral("delete from t_yhda"));
        addRow(QStringLiteral("0001000001"), QStringLiteral("华东钢铁"), QStringLiteral("hd"), u(kKindSupplier));
        addRow(QStringLiteral("0001000002"), QStringLiteral("无单据"), QStringLiteral("wd"), u(kKindSupplier));
        addDocument(table, QString::fromUtf8(link.column), QStringLiteral("华东钢铁"));

        const db::Outcome r = delete_counterparty(conn(), QStringLiteral("0001000001"));
        EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
        // The value of this refusal is the number of documents found, and the message is built
        // from the partner name, the document's label and that number.
        EXPECT_EQ(r.value.toInt(), 1);
        EXPECT_EQ(r.text, in_use_message(QStringLiteral("华东钢铁"), QString::fromUtf8(link.document), 1));
        EXPECT_EQ(count(QStringLiteral("select * from t_yhda where 用户编码='0001000001'")), 1);

        // Unrelated partners still go.
        EXPECT_TRUE(delete_counterparty(conn(), QStringLiteral("0001000002")).ok());
        // The next round stores the same partner name again. A document left over from this round
        // would still name it and could turn up in the next message.
        conn().execute(QStringLiteral("delete from \"%1\"").arg(table));
    }
}

// Documents refer to partners by name, not by code. While a second row has the same name the first
// may go, because the document still finds its partner; the last row with that name is refused.
TEST_F(CounterpartyTest, DeleteAllowedWhileAnotherRowKeepsTheName)
{
    addRow(QStringLiteral("0001000001"), QStringLiteral("华东钢铁"), QStringLiteral("hd"), u(kKindSupplier));
    addRow(QStringLiteral("0001000002"), QStringLiteral("华东钢铁"), QStringLiteral("hd"), u(kKindSupplier));
    addDocument(QStringLiteral("sksj"), QStringLiteral("付款单位名称"), QStringLiteral("华东钢铁"));
    EXPECT_TRUE(delete_counterparty(conn(), QStringLiteral("0001000001")).ok());
    EXPECT_EQ(delete_counterparty(conn(), QStringLiteral("0001000002")).kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(count(QStringLiteral("select * from t_yhda")), 1);
}

// Needs no account set, since the question is built from the code alone; the blanks around the
// code are dropped.
TEST(CounterpartyTexts, Questions)
{
    EXPECT_EQ(delete_question(QStringLiteral(" 0001000001 ")),
              QStringLiteral("系统将删除0001000001如果此用户已发生了单据，请不要删除,是否要继续?"));
}

} // namespace
