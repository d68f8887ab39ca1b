/*
 * Shared steps of the invoice windows: reading report grid cells, passing document keys to the
 * next form, wiring the partner pick list, and running delete and audit. Delete and audit check
 * the user's right first and call the engine only after that; the result of show_outcome decides
 * what they return.
 */
#include "invoices/forms/invoicekit.h"

#include "invoices/texts.h"

#include "output/forms/reportgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"
#include "kit/pickfield.h"

#include <QLineEdit>

namespace invoices {

// Row 0 holds the headings, so data rows run from 1 to dataRowCount(): with 5 of them, rows 0 and
// 6 are both refused.
bool is_data_row(const output::ReportGrid &grid, int row)
{
    return !grid.isEmptyGrid() && row >= 1 && row <= grid.dataRowCount();
}

QString cell_text(const output::ReportGrid &grid, int row, const QString &column)
{
    const int at = grid.columnOf(column);
    return at < 0 ? QString() : grid.textMatrix(row, at).trimmed();
}

void open_with_keys(const QString &form, const QString &key, const QString &secondKey, shell::OpenMode mode)
{
    // The keys are set before the open because a form such as InvoiceView reads them in its
    // constructor.
    shell::app().currentDocKey = key;
    shell::app().secondDocKey = secondKey;
    shell::FormRegistry::instance().open(form, mode);
}

void pick_partner(QLineEdit *box, const QString &listName, Side side, const std::function<void()> &picked)
{
    shell::kit::keep_room_for(box, shell::kit::Holds::Name);
    auto *field = new shell::kit::PickField(
        box, listName,
        {[side](db::Connection &c, const QString &typed) { return partner_entries(c, side, typed); }, true, {}});
    // The box is also the connection's context object, so the connection ends when the box is
    // destroyed and the lambda cannot run with a dangling pointer.
    QObject::connect(field, &shell::kit::PickField::picked, box, [box, picked](const QString &entry) {
        box->setText(partner_from_entry(entry));
        box->setFocus();
        if (picked)
            picked();
    });
}

bool delete_from_window(Side side, const QString &serial, const char *right)
{
    if (!shell::check_right(QString::fromUtf8(right)))
        return false;
    return shell::kit::show_outcome(delete_invoice(shell::app().mainConnection(), side, serial));
}

bool audit_from_window(Side side, const QString &cardText, const char *right)
{
    if (!shell::check_right(QString::fromUtf8(right)))
        return false;
    const QString card = cardText.trimmed();
    // An empty card ends here, before the question that would quote it.
    if (card.isEmpty()) {
        platform::msgbox(QString::fromUtf8(kPickCard), {}, platform::Icon::Information);
        return false;
    }
    if (platform::msgbox(QString::fromUtf8(kAuditAsk).arg(card), QString::fromUtf8(kTitleSystem), platform::Icon::None,
                         platform::Buttons::YesNo)
        != platform::Answer::Yes)
        return false;
    if (!shell::kit::show_outcome(audit_card(shell::app().mainConnection(), side, card)))
        return false;
    platform::msgbox(QString::fromUtf8(kAuditNumbers), QString::fromUtf8(kTitleSystemPlain), platform::Icon::Information);
    return true;
}

} // namespace invoices
