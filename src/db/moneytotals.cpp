#include "db/moneytotals.h"

#include "common/money.h"

#include <stdexcept>

namespace db {

QueryRows money_totals(Connection &conn, const QString &sql, const QVariantList &params)
{
    const QueryRows rows = query_rows(conn, sql, params);
    QueryRows totals;
    totals.columns << QStringLiteral("行数") << rows.columns;
    QVariantList row{qlonglong(rows.rows.size())};
    for (int c = 0; c < rows.columns.size(); ++c) {
        try {
            common::Money sum;
            for (const QVariantList &r : rows.rows)
                sum += common::Money::fromDouble(r.at(c).toDouble(), common::Rounding::HalfEven);
            row << sum.toPlainText();
        } catch (const std::overflow_error &) {
            // Beyond the money range the total can only be approximate.
            double sum = 0;
            for (const QVariantList &r : rows.rows)
                sum += r.at(c).toDouble();
            row << sum;
        }
    }
    totals.rows << row;
    return totals;
}

} // namespace db
