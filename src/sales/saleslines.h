#pragma once
// What the windows after the save share about saved sales lines: their
// lists (the columns of v_xs, read from c_xs, which has the row id a paged
// list ends its order on), the line a write works on,
// read and locked in the write's transaction, and the stock card movements
// they make, computed in common::Money so that a card's balance stays exact
// through any sequence of confirmations, voids and deletes.
#include "common/money.h"
#include "db/lists/listquery.h"
#include "db/lists/queryrows.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace db {
class Connection;
}

namespace sales {

// The lines of c_xs that `condition` selects (its values bound as "?"), with
// v_xs's columns, ordered by note, line and line key; the row id breaks a
// tie, so a list read a page at a time never skips or repeats a line.
db::ListQuery note_list(const QString &condition, const QVariantList &params = {});
db::QueryRows note_lines(db::Connection &conn, const QString &condition, const QVariantList &params = {});

// A saved line as the writes after the save read it.
struct StoredLine {
    QString note;        // 销售调拨单号
    int lineNo = 0;      // 分录id
    QString key;         // 销售调单
    QString card;        // 进货单号
    QVariant quantity;   // 调拨数量
    QVariant delivered;  // 实发数量, null until confirmed
    QVariant pieces;     // 实发件数
    QVariant price;      // 销售价格
    bool printed = false;
    bool voided = false;
    bool settled = false;  // on a settlement card
    bool invoiced = false; // an invoice number or amount
    // The quantity the line holds taken from its card: the delivered
    // quantity once confirmed (0 included), else the note quantity.
    common::Money taken() const;
};

// The lines `condition` selects, locked for the transaction until it ends.
QVector<StoredLine> lock_lines(db::Connection &conn, const QString &condition, const QVariantList &params);

// Moves a stock card by a sold quantity (negative: given back) and, when
// given, a number of pieces taken out; the exchange flag goes to 0 when
// asked. The card's rule (purchasing::move_stock): read and rewritten under a
// lock, an empty figure counting as 0. False when there is no such card.
bool move_card(db::Connection &conn, const QString &card, common::Money sold, std::optional<common::Money> pieces,
               bool resetExchangeFlag);

} // namespace sales
