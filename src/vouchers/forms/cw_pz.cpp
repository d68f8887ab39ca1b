/*
 * Builds an accounting voucher from a purchase or sales card, lets the user edit it cell by cell
 * and exports it. Cards come from the document key at opening or from the two pick buttons; the
 * voucher is built over the main connection and showBuilt spreads it over the grid, the totals and
 * the boxes. From then on the grid is the source: hj, the activation handler and pz_cw all read
 * the lines back from it, so hand edits count. The contra accounts are not shown anywhere and
 * travel from showBuilt to pz_cw through contra_accounts.
 */
#include "vouchers/forms/cw_pz.h"

#include "vouchers/package.h"
#include "vouchers/texts.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vouchers {

using shell::kit::u;

namespace {

// The accounts a voucher goes out with: set by the last sales voucher built
// in this run, or by the purchase voucher's own accounts.
ContraAccounts &contra_accounts()
{
    // One object for the whole run, shared by every window of this form. It outlives the window
    // and holds what the latest showBuilt put there.
    static ContraAccounts accounts;
    return accounts;
}

// The object name and the tip are passed in; the tip doubles as the accessible name. The caller
// connects the click.
QToolButton *picture(QWidget *parent, const QString &name, const char *tip, QStyle::StandardPixmap icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(u(tip));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setIconSize(QSize(32, 32));
    b->setAutoRaise(true);
    // A picture without a caption: read by what it does, pressed by Enter too.
    b->setAccessibleName(u(tip));
    shell::kit::press_on_enter(b);
    return b;
}

} // namespace

cw_pz::cw_pz(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(u("凭证"));
    auto *outer = new QVBoxLayout(this);

    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("P"));
    auto *pictures = new QHBoxLayout(strip);
    QToolButton *receipts = picture(strip, QStringLiteral("Image2"), "入库单入帐", QStyle::SP_FileIcon);
    QToolButton *notes = picture(strip, QStringLiteral("Image4"), "销售调拨单入帐", QStyle::SP_FileLinkIcon);
    pictures->addWidget(receipts);
    pictures->addWidget(notes);
    QToolButton *purchase = picture(strip, QStringLiteral("Image6"), "进货核算卡入帐", QStyle::SP_ArrowDown);
    QToolButton *sales = picture(strip, QStringLiteral("Image8"), "销售核算卡入帐", QStyle::SP_ArrowUp);
    QToolButton *out = picture(strip, QStringLiteral("Image9"), "系统生成凭证", QStyle::SP_DialogSaveButton);
    pictures->addWidget(purchase);
    pictures->addWidget(sales);
    pictures->addWidget(out);
    pictures->addStretch();
    QPushButton *clear = shell::kit::make_button(strip, QStringLiteral("Command2"), QStringLiteral("clr"));
    pictures->addWidget(clear);
    outer->addWidget(strip);
    connect(purchase, &QToolButton::clicked, this, &cw_pz::pickPurchaseCard);
    connect(sales, &QToolButton::clicked, this, &cw_pz::pickSalesCard);
    connect(out, &QToolButton::clicked, this, &cw_pz::pz_cw);
    connect(clear, &QPushButton::clicked, this, &cw_pz::clr);

    auto *head = new QGridLayout;
    QLabel *title = shell::kit::make_label(this, u("记帐凭证"), {}, QStringLiteral("Label(0)"));
    title->setFont(QFont(QStringLiteral("宋体"), 18, QFont::Bold));
    head->addWidget(title, 0, 1, 1, 2, Qt::AlignCenter);
    for (int i = 0; i < 4; ++i)
        m_text[i] = shell::kit::make_text(this, QStringLiteral("Text(%1)").arg(i));
    for (int i = 0; i < 5; ++i)
        m_combo[i] = shell::kit::make_combo(this, QStringLiteral("Combo(%1)").arg(i));
    for (int i = 0; i < 3; ++i)
        m_pz[i] = shell::kit::make_text(this, QStringLiteral("pz(%1)").arg(i));
    m_business = shell::kit::make_date(this, QStringLiteral("DTPicker1"));
    m_date = shell::kit::make_date(this, QStringLiteral("DTPicker2"));
    // Each pair takes two grid columns, the label and the box to its right, which is why the calls
    // use columns 0, 2 and 4. The label also names the box for accessibility.
    const auto field = [](QGridLayout *grid, QLabel *label, QWidget *box, int row, int column) {
        shell::kit::name_by(label, box);
        grid->addWidget(label, row, column);
        grid->addWidget(box, row, column + 1);
    };
    field(head, shell::kit::make_label(this, u("部门信息")), m_text[0], 1, 0);
    field(head, shell::kit::make_label(this, u("业务日期")), m_business, 2, 0);
    field(head, shell::kit::make_label(this, u("日期:"), {}, QStringLiteral("Label(7)")), m_date, 1, 2);
    // Only the first four drop-downs belong to the heading. The fifth, Combo(4), is the settlement
    // method and is placed in the foot.
    const char *comboLabels[] = {"凭证字:", "凭证号:", "附件数:", "序号:"};
    for (int i = 0; i < 4; ++i)
        field(head, shell::kit::make_label(this, u(comboLabels[i])), m_combo[i], i, 4);
    QPushButton *more = shell::kit::make_button(this, QStringLiteral("Command1"), QStringLiteral("..."));
    head->addWidget(more, 0, 6);
    outer->addLayout(head);

    m_grid = new platform::FlexGrid(this);
    m_grid->setObjectName(QStringLiteral("M"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    kit::set_up_voucher_grid(*m_grid, {50, 2300, 1500, 500, 1200, 1200, 2000, 2000}, 50, 5);
    outer->addWidget(m_grid, 1);
    auto *editorBox = new QLineEdit(this);
    editorBox->setObjectName(QStringLiteral("Text1"));
    editorBox->setStyleSheet(QStringLiteral("background-color: rgb(192, 192, 255); color: rgb(192, 0, 0);"));
    // The editor box lies over the grid, whose own editing is switched off, so a finished entry
    // arrives only through cellEntered.
    m_editor = new kit::CellEditor(m_grid, editorBox);
    connect(m_editor, &kit::CellEditor::entered, this, &cw_pz::cellEntered);

    m_totals = new platform::FlexGrid(this);
    m_totals->setObjectName(QStringLiteral("M1"));
    m_totals->setCols(4);
    m_totals->setRows(2);
    // The second width covers the five text columns of the voucher grid, 2300 + 1500 + 500 + 1200
    // + 1200 = 6700, so the two sums stand under the two amount columns.
    const int widths[] = {50, 6700, 2000, 2000};
    for (int c = 0; c < 4; ++c)
        m_totals->setColWidthTwips(c, widths[c]);
    m_totals->setTextMatrix(1, 1, u("合计"));
    m_totals->setMaximumHeight(shell::kit::twips(0, 0, 0, 1100).height());
    outer->addWidget(m_totals);

    for (int i : {2, 3}) // the customer and the supplier
        shell::kit::keep_room_for(m_text[i], shell::kit::Holds::Name);
    auto *foot = new QGridLayout;
    field(foot, shell::kit::make_label(this, u("结算方式")), m_combo[4], 0, 0);
    field(foot, shell::kit::make_label(this, u("供应商")), m_text[3], 0, 2);
    field(foot, shell::kit::make_label(this, u("结算号")), m_text[1], 1, 0);
    field(foot, shell::kit::make_label(this, u("用户")), m_text[2], 1, 2);
    const char *signLabels[] = {"审核", "审核", "制单:"};
    for (int i = 0; i < 3; ++i) {
        // All three boxes start with the signed-in user's name. pz_cw sends the text of the first
        // one along with the voucher.
        field(foot, shell::kit::make_label(this, u(signLabels[i])), m_pz[i], 2, i * 2);
        m_pz[i]->setText(shell::app().login.userName.trimmed());
    }
    // The two 审核 boxes, told apart.
    m_pz[0]->setAccessibleName(u("审核（一）"));
    m_pz[1]->setAccessibleName(u("审核（二）"));
    outer->addLayout(foot);
    // The pictures, the heading row by row, the lines and their totals, the foot.
    shell::kit::set_tab_order({receipts, notes, purchase, sales, out, clear, m_combo[0], more, m_text[0], m_date,
                               m_combo[1], m_business, m_combo[2], m_combo[3], m_grid, m_totals, m_combo[4], m_text[3],
                               m_text[1], m_text[2], m_pz[0], m_pz[1], m_pz[2]});
    resize(shell::kit::twips(0, 0, 11500, 8200).size());

    // The package is reached through the second connection, opened here when a package is named.
    kit::package_open();
    // The first letter of the key picks the build: J for a purchase card, X for a sales card. With
    // another key, or none, the form opens blank.
    const QString key = shell::app().currentDocKey;
    if (key.startsWith(QLatin1Char('J')))
        jh_pz(key);
    if (key.startsWith(QLatin1Char('X')))
        xs_pz(key);
}

// Asked again before each use of the second connection, since the package may have been out of
// reach when the form opened.
bool cw_pz::packageOpen()
{
    return kit::package_open();
}

bool cw_pz::event(QEvent *e)
{
    // The sums are taken from the grid and not from the built voucher, so they match the lines as
    // they stand when the window becomes active.
    if (shell::kit::activation_due(e, m_leftForBox)) {
        shell::kit::guarded([&] {
            const Totals t = voucher_totals(kit::grid_lines(*m_grid));
            m_totals->setNumberMatrix(1, 2, u("￥ ") + t.debit.toPlainText(), t.debit.toDouble());
            m_totals->setNumberMatrix(1, 3, u("￥ ") + t.credit.toPlainText(), t.credit.toDouble());
        });
        // Row 2 exists only when the grid has at least three rows.
        if (m_grid->rows() > 2)
            m_grid->setCurrentCell(2, 1);
        m_grid->setFocus();
    }
    return QDialog::event(e);
}

// Shared end of both builds. Everything the export needs besides the grid, the date and the signer
// is put in place here.
void cw_pz::showBuilt(const BuiltVoucher &v)
{
    kit::show_voucher(*m_grid, v);
    // pz_cw reads the card number back from this box, for its check on earlier exports and for the
    // export itself.
    m_text[1]->setText(v.cardNo);
    m_combo[2]->setEditText(v.attachments);
    // Supplier and department are written as a pair: if one is present the other is overwritten
    // too, even with an empty text. When both are empty the boxes keep what they had.
    if (!v.supplier.isEmpty() || !v.department.isEmpty()) {
        m_text[3]->setText(v.supplier);
        m_text[0]->setText(v.department);
    }
    if (!v.customer.isEmpty())
        m_text[2]->setText(v.customer);
    // A built voucher balances, so the one total goes under both debit and credit.
    m_totals->setNumberMatrix(1, 2, u("￥ ") + v.totalText, v.total.toDouble());
    m_totals->setNumberMatrix(1, 3, u("￥ ") + v.totalText, v.total.toDouble());
    // A refusal to write the sum in capitals is only reported; the voucher is still shown, with
    // whatever v.capitals holds.
    if (!v.capitalsRefusal.isEmpty())
        platform::prompt().message(v.capitalsRefusal);
    m_totals->setTextMatrix(1, 1, u("合计") + u(" : ￥ ") + v.capitals);
    m_combo[0]->setEditText(u("记"));
    // Replaced with each voucher shown, so an export after a purchase build does not use the
    // accounts of an earlier sales build.
    contra_accounts() = v.accounts;
}

void cw_pz::jh_pz(const QString &card)
{
    shell::kit::guarded([&] { showBuilt(purchase_voucher(shell::app().mainConnection(), card)); });
}

// When no card is found the function leaves before showBuilt, so the grid, the boxes and the kept
// contra accounts are not touched by the failed build.
void cw_pz::xs_pz(const QString &card)
{
    shell::kit::guarded([&] {
        const BuiltVoucher v = sales_voucher(shell::app().mainConnection(), card);
        if (!v.found) {
            platform::prompt().message(u(kNoCard), {}, platform::Icon::Information);
            return;
        }
        showBuilt(v);
    });
}

// Customer and supplier are emptied because showBuilt writes them only when the new voucher has
// them; a name from the previous card would stay otherwise.
void cw_pz::clr()
{
    kit::clear_lines(*m_grid);
    m_totals->setTextMatrix(1, 1, QString());
    m_text[2]->clear();
    m_text[3]->clear();
}

// Run after an amount has been typed. The lines are summed anew from the grid, and the plain
// number is passed beside the formatted text. A failure while summing is caught by guarded and
// leaves the caption as it was.
void cw_pz::hj()
{
    kit::colour_amounts(*m_grid);
    shell::kit::guarded([&] {
        const Totals t = voucher_totals(kit::grid_lines(*m_grid));
        m_totals->setNumberMatrix(1, 2, u("￥ ") + common::format_number(t.debit.toDouble(), u"##,##0.000"),
                                  t.debit.toDouble());
        m_totals->setNumberMatrix(1, 3, u("￥ ") + common::format_number(t.credit.toDouble(), u"##,##0.000"),
                                  t.credit.toDouble());
    });
}

// The old voucher is cleared only after the picker has returned, and before the new one is built,
// since clearing later would wipe the new lines.
void cw_pz::pickPurchaseCard()
{
    const QString card = kit::pick_card("cw_hsk_jh");
    clr();
    jh_pz(card);
}

void cw_pz::pickSalesCard()
{
    const QString card = kit::pick_card("cw_hsk_xs");
    clr();
    xs_pz(card);
}

// Moves on through the line as cells are finished: the credit column closes it and starts the
// next, the account column looks up a name, and other columns just step right.
void cw_pz::cellEntered(int row, int col)
{
    QLineEdit *box = m_editor->box();
    if (col == Credit) {
        // Finishing the last line adds one: in a grid of 6 rows, row 5 is the last, so a row 6 is
        // made and its stub reads 6. The jump to the next row below relies on this.
        if (row == m_grid->rows() - 1) {
            m_grid->setRows(m_grid->rows() + 1);
            m_grid->setTextMatrix(row + 1, Stub, QString::number(row + 1));
        }
        // Written to the grid before hj, which sums what the grid holds.
        m_grid->setTextMatrix(row, col, box->text());
        hj();
        m_grid->setCurrentCell(row + 1, Summary);
        return;
    }
    if (col == Account) {
        const QString code = box->text().trimmed();
        // The typed code is kept in its own column before the lookup, because the name then takes
        // its place in the editor box.
        m_grid->setTextMatrix(row, Code, code);
        if (!packageOpen()) {
            platform::prompt().message(u(kNoConnect), {}, platform::Icon::Information);
            m_grid->setCurrentCell(row, col);
            return;
        }
        const bool ok = shell::kit::guarded([&] {
            // A code without a name is no error: the typed text stays in the box and the entry
            // goes on.
            if (const auto name = account_name(shell::app().secondConnection(), code))
                box->setText(*name);
        });
        // After a failed lookup the cursor stays on the account cell so that it can be entered
        // again.
        if (!ok) {
            m_grid->setCurrentCell(row, col);
            return;
        }
    }
    // Clamped to the last column, so a step right cannot leave the grid.
    m_grid->setCurrentCell(row, std::min(col + 1, m_grid->cols() - 1));
}

void cw_pz::pz_cw()
{
    if (!packageOpen()) {
        platform::prompt().message(u(kNoConnect), {}, platform::Icon::Information);
        return;
    }
    const QString card = m_text[1]->text().trimmed();
    shell::AppState &state = shell::app();
    // Becomes true when the user was warned and did not answer Yes, that is, when the export must
    // stop.
    bool asked = false;
    const bool read = shell::kit::guarded([&] {
        // A card already exported, say as vouchers 12 and 15, is named in a question listing
        // "12、15", and only Yes goes on. Without a card number there is nothing to compare and no
        // question.
        const QVector<qint64> before = exported_numbers(state.mainConnection(), card);
        if (!card.isEmpty() && !before.isEmpty()) {
            QStringList numbers;
            for (qint64 n : before)
                numbers << QString::number(n);
            asked = platform::prompt().message(u(kExportedBefore).arg(card, numbers.join(u("、"))), {},
                                               platform::Icon::Question, platform::Buttons::YesNo)
                    != platform::Answer::Yes;
        }
    });
    // A failed read stops the export as well, because it is then unknown whether the card went out
    // before.
    if (!read || asked)
        return;
    // The fields are filled by position in the order VoucherExport declares. Lines come from the
    // grid as edited, the accounts from the last voucher shown.
    const VoucherExport v{kit::grid_lines(*m_grid), m_date->date(), m_combo[2]->currentText(),
                          m_pz[0]->text().trimmed(), card, contra_accounts()};
    shell::kit::show_outcome(export_voucher(state.secondConnection(), state.mainConnection(), v, common::today()));
}

} // namespace vouchers
