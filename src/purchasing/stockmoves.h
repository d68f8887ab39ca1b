#pragma once
// The one rule for a stock card's running figures. Every document that
// moves stock (receipt, sales, transfers, processing) goes through here, so
// that after any sequence of them:
//   当前库存 = 入库数量 (0 before the receipt) − what the live sales lines
//              took (delivered, else noted) − the quantities of the card's
//              transfer and processing orders, pending or done;
//   已销数量 = what the live sales lines took;
//   移库数 / 开平数 = the quantities of the confirmed / accepted orders.
// Figures are four-decimal Money, an empty column counts as 0.
#include "common/money.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace db {
class Connection;
}

namespace purchasing {

// What one document step does to a card. Negative figures give back.
struct StockMove {
    common::Money taken = {};                 // off 当前库存
    common::Money sold = {};                  // onto 已销数量
    std::optional<common::Money> pieces = {}; // off 当前件数
    common::Money transferred = {};           // onto 移库数
    common::Money processed = {};             // onto 开平数
    bool changed = false;                     // 传送标记 = 0
};

// Applies the move to the card, read locked and rewritten in the caller's
// transaction. False when the card is not there exactly once (nothing written).
bool move_stock(db::Connection &conn, const QString &card, const StockMove &move);

// What a receipt leaves as balance (当前库存 or 当前件数): the received figure
// less what was drawn before it, drawn being the stored received figure less
// the stored balance (an empty one 0). A card drawn on before its first
// receipt keeps those draws.
common::Money left_after_receipt(common::Money received, const QVariant &storedReceived, const QVariant &storedBalance);

} // namespace purchasing
