/*
 * Checks the four-segment code trees of products and user classes: building the tree, proposing
 * the code of a new child and saving a node. The tree builder is compared with a slower reference
 * that runs one query per node, and sql_like with SQLite itself, so both have an independent
 * measure. A code such as 01.01.000.0000 gets its level from its trailing zero segments, whose
 * widths come from a CodeScheme. Most cases fill their table directly and empty it first, because
 * the rounds of a loop share one database.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/recordset.h"
#include "masterdata/codetree.h"
#include "masterdata/orgunits.h"
#include "masterdata/staff.h"
#include "masterdata/warehouses.h"
#include "masterdata/yhdagroup.h"
#include "shell/appstate.h"

#include <gtest/gtest.h>

using namespace masterdata;
using shell::app;

namespace {

class CodeTreeTest : public testsupport::AccountSetTest {
protected:
    // Inserts past save_code_node, so tests can store padded, malformed or duplicate rows that the
    // save would trim or refuse. The table name is concatenated because SQL cannot bind an
    // identifier; the values are bound.
    void addRow(CodeTable t, const QString &code, const QString &name)
    {
        conn().execute(QStringLiteral("insert into ") + code_table_name(t) + QStringLiteral(" (编码, 名称) values (?, ?)"),
                       {code, name});
    }
    void clear(CodeTable t) { conn().execute(QStringLiteral("delete from ") + code_table_name(t)); }

    // The tree as the window's per-node queries build it, one SQL query per
    // node: the reference the one-read builder must equal.
    CodeTreeNode referenceTree(const CodeScheme &s)
    {
        const QString t = code_table_name(s.table);
        QString z[4];
        for (int i = 0; i < 4; ++i)
            z[i] = zero_segment(s.widths[i]);
        // With widths 2, 2, 3, 4 this is .00.000.0000, the ending that marks a level-1 code.
        const QString tail = "." + z[1] + "." + z[2] + "." + z[3];
        CodeTreeNode root{code_root_text(s.table), 0, {}, {}};
        // Reads the whole result into a vector and closes the recordset before returning, so no
        // query is open while the nested ones run. Sorting by id keeps siblings in the order they
        // were inserted, an order the builder must reproduce.
        auto rows = [&](const QString &where, const QVariantList &params) {
            db::Recordset rs;
            rs.open("select trim(编码) as c, trim(名称) as n from " + t + " where " + where + " order by id", conn(),
                    db::Recordset::Lock::ReadOnly, params);
            std::vector<std::pair<QString, QString>> out;
            for (; !rs.eof(); rs.moveNext())
                out.emplace_back(rs.text("c"), rs.text("n"));
            rs.close();
            return out;
        };
        // The product pattern also ends in a wildcard, so 01.00.000.00009 still counts as level 1
        // there; a user class code has to end with the zero tail.
        const QString l1 = s.table == CodeTable::Product ? QString("%" + tail + "%") : QString("%" + tail);
        for (const auto &[c1, n1] : rows("trim(编码) like ?", {l1})) {
            root.children.push_back({n1, 1, {}, {}});
            // The reference stays valid because nothing more is added to root.children until the
            // next pass, which takes a new one. The same holds for b and c below.
            auto &a = root.children.back();
            const QString p1 = c1.left(s.widths[0]);
            // For parent 01 this selects 01.%.000.0000 except 01.00.000.0000. Without the
            // exclusion the parent would turn up among its own children, since its zero segment
            // fits the wildcard as well.
            for (const auto &[c2, n2] : rows("trim(编码) like ? and trim(编码) not like ?",
                                             {QString(p1 + ".%." + z[2] + "." + z[3]), QString(p1 + tail)})) {
                a.children.push_back({n2, 2, {}, {}});
                auto &b = a.children.back();
                // The extra 1 is the dot between the segments: 2 + 2 + 1 = 5 characters give
                // 01.01.
                const QString p2 = c2.left(s.widths[0] + s.widths[1] + 1);
                for (const auto &[c3, n3] : rows("trim(编码) like ? and trim(编码) not like ?",
                                                 {QString(p2 + ".%." + z[3]), QString(p2 + "." + z[2] + "." + z[3])})) {
                    b.children.push_back({n3, 3, {}, {}});
                    auto &c = b.children.back();
                    // Two dots this time: 2 + 2 + 3 + 2 = 9 characters give 01.01.001.
                    const QString p3 = c3.left(s.widths[0] + s.widths[1] + s.widths[2] + 2);
                    for (const auto &[c4, n4] :
                         rows("trim(编码) like ? and trim(编码) not like ?", {QString(p3 + ".%"), QString(p3 + "." + z[3])}))
                        c.children.push_back({n4, 4, {}, {}});
                }
            }
        }
        return root;
    }
};

// Writes the tree depth first, two blanks of indent per level, so one string comparison covers
// nesting, sibling order, names and levels, and a failure prints both trees readably. Codes are
// not part of the text, so rows can be told apart only by distinct names.
QString dump(const CodeTreeNode &n, int depth = 0)
{
    QString s = QString(depth * 2, ' ') + n.name + "#" + QString::number(n.level) + "\n";
    for (const auto &c : n.children)
        s += dump(c, depth + 1);
    return s;
}

// SQLite's own answer is the expected value, so the table holds no results. The cases cover letter
// case (1A against 1a), a backslash that is an ordinary character without an ESCAPE clause, an
// underscore that needs exactly one character and so fails on empty text, and an underscore
// standing for one Chinese character.
TEST_F(CodeTreeTest, LikeMatchesSQLite)
{
    const std::pair<const char *, const char *> cases[] = {
        {"01.00.000.0000", "%.00.000.0000%"}, {"01.00.000.0000x", "%.00.000.0000%"},
        {"01.00.000.0000x", "%.00.000.0000"}, {"01.01.000.0000", "01.%.000.0000"},
        {"01.01.000.0000", "01.00.000.0000"}, {"1A.01", "1a._1"},
        {"", "%"},                            {"", "_"},
        {"abc", "a%c%"},                      {"a.b.c", "a.%.%"},
        {"a%b", "a\\%b"},                     {"01.01.001.0001", "01.01.001.%"},
        {"钢材01", "钢_01"},                   {"xx", "x"},
    };
    for (const auto &[text, pattern] : cases) {
        SCOPED_TRACE(std::string(text) + " like " + pattern);
        const bool sqlite = conn().scalar("select ? like ?", {QString::fromUtf8(text), QString::fromUtf8(pattern)}).toBool();
        EXPECT_EQ(sql_like(QString::fromUtf8(text), QString::fromUtf8(pattern)), sqlite);
    }
}

TEST_F(CodeTreeTest, TreeByLevelsEqualsThePerNodeQueries)
{
    struct Scheme {
        CodeTable table;
        std::array<qint16, 4> widths;
    } schemes[] = {
        {CodeTable::Product, {2, 2, 3, 4}},
        {CodeTable::UserClass, {2, 2, 3, 4}},
        {CodeTable::Product, {1, 1, 1, 1}},
    };
    for (const Scheme &sc : schemes) {
        SCOPED_TRACE(code_table_name(sc.table).toStdString() + " " + std::to_string(sc.widths[0]));
        const CodeScheme s{sc.table, sc.widths};
        // The product table is used by two of the schemes, so rows left from the first would mix
        // with codes of other widths.
        clear(sc.table);
        QString z[4];
        for (int i = 0; i < 4; ++i)
            z[i] = zero_segment(sc.widths[i]);
        // Pads to the segment's width: number 1 in segment 2 becomes 001 when that width is 3.
        auto seg = [&](int i, int n) { return QStringLiteral("%1").arg(n, sc.widths[i], 10, QLatin1Char('0')); };
        // A zero argument stands for the zero segment, so code(1, 1, 0, 0) is 01.01.000.0000 with
        // the usual widths.
        auto code = [&](int a, int b, int c, int d) -> QString {
            return seg(0, a) + "." + (b ? seg(1, b) : z[1]) + "." + (c ? seg(2, c) : z[2]) + "." + (d ? seg(3, d) : z[3]);
        };
        int k = 0;
        // The running number gives each row its own name, which lets the dump show exactly which
        // row landed where.
        auto add = [&](const QString &c) { addRow(sc.table, c, "n" + QString::number(++k)); };
        add(code(1, 0, 0, 0));
        add(code(1, 1, 0, 0));
        add(code(1, 1, 1, 0));
        add(code(1, 1, 1, 1));
        add(code(1, 1, 1, 2));
        add(code(2, 0, 0, 0));
        add(code(1, 2, 0, 0));
        // The code is 02.01.001.0000, but no 02.01.000.0000 is stored, so the walk down from 02
        // never reaches it.
        add(code(2, 1, 1, 0));           // parent level 2 missing: not shown
        add(code(3, 1, 0, 0));           // parent level 1 missing
        add(" " + code(4, 0, 0, 0) + " "); // blanks around a stored code
        // For products this makes a second level-1 node with prefix 01, and the children of 01
        // appear under both. For user classes the row matches nothing.
        add(code(1, 0, 0, 0) + "9");      // level-1 shape inside a longer text
        add("");                          // no proposal behind the save
        add("1.1");                       // fits no shape
        // The wildcard also crosses dots: 01.01.001.0000.5 fits 01.01.001.% and is not the
        // excluded parent code, so the reference lists it at level 4.
        add(code(1, 1, 1, 0) + ".5");     // too many segments
        // The underscore is in the stored text, not in a pattern, so it must not pass for the 0 of
        // parent 01.
        add(QString(code(1, 2, 0, 0)).replace(0, 1, "_")); // a wildcard in a stored code
        // A null code makes the LIKE test null as well, so the reference never selects this row;
        // the builder has to leave it out too.
        conn().execute("insert into " + code_table_name(sc.table) + " (名称) values ('null code')");
        const CodeTreeNode built = build_code_tree(conn(), s);
        EXPECT_EQ(dump(built), dump(referenceTree(s)));
        // Guards the comparison above against passing on two bare roots.
        EXPECT_GE(built.children.size(), 2u);
    }
}

TEST_F(CodeTreeTest, ShapeOfASmallProductTree)
{
    const CodeScheme s{CodeTable::Product, {2, 2, 3, 4}};
    EXPECT_EQ(dump(build_code_tree(conn(), s)), "产品#0\n"); // empty table: the root alone
    addRow(CodeTable::Product, "01.00.000.0000", "钢材");
    addRow(CodeTable::Product, "01.01.000.0000", "板材");
    addRow(CodeTable::Product, "01.01.001.0000", "冷轧板");
    addRow(CodeTable::Product, "01.01.001.0001", "冷轧板1.0");
    addRow(CodeTable::Product, "02.00.000.0000", "有色");
    // No 03.00.000.0000 is stored, so this node has no parent to hang from and is absent from the
    // expected text.
    addRow(CodeTable::Product, "03.01.000.0000", "孤儿");
    EXPECT_EQ(dump(build_code_tree(conn(), s)),
              "产品#0\n  钢材#1\n    板材#2\n      冷轧板#3\n        冷轧板1.0#4\n  有色#1\n");
}

// The proposal keeps the selected node's segments and puts the number of its direct children plus
// one into the next segment. In the gap case the children 01, 02 and 04 make three, so the result
// is 04, not the first gap 03 and not 05, one past the highest.
TEST_F(CodeTreeTest, ChildCodeProposals)
{
    struct Row {
        const char *code, *name;
    };
    struct Case {
        const char *what;
        CodeTable table;
        std::array<qint16, 4> widths;
        std::vector<Row> rows;
        // The node is chosen by its name, as the tree shows it, not by its code. The root text of
        // the table stands for level 0 and wins over a stored row of the same name.
        const char *selected;
        // NameNotUnique also covers a name that is not found at all, and an empty code is reported
        // as FirstSegmentZero.
        ProposalOutcome outcome;
        const char *code;
        // True only where a level-3 node is selected, because its child fills the last segment:
        // 01.01.001.0000 leads to 01.01.001.0001.
        bool childIsFinal;
        // Rows that carry the selected name. It is 0 for the root, which is recognised by its
        // text, so 0 alone does not mean failure; the outcome decides.
        int rowsFound;
    } cases[] = {
        {"empty table, root", CodeTable::Product, {2, 2, 3, 4}, {}, "产品", ProposalOutcome::Proposed,
         "01.00.000.0000", false, 0},
        {"root with blanks around the text", CodeTable::Product, {2, 2, 3, 4}, {{"01.00.000.0000", "钢材"}}, " 产品 ",
         ProposalOutcome::Proposed, "02.00.000.0000", false, 0},
        {"root counts only level-1 codes", CodeTable::Product, {2, 2, 3, 4},
         {{"01.00.000.0000", "钢材"}, {"01.01.000.0000", "板材"}, {"02.00.000.0000", "有色"}}, "产品",
         ProposalOutcome::Proposed, "03.00.000.0000", false, 0},
        {"level 1, gaps are not filled", CodeTable::Product, {2, 2, 3, 4},
         {{"01.00.000.0000", "钢材"}, {"01.01.000.0000", "a"}, {"01.02.000.0000", "b"}, {"01.04.000.0000", "c"}},
         "钢材", ProposalOutcome::Proposed, "01.04.000.0000", false, 1},
        {"level 2", CodeTable::Product, {2, 2, 3, 4},
         {{"01.00.000.0000", "钢材"}, {"01.01.000.0000", "板材"}, {"01.01.001.0000", "冷轧"}}, "板材",
         ProposalOutcome::Proposed, "01.01.002.0000", false, 1},
        {"level 3: the child is a final product", CodeTable::Product, {2, 2, 3, 4},
         {{"01.01.001.0000", "冷轧"}}, "冷轧", ProposalOutcome::Proposed, "01.01.001.0001", true, 1},
        {"final product: no proposal", CodeTable::Product, {2, 2, 3, 4}, {{"01.01.001.0001", "冷轧1.0"}}, "冷轧1.0",
         ProposalOutcome::FinalNode, "", false, 1},
        {"first segment zero", CodeTable::Product, {2, 2, 3, 4}, {{"00.01.000.0000", "怪"}}, "怪",
         ProposalOutcome::FirstSegmentZero, "", false, 1},
        {"empty code", CodeTable::Product, {2, 2, 3, 4}, {{"", "无码"}}, "无码", ProposalOutcome::FirstSegmentZero, "",
         false, 1},
        {"unknown name", CodeTable::Product, {2, 2, 3, 4}, {{"01.00.000.0000", "钢材"}}, "铜",
         ProposalOutcome::NameNotUnique, "", false, 0},
        {"a name with a quote is just a name", CodeTable::Product, {2, 2, 3, 4}, {{"05.00.000.0000", "O'Neil"}},
         "O'Neil", ProposalOutcome::Proposed, "05.01.000.0000", false, 1},
        {"a row named like the root is the root", CodeTable::Product, {2, 2, 3, 4}, {{"01.01.000.0000", "产品"}},
         "产品", ProposalOutcome::Proposed, "01.00.000.0000", false, 0},
        {"other widths", CodeTable::Product, {3, 1, 2, 5}, {{"007.0.00.00000", "七"}}, "七",
         ProposalOutcome::Proposed, "007.1.00.00000", false, 1},
        {"class tree, root", CodeTable::UserClass, {3, 3, 3, 3}, {}, "用户", ProposalOutcome::Proposed,
         "001.000.000.000", false, 0},
        {"class tree, level 3", CodeTable::UserClass, {2, 2, 3, 4},
         {{"01.01.001.0000", "华东"}, {"01.01.001.0001", "南京"}}, "华东", ProposalOutcome::Proposed,
         "01.01.001.0002", true, 1},
        {"class tree, the product root is a name", CodeTable::UserClass, {2, 2, 3, 4}, {}, "产品",
         ProposalOutcome::NameNotUnique, "", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Children are counted from the table, so rows of an earlier case would shift the proposed
        // number.
        clear(c.table);
        for (const Row &r : c.rows)
            addRow(c.table, QString::fromUtf8(r.code), QString::fromUtf8(r.name));
        const ChildCodeProposal p = propose_child_code(conn(), {c.table, c.widths}, QString::fromUtf8(c.selected));
        EXPECT_EQ(p.outcome, c.outcome);
        EXPECT_EQ(p.code, QString::fromUtf8(c.code));
        EXPECT_EQ(p.childIsFinal, c.childIsFinal);
        EXPECT_EQ(p.rowsFound, c.rowsFound);
    }
}

// The width is a minimum, not a limit: 99 children give number 100, which is written in full
// although the segment normally has two digits.
TEST_F(CodeTreeTest, HundredthChildOfATwoDigitSegmentHasThreeDigits)
{
    addRow(CodeTable::Product, "02.00.000.0000", "有色");
    for (int i = 1; i <= 99; ++i)
        addRow(CodeTable::Product, QStringLiteral("02.%1.000.0000").arg(i, 2, 10, QLatin1Char('0')), "c" + QString::number(i));
    const ChildCodeProposal p = propose_child_code(conn(), {CodeTable::Product, {2, 2, 3, 4}}, "有色");
    EXPECT_EQ(p.code, "02.100.000.0000");
}

TEST_F(CodeTreeTest, ProgramWideWidthsDriveTheSchemes)
{
    // The two sets of widths differ so that a scheme reading the other one's setting would propose
    // a code of the wrong shape.
    app().productWidths = {2, 2, 3, 4};
    app().userClassWidths = {3, 3, 3, 3};
    EXPECT_EQ(propose_child_code(conn(), product_scheme(), "产品").code, "01.00.000.0000");
    EXPECT_EQ(propose_child_code(conn(), user_class_scheme(), "用户").code, "001.000.000.000");
    EXPECT_EQ(product_scheme().table, CodeTable::Product);
    EXPECT_EQ(user_class_scheme().table, CodeTable::UserClass);
}

// A product needs both name and mnemonic, a user class only the name. The code may be empty in
// either tree, because a node can be saved without a proposal. The final flag ends up in 属性 as 1,
// otherwise the column holds 0.
TEST_F(CodeTreeTest, SaveRules)
{
    struct Case {
        const char *what;
        CodeTable table;
        const char *code, *name, *jc;
        bool isFinal;
        db::Outcome::Kind kind;
        QVariant storedAttribute; // invalid: no row
    } cases[] = {
        {"product", CodeTable::Product, " 01.01.001.0001 ", " 冷轧板 ", " lzb ", true, db::Outcome::Kind::Done, 1},
        {"category keeps the default", CodeTable::Product, "01.00.000.0000", "钢材", "gc", false,
         db::Outcome::Kind::Done, 0},
        {"product without mnemonic", CodeTable::Product, "01.00.000.0000", "钢材", "", false, db::Outcome::Kind::Refused,
         {}},
        {"product without name", CodeTable::Product, "01.00.000.0000", "", "gc", false, db::Outcome::Kind::Refused, {}},
        {"class without mnemonic", CodeTable::UserClass, "01.00.000.0000", "华东", "", false, db::Outcome::Kind::Done,
         0},
        {"class without name", CodeTable::UserClass, "01.00.000.0000", "", "hd", false, db::Outcome::Kind::Refused, {}},
        {"class marked final", CodeTable::UserClass, "01.00.000.0000", "华东", "hd", true, db::Outcome::Kind::Done, 1},
        {"no proposal: empty code", CodeTable::Product, "", "无码", "wm", false, db::Outcome::Kind::Done, 0},
        {"a quote is stored as typed", CodeTable::Product, "", "O'Neil", "o'n", false, db::Outcome::Kind::Done, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clear(c.table);
        const QString name = QString::fromUtf8(c.name);
        const db::Outcome r = save_code_node(conn(), c.table, QString::fromUtf8(c.code), name,
                                             QString::fromUtf8(c.jc), c.isFinal);
        EXPECT_EQ(r.kind, c.kind);
        const QString t = code_table_name(c.table);
        // A refused save must leave the table empty, and there is no row to compare after that.
        if (!c.storedAttribute.isValid()) {
            EXPECT_EQ(count("select * from " + t), 0);
            continue;
        }
        db::Recordset rs;
        rs.open("select 编码, 名称, jc, 属性 from " + t, conn());
        // Stops the test here if the row is absent or doubled, since the reads below need a
        // current row.
        ASSERT_EQ(rs.recordCount(), 1);
        EXPECT_EQ(rs.text("编码"), QString::fromUtf8(c.code).trimmed());
        EXPECT_EQ(rs.text("名称"), name.trimmed());
        EXPECT_EQ(rs.text("jc"), QString::fromUtf8(c.jc).trimmed());
        // Both sides go through toInt, so the check does not depend on the type in which the
        // column comes back.
        EXPECT_EQ(rs.value("属性").toInt(), c.storedAttribute.toInt());
        // A transaction left open would carry over into the next case, which uses the same
        // connection.
        EXPECT_FALSE(conn().inTransaction());
    }
}

TEST_F(CodeTreeTest, DuplicateNamesAreRefusedInBothTrees)
{
    for (CodeTable t : {CodeTable::Product, CodeTable::UserClass}) {
        SCOPED_TRACE(code_table_name(t).toStdString());
        addRow(t, "01.00.000.0000", "钢材");
        // Same name after trimming.
        EXPECT_EQ(save_code_node(conn(), t, "02.00.000.0000", " 钢材 ", "gc", false).text,
                  QString::fromUtf8(kDuplicateNodeName));
        addRow(t, "03.00.000.0000", "有色");
        EXPECT_EQ(save_code_node(conn(), t, "04.00.000.0000", "有色", "ys", false).text,
                  QString::fromUtf8(kDuplicateNodeName));
        // Only the two rows inserted directly are there, so neither refused save wrote anything.
        EXPECT_EQ(count("select * from " + code_table_name(t)), 2);
        EXPECT_FALSE(conn().inTransaction());
        // A duplicate code is the proposal's known limit, not refused.
        EXPECT_EQ(save_code_node(conn(), t, "01.00.000.0000", "铜", "t", false).kind, db::Outcome::Kind::Done);
    }
}

TEST_F(CodeTreeTest, FailedSaveWritesNothing)
{
    // Makes the database reject inserts into pc_cp, so the save passes its own rules and fails
    // only at the write. That is why Failed is expected here and not the Refused of a broken rule.
    refuse("before insert", "pc_cp", "refused");
    const db::Outcome r = save_code_node(conn(), CodeTable::Product, "01.00.000.0000", "钢材", "gc", false);
    EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(r.text, QString::fromUtf8(kProductNotSaved));
    // The user's message and the database's own words are kept apart: text holds the fixed
    // sentence, dbWords the reason given by the database.
    EXPECT_FALSE(r.dbWords.isEmpty());
    EXPECT_EQ(count("select * from pc_cp"), 0);
    EXPECT_FALSE(conn().inTransaction());
}

// Each right constant must match exactly one row of x_quanxian. A mistyped code compiles without
// complaint and would show only here, as a count of 0.
TEST_F(CodeTreeTest, RightCodesAreInTheCatalogue)
{
    for (const char *code : {kRightProductSave, kRightUserClassSave, kRightStaffAdd, kRightStaffModify, kRightOrgAdd,
                             kRightOrgModify, kRightBasicData, kRightCardSave, kRightCardModify, kRightCardExport}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(count("select * from x_quanxian where 编号=?", {QString::fromLatin1(code)}), 1);
    }
}

} // namespace
