#pragma once
// Expressions of computed fields: column and field names, numbers, quoted
// strings, + - * /, parentheses, sum(x for group N | all), page(),
// pagecount(), today(). A null operand makes the result null; "+" with a
// string joins texts.
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace docjet {

struct ExprNode;

// What an expression reads while it is evaluated for one row.
struct ExprScope {
    // A name's value at a row (a column or another computed field).
    std::function<QVariant(const QString &name, int row)> value;
    // First and last row of the group of that level holding the row; level 0:
    // every row. first > last when there are none.
    std::function<std::pair<int, int>(int level, int row)> range;
    int row = -1;
    int page = 1;
    int pageCount = 1;
};

class Expression {
public:
    Expression() = default;
    // Throws std::invalid_argument with the reason when the text is malformed.
    explicit Expression(const QString &text);
    QVariant evaluate(const ExprScope &scope) const;
    bool isNull() const { return !m_root; }

private:
    std::shared_ptr<const ExprNode> m_root;
};

} // namespace docjet
