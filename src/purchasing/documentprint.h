#pragma once
// The order and receipt print forms (c_cgd_dy, c_rkd_dy): the lists of
// stock cards not yet printed, the printed mark and the piece-weight text
// that the receipt layout of the print program shows.
#include "db/outcome.h"

#include <QString>
#include <QStringList>

namespace db {
class Connection;
struct QueryRows;
}

namespace purchasing {

enum class PrintDocument { Order, Receipt };

inline constexpr const char *kRightReceiptDisplayPrint = "1003";
inline constexpr const char *kPrintPickNumber = "请选择单号！";
inline constexpr const char *kVirtualPrinted = "你的入库单已打印完成，请确认！";
inline constexpr const char *kDirectPrinted = "你的入库单一打印完成，请确认！";
inline constexpr const char *kDirectPickNumber = "请选择调单！";
inline constexpr const char *kDirectFailed = "请联系管理员！";
// Told with a direct print whose job may yet print or may have printed.
inline constexpr const char *kOrderNotMarked = "这张采购单没有标记为已打印。";
inline constexpr const char *kReceiptNotMarked = "这张入库单没有标记为已打印。";

// The print program's key for the document: "cgDH" or "RKDH".
QString print_document_key(PrintDocument kind);

// Trimmed numbers of the unprinted cards: every one for orders, the
// received ones for receipts.
QStringList unprinted_numbers(db::Connection &conn, PrintDocument kind);

// Sets the printed flag of the card; NotFound (no text) when no single card
// has that (trimmed) number.
db::Outcome mark_printed(db::Connection &conn, const QString &numberText);

// "/" + weight for each piece of the card, in piece order; "" without pieces.
QString piece_weight_text(db::Connection &conn, const QString &number);
// The same text of pieces already read (their column 件重).
QString piece_weight_text(const db::QueryRows &pieces);

// Stores piece_weight_text in the card's 件重; NotFound (no text) when no
// single card has that number (its text stays).
db::Outcome store_piece_weights(db::Connection &conn, const QString &numberText);

} // namespace purchasing
