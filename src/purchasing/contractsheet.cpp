/*
 * Works out the computed cells of a contract sheet from the text in its grid and looks up
 * counterparty names. Nothing is kept between calls; the results go back as text to show.
 * Confirmed amounts are added as Money, other totals as doubles from each cell's leading number.
 */
#include "purchasing/contractsheet.h"

#include "purchasing/enginesupport.h"

#include "common/atoc.h"
#include "common/money.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "shell/lookups.h"

#include <stdexcept>

namespace purchasing {

namespace {
const QString kYuan = QStringLiteral("￥ ");

double plainSum(const QStringList &cells)
{
    double sum = 0;
    for (const QString &c : cells)
        sum += common::leading_number(c);
    return sum;
}
} // namespace

QStringList contract_counterparties(db::Connection &conn, const QString &typed, const QString &kind)
{
    return shell::lookup::names(shell::lookup::counterparties(conn, typed, kind, shell::lookup::Match::Beginning));
}

QString contract_line_amount(const QString &priceText, const QString &quantityText)
{
    return common::plain_number(common::leading_number(priceText) * common::leading_number(quantityText));
}

ContractTotals contract_totals(const QStringList &quantityCells, const QStringList &amountCells)
{
    ContractTotals t;
    t.quantity = kYuan + common::format_number(plainSum(quantityCells), u"##,##0.000");
    // Stays empty when the Money sum overflows: the caption then ends after its "￥ ", refusal is
    // empty too, and the amount comes from the double sum.
    QString capitals;
    try {
        common::Money amount;
        for (const QString &c : amountCells)
            amount += common::Money::fromText(c);
        t.amount = kYuan + common::format_number(amount.toDouble(), u"##,##0.000");
        // Half-even sends a tie to the even digit: 0.125 becomes 0.12 and 0.135 becomes 0.14.
        capitals = common::AtoC(amount.rounded(2, common::Rounding::HalfEven), &t.refusal);
    } catch (const std::overflow_error &) {
        // Beyond the money type: far beyond what AtoC can write, so no capitals.
        t.amount = kYuan + common::format_number(plainSum(amountCells), u"##,##0.000");
    }
    t.caption = QStringLiteral("合计") + QStringLiteral(" : ￥ ") + capitals;
    return t;
}

ContractTotals contract_raw_totals(const QStringList &quantityCells, const QStringList &amountCells)
{
    return {QString(), kYuan + common::plain_number(plainSum(quantityCells)),
            kYuan + common::plain_number(plainSum(amountCells))};
}

} // namespace purchasing
