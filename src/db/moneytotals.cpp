#include "db/moneytotals.h"

#include "common/money.h"
#include "db/error.h"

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

QueryRows unit_totals(Connection &conn, const QString &from, const QStringList &summed, const QVariantList &params)
{
    const auto totals = [&](bool units) {
        QString sql = QStringLiteral("select count(*) as 行数");
        for (const QString &c : summed) {
            const QString column = QLatin1Char('"') + c + QLatin1Char('"');
            const QString each = units ? QStringLiteral("cast(round(") + column + QStringLiteral(" * ")
                                             + QString::number(common::Money::kScale) + QStringLiteral(") as bigint)")
                                       : column;
            sql += QStringLiteral(", sum(") + each + QStringLiteral(") as ") + column;
        }
        return query_rows(conn, sql + from, params);
    };
    QueryRows rows;
    try {
        rows = totals(true);
    } catch (const Error &) {
        return totals(false); // an integer sum out of range
    }
    if (rows.empty())
        return rows;
    QVariantList &row = rows.rows.first();
    for (int c = 1; c < row.size(); ++c) {
        bool ok = true;
        const qint64 units = row.at(c).isNull() ? 0 : row.at(c).toLongLong(&ok);
        if (!ok)
            return totals(false); // the server's sum went beyond the integer range
        row[c] = common::Money::fromUnits(units).toPlainText();
    }
    return rows;
}

} // namespace db
