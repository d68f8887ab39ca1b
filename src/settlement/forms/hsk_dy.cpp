/*
 * Lets a clerk list cards by kind, pick one and have it printed or marked. A radio button loads
 * its list and empties the chosen number; a click on a grid row fills that number, which the print
 * and mark actions then use. The checked radio button also supplies the card kind, so number and
 * kind have to belong together. Displaying and marking share the check in cardChosen(), while
 * directPrint() has its own right and its own test of the options.
 */
#include "settlement/forms/hsk_dy.h"

#include "settlement/texts.h"

#include "output/forms/reportgrid.h"
#include "output/forms/directprint.h"
#include "output/forms/printjob.h"
#include "output/printrun.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"
#include "shell/rights.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace settlement {

using namespace shell::kit;

hsk_dy::hsk_dy(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("hsk_dy"));
    make_fixed_dialog(this, QStringLiteral("结算卡打印"));

    const char *captions[] = {"进货核算卡", "销售核算卡", "进货核算卡/all", "销售核算卡/all"};
    // This array runs parallel to captions: index 0 is purchase unprinted, 1 sales unprinted, 2
    // purchase all and 3 sales all. kind() and directPrint() rely on the same positions, so
    // reordering here means changing them too.
    const PrintList lists[] = {PrintList::PurchaseUnprinted, PrintList::SalesUnprinted, PrintList::PurchaseAll,
                               PrintList::SalesAll};
    auto *options = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        m_option[i] = new QRadioButton(u(captions[i]), this);
        m_option[i]->setObjectName(QStringLiteral("Op(%1)").arg(i));
        // Options 2 and 3, the lists of all cards, are created but kept out of sight; i < 2 leaves
        // the two unprinted lists to choose from.
        m_option[i]->setVisible(i < 2);
        view_choice(m_option[i]);
        options->addWidget(m_option[i]);
        // The list value is copied into the lambda because the lists array is gone once the
        // constructor returns.
        connect(m_option[i], &QRadioButton::clicked, this, [this, list = lists[i]] { listCards(list); });
    }
    options->addStretch();

    m_chosen = make_text(this, QStringLiteral("Text(0)"), {}, true);
    m_search = make_text(this, QStringLiteral("Text1"));
    m_search->setPlaceholderText(QStringLiteral("输入结算卡号，回车！"));
    m_search->setToolTip(m_search->placeholderText());
    m_grid = new output::ReportGrid(
        this, {.columns = {{QStringLiteral("进货核算卡号"), {}, 2000}, {QStringLiteral("销售核算卡号"), {}, 2000}},
               .fixedTwips = 2,
               .selectRows = true,
               .rights = {.menu = u(kMenuCardPrint)},
               .drillDown = {.form = QStringLiteral("qm_xs_jsd"), .mode = shell::OpenMode::Modeless}});
    // The window opens with an empty grid and no query, since no list is loaded until an option is
    // clicked.
    m_grid->clearGrid();

    auto *display = make_button(this, QStringLiteral("Command4"), QStringLiteral("显示打印"));
    auto *mark = make_button(this, QStringLiteral("Command3"), QStringLiteral("虚拟打印"));
    auto *lines = make_button(this, QStringLiteral("Command2"), QStringLiteral("清单"));
    auto *quit = make_button(this, QStringLiteral("Command(1)"), QStringLiteral("退出"));
    // Direct printing stays behind hidden buttons: the print program is the way
    // cards print here.
    auto *print = make_button(this, QStringLiteral("Command(0)"), QStringLiteral("打印"));
    print->setVisible(false);
    auto *direct = make_button(this, QStringLiteral("Command1"), QStringLiteral("打印"));
    direct->setVisible(false);
    direct->setEnabled(false);
    m_attached = make_text(this, QStringLiteral("Text(1)"), {}, true);
    m_attached->setVisible(false);

    auto *row = new QHBoxLayout;
    row->addWidget(make_label(this, QStringLiteral("结算号"), {}, QStringLiteral("Label1")));
    row->addWidget(m_chosen);
    row->addWidget(display);
    row->addWidget(mark);
    row->addWidget(make_label(this, QStringLiteral("查询"), {}, QStringLiteral("Label2")));
    row->addWidget(m_search);
    row->addWidget(lines);
    row->addWidget(quit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(options);
    layout->addLayout(row);
    layout->addWidget(m_grid, 1);
    resize(twips(0, 0, 10500, 6000).size());

    connect(m_search, &QLineEdit::returnPressed, this, &hsk_dy::search);
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int r, int) { pick(r); });
    connect(m_grid, &platform::FlexGrid::cellDoubleClicked, this, [this] { m_grid->drillDown(); });
    connect(display, &QPushButton::clicked, this, &hsk_dy::displayPrint);
    connect(mark, &QPushButton::clicked, this, &hsk_dy::markPrinted);
    connect(lines, &QPushButton::clicked, this,
            [] { shell::FormRegistry::instance().open(QStringLiteral("hsk_hz_qd"), shell::OpenMode::Modeless); });
    connect(quit, &QPushButton::clicked, this, &QDialog::close);
    connect(direct, &QPushButton::clicked, this, &hsk_dy::directPrint);
}

QString hsk_dy::chosenNumber() const
{
    return m_chosen->text();
}

// With option 0 or 2 checked the result is Purchase. With option 1 or 3, or with nothing checked
// yet, it is Sales, so a search made straight after opening looks for a sales card.
CardKind hsk_dy::kind() const
{
    // The search, the hand-off and the mark take a card as a sales card
    // unless a purchase list is chosen.
    return m_option[0]->isChecked() || m_option[2]->isChecked() ? CardKind::Purchase : CardKind::Sales;
}

void hsk_dy::listCards(PrintList list)
{
    // The old number goes first because the checked option has already changed the kind. A
    // purchase number left here after a switch to sales would be printed or marked as a sales
    // card.
    m_chosen->clear();
    m_grid->refresh([list](db::Connection &c) { return print_list(c, list, shell::app().login.orgName); });
}

// Searches within the current kind and the login's organisation. A failed query returns before
// showRows, so the grid keeps its former rows and the message about a missing document is kept for
// a query that ran and found nothing.
void hsk_dy::search()
{
    db::QueryRows rows;
    const QString number = m_search->text();
    const CardKind k = kind();
    if (!guarded([&] { rows = find_card(shell::app().mainConnection(), k, shell::app().login.orgName, number); }))
        return;
    if (!m_grid->showRows(rows))
        platform::msgbox(u(kNoDocument), u(kTitleSystem), platform::Icon::Information);
}

void hsk_dy::pick(int row)
{
    // Row 0 is the heading, so cards begin at row 1. A click on the heading or on an empty grid
    // leaves the number already chosen.
    if (m_grid->isEmptyGrid() || row < 1)
        return;
    m_chosen->setText(m_grid->textMatrix(row, 1).trimmed());
}

bool hsk_dy::cardChosen() const
{
    // The right is tested before the number, so a user without it is not asked to pick a card.
    if (!shell::check_right(u(kRightCardPrint)))
        return false;
    if (m_chosen->text().isEmpty()) {
        platform::msgbox(u(kPickNumber), {}, platform::Icon::Information);
        return false;
    }
    return true;
}

void hsk_dy::displayPrint()
{
    // The kind decides the document key and the number names the card. This path sets no printed
    // mark; that is the separate step in markPrinted().
    if (cardChosen())
        show_outcome(output::print_through_program(print_document_key(kind()), m_chosen->text()));
}

void hsk_dy::markPrinted()
{
    // The list is not read again afterwards, so the marked card stays in the grid until an option
    // is clicked.
    if (cardChosen())
        show_outcome(mark_printed(shell::app().mainConnection(), kind(), m_chosen->text()));
}

void hsk_dy::directPrint()
{
    if (!shell::check_right(u(kRightCardDirectPrint)))
        return;
    // Unlike kind(), this accepts just options 0 and 1. With neither checked it returns silently
    // instead of falling back to sales.
    const bool sales = m_option[1]->isChecked();
    if (!sales && !m_option[0]->isChecked())
        return;
    const CardKind k = sales ? CardKind::Sales : CardKind::Purchase;
    output::DirectPrint printed = output::DirectPrint::NoDocument;
    if (!guarded([&] {
            db::Connection &conn = shell::app().mainConnection();
            // A card whose job prints after the clerk moved on is marked then.
            const QString number = m_chosen->text();
            // The callback holds copies of kind and number, so a late mark goes to the card that
            // was sent, even if another has been picked by then.
            const printing::MarkLater markLater = output::mark_later(
                conn, [k, number](db::Connection &c) { return mark_printed(c, k, number); }, u(kCardNotMarked));
            printed = sales ? output::print_sales_card(conn, number, m_attached->text(), u(kCardNotMarked), markLater)
                            : output::print_purchase_card(conn, number, m_attached->text(), u(kCardNotMarked), markLater);
        }))
        return;
    if (printed == output::DirectPrint::NoDocument) {
        platform::msgbox(u(kPickCardToPrint), {}, platform::Icon::Critical);
        return;
    }
    // A card is marked printed only once its job has printed (told already otherwise).
    if (printed != output::DirectPrint::Printed)
        return;
    const db::Outcome marked = mark_printed(shell::app().mainConnection(), k, m_chosen->text());
    // The mark is the print's own step: only its failure is told.
    if (!marked.ok())
        show_outcome(marked);
}

} // namespace settlement
