#pragma once
// Closing and reopening stock cards (window x_kkxh) and the lists of closed
// cards that the gain/loss list (zj_yk) and the adjustment notes (zj_tzd)
// show.
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>

namespace db {
class Connection;
}

namespace inventory {

// The closing threshold zl of the options dialog as a number (0 when absent).
double closing_threshold();

// Open cards of the branch whose 当前库存 is at or below the threshold, by
// number: 进货号, 质保书号, 产品名称, 产品编码, 规格, 材质, 当前库存, 销售限价,
// 产地, 库位编号, 入库日期.
db::QueryRows closing_list(db::Connection &conn, const QString &branch, double threshold);
// Closed cards of every branch whose number begins with the typed text, by number.
db::QueryRows closed_cards(db::Connection &conn, const QString &typed);
// The receipt lookup: view v_rkd_kkxh of the organisation, numbers beginning
// with the typed text and holding no "+".
db::QueryRows receipt_lookup(db::Connection &conn, const QString &organisation, const QString &typed);

// Closes an open card: 标记 1, 溢亏数量 the negated balance, 销卡日期 the day,
// 销卡人 the user. A closed card is refused, so its closing stays as it was.
db::Outcome close_card(db::Connection &conn, const QString &number, const QString &user, const QDate &day);
// Reopens a card: 标记 0; the closing columns keep their values.
db::Outcome reopen_card(db::Connection &conn, const QString &number);

// Closed cards whose balance is not 0, closed from `from` up to the day
// before `until` (an invalid `until`: no end), by closing date and number.
// The gain/loss list's columns: 进货号, 入库日期, 分公司, 产品名称, 规格, 材质,
// 等级, 颜色, 当前库存, 溢亏数量.
db::QueryRows gain_loss_list(db::Connection &conn, const QDate &from, const QDate &until = {});
// The adjustment window's columns: 进货号, 入库日期, 分公司, 产品名称, 产品编码,
// 规格, 材质, 等级, 颜色, 当前库存, 溢亏数量, 供应商.
db::QueryRows closed_in_month(db::Connection &conn, int year, int month);

// The first day of the month and of the next.
struct MonthRange {
    QString first, next;
};
MonthRange month_range(int year, int month);

} // namespace inventory
