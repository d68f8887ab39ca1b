/*
 * Shows a voucher built from a purchase or sales card on a paper-like form, with boxes around it
 * for the delivery details and signatures. Unlike cw_pz it has no cell editor and no export, and
 * the contra accounts of the built voucher are not kept. The card is passed through shared state:
 * jh_pz and xs_pz both read shell::app().currentDocKey, so the key has to be set before they run.
 * Both end in showBuilt, which fills the grid and the totals, and closing the window clears the
 * key.
 */
#include "vouchers/forms/qm_pz.h"

#include "vouchers/forms/voucherkit.h"
#include "vouchers/texts.h"

#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace vouchers {

using shell::kit::u;

// Builds the form from top to bottom, connects the two pick buttons and, if a document key is
// already set, shows its voucher at once.
qm_pz::qm_pz(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(u("凭证"));
    auto *outer = new QVBoxLayout(this);
    auto *top = new QGridLayout;
    auto *purchase = new QToolButton(this);
    purchase->setObjectName(QStringLiteral("Image2"));
    purchase->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    auto *sales = new QToolButton(this);
    sales->setObjectName(QStringLiteral("Image3"));
    sales->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    top->addWidget(purchase, 0, 0);
    top->addWidget(sales, 1, 0);
    top->addWidget(shell::kit::make_label(this, u("xx公司")), 0, 1);
    QLabel *title = shell::kit::make_label(this, u("记 帐 凭 证"), {}, QStringLiteral("Label1"));
    title->setFont(QFont(QStringLiteral("宋体"), 18, QFont::Bold));
    top->addWidget(title, 0, 2, 1, 2, Qt::AlignCenter);
    top->addWidget(shell::kit::make_label(this, QStringLiteral("NO")), 0, 4);
    QLineEdit *no = shell::kit::make_text(this, QStringLiteral("Text1"));
    no->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    top->addWidget(no, 0, 5);
    top->addWidget(shell::kit::make_label(this, u("制单日期：")), 1, 4);
    top->addWidget(shell::kit::make_date(this, QStringLiteral("DTPicker1")), 1, 5);
    // Left and right captions run in parallel: pair i stands in row 2 + i, with the labels in
    // columns 1 and 4 and the boxes Text2(i) and Text3(i) in columns 2 and 5.
    const char *left[] = {"供 货 单 位：", "合 同 号 码：", "车 、 船 号：", "进 货 方 式："};
    const char *right[] = {"计 量 方 法：", "保 管 要 求：", "存 放 垛 位：", "："};
    for (int i = 0; i < 4; ++i) {
        top->addWidget(shell::kit::make_label(this, u(left[i])), 2 + i, 1);
        QLineEdit *box = shell::kit::make_text(this, QStringLiteral("Text2(%1)").arg(i));
        if (i == 0)
            shell::kit::keep_room_for(box, shell::kit::Holds::Name); // 供货单位
        top->addWidget(box, 2 + i, 2);
        top->addWidget(shell::kit::make_label(this, u(right[i])), 2 + i, 4);
        QLineEdit *field = shell::kit::make_text(this, QStringLiteral("Text3(%1)").arg(i));
        if (i == 3) // the storage line's second part, under "：" alone
            field->setAccessibleName(QStringLiteral("存放垛位（续）"));
        top->addWidget(field, 2 + i, 5);
    }
    outer->addLayout(top);

    m_grid = new platform::FlexGrid(this);
    m_grid->setObjectName(QStringLiteral("M"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The three columns of width 0 are there to keep the layout of eight columns that the voucher
    // helpers share with cw_pz, while only summary, account and the two amounts take up room.
    kit::set_up_voucher_grid(*m_grid, {2, 2000, 1500, 0, 0, 0, 1500, 1500}, 20, 2);
    outer->addWidget(m_grid, 1);
    auto *capitals = new QGridLayout;
    capitals->addWidget(shell::kit::make_label(this, u("价税合计（大写）")), 0, 0);
    capitals->addWidget(shell::kit::make_text(this, QStringLiteral("Text4")), 0, 1);
    outer->addLayout(capitals);
    m_totals = new platform::FlexGrid(this);
    m_totals->setObjectName(QStringLiteral("M1"));
    m_totals->setCols(4);
    m_totals->setRows(2);
    const int widths[] = {2, 6200, 1500, 1500};
    for (int c = 0; c < 4; ++c)
        m_totals->setColWidthTwips(c, widths[c]);
    m_totals->setMaximumHeight(shell::kit::twips(0, 0, 0, 1000).height());
    outer->addWidget(m_totals);
    auto *bottom = new QGridLayout;
    const char *signs[] = {"制单：", "复核：", "主管："};
    for (int i = 0; i < 3; ++i) {
        // Label and box alternate, so signature i takes columns 2i and 2i + 1, and the seal
        // caption follows in column 6.
        bottom->addWidget(shell::kit::make_label(this, u(signs[i])), 0, i * 2);
        bottom->addWidget(shell::kit::make_text(this, QStringLiteral("Text5(%1)").arg(i)), 0, i * 2 + 1);
    }
    bottom->addWidget(shell::kit::make_label(this, u("销货单位（章）")), 0, 6);
    outer->addLayout(bottom);
    resize(shell::kit::twips(0, 0, 10500, 8000).size());

    // Clearing comes after the pick and before the build, so the lines of the previous voucher
    // cannot mix with the new ones. The build then takes its card from the shared key.
    connect(purchase, &QToolButton::clicked, this, [this] {
        kit::pick_card("cw_hsk_jh");
        clr();
        jh_pz();
    });
    connect(sales, &QToolButton::clicked, this, [this] {
        kit::pick_card("cw_hsk_xs");
        clr();
        xs_pz();
    });
    // A key present at opening is built as a purchase voucher; a sales voucher is reached through
    // its button.
    if (!shell::app().currentDocKey.isEmpty())
        jh_pz();
}

// The key is shared by the whole program. Left in place, it would make the next voucher window
// build this card again as it opens.
void qm_pz::closeEvent(QCloseEvent *e)
{
    shell::app().currentDocKey.clear();
    QDialog::closeEvent(e);
}

// The one total goes under both debit and credit, as a built voucher balances. A refusal to write
// the sum in capitals is reported in a message, and the caption is still written afterwards.
void qm_pz::showBuilt(const BuiltVoucher &v)
{
    kit::show_voucher(*m_grid, v);
    m_totals->setNumberMatrix(1, 2, u("￥ ") + v.totalText, v.total.toDouble());
    m_totals->setNumberMatrix(1, 3, u("￥ ") + v.totalText, v.total.toDouble());
    if (!v.capitalsRefusal.isEmpty())
        platform::prompt().message(v.capitalsRefusal);
    m_totals->setTextMatrix(1, 1, u("合计") + u(" : ¤ ") + v.capitals);
}

// The second argument gives guarded the title and icon for its message if the build fails.
void qm_pz::jh_pz()
{
    shell::kit::guarded(
        [&] { showBuilt(purchase_voucher(shell::app().mainConnection(), shell::app().currentDocKey)); },
        {QStringLiteral("sys"), platform::Icon::Information});
}

// A card that is not found ends in a message before showBuilt, so the form stays as clr left it.
void qm_pz::xs_pz()
{
    shell::kit::guarded([&] {
        const BuiltVoucher v = sales_voucher(shell::app().mainConnection(), shell::app().currentDocKey);
        if (!v.found) {
            platform::prompt().message(u(kNoCard), {}, platform::Icon::Information);
            return;
        }
        showBuilt(v);
    });
}

// Empties the lines and the caption with the sum in capitals. The amounts beside it are
// overwritten by the next showBuilt, and the typed boxes around the grid are kept.
void qm_pz::clr()
{
    kit::clear_lines(*m_grid);
    m_totals->setTextMatrix(1, 1, QString());
}

} // namespace vouchers
