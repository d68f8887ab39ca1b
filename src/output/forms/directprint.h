#pragma once
// Printing documents straight onto the program's printer, without preview:
// sales notes and purchase lines onto pre-printed forms, settlement cards as
// one page of text lines.
#include "printing/printer.h"

#include <QString>

namespace db {
class Connection;
class Recordset;
}

namespace output {

// A print counts as printed once its job has completed; a job still
// printing, waiting at the printer or that may have printed is told with
// `notMarked`, what the caller then leaves unmarked, and `markLater` marks
// it if the job prints after the clerk moved on (output::mark_later).

// The lines of one sales note, updatable, at least one row (the caller opens
// them with kSalesNoteSql). Asks for the layout, prints, marks each line's
// 打印 once the job is printed, and reports. False when the layout question
// was not answered 1, 2 or 3, or the note was not printed (after its
// messages; "再打印吧!" where nothing can have printed).
bool print_sales_note(db::Recordset &note);

// One row of c_jh (kReceiptNoteSql). Asks for the layout and prints; false
// when the answer was not 1 or 2, or the job was not printed (told
// already). Failures reach the caller as exceptions.
bool print_receipt_note(db::Recordset &line, const QString &notMarked = {}, const printing::MarkLater &markLater = {});

// One page per card. Afterwards the lines and partner recordsets are closed,
// the attached one too when attachedFlag is 1; the card stays open on its
// row for the caller to mark it printed. False when the job was not printed
// (told already). Failures reach the caller.
bool print_sales_card(db::Recordset &card, db::Recordset &lines, db::Recordset &attached, db::Recordset &partner,
                      int attachedFlag, const QString &notMarked = {}, const printing::MarkLater &markLater = {});
bool print_purchase_card(db::Recordset &card, db::Recordset &lines, db::Recordset &attached, int attachedFlag,
                         const QString &notMarked = {}, const printing::MarkLater &markLater = {});

// The print forms' hidden 打印 buttons: the document found by its (trimmed)
// number and printed by the procedures above.
enum class DirectPrint {
    NoDocument, // no sales line / not exactly one lot row or card
    NotPrinted, // the layout question was not answered with a layout, or the job was not printed (told already)
    Printed,
};
DirectPrint print_sales_note(db::Connection &conn, const QString &number);
// The caller marks the document when it is Printed.
DirectPrint print_receipt_note(db::Connection &conn, const QString &number, const QString &notMarked = {},
                               const printing::MarkLater &markLater = {});
// With the attached card's lines when attachedNumber is not empty. A sales
// card whose customer (性质 外) is not stored exactly once is told
// "无此用户或有重复用户！" and printed all the same. The caller marks the card.
DirectPrint print_sales_card(db::Connection &conn, const QString &number, const QString &attachedNumber,
                             const QString &notMarked = {}, const printing::MarkLater &markLater = {});
DirectPrint print_purchase_card(db::Connection &conn, const QString &number, const QString &attachedNumber,
                                const QString &notMarked = {}, const printing::MarkLater &markLater = {});

} // namespace output
