/*
 * Lets the user pick a stock card, type a quantity and save a transfer order for it. A click in
 * the card list runs pickRow, which copies the row into the boxes of m_text and lists the orders
 * that card already has. save hands those boxes and the login's organisation to save_transfer; on
 * success it relists the orders, empties the boxes and rereads the cards. Settling an order is
 * left to qm_ykd_sh, and the card list is read again when that window closes.
 */
#include "inventory/forms/qm_ykd.h"

#include "inventory/forms/qm_ykd_sh.h"
#include "inventory/texts.h"
#include "inventory/transfers.h"

#include "db/like.h"
#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"
#include "shell/lookups.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <utility>

namespace inventory {

using namespace shell::kit;

namespace {

// These values index m_text, kPicked and the captions in the constructor, so the three must keep
// one order. Card = 3, for example, is "进货号" in both arrays and the box named Text(3).
enum Box { Product = 0, Spec = 1, Grade = 2, Card = 3, Quantity = 4, Colour = 5 };
// The card list's column each box takes at a pick; the quantity takes none.
const char *const kPicked[] = {"产品名称", "规格", "材质", "进货号", nullptr, "颜色"};

} // namespace

qm_ykd::qm_ykd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("qm_ykd"));
    setWindowTitle(u("移库单"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    m_product = make_text(this, QStringLiteral("x_cp"));
    m_product->setText(QStringLiteral("%"));
    m_spec = make_text(this, QStringLiteral("Text1"));
    for (QLineEdit *box : {m_product, m_spec})
        limit_typing(box, db::kSearchMaxLength);
    m_organisation = make_combo(this, QStringLiteral("Combo1"));
    m_organisation->addItems(shell::lookup::organisation_names(shell::app().mainConnection()));
    // Made editable so that setCurrentText can show the login's organisation even when the name is
    // not among the items. The box is then disabled, so save reads back exactly this name.
    m_organisation->setEditable(true);
    m_organisation->setCurrentText(shell::app().login.orgName.trimmed());
    m_organisation->setEnabled(false);
    shell::kit::keep_room_for(m_organisation, shell::kit::Holds::Organisation);
    QToolBar *bar = make_toolbar(this, QStringLiteral("Toolbar1"),
                                 {{u("保存"), QStyle::SP_DialogApplyButton},
                                  {u("查询"), QStyle::SP_FileDialogContentsView},
                                  {u("移库确认"), QStyle::SP_DialogYesButton},
                                  {u("退出"), QStyle::SP_DialogCloseButton}},
                                 [this](const QString &caption) { toolbarClick(caption); });
    auto *top = new QHBoxLayout;
    for (const auto &[caption, box] : {std::pair<const char *, QWidget *>{"产品", m_product},
                                       {"规格", m_spec},
                                       {"部门", m_organisation}}) {
        auto *label = make_label(this, u(caption));
        // The search's boxes, told from the card's boxes of the same labels.
        if (box == m_organisation)
            name_by(label, box);
        else
            name_apart(label, box, u("查询"));
        top->addWidget(label);
        top->addWidget(box);
    }
    top->addStretch(1);
    top->addWidget(bar);

    // The query reads both search boxes each time it runs, so a plain refresh is enough to take up
    // newly typed text.
    m_cards = new output::ReportGrid(
        this, {.query = [this](db::Connection &c) { return transfer_cards(c, m_product->text(), m_spec->text()); },
               .columns = {{QStringLiteral("进货号"), {}, 2000}},
               .fixedTwips = 10,
               .dataTwips = 1100,
               .listStyle = true});
    connect(m_cards, &platform::FlexGrid::cellClicked, this, [this](int row, int) { pickRow(row); });

    auto *frame = new QGroupBox(this);
    auto *fields = new QGridLayout(frame);
    const char *captions[] = {"产品", "规格", "材质", "进货号", "移库数量", "颜色"};
    for (int i = 0; i < int(m_text.size()); ++i) {
        m_text[i] = make_text(frame, QStringLiteral("Text(%1)").arg(i), {}, i != Quantity);
        QLabel *label = make_label(frame, u(captions[i]));
        if (i == Quantity)
            label->setStyleSheet(QStringLiteral("color: red"));
        name_by(label, m_text[i]);
        // Three label and box pairs go to a row. Index 4, the quantity, lands in row 4 / 3 = 1,
        // with its label in column (4 % 3) * 2 = 2 and its box in column 3.
        fields->addWidget(label, i / 3, (i % 3) * 2);
        fields->addWidget(m_text[i], i / 3, (i % 3) * 2 + 1);
    }

    m_orders = new output::ReportGrid(this, {.name = QStringLiteral("M1"),
                                             .columns = {{u("移库单号"), {}, 1500}, {QStringLiteral("进货号"), {}, 1600}},
                                             .fixedTwips = 10});
    m_orders->clearGrid();
    QLabel *hint = make_label(this, u("* 可以按规格、产品名称查询库单，然后点击库单，录入移库数量，保存移库单。入库用移库确认！"));
    hint->setStyleSheet(QStringLiteral("color: red"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_cards, 2);
    layout->addWidget(frame);
    layout->addWidget(hint);
    layout->addWidget(m_orders, 1);
    resize(1000, 680);
    // Comes last because the first listing needs the grid and both search boxes to exist.
    form_ini();
}

void qm_ykd::form_ini()
{
    m_cards->refresh();
}

void qm_ykd::toolbarClick(const QString &caption)
{
    if (caption == u("保存")) {
        save();
    } else if (caption == u("查询")) {
        form_ini();
    } else if (caption == u("移库确认")) {
        // exec returns only when the confirmation window is closed. Orders may have been deleted
        // there and their quantity given back, so the cards are read again.
        qm_ykd_sh confirm(this);
        confirm.exec();
        form_ini();
    } else if (caption == u("退出")) {
        close();
    }
}

// Fills the boxes from a clicked card. A click outside the data rows changes nothing.
void qm_ykd::pickRow(int row)
{
    if (!m_cards->isDataRow(row))
        return;
    // Columns are found by caption, not by position, so the query has to return these names but
    // may order them freely. Quantity has a null entry and is skipped, which keeps a quantity
    // already typed when another card is picked.
    for (int i = 0; i < int(m_text.size()); ++i)
        if (kPicked[i])
            m_text[i]->setText(m_cards->textMatrix(row, m_cards->columnOf(u(kPicked[i]))).trimmed());
    listOrders(m_text[Card]->text());
}

// m_orders has no query in its spec; it gets one here for the given card, so it stays empty until
// a card is picked.
void qm_ykd::listOrders(const QString &card)
{
    m_orders->refresh([card](db::Connection &c) { return orders_of_card(c, card); });
}

void qm_ykd::save()
{
    const QString card = m_text[Card]->text();
    const db::Outcome outcome = save_transfer(shell::app().mainConnection(),
                                              {.card = card,
                                               .product = m_text[Product]->text(),
                                               .spec = m_text[Spec]->text(),
                                               .grade = m_text[Grade]->text(),
                                               .colour = m_text[Colour]->text(),
                                               .quantity = m_text[Quantity]->text(),
                                               .organisation = m_organisation->currentText(),
                                               .orgCode = shell::app().login.orgCode});
    show_outcome(outcome);
    // After a refusal the boxes keep their text, so the user can correct the entry and save again.
    if (!outcome.ok())
        return;
    // The orders are listed for the number that was saved, then the boxes are emptied. The cards
    // are reread because saving lowers the card's balance.
    listOrders(card);
    clr();
    form_ini();
}

// Empties only the six card boxes. The search texts and the organisation stay, so the listing that
// follows in save repeats the same search.
void qm_ykd::clr()
{
    for (QLineEdit *box : m_text)
        box->clear();
}

} // namespace inventory
