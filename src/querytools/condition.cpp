/*
 * Turns a typed filter such as "a > 5 order by b" into a WHERE text, an ORDER BY text and the
 * values to bind. parse_condition builds a Parser, which pulls tokens one at a time from a Lexer
 * and descends from "or" to "and" to "not" or parentheses to a single test, each level writing SQL
 * into its caller's string. Names are resolved by find_column, and values pass through bindValue
 * into one list, in the order their question marks are written. The first failure records its
 * reason and ends the parse. chooser_text works the other way and produces text for the user to
 * build a condition from.
 */
#include "querytools/condition.h"
#include "db/sqlname.h"

#include <QRegularExpression>
#include <cmath>

namespace querytools {

namespace {

// Folds A to Z only, by adding 32 to the code. Other letters stay as they are, so names that
// differ in the case of a non-ASCII letter remain different names.
QString ascii_lower(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

// The kind matters because the quotes are gone from the text: a quoted "order" is a possible
// column name, while the bare word is a keyword. A default token is End, the end of the input.
struct Token {
    enum Kind { End, Word, QuotedName, Text, Number, Operator, Open, Close, Comma };
    Kind kind = End;
    QString text; // a word as typed, a name or text without its quotes, an operator
};

// Holds a reference to the text, which must outlive the lexer. After a successful call m_i stands
// on the first character not yet read.
class Lexer {
public:
    explicit Lexer(const QString &s) : m_s(s) {}

    // False, with why, at a character the grammar does not know.
    bool next(Token &t, QString &why)
    {
        while (m_i < m_s.size() && m_s.at(m_i).isSpace())
            ++m_i;
        // Cleared before the end check, so at the end of the text the caller receives End with
        // empty text, and receives it again on further calls.
        t = {};
        if (m_i >= m_s.size())
            return true;
        const QChar c = m_s.at(m_i);
        if (c.isLetter() || c == u'_') {
            const qsizetype start = m_i;
            while (m_i < m_s.size() && (m_s.at(m_i).isLetterOrNumber() || m_s.at(m_i) == u'_'))
                ++m_i;
            t = {Token::Word, m_s.mid(start, m_i - start)};
            return true;
        }
        if (c == u'\'' || c == u'"')
            return quoted(c, c == u'\'' ? Token::Text : Token::QuotedName, t, why);
        // A minus belongs to a number only when a digit follows directly. The grammar has no
        // arithmetic, so "- 5" falls through to the unexpected character error.
        if (c.isDigit() || (c == u'-' && m_i + 1 < m_s.size() && m_s.at(m_i + 1).isDigit()))
            return number(t, why);
        if (c == u'(' || c == u')' || c == u',') {
            ++m_i;
            t.kind = c == u'(' ? Token::Open : c == u')' ? Token::Close : Token::Comma;
            t.text = c;
            return true;
        }
        // Two-character operators come first; otherwise "<=" would be read as "<" and then "=",
        // and the test would fail on its right side.
        for (const char *op : {"<=", ">=", "<>", "!=", "=", "<", ">"}) {
            const QLatin1String o(op);
            if (m_s.mid(m_i, o.size()) == o) {
                m_i += o.size();
                t = {Token::Operator, QString(o)};
                return true;
            }
        }
        why = QStringLiteral("unexpected character '%1'").arg(c);
        return false;
    }

private:
    // Reads from the opening quote to its partner. 'a''b' gives a'b and '' gives an empty text; if
    // the input runs out first, the token is refused.
    bool quoted(QChar quote, Token::Kind kind, Token &t, QString &why)
    {
        QString text;
        for (qsizetype i = m_i + 1; i < m_s.size(); ++i) {
            if (m_s.at(i) != quote) {
                text += m_s.at(i);
                continue;
            }
            if (i + 1 < m_s.size() && m_s.at(i + 1) == quote) { // doubled: one quote
                text += quote;
                ++i;
                continue;
            }
            m_i = i + 1;
            t = {kind, text};
            return true;
        }
        why = QStringLiteral("unterminated quote");
        return false;
    }

    bool number(Token &t, QString &why)
    {
        static const QRegularExpression shape(QStringLiteral(R"(-?\d+(\.\d+)?)"));
        const auto m = shape.match(m_s, m_i, QRegularExpression::NormalMatch,
                                   QRegularExpression::AnchorAtOffsetMatchOption);
        // isDigit accepts the decimal digits of other scripts, while \d here matches ASCII only,
        // so a number starting with such a digit ends up here.
        if (!m.hasMatch()) {
            why = QStringLiteral("bad number");
            return false;
        }
        m_i += m.capturedLength();
        // "1e5", "12abc": a number runs straight into a word.
        if (m_i < m_s.size() && (m_s.at(m_i).isLetterOrNumber() || m_s.at(m_i) == u'_' || m_s.at(m_i) == u'.')) {
            why = QStringLiteral("bad number");
            return false;
        }
        t = {Token::Number, m.captured()};
        return true;
    }

    const QString &m_s;
    qsizetype m_i = 0;
};

// A number as a number column compares it: plain decimal digits only, so
// "inf", "1e400" or "0x10" never become a value.
std::optional<double> number_value(const QString &text)
{
    // Looser than the lexer's number, because quoted values arrive here too: "+3", "5." and ".5"
    // all pass.
    static const QRegularExpression shape(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)$)"));
    const QString t = text.trimmed();
    if (!shape.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // The shape sets no limit on length, so a run of several hundred digits can still overflow a
    // double; it is refused here instead of being bound as infinity.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Looks one token ahead: each grammar method starts with m_token on its first token and, on
// success, leaves it on the first token it did not use. m_params collects across the whole parse,
// so one Parser serves one text. The column list is held by reference and must outlive it.
class Parser {
public:
    Parser(const QString &text, const QList<SourceColumn> &columns, const ConditionRules &rules)
        : m_lexer(text), m_columns(columns), m_rules(rules)
    {
    }

    std::optional<Condition> parse(QString &why)
    {
        if (!advance())
            return fail(why);
        Condition out;
        // The word is only examined here, not consumed, so the ordering branch below reads it
        // again. A text of only blanks skips both branches and succeeds with an empty where.
        if (isWord("order")) {
            // Only the connector's own lower-case word starts a bare ordering.
            if (!m_rules.leadingOrder || m_token.text != QLatin1String("order")) {
                m_why = QStringLiteral("a condition cannot start with order");
                return fail(why);
            }
        } else if (m_token.kind != Token::End) {
            if (!orExpr(0, out.where))
                return fail(why);
        }
        if (isWord("order")) {
            if (!advance() || !expectWord("by") || !orderList(out.orderBy))
                return fail(why);
        }
        // Whatever is left over makes the whole text invalid: "a = 1 b = 2" stops after the first
        // test and reports an unexpected 'b'.
        if (m_token.kind != Token::End) {
            m_why = QStringLiteral("unexpected '%1'").arg(m_token.text);
            return fail(why);
        }
        out.params = m_params;
        return out;
    }

private:
    std::optional<Condition> fail(QString &why)
    {
        why = m_why;
        return std::nullopt;
    }

    // A lexer error surfaces as soon as the bad character becomes the next token, even if the part
    // before it was complete.
    bool advance() { return m_lexer.next(m_token, m_why); }

    bool isWord(const char *keyword) const
    {
        return m_token.kind == Token::Word && ascii_lower(m_token.text) == QLatin1String(keyword);
    }

    bool expectWord(const char *keyword)
    {
        if (!isWord(keyword)) {
            m_why = QStringLiteral("expected %1").arg(QLatin1String(keyword));
            return false;
        }
        return advance();
    }

    bool expect(Token::Kind kind, const char *what)
    {
        if (m_token.kind != kind) {
            m_why = QStringLiteral("expected %1").arg(QLatin1String(what));
            return false;
        }
        return advance();
    }

    // Applied to bare words only. A column that shares its name with a keyword can still be named
    // by putting it in double quotes.
    static bool isKeyword(const QString &word)
    {
        static const QStringList keywords{QStringLiteral("and"),  QStringLiteral("or"),   QStringLiteral("not"),
                                          QStringLiteral("like"), QStringLiteral("is"),   QStringLiteral("null"),
                                          QStringLiteral("order"), QStringLiteral("by"),  QStringLiteral("asc"),
                                          QStringLiteral("desc"), QStringLiteral("trim")};
        return keywords.contains(ascii_lower(word));
    }

    // "or" calls "and" for its terms, which makes "and" bind tighter: "a = 1 or b = 2 and c = 3"
    // groups the last two tests. The SQL is written in the same order and relies on the same
    // precedence in the database.
    bool orExpr(int depth, QString &sql) { return chain(depth, sql, "or", &Parser::andExpr); }
    bool andExpr(int depth, QString &sql) { return chain(depth, sql, "and", &Parser::notExpr); }

    // Terms joined by one connector, left to right.
    bool chain(int depth, QString &sql, const char *connector, bool (Parser::*term)(int, QString &))
    {
        if (!(this->*term)(depth, sql))
            return false;
        while (isWord(connector)) {
            QString right;
            if (!advance() || !(this->*term)(depth, right))
                return false;
            // Joining happens in a loop at unchanged depth, so a long row of tests does not count
            // as nesting; kMaxValues limits the values in it.
            sql += QLatin1Char(' ') + QLatin1String(connector) + QLatin1Char(' ') + right;
        }
        return true;
    }

    bool notExpr(int depth, QString &sql)
    {
        // Bounds the recursion, and with it the stack. Depth starts at 0 and grows by one for each
        // "not" or parenthesis, so 63 levels pass and the 64th is refused.
        if (depth >= kMaxNesting) {
            m_why = QStringLiteral("nested too deeply");
            return false;
        }
        if (isWord("not")) {
            QString inner;
            if (!advance() || !notExpr(depth + 1, inner))
                return false;
            // "not" takes just the next term: "not a = 1 and b = 2" negates the first test alone.
            // The added parentheses keep that grouping explicit in the SQL.
            sql = QStringLiteral("not (") + inner + QLatin1Char(')');
            return true;
        }
        if (m_token.kind == Token::Open) {
            QString inner;
            if (!advance() || !orExpr(depth + 1, inner) || !expect(Token::Close, ")"))
                return false;
            sql = QLatin1Char('(') + inner + QLatin1Char(')');
            return true;
        }
        return test(sql);
    }

    // A column, with any number of trim( ) around it: stored text is
    // trimmed, so the column itself is compared and its index serves.
    bool column(std::optional<SourceColumn> &found)
    {
        // Counted in a loop, not by recursion, so trims need no depth limit. trim(trim(a)) counts
        // 2, reads a, and then requires two closing parentheses.
        int trims = 0;
        while (isWord("trim")) {
            if (!advance() || !expect(Token::Open, "("))
                return false;
            ++trims;
        }
        if (m_token.kind == Token::QuotedName || (m_token.kind == Token::Word && !isKeyword(m_token.text))) {
            found = find_column(m_columns, m_token.text);
            if (!found) {
                m_why = QStringLiteral("not an offered column: %1").arg(m_token.text);
                return false;
            }
            if (!advance())
                return false;
        } else {
            m_why = QStringLiteral("expected a column");
            return false;
        }
        for (; trims > 0; --trims)
            if (!expect(Token::Close, ")"))
                return false;
        return true;
    }

    // One side of a test. When column is set, value is left at its default and must not be read.
    struct Operand {
        std::optional<SourceColumn> column;
        Token value; // Text or Number when no column
    };

    bool operand(Operand &out)
    {
        if (m_token.kind == Token::Text || m_token.kind == Token::Number) {
            out.value = m_token;
            return advance();
        }
        return column(out.column);
    }

    // The value bound against a column of the given kind.
    bool bindValue(const Token &value, ColumnKind kind, bool like)
    {
        // Tested before adding: 500 values are accepted and the 501st is refused.
        if (m_params.size() >= kMaxValues) {
            m_why = QStringLiteral("too many values");
            return false;
        }
        if (kind == ColumnKind::Number) {
            if (like) {
                m_why = QStringLiteral("like on a number column");
                return false;
            }
            // Quoted values are welcome here, since the value chooser always adds quotes: '5'
            // against a number column is bound as the number 5.
            const auto v = number_value(value.text);
            if (!v) {
                m_why = QStringLiteral("not a number: %1").arg(value.text);
                return false;
            }
            m_params << *v;
            return true;
        }
        // For a text column the digits stay as typed, so 007 is bound as the text "007" and not as
        // 7. A column of kind Other follows the literal: quoted binds text, unquoted binds a
        // number.
        if (kind == ColumnKind::Text || value.kind == Token::Text) {
            m_params << value.text; // a text column compares text, digits included
            return true;
        }
        const auto v = number_value(value.text);
        if (!v) {
            m_why = QStringLiteral("number out of range: %1").arg(value.text);
            return false;
        }
        m_params << *v;
        return true;
    }

    // Reads one test: a column with "is null" or "is not null", or two operands around an
    // operator. At least one operand has to be a column, so a test binds one value at most.
    bool test(QString &sql)
    {
        Operand left;
        if (!operand(left))
            return false;
        if (isWord("is")) {
            if (!left.column) {
                m_why = QStringLiteral("is null needs a column");
                return false;
            }
            if (!advance())
                return false;
            bool negated = false;
            if (isWord("not")) {
                negated = true;
                if (!advance())
                    return false;
            }
            if (!expectWord("null"))
                return false;
            sql = db::quoted_name(left.column->name) + (negated ? QStringLiteral(" is not null") : QStringLiteral(" is null"));
            return true;
        }
        QString op;
        bool like = false;
        if (m_token.kind == Token::Operator) {
            op = m_token.text == QLatin1String("!=") ? QStringLiteral("<>") : m_token.text;
        } else if (isWord("like")) {
            op = QStringLiteral("like");
            like = true;
        } else if (isWord("not")) {
            if (!advance() || !isWord("like")) {
                m_why = QStringLiteral("expected like after not");
                return false;
            }
            op = QStringLiteral("not like");
            like = true;
        } else {
            m_why = QStringLiteral("expected an operator");
            return false;
        }
        Operand right;
        // The operator, or the word "like", is still the current token in every branch above; this
        // single advance steps past it.
        if (!advance() || !operand(right))
            return false;
        if (!left.column && !right.column) {
            m_why = QStringLiteral("a test needs a column");
            return false;
        }
        if (left.column && right.column) {
            const ColumnKind a = left.column->kind, b = right.column->kind;
            const bool number = a == ColumnKind::Number || b == ColumnKind::Number;
            // A number column may meet another number column or one of kind Other, but not a text
            // column. "like" is refused as soon as either side is a number column.
            if ((number && a != b && a != ColumnKind::Other && b != ColumnKind::Other) || (like && number)) {
                m_why = QStringLiteral("columns of different kinds");
                return false;
            }
            sql = db::quoted_name(left.column->name) + QLatin1Char(' ') + op + QLatin1Char(' ')
                  + db::quoted_name(right.column->name);
            return true;
        }
        const SourceColumn &col = left.column ? *left.column : *right.column;
        if (!bindValue(left.column ? right.value : left.value, col.kind, like))
            return false;
        // The sides stay as typed, so the operator never has to be mirrored: "5 < a" becomes a
        // question mark, "<" and the quoted a.
        if (left.column)
            sql = db::quoted_name(col.name) + QLatin1Char(' ') + op + QStringLiteral(" ?");
        else
            sql = QStringLiteral("? ") + op + QLatin1Char(' ') + db::quoted_name(col.name);
        return true;
    }

    // Reads keys until one is not followed by a comma. A comma at the very end fails, because
    // another column must come after it.
    bool orderList(QString &sql)
    {
        for (;;) {
            std::optional<SourceColumn> key;
            if (!column(key))
                return false;
            sql += db::quoted_name(key->name);
            if (isWord("asc") || isWord("desc")) {
                sql += QLatin1Char(' ') + ascii_lower(m_token.text);
                if (!advance())
                    return false;
            }
            if (m_token.kind != Token::Comma)
                return true;
            sql += QStringLiteral(", ");
            if (!advance())
                return false;
        }
    }

    Lexer m_lexer;
    const QList<SourceColumn> &m_columns;
    ConditionRules m_rules;
    Token m_token;
    QVariantList m_params;
    QString m_why;
};

} // namespace

std::optional<Condition> parse_condition(const QString &text, const QList<SourceColumn> &columns,
                                         const ConditionRules &rules, QString *why)
{
    // Stays empty on success, so a caller's why is cleared rather than left with an older message.
    QString reason;
    Parser parser(text, columns, rules);
    auto out = parser.parse(reason);
    if (why)
        *why = reason;
    return out;
}


std::optional<SourceColumn> find_column(const QList<SourceColumn> &columns, const QString &typed)
{
    // The first match wins when offered names differ only in ASCII case. The result is a copy with
    // the database's own spelling, which is what gets written into the SQL.
    const QString wanted = ascii_lower(typed);
    for (const SourceColumn &c : columns)
        if (ascii_lower(c.name) == wanted)
            return c;
    return std::nullopt;
}

QString chooser_text(Chooser chooser, const QString &text, bool trimDates)
{
    const QString blanks = QStringLiteral("  ");
    switch (chooser) {
    case Chooser::Column:
        if (trimDates && text.trimmed().endsWith(QStringLiteral("日期")))
            return blanks + QStringLiteral("trim(") + text + QLatin1Char(')');
        return blanks + text;
    case Chooser::Value:
        // O'Brien becomes 'O''Brien', which the lexer reads back as one text. An empty box still
        // adds a pair of quotes.
        return blanks + QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    case Chooser::Operator:
    case Chooser::Connector:
        break;
    }
    return blanks + text;
}

} // namespace querytools
