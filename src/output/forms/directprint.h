#pragma once
// Printing documents straight onto the program's printer, without preview:
// sales notes and purchase lines onto pre-printed forms, settlement cards as
// one page of text lines.
namespace db {
class Recordset;
}

namespace output {

// The lines of one sales note, updatable, at least one row (the caller opens
// them with kSalesNoteSql). Asks for the layout, prints, marks each printed
// line's 打印 and reports. False when the layout question was not answered
// 1, 2 or 3, or the print failed (after its messages).
bool print_sales_note(db::Recordset &note);

// One row of c_jh (kReceiptNoteSql). Asks for the layout and prints; false
// when the answer was not 1 or 2. Failures reach the caller as exceptions.
bool print_receipt_note(db::Recordset &line);

// One page per card. Afterwards the lines and partner recordsets are closed,
// the attached one too when attachedFlag is 1; the card stays open on its
// row for the caller to mark it printed. Failures reach the caller.
void print_sales_card(db::Recordset &card, db::Recordset &lines, db::Recordset &attached, db::Recordset &partner,
                      int attachedFlag);
void print_purchase_card(db::Recordset &card, db::Recordset &lines, db::Recordset &attached, int attachedFlag);

} // namespace output
