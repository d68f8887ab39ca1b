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
    // A value within a thousandth of a unit of a tie at four decimals (0.00015
    // is 1.4999… ten-thousandths as a double) is left out of the database's
    // sum and read, to be rounded as the grid rounds its cells: half to even
    // on its decimal digits. The same test decides both, so no value counts
    // twice or not at all.
    const auto quoted = [](const QString &c) -> QString { return QLatin1Char('"') + c + QLatin1Char('"'); };
    const auto units = [&](const QString &c) -> QString {
        return QStringLiteral("(") + quoted(c) + QStringLiteral(" * ") + QString::number(common::Money::kScale)
               + QLatin1Char(')');
    };
    const auto nearTie = [&](const QString &c) -> QString {
        return QStringLiteral("abs(abs(") + units(c) + QStringLiteral(" - round(") + units(c)
               + QStringLiteral(")) - 0.5) < 0.001");
    };
    const auto totals = [&](bool exact) {
        QString sql = QStringLiteral("select count(*) as 行数");
        for (const QString &c : summed) {
            const QString each = exact ? QString(QStringLiteral("case when ") + nearTie(c)
                                                 + QStringLiteral(" then 0 else cast(round(") + units(c)
                                                 + QStringLiteral(") as bigint) end"))
                                       : QString(quoted(c));
            sql += QStringLiteral(", sum(") + each + QStringLiteral(") as ") + quoted(c);
        }
        return query_rows(conn, sql + from, params);
    };
    QueryRows rows;
    try {
        rows = totals(true);
    } catch (const Error &) {
        return totals(false); // an integer sum out of range
    }
    if (rows.empty() || summed.isEmpty())
        return rows;
    QVector<common::Money> sums;
    QVariantList &row = rows.rows.first();
    for (int c = 1; c < row.size(); ++c) {
        bool ok = true;
        const qint64 u = row.at(c).isNull() ? 0 : row.at(c).toLongLong(&ok);
        if (!ok)
            return totals(false); // the server's sum went beyond the integer range
        sums << common::Money::fromUnits(u);
    }
    QStringList nearColumns, anyNear, inner;
    for (const QString &c : summed) {
        nearColumns << QStringLiteral("case when ") + nearTie(c) + QStringLiteral(" then ") + quoted(c)
                           + QStringLiteral(" end as ") + quoted(c);
        anyNear << nearTie(c);
        inner << quoted(c);
    }
    const QueryRows near = query_rows(conn,
                                      QStringLiteral("select ") + nearColumns.join(QStringLiteral(", "))
                                          + QStringLiteral(" from (select ") + inner.join(QStringLiteral(", ")) + from
                                          + QStringLiteral(") near where ") + anyNear.join(QStringLiteral(" or ")),
                                      params);
    try {
        for (const QVariantList &r : near.rows)
            for (int c = 0; c < sums.size(); ++c)
                if (!r.at(c).isNull())
                    sums[c] += common::Money::fromDouble(r.at(c).toDouble(), common::Rounding::HalfEven);
    } catch (const std::overflow_error &) {
        return totals(false);
    }
    for (int c = 0; c < sums.size(); ++c)
        row[c + 1] = sums.at(c).toPlainText();
    return rows;
}

} // namespace db
