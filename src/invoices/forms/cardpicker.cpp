/*
 * Walks the user from an organisation to one of its cards and shows that card's rows in a grid. A
 * click in either list runs a query on the main connection, and m_side, set once at construction,
 * decides which kind of card is read. The result leaves through shell::app().currentDocKey, so a
 * caller reads it there once the dialog has been accepted.
 */
#include "invoices/forms/cardpicker.h"

#include "invoices/pickers.h"

#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "shell/lookups.h"

#include <QFont>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace invoices {

using namespace shell::kit;

CardPicker::CardPicker(Side side, QWidget *parent) : QDialog(parent), m_side(side)
{
    const bool purchase = side == Side::Purchase;
    setObjectName(purchase ? QStringLiteral("cw_hsk_jh") : QStringLiteral("cw_hsk_xs"));
    make_fixed_dialog(this, purchase ? QStringLiteral("进货核算卡") : QStringLiteral("销售核算卡"));
    setWindowFlag(Qt::Tool);
    const QFont song(QStringLiteral("宋体"), 9);
    m_orgs = new QListWidget(this);
    m_orgs->setObjectName(QStringLiteral("List1"));
    m_orgs->setFont(song);
    m_orgs->setGeometry(twips(0, 0, 3015, 1500));
    m_cards = new QListWidget(this);
    m_cards->setObjectName(QStringLiteral("List2"));
    m_cards->setFont(song);
    m_cards->setGeometry(twips(0, 1560, 3015, 1860));
    m_detail = new output::ReportGrid(this, {.name = QStringLiteral("M"),
                                             .columns = {{purchase ? QStringLiteral("cgfpsqh") : QStringLiteral("销售调拨单号"), {}, 1500}},
                                             .fixedTwips = 2,
                                             .dataTwips = 1000});
    m_detail->setGeometry(twips(3120, 1080, 5775, 2415));
    m_detail->clearGrid();
    QPushButton *ok = make_button(this, QStringLiteral("Command1"), QStringLiteral("确认"), twips(7800, 120, 975, 615));
    // Part of the window's face; nothing reads them.
    auto *post = new QRadioButton(QStringLiteral("记帐"), this);
    post->setObjectName(QStringLiteral("Option1"));
    post->setGeometry(twips(3360, 120, 975, 375));
    auto *carry = new QRadioButton(QStringLiteral("结转"), this);
    carry->setObjectName(QStringLiteral("Option2"));
    carry->setGeometry(twips(4800, 120, 1095, 375));
    view_choice(post);
    view_choice(carry);
    setFixedSize(twips(0, 0, 9000, 3585).size());

    guarded([&] { m_orgs->addItems(shell::lookup::organisation_names(shell::app().mainConnection())); });
    connect(m_orgs, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // Emptied before the query runs, so when the query fails no card of the organisation
        // clicked earlier is left to be picked.
        m_cards->clear();
        QStringList cards;
        if (guarded([&] { cards = picker_cards(shell::app().mainConnection(), m_side, item->text()); }))
            m_cards->addItems(cards);
    });
    connect(m_cards, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // The number is taken from the line in the same way as in confirm(), so the detail shown
        // and the key handed back belong to the same card.
        const QString card = card_of_picker_line(m_side, item->text());
        m_detail->refresh([this, card](db::Connection &c) { return picker_detail(c, m_side, card); });
    });
    connect(ok, &QPushButton::clicked, this, &CardPicker::confirm);
}

// Needs a current line that is also selected, because a list can keep a current item after its
// selection is gone. The key is written in either case: with no card selected it becomes empty and
// the dialog stays open, so an earlier key does not survive the press.
void CardPicker::confirm()
{
    const QListWidgetItem *current = m_cards->currentItem();
    const QString card = current && current->isSelected() ? card_of_picker_line(m_side, current->text()) : QString();
    shell::app().currentDocKey = card;
    if (!card.isEmpty())
        accept();
}

} // namespace invoices
