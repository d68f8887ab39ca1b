#pragma once
// The settlement card pickers of the voucher windows (cw_hsk_jh, cw_hsk_xs):
// an organisation, then one of its cards with its invoice numbers, the card's
// detail rows, and the card number handed back.
#include "invoices/entry.h"

namespace invoices {

// Every card of the organisation, printed or not, audited or not, by number:
// number + "->发票" + its invoice-number list.
QStringList picker_cards(db::Connection &conn, Side side, const QString &orgName);
// The card number of a picker line: its first 14 (purchase) or 15 (sales)
// characters.
QString card_of_picker_line(Side side, const QString &line);
// Purchase: the card's invoice rows; sales: the card's sales lines.
db::QueryRows picker_detail(db::Connection &conn, Side side, const QString &card);

} // namespace invoices
