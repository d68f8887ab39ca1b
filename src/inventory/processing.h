#pragma once
// Processing orders (windows qm_jg and qm_jg_sh, table qm_jg): goods of an
// open priced card sent to an outside processor. Saving takes the quantity
// off the card; accepting makes the derived card of the processed product
// (进货方式 开平), which holds no stock until it is received, and raises the
// source's 开平数; deleting a pending order gives the quantity back.
#include "inventory/pendingorders.h"

#include <QStringList>

namespace inventory {

// The order window's card list: transfer_cards' rule with the columns 进货号,
// 质保书号, 产品名称, 产品编码, 规格, 材质, 等级, 颜色, 当前库存, 销售限价, 产地,
// 库位编号, 入库日期, 供应商.
db::QueryRows processing_cards(db::Connection &conn, const QString &productTyped, const QString &specTyped);
// Every order of one card, pending and accepted, by number.
db::QueryRows processing_orders_of_card(db::Connection &conn, const QString &card);
// The pending orders of every organisation, by number.
db::QueryRows pending_processing(db::Connection &conn);
// The orders dated (zdrq) in the month, pending and accepted, by date and number.
db::QueryRows processing_of_month(db::Connection &conn, int year, int month);

// The processor pick list: each counterparty name once whose search code
// holds the typed text (as text) anywhere.
QStringList processor_pick_list(db::Connection &conn, const QString &typed);

struct ProcessingOrder {
    // The picked card's boxes: 进货号, 产品, 编码, 规格, 材质, 颜色, 等级, 供应商.
    QString card = {};
    ProductDescription source = {};
    QString supplier = {};
    QString quantity = {};        // 数量 as typed (leading-number rule)
    QString processor = {};       // 加工单位
    QString handler = {};         // 经办人
    QString fee = {};             // 加工费用 as typed
    ProductDescription target = {}; // 加工产品 … 加工等级; its code is not stored
    QDate orderDate = {};         // zdrq
    QDate pickupDate = {};        // thrq
    QString organisation = {};    // 申请部门 (jsfgs)
    QString requirements = {};    // 加工要求
    QString orgCode = {};         // of the user, for the number
};

// Numbers the order ("JG" + organisation code + counter), saves it and
// lowers the card's 当前库存 by the quantity, in one transaction; produces
// the order number. Without an organisation nothing happens.
db::Outcome save_processing(db::Connection &conn, const ProcessingOrder &order);

struct ProcessingAcceptance {
    QString order = {}; // 加工号
    // The boxes the picked order filled; each must be filled. The write takes
    // the stored order's card, quantity, pieces and organisation.
    QString source = {}, quantity = {}, pieces = {}, derived = {}, organisation = {};
    ProductDescription product = {}; // the processed product as the boxes hold it
    QString user = {};
    QDate day = {};
};

// Accepts a pending order: the derived card (numbered inside the
// transaction), the source's 开平数 and the order's newjhh, in one
// transaction; produces the derived number.
db::Outcome accept_processing(db::Connection &conn, const ProcessingAcceptance &acceptance);

// Deletes a pending order and gives its quantity back to its card, in one
// transaction; an accepted order is refused.
db::Outcome delete_processing(db::Connection &conn, const QString &orderNo);

} // namespace inventory
