#pragma once
// Piece weights of a received lot (jzb): each piece has a letter, a weight
// and, once a sales note has taken it, that note's number. The window is
// opened by the receipt form with the lot number in the current document key.
#include "common/money.h"
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QString>
#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace masterdata {

// The right of the receipt's ways into the piece windows guards their writes.
inline constexpr const char *kRightPieces = "1002A";
inline constexpr const char *kPieceModified = "修改完成！";
inline constexpr const char *kPieceDeleted = "删除完成！";
inline constexpr const char *kPieceSold = "此件已被销售单使用，不能删除！";
inline constexpr const char *kPieceOutOfRange = "件重数值过大，没有保存！";
inline constexpr const char *kPieceGone = "没有序号为 %1 的件，没有修改！";
inline constexpr const char *kPieceGoneDelete = "没有序号为 %1 的件，没有删除！";
inline constexpr const char *kPieceTitle = "系统提示！";
inline constexpr const char *kPieceTotalLabel = "合计:";
inline constexpr const char *kPieceSumTitle = "件重和提示";
inline constexpr const char *kPieceOverReceived = "件重总数已超过入库数量!请检查。";

// The lot number the window opens with (the trimmed current document key),
// and the key emptied again when it closes.
QString piece_window_lot();
void close_piece_window();

// The letter of the n-th piece (n from 1): the character of code 96 + n up
// to "~" (the 30th); later pieces carry their position as digits.
QString piece_letter(int n);

struct PieceRow {
    qint64 id = 0;    // 序号
    QString letter;   // 件号
    double weight = 0; // 件重
    QString salesNo;  // 调拨单号
};

struct PieceList {
    std::vector<PieceRow> pieces;
    // Each weight taken to four decimals (halves to even), then summed exactly;
    // empty when the sum does not fit four decimals.
    std::optional<common::Money> total;
};

// The pieces of the lot number typed (trimmed), in the table's order.
PieceList load_pieces(db::Connection &conn, const QString &lotText);
common::Money piece_total(const std::vector<double> &weights);

// The boxes as typed; numbers are the leading number of their text. An
// empty required box is refused without a word. A weight, or a lot total,
// out of the storable range is refused (kPieceOutOfRange). Add: Done without
// a text. Modify (kPieceModified) and delete (kPieceDeleted) of a number no
// piece has: NotFound (kPieceGone, kPieceGoneDelete). A piece tied to a
// sales note is not deleted (kPieceSold).
db::Outcome add_piece(db::Connection &conn, const QString &lotText, const QString &weightText);
db::Outcome modify_piece(db::Connection &conn, const QString &idText, const QString &weightText);
db::Outcome delete_piece(db::Connection &conn, const QString &idText, const QString &weightText);

// The older piece window (frm_jz): every column of the lot's pieces, in
// piece order.
db::QueryRows lot_piece_rows(db::Connection &conn, const QString &lot);

// The older window's 保存, which weighs the lot's pieces against what was
// received: without a lot number, or for a lot without a received quantity
// (c_jh.入库数量), refused without a word. Otherwise the value carries the
// listed pieces' total plus the new weight, as the window shows it
// (kPieceSumTitle), and the piece is refused (kPieceOverReceived) when the
// listed total plus 0.5 exceeds the received quantity; else it is added as
// add_piece adds it.
db::Outcome add_piece_within_received(db::Connection &conn, const QString &lot, const QString &weightText);

// One row of the sales-number grid as it stands on screen.
struct SalesNoCell {
    QString idText;      // "序号" cell
    QString salesNoText; // 调拨单号 cell; empty makes the piece unsold again
};

// Writes every row's sales number to its piece, all or nothing
// (kPieceModified); a row whose piece is gone is NotFound (kPieceGone) and
// nothing is written. An empty grid is refused without a word.
db::Outcome write_sales_numbers(db::Connection &conn, const std::vector<SalesNoCell> &rows);

} // namespace masterdata
