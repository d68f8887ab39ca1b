#pragma once
// Cost assignment: a sales line's cost price is the estimated purchase price
// of the stock card it draws on, its cost amount that price times the
// delivered quantity, or the note quantity while nothing is delivered.
// Receipt price verification, the sales confirmation, the sales note
// modification and the charges on sold goods all run this one rule on the
// lines they choose.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

namespace db {
class Connection;
}

namespace purchasing {

inline constexpr const char *kCostLotNotUnique = "进货号重复!";

struct CostRun {
    int lines = 0;     // lines selected
    int assigned = 0;  // lines given a new cost
    // The stock card number of each line that kept its cost because the card
    // is missing or found twice; the window says kCostLotNotUnique for each
    // once the caller's transaction has ended.
    QStringList notUnique;
};

// Progress: called with (line i, of n) after each line, i from 1.
using CostProgress = std::function<void(int, int)>;

// Re-costs the c_xs lines that `condition` selects (an SQL condition with
// bound "?" parameters, never typed text). A line whose stock card number is
// missing or found twice keeps its cost and is listed in notUnique; the run
// goes on. A card without a price or a line without any quantity throws, so a
// caller's transaction takes back the whole run. The exchange flag of the
// lines is left as it is.
CostRun cbcl(db::Connection &conn, const QString &condition, const QVariantList &params,
             const CostProgress &progress = {});

// The same rule over every line whose date column lies in one of the ranges
// (both ends included), in a few set statements instead of one lookup and one
// write per line: the analyses re-cost a year of lines before they sum it.
// Lines whose card is missing are listed in notUnique (in line order) and
// keep their cost; a card without a price or a line without any quantity
// throws before anything is written.
enum class CostDate { Billing, Confirmation }; // 开单日期, 报表日期
struct CostPeriod {
    QDate from, to;
};
CostRun cbcl_period(db::Connection &conn, CostDate column, const QList<CostPeriod> &periods);

} // namespace purchasing
