#pragma once
// Warehouse receipt (window c_rkd): the received quantity, pieces, date,
// warehouse, place and keeper go onto the order line's own c_jh row, which
// from then on is a stock card with a running balance.
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace purchasing {

inline constexpr const char *kRightReceiptMenu = "2002";
inline constexpr const char *kRightReceipt = "1002A";        // 确认 and 件重
inline constexpr const char *kRightReceiptDelete = "1002B";
inline constexpr const char *kRightReceiptPrint = "1002C";
inline constexpr const char *kRightReceiptLookup = "1002D";  // 修改查询

inline constexpr const char *kReceiptEmptyField = "你有空字段，请录入后重做！";
inline constexpr const char *kReceiptNoCard = "没有此进货卡！";
inline constexpr const char *kReceiptDone = "入库卡号 %1 已入库！";
inline constexpr const char *kReceiptFailed = "入库卡号 %1 没有保存，请重做！";
inline constexpr const char *kReceiptPickFirst = "请先选择库单！";
inline constexpr const char *kReceiptDeleteAsk = "系统将删除%1,如果此库单已发生销售请不要删除！是否要继续?";
inline constexpr const char *kReceiptLookupAsk = "如果库单已发生了销售就不能修改！否则库存会不准，是否要继续？";
inline constexpr const char *kReceiptLookupPrompt = "输入进货号：";
inline constexpr const char *kReceiptLookupTitle = "入库修改";

inline constexpr const char *kLogReceipt = "入库单实收";
inline constexpr const char *kLogReceiptError = "入库单实收错误";
inline constexpr const char *kLogReceiptDelete = "入库单删除";

// The entry panel's boxes as typed.
struct ReceiptEntry {
    QString number;     // Text(4) 进货卡号
    QString quantity;   // Text(3) 实收数量
    QString pieces;     // Text(7) 实收件数
    QDate date;         // DTPicker1 入库日期
    QString place;      // Text(6) 库位编号
    QString keeper;     // Combo(1) 入库员
    QString warehouse;  // Combo(0) 仓库
};

// What a receipt writes, worked out from the typed texts and the card.
struct ReceiptFigures {
    double quantity = 0;  // 入库数量: four decimals
    double pieces = 0;    // 入库件数
    double amount = 0;    // 入库金额: the quantity as typed times the price
    double balance = 0;   // 当前库存
    double piecesLeft = 0; // 当前件数
};

// The card as it stands before the receipt: null receipt columns mean it was
// never received.
struct CardBefore {
    QVariant received;        // 入库数量
    QVariant receivedPieces;  // 入库件数
    QVariant balance;         // 当前库存
    QVariant piecesLeft;      // 当前件数
};

// The balances are the received figures less what sales, transfers and
// processing have already drawn on the card, before its first receipt
// (balance below 0, nothing received) or since an earlier one
// (purchasing::left_after_receipt).
ReceiptFigures receipt_figures(const QString &typedQuantity, const QString &typedPieces, double price,
                               const CardBefore &before = {});

// Writes the receipt and its audit record in one transaction on conn; Done
// carries the trimmed 进货卡号 as its value. Empty boxes, a card that is not
// there (NotFound) and numbers out of the storable range write nothing. A
// failure rolls back, records 入库单实收错误 and keeps the database's words.
db::Outcome confirm_receipt(db::Connection &conn, const ReceiptEntry &e);

// The pending list: with a document key beginning with "T", the one line
// whose number is the key's last 16 characters; otherwise every line not
// yet received. All columns of v_c_jh_rk.
db::QueryRows receipt_list(db::Connection &conn, const QString &currentDocKey);

// 修改查询: the line whose trimmed number equals the typed text.
db::QueryRows receipt_lookup(db::Connection &conn, const QString &typedNumber);

} // namespace purchasing
