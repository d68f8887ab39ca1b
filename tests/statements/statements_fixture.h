#pragma once
// An account set with a few months of receipts, sales, adjustments and
// processing orders, year-start rows for two Januaries, and the literal
// row-by-row statement generation the set-based one must agree with.
#include "account_set_fixture.h"

#include "statements/generation.h"

#include "db/connection.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <ostream>
#include <utility>

namespace statementstest {

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

using Values = std::initializer_list<std::pair<const char *, QVariant>>;

// One statement row as compared: kind, key texts and every quantity in whole
// ten-thousandths.
struct Row {
    int kind;
    QStringList key;
    QVector<qint64> quantities;
    bool operator==(const Row &) const = default;
};
inline void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.kind << " [" << row.key.join('|').toStdString() << "]";
    for (qint64 q : row.quantities)
        *os << ' ' << q;
}

class StatementsTest : public testsupport::AccountSetTest {
protected:
    void insert(const char *table, Values values);
    // A received stock card and a confirmed sales line drawn on it.
    void receipt(const QString &card, const char *code, const char *name, const char *branch, const char *supplier,
                 const QString &date, double quantity, Values more = {});
    void sale(const QString &line, const QString &card, const char *branch, const QString &date, double quantity);
    void adjustment(const QString &card, const char *code, const char *name, const char *branch, const QString &date,
                    double quantity);
    void processing(const QString &order, const char *code, const char *name, const char *branch, const QString &date,
                    double quantity);
    void yearStart(const char *code, const char *name, const char *branch, const char *supplier, const QString &date,
                   double opening, double received, double sold);

    // The stored rows of a month in 流水号 order.
    QVector<Row> monthRows(statements::Table table, const QDate &month);
    // The month's row of a material (kind 0) or of a code (subtotals, total).
    db::QueryRows rowOf(statements::Table table, const QDate &month, const QString &code, const QString &branch = {});

    // The generation as its steps were written: movement rows one by one,
    // carried rows, subtotal and total rows from three selections, the merge
    // held whole, the month deleted and the merged rows added one by one.
    // With the mends the set-based one carries: dates by range, the row date
    // inside the data month, year-start rows of the month left out of the
    // sums, kinds recognised by 行类.
    void literalGenerate(statements::Table table, const QDate &month);
};

} // namespace statementstest
