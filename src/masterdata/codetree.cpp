/*
 * Handles the product and user class trees, where a node's place is written in its code as four
 * dotted segments. With widths of, say, 2, 3, 3 and 4, 02.001.000.0000 is a level 2 node: the
 * segments after its own level are zeros. Building the tree reads the table once and sorts the
 * rows into levels in memory with sql_like, while proposing a child's code counts rows with the
 * database's own like. Saving inserts a node under the code it is handed. Building and proposing
 * rest on the same widths and zero segments, so a change of layout must reach both.
 */
#include "masterdata/codetree.h"

#include "common/numbers.h"
#include "common/textlimit.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"
#include "db/transaction.h"
#include "shell/writes.h"
#include "shell/appstate.h"
#include "shell/unstorable.h"

namespace masterdata {

namespace {

// trim() of SQL: blanks only, as the level rules compare trim(编码).
QString sql_trim(const QString &s)
{
    // Done by hand because QString::trimmed() would also strip tabs and line breaks, which must
    // stay for the patterns to see the same text as the SQL.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.mid(b, e - b);
}

// Folds ASCII capitals only (A, 65, becomes a, 97); other characters compare exactly as they are.
QChar fold(QChar c)
{
    return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
}

// N written with at least w digits; a wider number stays whole.
QString padded(int n, qint16 w)
{
    // With w 3, 7 gives 007 and 1234 stays 1234.
    return QStringLiteral("%1").arg(n, int(w), 10, QLatin1Char('0'));
}

struct Zeros {
    QString z[4];
    explicit Zeros(const CodeScheme &s)
    {
        for (int i = 0; i < 4; ++i)
            z[i] = zero_segment(s.widths[i]);
    }
};

struct TreeRow {
    QString code; // trimmed
    QString name; // trimmed
};

class TreeBuilder {
public:
    TreeBuilder(const CodeScheme &scheme, std::vector<TreeRow> rows)
        : m_scheme(scheme), m_zeros(scheme), m_rows(std::move(rows))
    {
    }

    CodeTreeNode build()
    {
        const QString *z = m_zeros.z;
        const QString tail = QLatin1Char('.') + z[1] + QLatin1Char('.') + z[2] + QLatin1Char('.') + z[3];
        // The product tree takes a level-1 code anywhere in the text, the
        // class tree only at its end.
        QString level1 = QLatin1Char('%') + tail;
        if (m_scheme.table == CodeTable::Product)
            level1 += QLatin1Char('%');
        CodeTreeNode root{code_root_text(m_scheme.table), 0, {}, {}};
        for (const TreeRow &r : m_rows) {
            if (!sql_like(r.code, level1))
                continue;
            CodeTreeNode &node = add(root, r, 1);
            addLevel2(node, r.code.left(m_scheme.widths[0]));
        }
        return root;
    }

private:
    // The returned reference is used up before the next sibling is added to the same parent, since
    // growing the list may move its nodes.
    CodeTreeNode &add(CodeTreeNode &parent, const TreeRow &r, int level)
    {
        parent.children.push_back(CodeTreeNode{r.name, level, {}, r.code});
        return parent.children.back();
    }

    void addLevel2(CodeTreeNode &parent, const QString &p1)
    {
        const QString *z = m_zeros.z;
        // For p1 02 and the widths above, this takes 02.%.000.0000, which also fits the parent
        // 02.000.000.0000; notLike drops that one, or the parent would be listed as its own child.
        // The deeper levels work the same way.
        const QString like = p1 + QStringLiteral(".%.") + z[2] + QLatin1Char('.') + z[3];
        const QString notLike = p1 + QLatin1Char('.') + z[1] + QLatin1Char('.') + z[2] + QLatin1Char('.') + z[3];
        // The prefix handed down is both segments and the dot between them: 2 + 3 + 1 = 6
        // characters, 02.001.
        const int w = m_scheme.widths[0] + m_scheme.widths[1] + 1;
        for (const TreeRow &r : m_rows) {
            if (sql_like(r.code, like) && !sql_like(r.code, notLike))
                addLevel3(add(parent, r, 2), r.code.left(w));
        }
    }

    void addLevel3(CodeTreeNode &parent, const QString &p2)
    {
        const QString *z = m_zeros.z;
        const QString like = p2 + QStringLiteral(".%.") + z[3];
        const QString notLike = p2 + QLatin1Char('.') + z[2] + QLatin1Char('.') + z[3];
        // Three segments and two dots: 2 + 3 + 3 + 2 = 10 characters, 02.001.004.
        const int w = m_scheme.widths[0] + m_scheme.widths[1] + m_scheme.widths[2] + 2;
        for (const TreeRow &r : m_rows) {
            if (sql_like(r.code, like) && !sql_like(r.code, notLike))
                addLevel4(add(parent, r, 3), r.code.left(w));
        }
    }

    void addLevel4(CodeTreeNode &parent, const QString &p3)
    {
        const QString like = p3 + QStringLiteral(".%");
        const QString notLike = p3 + QLatin1Char('.') + m_zeros.z[3];
        for (const TreeRow &r : m_rows) {
            if (sql_like(r.code, like) && !sql_like(r.code, notLike))
                add(parent, r, 4);
        }
    }

    const CodeScheme &m_scheme;
    Zeros m_zeros;
    std::vector<TreeRow> m_rows;
};

} // namespace

CodeScheme product_scheme()
{
    return {CodeTable::Product, shell::app().productWidths};
}

CodeScheme user_class_scheme()
{
    return {CodeTable::UserClass, shell::app().userClassWidths};
}

QString code_table_name(CodeTable table)
{
    return table == CodeTable::Product ? QStringLiteral("pc_cp") : QStringLiteral("pc_yhda");
}

// Labels the root of the built tree and is also how propose_child_code recognises that the root is
// selected, so both must take the text from here.
QString code_root_text(CodeTable table)
{
    return QString::fromUtf8(table == CodeTable::Product ? kProductRootText : kUserClassRootText);
}

QString zero_segment(qint16 width)
{
    // A negative width is raised to 0 because QString::left() returns the whole string for a
    // negative count.
    return QStringLiteral("0000000000000").left(qMax<qint16>(width, 0));
}

// Matches the whole text, with % for any run, _ for one character, and no escapes. On a mismatch
// it goes back to the latest % and lets it take one character more; earlier ones need no retry.
// For 02.001.000 against 02.%.000, the % grows until it holds 001 and the rest fits.
bool sql_like(const QString &text, const QString &pattern)
{
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    const qsizetype n = text.size(), m = pattern.size();
    while (t < n) {
        if (p < m && pattern[p] == u'%') {
            starP = p++;
            starT = t;
        } else if (p < m && (pattern[p] == u'_' || fold(pattern[p]) == fold(text[t]))) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern may only be % signs, each matching
    // nothing.
    while (p < m && pattern[p] == u'%')
        ++p;
    return p == m;
}

CodeTreeNode build_code_tree(db::Connection &conn, const CodeScheme &scheme)
{
    // One read of the table; rows in the order the database keeps them.
    db::Recordset rs;
    rs.open(QStringLiteral("select 编码, 名称 from ") + code_table_name(scheme.table) + QStringLiteral(" order by id"),
            conn);
    std::vector<TreeRow> rows;
    rows.reserve(size_t(rs.recordCount()));
    for (; !rs.eof(); rs.moveNext()) {
        const QVariant code = rs.value(0);
        if (code.isNull()) // trim(null) matches no pattern
            continue;
        rows.push_back({sql_trim(code.toString()), sql_trim(rs.text(QStringLiteral("名称")))});
    }
    rs.close();
    return TreeBuilder(scheme, std::move(rows)).build();
}

// Finds the selected node by its name, reads its level from its code and numbers the new child by
// counting the rows already there. Nothing is written or reserved.
ChildCodeProposal propose_child_code(db::Connection &conn, const CodeScheme &scheme, const QString &selectedNodeText)
{
    const QString table = code_table_name(scheme.table);
    const Zeros zeros(scheme);
    const QString *z = zeros.z;
    const auto &w = scheme.widths;
    auto count = [&](const QString &pattern) {
        return conn.scalar(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where 编码 like ?"),
                           {pattern})
            .toInt();
    };

    ChildCodeProposal result;
    const QString text = selectedNodeText.trimmed();
    if (text == code_root_text(scheme.table)) {
        const QString tail = QLatin1Char('.') + z[1] + QLatin1Char('.') + z[2] + QLatin1Char('.') + z[3];
        // The root has no row of its own, so one is added to the count: two level 1 rows give
        // 03.000.000.0000.
        result.code = padded(count(QLatin1Char('%') + tail) + 1, w[0]) + tail;
    } else {
        db::Recordset rs;
        rs.open(QStringLiteral("select 编码 from ") + table + QStringLiteral(" where 名称=?"), conn,
                db::Recordset::Lock::ReadOnly, {text});
        result.rowsFound = rs.recordCount();
        // No row and several rows end the same way; rowsFound tells them apart.
        if (result.rowsFound != 1) {
            rs.close();
            result.outcome = ProposalOutcome::NameNotUnique;
            return result;
        }
        const QString c = rs.text(QStringLiteral("编码")).trimmed();
        rs.close();

        int firstZero = 4;
        qsizetype start = 0;
        for (int i = 0; i < 4; ++i) {
            // The first zero segment is the one the child will fill. 02.001.000.0000 reads 2, 1, 0
            // and stops at index 2, so the child gets a third segment. The qMin keeps the start
            // inside a code shorter than the widths call for.
            if (common::leading_number(QStringView(c).mid(qMin(start, c.size()), w[i])) == 0) {
                firstZero = i;
                break;
            }
            start += w[i] + 1;
        }
        const QString p1 = c.left(w[0]);
        const QString p2 = c.left(w[0] + w[1] + 1);
        const QString p3 = c.left(w[0] + w[1] + w[2] + 2);
        switch (firstZero) {
        case 0:
            result.outcome = ProposalOutcome::FirstSegmentZero;
            return result;
        case 1:
            // No one is added here, as the pattern also counts the parent itself: 02.000.000.0000
            // with three children counts 4, giving 02.004.000.0000. The two cases below count the
            // same way.
            result.code = p1 + QLatin1Char('.')
                          + padded(count(p1 + QStringLiteral(".%.") + z[2] + QLatin1Char('.') + z[3]), w[1])
                          + QLatin1Char('.') + z[2] + QLatin1Char('.') + z[3];
            break;
        case 2:
            result.code = p2 + QLatin1Char('.') + padded(count(p2 + QStringLiteral(".%.") + z[3]), w[2])
                          + QLatin1Char('.') + z[3];
            break;
        case 3:
            result.code = p3 + QLatin1Char('.') + padded(count(p3 + QStringLiteral(".%")), w[3]);
            break;
        // No segment is zero, so the node is already at level 4 and cannot have a child.
        default:
            result.outcome = ProposalOutcome::FinalNode;
            return result;
        }
    }
    // Only a level 4 code ends in something other than the zero segment.
    result.childIsFinal = result.code.right(w[3]) != z[3];
    return result;
}

db::Outcome save_code_node(db::Connection &conn, CodeTable table, const QString &codeText,
                           const QString &nameText, const QString &mnemonicText, bool isFinal)
{
    // Tested as typed, so blanks pass. The refusal carries no text, and the mnemonic is required
    // for products only.
    if (nameText.isEmpty() || (table == CodeTable::Product && mnemonicText.isEmpty()))
        return db::Outcome::refused({});
    const bool product = table == CodeTable::Product;
    const QString title = QString::fromUtf8(kNodeTitle);
    if (const QString bad = common::too_long_text({{QStringLiteral("名称"), nameText}, {QStringLiteral("编码"), codeText}});
        !bad.isEmpty())
        return shell::unstorable(bad);
    const QString t = code_table_name(table);
    const QString name = nameText.trimmed();
    // Recorded under the window's caption: these writes have no audit event of their own.
    const shell::WriteFailure failure{QString::fromUtf8(product ? kProductNotSaved : kUserClassNotSaved), title,
                                      platform::Icon::Information,
                                      product ? QStringLiteral("产品设置") : QStringLiteral("用户设置")};
    return shell::run_write(conn, failure, [&] {
        // Lots and sales lines find their product by name: a second row of
        // the same name would take the other's stock and sales.
        if (conn.scalar(QStringLiteral("select count(*) from ") + t + QStringLiteral(" where 名称=?"), {name})
                .toInt()
            > 0)
            return db::Outcome::refused(QString::fromUtf8(kDuplicateNodeName), title, platform::Icon::Information);
        // A final node is marked by 属性 = 1; for the others the column is left out and takes the
        // table's default.
        if (isFinal)
            conn.execute(QStringLiteral("insert into ") + t + QStringLiteral(" (编码, 名称, jc, 属性) values (?, ?, ?, 1)"),
                         {codeText.trimmed(), name, mnemonicText.trimmed()});
        else
            conn.execute(QStringLiteral("insert into ") + t + QStringLiteral(" (编码, 名称, jc) values (?, ?, ?)"),
                         {codeText.trimmed(), name, mnemonicText.trimmed()});
        return db::Outcome::done(QString::fromUtf8(product ? kProductSaved : kUserClassSaved), title,
                                 platform::Icon::Information);
    });
}

} // namespace masterdata
