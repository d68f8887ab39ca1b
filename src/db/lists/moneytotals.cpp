#include "db/lists/moneytotals.h"

#include "common/money.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/sqlname.h"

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
    // Each value is summed as whole ten-thousandths, rounded by the database.
    // A value within a thousandth of a unit of a tie at four decimals (0.00015
    // is 1.4999… ten-thousandths as a double) may round there otherwise than
    // in the grid, which rounds half to even on its decimal digits: such values
    // are counted in the same pass and, when there are any, read with what the
    // database made of them, and the sum is put right.
    const auto units = [&](const QString &c) -> QString {
        return QStringLiteral("(") + quoted_name(c) + QStringLiteral(" * ") + QString::number(common::Money::kScale)
               + QLatin1Char(')');
    };
    const auto rounded = [&](const QString &c) -> QString {
        return QStringLiteral("cast(round(") + units(c) + QStringLiteral(") as bigint)");
    };
    const auto nearTie = [&](const QString &c) -> QString {
        return QStringLiteral("abs(") + units(c) + QStringLiteral(" - round(") + units(c) + QStringLiteral(")) > 0.499");
    };
    const auto totals = [&](bool exact) {
        QString sql = QStringLiteral("select count(*) as 行数");
        for (const QString &c : summed) {
            // The server's sum of bigints is numeric, which its driver hands
            // over as a double: read as text, it stays exact.
            sql += exact ? QStringLiteral(", cast(sum(") + rounded(c) + QStringLiteral(") as text) as ") + quoted_name(c)
                         : QStringLiteral(", sum(") + quoted_name(c) + QStringLiteral(") as ") + quoted_name(c);
            if (exact)
                sql += QStringLiteral(", sum(case when ") + nearTie(c) + QStringLiteral(" then 1 else 0 end) as ")
                       + quoted_name(c + QStringLiteral("_near"));
        }
        return query_rows(conn, sql + from, params);
    };
    if (conn.backend() == Backend::SQLite) {
        // A file counts each value as the grid does in the same pass (money_units).
        QString sql = QStringLiteral("select count(*) as 行数");
        for (const QString &c : summed)
            sql += QStringLiteral(", money_units(") + quoted_name(c) + QStringLiteral(") as ") + quoted_name(c);
        QueryRows units;
        try {
            units = query_rows(conn, sql + from, params);
        } catch (const Error &) {
            return totals(false); // beyond the money range
        }
        for (QVariantList &r : units.rows)
            for (int c = 1; c < r.size(); ++c)
                r[c] = common::Money::fromUnits(r.at(c).toLongLong()).toPlainText();
        return units;
    }
    QueryRows rows;
    try {
        rows = totals(true);
    } catch (const Error &) {
        return totals(false); // an integer sum out of range
    }
    if (rows.empty())
        return rows;
    const QVariantList found = rows.rows.first();
    QVector<common::Money> sums;
    bool anyNear = false;
    for (int c = 0; c < summed.size(); ++c) {
        bool ok = true;
        const QVariant sum = found.value(1 + 2 * c);
        const qint64 u = sum.isNull() ? 0 : sum.toString().toLongLong(&ok);
        if (!ok)
            return totals(false); // the server's sum went beyond the integer range
        sums << common::Money::fromUnits(u);
        anyNear = anyNear || found.value(2 + 2 * c).toLongLong() > 0;
    }
    if (anyNear) {
        QStringList columns, inner, near;
        for (const QString &c : summed) {
            columns << QStringLiteral("case when ") + nearTie(c) + QStringLiteral(" then ") + quoted_name(c) + QStringLiteral(" end, ")
                           + QStringLiteral("case when ") + nearTie(c) + QStringLiteral(" then ") + rounded(c)
                           + QStringLiteral(" end");
            inner << quoted_name(c);
            near << nearTie(c);
        }
        const QueryRows values = query_rows(conn,
                                            QStringLiteral("select ") + columns.join(QStringLiteral(", "))
                                                + QStringLiteral(" from (select ") + inner.join(QStringLiteral(", ")) + from
                                                + QStringLiteral(") near where ") + near.join(QStringLiteral(" or ")),
                                            params);
        try {
            for (const QVariantList &r : values.rows)
                for (int c = 0; c < sums.size(); ++c)
                    if (!r.at(2 * c).isNull())
                        sums[c] += common::Money::fromDouble(r.at(2 * c).toDouble(), common::Rounding::HalfEven)
                                   - common::Money::fromUnits(r.at(2 * c + 1).toLongLong());
        } catch (const std::overflow_error &) {
            return totals(false);
        }
    }
    QueryRows result;
    result.columns << rows.columns.value(0);
    QVariantList row{found.value(0)};
    for (int c = 0; c < summed.size(); ++c) {
        result.columns << summed.at(c);
        row << sums.at(c).toPlainText();
    }
    result.rows << row;
    return result;
}

} // namespace db
