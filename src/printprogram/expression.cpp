/*
 * Turns the text of a computed field into a tree once, then works that tree out for whichever row
 * and page the scope names. Parser reads by recursive descent, each method leaving the
 * tighter-binding parts to the next: sum(), product(), unary(), primary(), with call() for
 * functions. Names are not checked while parsing; eval() asks the scope's callbacks for them.
 * Malformed text therefore throws from the constructor, while missing values and division by zero
 * give a null result later.
 */
#include "printprogram/expression.h"

#include "common/dates.h"
#include "common/money.h"
#include "common/numbers.h"

#include <QDate>
#include <stdexcept>
#include <vector>

namespace docjet {

// Which fields count depends on kind: literal for Number and String, name for Name, op for Binary,
// level for Sum. eval() indexes args unchecked, so Negate and Sum must hold one operand and Binary
// two.
struct ExprNode {
    enum Kind { Number, String, Name, Negate, Binary, Sum, Page, PageCount, Today } kind;
    QVariant literal;
    QString name;
    QChar op;
    int level = 0; // Sum: 0 = all rows
    std::vector<std::shared_ptr<const ExprNode>> args;
};

namespace {

using NodePtr = std::shared_ptr<const ExprNode>;

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// m_pos only moves forward; nothing is read twice, so each method has to decide from the next
// character what it is reading.
class Parser {
public:
    explicit Parser(const QString &text) : m_text(text) {}

    // sum() stops at the first thing it cannot use, so leftover text has to be refused here: "a b"
    // would otherwise pass as just a.
    NodePtr parse()
    {
        NodePtr node = sum();
        skipBlanks();
        if (m_pos < m_text.size())
            fail("unexpected text");
        return node;
    }

private:
    [[noreturn]] void fail(const char *why) const
    {
        throw std::invalid_argument(QStringLiteral("%1 at %2 in \"%3\"")
                                        .arg(QString::fromLatin1(why))
                                        .arg(m_pos)
                                        .arg(m_text)
                                        .toStdString());
    }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    // Blanks are skipped even when the character is not there, so a false answer may still have
    // moved m_pos.
    bool accept(QChar c)
    {
        skipBlanks();
        if (m_pos < m_text.size() && m_text.at(m_pos) == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    void expect(QChar c)
    {
        if (!accept(c))
            fail("missing character");
    }

    // Gives an empty string, not an error, when no name character follows; the callers decide what
    // that means. Digits count as name characters, so call() reads the group number with it too.
    QString word()
    {
        skipBlanks();
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && isNameChar(m_text.at(m_pos)))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    static NodePtr binary(QChar op, NodePtr left, NodePtr right)
    {
        auto node = std::make_shared<ExprNode>(ExprNode{ExprNode::Binary, {}, {}, op, 0, {}});
        node->args = {std::move(left), std::move(right)};
        return node;
    }

    // The loop hangs what it has so far on the left, so "8 - 3 - 2" is (8 - 3) - 2 = 3. Recursion
    // on the right would make it 8 - (3 - 2) = 7.
    NodePtr sum()
    {
        NodePtr left = product();
        for (;;) {
            if (accept(QLatin1Char('+')))
                left = binary(QLatin1Char('+'), left, product());
            else if (accept(QLatin1Char('-')))
                left = binary(QLatin1Char('-'), left, product());
            else
                return left;
        }
    }

    NodePtr product()
    {
        NodePtr left = unary();
        for (;;) {
            if (accept(QLatin1Char('*')))
                left = binary(QLatin1Char('*'), left, unary());
            else if (accept(QLatin1Char('/')))
                left = binary(QLatin1Char('/'), left, unary());
            else
                return left;
        }
    }

    // Calls itself for the operand, so repeated signs parse, and product() takes its operands from
    // here, so "2 * -3" does too.
    NodePtr unary()
    {
        if (accept(QLatin1Char('-'))) {
            auto node = std::make_shared<ExprNode>(ExprNode{ExprNode::Negate, {}, {}, {}, 0, {}});
            node->args = {unary()};
            return node;
        }
        return primary();
    }

    NodePtr primary()
    {
        skipBlanks();
        if (m_pos >= m_text.size())
            fail("expression ends early");
        const QChar c = m_text.at(m_pos);
        if (accept(QLatin1Char('('))) {
            NodePtr inner = sum();
            expect(QLatin1Char(')'));
            return inner;
        }
        // A string runs to the next quote of the same kind. There is no escape, but the other kind
        // of quote may stand inside.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = m_text.indexOf(c, m_pos + 1);
            if (end < 0)
                fail("unclosed string");
            const QString s = m_text.mid(m_pos + 1, end - m_pos - 1);
            m_pos = end + 1;
            return std::make_shared<ExprNode>(ExprNode{ExprNode::String, s, {}, {}, 0, {}});
        }
        if (c.isDigit() || c == QLatin1Char('.')) {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == QLatin1Char('.')))
                ++m_pos;
            bool ok = false;
            const double v = m_text.mid(start, m_pos - start).toDouble(&ok);
            if (!ok)
                fail("bad number");
            return std::make_shared<ExprNode>(ExprNode{ExprNode::Number, v, {}, {}, 0, {}});
        }
        const QString name = word();
        if (name.isEmpty())
            fail("unexpected character");
        // Only the parenthesis makes a name a function, so a column may be called page or sum.
        // Function names are lowered; a column's name reaches the scope as written.
        if (!accept(QLatin1Char('(')))
            return std::make_shared<ExprNode>(ExprNode{ExprNode::Name, {}, name, {}, 0, {}});
        return call(name.toLower());
    }

    // The opening parenthesis is already taken; every path that succeeds must take the closing
    // one.
    NodePtr call(const QString &function)
    {
        if (function == QLatin1String("sum")) {
            auto node = std::make_shared<ExprNode>(ExprNode{ExprNode::Sum, {}, {}, {}, 0, {}});
            // The operand ends by itself before "for", since a word is no operator: "sum(a * b for
            // group 2)" gives the product as args[0] and level 2.
            node->args = {sum()};
            if (word().compare(QLatin1String("for"), Qt::CaseInsensitive) != 0)
                fail("sum without for");
            const QString scope = word().toLower();
            if (scope == QLatin1String("group")) {
                const QString level = word();
                bool ok = false;
                node->level = level.toInt(&ok);
                if (!ok || node->level < 1)
                    fail("bad group level");
            } else if (scope != QLatin1String("all")) {
                fail("unknown sum range");
            }
            expect(QLatin1Char(')'));
            return node;
        }
        // Needs no start value, because fail() in the last branch does not return.
        ExprNode::Kind kind;
        if (function == QLatin1String("page"))
            kind = ExprNode::Page;
        else if (function == QLatin1String("pagecount"))
            kind = ExprNode::PageCount;
        else if (function == QLatin1String("today"))
            kind = ExprNode::Today;
        else
            fail("unknown function");
        expect(QLatin1Char(')'));
        return std::make_shared<ExprNode>(ExprNode{kind, {}, {}, {}, 0, {}});
    }

    QString m_text;
    qsizetype m_pos = 0;
};

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

QString asText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return common::plain_number(v.toDouble());
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return v.toString();
    }
}

// Walks the tree for one row; page and pageCount come from the scope, so a result that uses them
// holds for that page only.
QVariant eval(const ExprNode &node, const ExprScope &scope)
{
    switch (node.kind) {
    case ExprNode::Number:
    case ExprNode::String:
        return node.literal;
    case ExprNode::Name:
        return scope.value ? scope.value(node.name, scope.row) : QVariant();
    case ExprNode::Page:
        return scope.page;
    case ExprNode::PageCount:
        return scope.pageCount;
    case ExprNode::Today:
        return common::today();
    case ExprNode::Negate: {
        const QVariant v = eval(*node.args[0], scope);
        return v.isNull() ? QVariant() : QVariant(-v.toDouble());
    }
    case ExprNode::Sum: {
        if (!scope.range)
            return {};
        const auto [first, last] = scope.range(node.level, scope.row);
        // No rows give null, not 0; rows whose values are all null do give 0.
        if (first > last)
            return {};
        // Summed in ten-thousandths so that a column of cents adds up exactly.
        common::Money total;
        // The copy keeps the callbacks and page numbers and changes just the row, so names are
        // read at r and a nested sum takes the group of r.
        ExprScope at = scope;
        for (int r = first; r <= last; ++r) {
            at.row = r;
            const QVariant v = eval(*node.args[0], at);
            if (!v.isNull())
                total += common::Money::fromDouble(v.toDouble());
        }
        return total.toDouble();
    }
    case ExprNode::Binary: {
        const QVariant a = eval(*node.args[0], scope);
        const QVariant b = eval(*node.args[1], scope);
        // Tested before the joining of texts, so a null beside a string makes the whole result
        // null as well.
        if (a.isNull() || b.isNull())
            return {};
        // One string operand is enough to join: '5' + 2 is text, while '5' * 2 is calculated and
        // gives 10.
        if (node.op == QLatin1Char('+') && (isText(a) || isText(b)))
            return QString(asText(a) + asText(b));
        const double x = a.toDouble(), y = b.toDouble();
        switch (node.op.unicode()) {
        case '+':
            return x + y;
        case '-':
            return x - y;
        case '*':
            return x * y;
        // Only division is left here, as the parser makes no other operators.
        default:
            return y == 0 ? QVariant() : QVariant(x / y);
        }
    }
    }
    return {};
}

} // namespace

Expression::Expression(const QString &text) : m_root(Parser(text).parse()) {}

QVariant Expression::evaluate(const ExprScope &scope) const
{
    // A default-constructed Expression has no tree and gives null.
    return m_root ? eval(*m_root, scope) : QVariant();
}

} // namespace docjet
