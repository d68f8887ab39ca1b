#pragma once
// Piece weights of a received lot (jzb): each piece has a letter, a weight
// and, once a sales note has taken it, that note's number. The window is
// opened by the receipt form with the lot number in the current document key.
#include "common/money.h"

#include <QString>
#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace masterdata {

inline constexpr const char *kPieceModified = "修改完成！";
inline constexpr const char *kPieceDeleted = "删除完成！";
inline constexpr const char *kPieceSold = "此件已被销售单使用，不能删除！";
inline constexpr const char *kPieceOutOfRange = "件重数值过大，没有保存！";
inline constexpr const char *kPieceTotalLabel = "合计:";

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

enum class PieceOutcome {
    Ignored,  // a required box is empty: nothing happens, no message
    Added,    // no message; the weight box is emptied
    Modified, // kPieceModified, also when no piece had the number
    Deleted,  // kPieceDeleted, also when no piece had the number
    Sold,     // kPieceSold: a piece tied to a sales note stays
    OutOfRange, // kPieceOutOfRange: the lot's total would not fit; nothing written
    Failed,   // rolled back; error holds the database's words
};

struct PieceResult {
    PieceOutcome outcome = PieceOutcome::Ignored;
    QString error;
};

// The boxes as typed; numbers are the leading number of their text.
PieceResult add_piece(db::Connection &conn, const QString &lotText, const QString &weightText);
PieceResult modify_piece(db::Connection &conn, const QString &idText, const QString &weightText);
PieceResult delete_piece(db::Connection &conn, const QString &idText, const QString &weightText);

// One row of the sales-number grid as it stands on screen.
struct SalesNoCell {
    QString idText;      // "序号" cell
    QString salesNoText; // 调拨单号 cell; empty makes the piece unsold again
};

// Writes every row's sales number to its piece, all or nothing; Modified
// (kPieceModified) when done, Ignored for an empty grid.
PieceResult write_sales_numbers(db::Connection &conn, const std::vector<SalesNoCell> &rows);

} // namespace masterdata
