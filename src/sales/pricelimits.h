#pragma once
// Sales price limits (window x_jggl): a stock card is offered for sale only
// once its 销售限价 is above 0. The window lists the received cards that
// still lack one, or the cards a query finds, and sets the limit of one card
// or changes the limits of every listed card at once.
#include "db/outcome.h"
#include "db/lists/queryrows.h"
#include "sales/texts.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace db {
class Connection;
}

namespace sales {

inline constexpr const char *kPriceLimitCaption = "价格管理";
// 定价 and both bulk changes.
inline constexpr const char *kRightPriceLimit = "1016A";

// %1: the number of cards without a limit.
inline constexpr const char *kLimitsMissing = "当前有%1条记录没有限价，请马上发布！";
inline constexpr const char *kLimitNoCard = "没有卡可以做价格！";
inline constexpr const char *kLimitNoPrice = "没有价格！";
inline constexpr const char *kLimitSaved = "销售限价修改已完成!";
// %1: the card number.
inline constexpr const char *kLimitCardMissing = "库卡 %1 不存在，销售限价没有修改！";
inline constexpr const char *kLimitFailed = "销售限价没有能够修改，请重做！";

// Audit events.
inline constexpr const char *kLogLimit = "修改价格";
inline constexpr const char *kLogBulkAdd = "批量加价";
inline constexpr const char *kLogBulkSet = "批量修改";

// The list column set, in grid order.
inline const QStringList kLimitListColumns = {
    QStringLiteral("进货号"),   QStringLiteral("输入日期"), QStringLiteral("进货方式"), QStringLiteral("供应商"),
    QStringLiteral("原进货合同"), QStringLiteral("产品名称"), QStringLiteral("产品编码"), QStringLiteral("规格"),
    QStringLiteral("材质"),     QStringLiteral("颜色"),     QStringLiteral("数量"),     QStringLiteral("单位"),
    QStringLiteral("进货员"),   QStringLiteral("入库数量"), QStringLiteral("仓库"),     QStringLiteral("入库日期"),
    QStringLiteral("当前库存"), QStringLiteral("估计进价"), QStringLiteral("销售限价"), QStringLiteral("入库员"),
    QStringLiteral("产地"),     QStringLiteral("库位编号"), QStringLiteral("标记"),
};

// Every received card (open or closed) whose limit is null or 0, by number.
db::QueryRows cards_without_limit(db::Connection &conn);

// Received open cards whose 产品编码, 产地 and 规格 begin with the trimmed
// texts, with or without a limit, by number. An empty text matches every
// value that is not null; a typed % or _ is matched as itself (db/like.h).
db::QueryRows query_cards(db::Connection &conn, const QString &codeText, const QString &originText,
                          const QString &specText);

// 定价: the limit of one card is set to the number the price text begins
// with (0 when none), with its audit record, in one transaction. An empty
// card or price is refused before anything is written; a card that does not
// exist is NotFound, with no audit record.
db::Outcome set_limit(db::Connection &conn, const QString &cardText, const QString &priceText);

enum class BulkChange {
    Add, // 批量加价: the amount is added; a null limit stays null
    Set, // 批量修改: the amount becomes the limit
};

// Called after each card with (cards done, of all).
using BulkProgress = std::function<void(int, int)>;

// The limits of every listed card (numbers trimmed) by the number the amount
// text begins with, one audit record per card, all in one transaction: a
// failure, or a card that is no longer there, leaves every limit as it was.
// An empty list or amount text does nothing (Refused, no text).
db::Outcome change_limits(db::Connection &conn, BulkChange change, const QStringList &cardNumbers,
                          const QString &amountText, const BulkProgress &progress = {});

} // namespace sales
