#pragma once
// The condition a user composes for a registered source, read by a small
// grammar and turned into SQL of quoted names and bound values. Nothing the
// user types reaches the statement as text: a column is one of the offered
// columns, written as the database spells it; every value is a parameter.
// The grammar is written out in docs/ARCHITECTURE.md ("Query tools").
#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

namespace querytools {

enum class ColumnKind { Text, Number, Other };

// A column a condition may name, as the database spells it.
struct SourceColumn {
    QString name;
    ColumnKind kind = ColumnKind::Other;
};

struct ConditionRules {
    // The ad-hoc query's connector writes "order by" first: a condition may
    // then be an ordering alone, when it starts with the lower-case word.
    bool leadingOrder = false;
};

struct Condition {
    QString where;   // after WHERE; empty: every row
    QString orderBy; // after ORDER BY; empty: none
    QVariantList params;
};

// Deepest nesting of parentheses and "not"; more values than kMaxValues are
// refused too (statements stay within what the drivers bind).
inline constexpr int kMaxNesting = 64;
inline constexpr int kMaxValues = 500;

// The condition, or nothing when the text is not in the grammar; `why`
// names the first thing that was not.
std::optional<Condition> parse_condition(const QString &text, const QList<SourceColumn> &columns,
                                         const ConditionRules &rules = {}, QString *why = nullptr);

// The offered column a typed name means (ASCII case ignored), or nothing.
std::optional<SourceColumn> find_column(const QList<SourceColumn> &columns, const QString &typed);

// The choosers beside a condition box: column, operator, value, connector.
enum class Chooser { Column, Operator, Value, Connector };
// What a chooser adds to the condition box when it loses the focus: two
// blanks and its text; a value between single quotes (a quote in it
// doubled, so the grammar reads it back); with trimDates, a column whose
// name ends in 日期 inside trim( ).
QString chooser_text(Chooser chooser, const QString &text, bool trimDates);

} // namespace querytools
