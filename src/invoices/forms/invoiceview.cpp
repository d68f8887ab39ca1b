/*
 * Builds the VAT invoice window and fills it while it is being constructed. The constructor lays
 * out the boxes and the grid, connects both name boxes to lookUp, then takes the invoice number
 * and the own organisation from the shared document keys and loads the invoice. Setting a name box
 * triggers lookUp, which fills that side's tax number, address and bank, so the connections must
 * exist before the names are set.
 */
#include "invoices/forms/invoiceview.h"

#include "invoices/vatview.h"

#include "common/dates.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace invoices {

using namespace shell::kit;

namespace {

// Each value is an index into m_text and so also the number in the box's object name: Number is 9,
// which is Text1(9). The seller's four run the other way round from the buyer's, from bank 4 to
// name 7, so inserting or reordering values renames boxes.
enum Box { BuyerName, BuyerTax, BuyerAddress, BuyerBank, SellerBank, SellerAddress, SellerTax, SellerName, TotalLine,
           Number, Cipher, Remark, Payee, Reviewer, Drawer };

// Headings and widths are read with the same column index 0 to 8 and must keep nine entries each.
// Column 0 is a sliver without a heading; the widths are in twips.
const char *kHeadings[] = {"", "货物及应收劳务名称", "规格型号", "单位", "数量", "单价", "金额", "税率", "税额"};
const int kWidths[] = {2, 2000, 1400, 500, 1400, 1400, 1400, 600, 1400};

// A block of four: the name, then its tax number, address and bank boxes,
// each named by its label and the side it is (the buyer's and the seller's
// labels read the same).
void add_block(QGridLayout *grid, int row, const QString &side, QLineEdit *name, QLineEdit *tax, QLineEdit *address,
               QLineEdit *bank, QWidget *parent)
{
    grid->addWidget(make_label(parent, side), row, 0, 4, 1);
    const char *labels[] = {"名        称：", "纳税人识别号：", "地 址、电 话：", "开户行及帐号："};
    QLineEdit *boxes[] = {name, tax, address, bank};
    for (int i = 0; i < 4; ++i) {
        QLabel *label = make_label(parent, u(labels[i]));
        // The side text has a line break after each character to stand upright beside the block;
        // they are removed for the name, so 购\n货\n单\n位 becomes 购货单位.
        name_apart(label, boxes[i], QString(side).remove(QLatin1Char('\n')));
        grid->addWidget(label, row + i, 1);
        grid->addWidget(boxes[i], row + i, 2);
    }
}

} // namespace

InvoiceView::InvoiceView(Side side, QWidget *parent) : QDialog(parent), m_side(side)
{
    const bool sales = side == Side::Sales;
    setObjectName(sales ? QStringLiteral("qm_xsfp") : QStringLiteral("qm_jhfp"));
    make_fixed_dialog(this, sales ? QStringLiteral("销售发票") : QStringLiteral("进货发票"));
    for (int i = 0; i < 15; ++i)
        m_text[i] = make_text(this, QStringLiteral("Text1(%1)").arg(i));
    m_date = make_date(this, QStringLiteral("DTPicker1"));
    m_grid = list_grid(this, QStringLiteral("M"));
    m_grid->setColumnCount(9);
    m_grid->setRowCount(1);
    for (int c = 0; c < 9; ++c) {
        m_grid->setTextMatrix(0, c, u(kHeadings[c]));
        m_grid->setColumnWidth(c, twips(0, 0, kWidths[c], 0).width());
    }

    auto *grid = new QGridLayout;
    auto *title = make_label(this, QStringLiteral("增值税专用发票"), {}, QStringLiteral("Label1"));
    QFont big = title->font();
    big.setPointSize(16);
    big.setBold(true);
    title->setFont(big);
    grid->addWidget(make_label(this, QStringLiteral("1100012140"), {}, QStringLiteral("Label2")), 0, 0, 1, 2);
    grid->addWidget(title, 0, 2, Qt::AlignCenter);
    grid->addWidget(make_label(this, QStringLiteral("NO")), 0, 3);
    grid->addWidget(m_text[Number], 0, 4);
    grid->addWidget(make_label(this, QStringLiteral("发 票 联"), {}, QStringLiteral("Label3")), 1, 2, Qt::AlignCenter);
    grid->addWidget(make_label(this, QStringLiteral("发票日期：")), 1, 3);
    grid->addWidget(m_date, 1, 4);
    add_block(grid, 2, QStringLiteral("购\n货\n单\n位"), m_text[BuyerName], m_text[BuyerTax], m_text[BuyerAddress],
              m_text[BuyerBank], this);
    grid->addWidget(make_label(this, QStringLiteral("密\n码\n区")), 2, 3, 4, 1);
    grid->addWidget(m_text[Cipher], 2, 4, 4, 1);
    grid->addWidget(m_grid, 6, 0, 1, 5);
    grid->addWidget(make_label(this, QStringLiteral("价税合计（大写）")), 7, 0, 1, 2);
    grid->addWidget(m_text[TotalLine], 7, 2, 1, 3);
    add_block(grid, 8, QStringLiteral("销\n货\n单\n位"), m_text[SellerName], m_text[SellerTax], m_text[SellerAddress],
              m_text[SellerBank], this);
    grid->addWidget(make_label(this, QStringLiteral("备\n注")), 8, 3, 4, 1);
    grid->addWidget(m_text[Remark], 8, 4, 4, 1);
    auto *footer = new QHBoxLayout;
    // Only the first entry spells out std::pair; the element type is deduced from it and the
    // braced entries convert to it.
    for (auto [label, box] : {std::pair{"收款人：", Payee}, {"复核：", Reviewer}, {"开票人：", Drawer}}) {
        footer->addWidget(make_label(this, u(label)));
        footer->addWidget(m_text[box]);
    }
    footer->addWidget(make_label(this, QStringLiteral("销货单位（章）")));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(footer);
    resize(twips(0, 0, 12500, 7500).size());

    // The lambda copies box, so each connection keeps its own side. The setText calls on the names
    // further down rely on these connections to fill the blocks.
    for (int box : {BuyerName, SellerName})
        connect(m_text[box], &QLineEdit::textChanged, this, [this, box] { lookUp(box); });

    // Without an invoice number the window stays a blank form and nothing is read.
    const QString number = shell::app().currentDocKey.trimmed();
    if (number.isEmpty())
        return;
    m_text[Number]->setText(number);
    // The own organisation sells on a sales invoice and buys on a purchase invoice, so the second
    // key goes into a different name box for each side.
    m_text[sales ? SellerName : BuyerName]->setText(shell::app().secondDocKey.trimmed());
    // A fixed mask; the cipher is not taken from the invoice that is read.
    m_text[Cipher]->setText(QStringLiteral("******"));
    VatInvoice invoice;
    if (!guarded([&] { invoice = vat_invoice(shell::app().mainConnection(), side, number); }))
        return;
    // An invoice without lines leaves just the number, the own organisation's block and the mask
    // on view.
    if (invoice.lines.isEmpty())
        return;
    // The partner takes the name box the own organisation left free, and lookUp runs for it too.
    m_text[sales ? BuyerName : SellerName]->setText(invoice.partner);
    m_text[Drawer]->setText(invoice.clerk);
    m_text[Remark]->setText(invoice.remark);
    // A date that cannot be parsed leaves the picker at the value it had.
    if (const QDate d = common::parse_date(invoice.date); d.isValid())
        m_date->setDate(d);
    // One row for the headings and one for the totals are added: 3 lines make 5 rows, with the
    // lines in rows 1 to 3 and the totals in row 4.
    m_grid->setRowCount(int(invoice.lines.size()) + 2);
    int row = 1;
    for (const VatLine &l : std::as_const(invoice.lines)) {
        // The order must follow kHeadings from its second entry on, since cell c goes into column
        // c + 1.
        const QString cells[] = {l.product, l.spec, l.unit, l.quantity, l.price, l.amount, l.rate, l.tax};
        for (int c = 0; c < 8; ++c)
            m_grid->setTextMatrix(row, c + 1, cells[c]);
        ++row;
    }
    m_grid->setTextMatrix(row, 1, QStringLiteral("合计:"));
    // Sums stand under quantity, amount and tax (columns 4, 6 and 8); unit price and tax rate are
    // not added up.
    m_grid->setNumberMatrix(row, 4, invoice.quantitySum, invoice.quantityTotal.toDouble());
    m_grid->setNumberMatrix(row, 6, invoice.amountSum, invoice.amountTotal.toDouble());
    m_grid->setNumberMatrix(row, 8, invoice.taxSum, invoice.taxTotal.toDouble());
    m_text[TotalLine]->setText(invoice.totalLine);
    // The message comes after the boxes and the grid are filled, so a refusal does not keep the
    // invoice from being displayed.
    if (!invoice.refusal.isEmpty())
        platform::msgbox(invoice.refusal, {}, platform::Icon::None);
}

// Runs on every change of a name box, whether set by code or typed, so each keystroke makes a
// query. The kind searched for depends on both the box and the invoice's side. When no block is
// found, the three boxes keep their text.
void InvoiceView::lookUp(int box)
{
    const bool buyer = box == BuyerName;
    const QString kind = buyer ? buyer_kind(m_side) : seller_kind(m_side);
    std::optional<PartnerBlock> block;
    if (!guarded([&] { block = partner_block(shell::app().mainConnection(), m_text[box]->text(), kind); }) || !block)
        return;
    m_text[buyer ? BuyerTax : SellerTax]->setText(block->taxNumber);
    m_text[buyer ? BuyerAddress : SellerAddress]->setText(block->address);
    m_text[buyer ? BuyerBank : SellerBank]->setText(block->bank);
}

void InvoiceView::closeEvent(QCloseEvent *event)
{
    // The keys are application-wide, so they are emptied here to keep a form opened later from
    // picking up this invoice.
    shell::app().currentDocKey.clear();
    shell::app().secondDocKey.clear();
    QDialog::closeEvent(event);
}

} // namespace invoices
