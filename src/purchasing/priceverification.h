#pragma once
// Receipt price verification (window qm_rkd_jg): a stock card's purchase
// price is corrected after the fact, its amount recomputed and every sales
// line drawn on it re-costed.
#include "db/outcome.h"
#include "db/lists/queryrows.h"
#include "purchasing/costassignment.h"

#include <QString>

namespace db {
class Connection;
}

namespace purchasing {

inline constexpr const char *kRightPriceMenu = "2009";
inline constexpr const char *kRightPriceVerify = "1003A";

inline constexpr const char *kPriceNoCard = "没有卡可以做价格！";
inline constexpr const char *kPriceNoPrice = "没有价格！";
inline constexpr const char *kPriceDone = "核实价格已完成!";
// A card deleted meanwhile on another workstation: nothing is written.
inline constexpr const char *kPriceCardGone = "进货号 %1 已不存在，价格没有修改！";
inline constexpr const char *kPriceTitle = "提示！";
inline constexpr const char *kPriceDoneTitle = "系统提示！";
inline constexpr const char *kLogPriceVerified = "核实价格";

// The search: cards whose product code, origin and (when the box is not
// empty) 规格 begin with the typed texts, trimmed and matched as text.
// Columns in the grid's order.
db::QueryRows price_search(db::Connection &conn, const QString &codeText, const QString &originText,
                                  const QString &specText);

// The outcome and, when done, the re-costing of the card's sales lines.
struct VerifyResult : db::Outcome {
    CostRun cost;
};

// The card's new price and amount, the audit record and the re-costing of
// its sales lines in one transaction: a failure anywhere leaves card and
// lines as they were and is recorded ("核实价格", mark 1). A card that is no
// longer there is NotFound (kPriceCardGone) and nothing is written.
VerifyResult verify_price(db::Connection &conn, const QString &numberText, const QString &priceText,
                          const CostProgress &progress = {});

} // namespace purchasing
