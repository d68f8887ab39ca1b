// The registry editors' writes and the invoice register's lookup.
#include "querytools_fixture.h"

#include "querytools/invoicelookup.h"
#include "querytools/queries.h"
#include "querytools/registry.h"
#include "querytools/texts.h"

#include "db/error.h"
#include "db/like.h"

using namespace querytools;
using namespace querytoolstest;

namespace {

// Saves query tables and their field lists, searches invoices and offers system tables as sources,
// and checks both the returned outcome and what the database then holds. A table's entry in g_ttn
// and its fields in g_jfn share one number, and adhoc_query starts from that number, so entries
// can also be planted directly. Within a test later checks build on rows that earlier steps left.
// tableRow reads an entry straight from g_ttn, past the editor, and gives an empty list for an
// unknown number.
QStringList tableRow(db::Connection &c, int number)
{
    const db::QueryRows rows =
        db::query_rows(c, u8("select c_tname, c_tcode, c_tfname from g_ttn where i_id=?"), {number});
    return rows.empty() ? QStringList{} : QStringList{rows.rows.first().value(0).toString(), rows.rows.first().value(1).toString(),
                                                      rows.rows.first().value(2).toString()};
}

// The first entry is typed with blanks around each part, and tableRow later finds them trimmed. A
// number must be given, still free and in range: 0 and 40000 both fall outside.
TEST_F(QueryToolsTest, TheTableEditorAddsNewNumbersAndRenamesRegisteredOnes)
{
    using Kind = db::Outcome::Kind;
    const struct {
        TableEntry typed;
        Kind kind;
        const char *text;
    } saves[] = {
        {{u8(" 3 "), u8(" 发票 "), u8(" cw_fp_jh "), u8(" 发票号 ")}, Kind::Done, kOk},
        {{u8("3"), u8("别的"), u8("c_xs"), {}}, Kind::Refused, ""},    // registered already: nothing, silently
        {{{}, u8("x"), u8("c_jh"), {}}, Kind::Refused, ""},            // no number: nothing happens
        {{u8("abc"), u8("x"), u8("c_jh"), {}}, Kind::Refused, kBadTableNumber},
        {{u8("0"), u8("x"), u8("c_jh"), {}}, Kind::Refused, kBadTableNumber},
        {{u8("40000"), u8("x"), u8("c_jh"), {}}, Kind::Refused, kBadTableNumber},
        {{u8("4"), u8("x"), u8("c_jh where 1=1"), {}}, Kind::Refused, nullptr},
        {{u8("4"), u8("x"), u8("no_such_table"), {}}, Kind::Refused, nullptr},
    };
    for (const auto &s : saves) {
        SCOPED_TRACE(s.typed.number.toStdString() + " " + s.typed.source.toStdString());
        const db::Outcome out = save_table(conn(), s.typed);
        EXPECT_EQ(out.kind, s.kind);
        // A null text in the list above stands for kNoSuchSource filled in with the trimmed
        // source. A name with a where clause tacked on is reported just like a table that does not
        // exist.
        EXPECT_EQ(out.text, s.text ? u8(s.text) : u8(kNoSuchSource).arg(s.typed.source.trimmed()));
    }
    EXPECT_EQ(tableRow(conn(), 3), (QStringList{u8("发票"), u8("cw_fp_jh"), u8("发票号")}));
    EXPECT_EQ(count(u8("select * from g_ttn")), 3);

    // The source is accepted in capitals and stored as typed, while the empty field text replaces
    // 发票号: a change overwrites the whole entry.
    EXPECT_EQ(change_table(conn(), {u8("3"), u8("发票登记"), u8("CW_FP_JH"), {}}).text, u8(kOk));
    EXPECT_EQ(tableRow(conn(), 3), (QStringList{u8("发票登记"), u8("CW_FP_JH"), QString()}));
    const db::Outcome missing = change_table(conn(), {u8("9"), u8("x"), u8("c_jh"), {}});
    EXPECT_EQ(missing.kind, Kind::NotFound);
    EXPECT_EQ(missing.text, QString());
    // Two desks cannot register one number, whatever they checked before.
    EXPECT_THROW(conn().execute(u8("insert into g_ttn (i_id, c_tcode) values (3, 'c_jh')")), db::Error);
}

TEST_F(QueryToolsTest, TheFieldEditorReplacesAListWholeOrNotAtAll)
{
    const QStringList sourceColumns = [&] {
        QStringList out;
        for (const SourceColumn &c : source_columns(conn(), u8("cw_fp_jh")))
            out << c.name;
        return out;
    }();
    EXPECT_EQ(sourceColumns.mid(1, 3), (QStringList{u8("发票号"), u8("发票项目"), u8("机构名称")}));
    EXPECT_THROW(source_columns(conn(), u8("cw_fp_jh where 1=1")), db::Error);

    const QStringList chosen{u8(" 发票号 "), u8("机构名称"), u8("发票号")};
    const db::Outcome saved = save_columns(conn(), 1, chosen);
    EXPECT_EQ(saved.text, u8(kOk));
    EXPECT_EQ(saved.title, u8(kColumnsSavedTitle));
    // In the order given, a column chosen twice registered twice.
    EXPECT_EQ(registered_columns(conn(), 1), (QStringList{u8("发票号"), u8("机构名称"), u8("发票号")}));
    EXPECT_EQ(registered_widths(conn(), 1), QList<int>{});
    EXPECT_EQ(save_columns(conn(), 1, {}).kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(registered_columns(conn(), 1).size(), 3);

    // A failed insert leaves the list that was there.
    refuse(u8("before insert"), u8("g_jfn"), u8("磁盘已满"));
    // With inserts into g_jfn made to fail, replacing three columns by one must also undo any
    // removal of the old ones. The database error comes back as a Failed outcome, not as an
    // exception.
    const db::Outcome failed = save_columns(conn(), 1, {u8("进货号")});
    EXPECT_EQ(failed.kind, db::Outcome::Kind::Failed);
    EXPECT_TRUE(failed.driverWords.contains(u8("磁盘已满"))) << failed.driverWords.toStdString();
    allow(u8("g_jfn"));
    EXPECT_EQ(registered_columns(conn(), 1), (QStringList{u8("发票号"), u8("机构名称"), u8("发票号")}));
    EXPECT_EQ(registered_columns(conn(), 2).size(), 14);
}

TEST_F(QueryToolsTest, TheInvoiceLookupTakesTypedTextAsText)
{
    const auto numbers = [](const db::QueryRows &rows) { return column(rows, u8("发票号")); };
    // The fixture enters 1x7 before 105, so this order comes from sorting by number.
    EXPECT_EQ(numbers(organisation_invoices(conn(), u8(" 一分公司 "))), (QStringList{u8("105"), u8("1x7")}));
    const struct {
        const char *number, *name;
        QStringList found;
    } searches[] = {
        {"%", "", {u8("%5")}},
        {"_", "", {u8("_7")}},
        {"'", "", {u8("'Q1")}},
        {"1", "", {u8("105"), u8("1x7"), u8("105")}},
        {"1", "一分", {u8("1x7"), u8("105")}},
        // A box of blanks counts as filled but asks for nothing: every numbered row with an organisation.
        {" ", "", {u8("'Q1"), u8("%5"), u8("_7"), u8("105"), u8("1x7"), u8("105")}},
        {"", " 总公司 ", {u8("'Q1"), u8("%5"), u8("_7"), u8("105")}},
        // Both empty: every row with an organisation, by number.
        {"", "", {QString(), u8("%5"), u8("'Q1"), u8("105"), u8("105"), u8("1x7"), u8("_7")}},
    };
    // With something in either box the rows come in the order they were entered, so 1 finds 105,
    // 1x7, 105. With both empty they are sorted by number, the null number first. Row 9 has no
    // organisation and is not found by these searches; the null number shows up only when both
    // boxes are empty.
    for (const auto &s : searches) {
        SCOPED_TRACE(std::string(s.number) + "|" + s.name);
        EXPECT_EQ(numbers(invoices_beginning(conn(), u8(s.number), u8(s.name))), s.found);
    }
    // Enter: exactly the number, in every organisation.
    EXPECT_EQ(column(invoices_numbered(conn(), u8(" 105 ")), u8("机构名称")), (QStringList{u8("总公司"), u8("一分公司")}));
    EXPECT_TRUE(invoices_numbered(conn(), u8("%")).empty());
    EXPECT_THROW(invoices_beginning(conn(), u8("a") + QChar(u'\0'), {}), db::Error);
    // The pick list matches the search code from its start, % and _ as text.
    EXPECT_EQ(counterparty_names(conn(), u8("%")), QStringList{u8("百分户")});
    EXPECT_EQ(counterparty_names(conn(), u8("_")), QStringList{u8("下划户")});
    // The code %p holds a p as well, but does not start with it.
    EXPECT_EQ(counterparty_names(conn(), u8("p")), QStringList{u8("普通户")});
}

} // namespace

namespace {

// Each source is tried three ways: registering it, listing its columns and querying an entry that
// already names it. Each refusal has to hold on its own, since a row in g_ttn need not have come
// through save_table.
TEST_F(QueryToolsTest, StaffRightsLogSettingsAndCountersAreNeverQueried)
{
    // Both views read t_rybm and differ in their name and second column. The one that shows 人员暗码
    // is refused below and the other accepted, so reading that table is not by itself a reason to
    // refuse a view.
    conn().execute(u8("create view v_staff_secret as select login, 人员暗码 from t_rybm"));
    conn().execute(u8("create view v_staff_names as select login, 人员名称 from t_rybm"));
    int number = 10;
    for (const char *source : {"t_rybm", "T_RYBM", "x_quanxian", "x_group", "x_ryquanxian", "rz", "x_sys", "x_sysmenu",
                               "xh", "g_ttn", "g_jfn", "v_staff_secret"}) {
        SCOPED_TRACE(source);
        // Numbers run from 11 upward, clear of the registry's 1 and 2. The same number is inserted
        // directly a few lines on, which works only because the refused save left it free.
        const db::Outcome saved = save_table(conn(), {QString::number(++number), u8("x"), u8(source), {}});
        EXPECT_EQ(saved.kind, db::Outcome::Kind::Refused);
        EXPECT_TRUE(saved.text.startsWith(u8("表名“"))) << saved.text.toStdString();
        EXPECT_TRUE(saved.text.endsWith(u8("”是系统的表，不能用于查询！"))) << saved.text.toStdString();
        EXPECT_THROW(source_columns(conn(), u8(source)), db::Error);
        // Registered behind the editor's back, by an older program: still refused.
        conn().execute(u8("insert into g_ttn (i_id, c_tname, c_tcode) values (?, 'x', ?)"), {number, u8(source)});
        // The entry gets a field, so that an empty field list cannot be the reason for the
        // refusal.
        conn().execute(u8("insert into g_jfn (i_id, cfname) values (?, 'login')"), {number});
        const QueryOutcome listed = adhoc_query(conn(), number, {});
        EXPECT_EQ(listed.kind, db::Outcome::Kind::Refused);
        EXPECT_TRUE(listed.rows.rows.isEmpty());
    }
    // A view of business columns of the same table is a source like any other.
    EXPECT_EQ(save_table(conn(), {u8("99"), u8("人员"), u8("v_staff_names"), {}}).kind, db::Outcome::Kind::Done);
}

} // namespace
