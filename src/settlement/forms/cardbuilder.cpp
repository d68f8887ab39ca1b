/*
 * Runs the window in which settlement cards are built, looked up and deleted, with one layout
 * whose texts, rights and column names depend on the card kind. Buttons and menu items all send
 * their caption to command(), which picks the action. Choosing a partner loads its free lines,
 * ticks in column 0 of that grid mark the chosen ones, and save() turns the ticked rows into a
 * request for create_card. m_partner ties these steps together: it is set when lines are loaded
 * and emptied after a save or when no lines come back, and without it create_card refuses.
 */
#include "settlement/forms/cardbuilder.h"

#include "settlement/texts.h"

#include "common/dates.h"
#include "output/forms/reportgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"
#include "kit/pickfield.h"
#include "kit/wraptoolbar.h"
#include "shell/rights.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace settlement {

using namespace shell::kit;

namespace {

// These captions are both what the user sees and the keys command() compares, so two commands of
// one window must not share a text.
const QString kSave = QStringLiteral("核算卡保存");
const QString kList = QStringLiteral("查询");
const QString kQuit = QStringLiteral("退出");
const QString kOperations = QStringLiteral("结算操作");
const QString kDelete = QStringLiteral("删除");
const QString kMonthList = QStringLiteral("结算单查询");
// The mark is also the stored state: tick(), showTotals() and save() recognise a chosen row by
// this exact text in column 0.
const QString kTick = QStringLiteral("√");

// The counterpart of CardTables for the window: labels, messages, rights and the form to open. It
// is filled by position too, so its order and that of both constants must change together.
struct KindTexts {
    const char *name, *caption, *quantityLabel, *amountLabel, *orgLabel, *noLines, *toSettle;
    const char *rightSave, *rightList, *rightToSettle;
    const char *monthList;
};

const KindTexts kPurchaseTexts{"hsk_jh_new", "进货结算卡", "入库数量：", "入库金额：", "机构：", kNoPurchaseLines,
                               "要结算的进货", kRightPurchaseSave, kRightPurchaseList, kRightPurchaseToSettle,
                               "qm_jh_jsd_cx"};
const KindTexts kSalesTexts{"hsk_xs_new", "销售结算卡", "销售数量：", "销售金额：", "开票机构：", kNoSalesLines,
                            "要结算的销售", kRightSalesSave, kRightSalesList, kRightSalesToSettle, "qm_xs_jsd_cx"};

const KindTexts &texts(CardKind kind)
{
    return kind == CardKind::Purchase ? kPurchaseTexts : kSalesTexts;
}

const ErrorBox kPromptBox{u(kTitlePromptAscii), platform::Icon::None};

} // namespace

// The kind is fixed for the life of the window. All widgets are made first, then laid out, then
// connected, because the layouts and the tab order refer to widgets from every group.
CardBuilder::CardBuilder(CardKind kind, QWidget *parent) : QDialog(parent), m_kind(kind)
{
    const KindTexts &k = texts(kind);
    const CardTables &t = tables(kind);
    setObjectName(u(k.name));
    make_fixed_dialog(this, u(k.caption));
    // The plain caption is kept so that choosePartner() can build the title afresh each time;
    // appending to the current title would string the partner names together.
    m_caption = windowTitle();

    auto *frame = new QGroupBox(QStringLiteral("核算卡"), this);
    frame->setObjectName(QStringLiteral("Frame_hs"));
    m_partnerBox = make_text(frame, QStringLiteral("jsdw"));
    m_partnerBox->setStyleSheet(QStringLiteral("color: blue;"));
    keep_room_for(m_partnerBox, Holds::Name);
    m_date = make_text(frame, QStringLiteral("sj"));
    m_date->setStyleSheet(QStringLiteral("color: red;"));
    // Today is only a proposal: save() reads the date from this box again, so the user can change
    // it.
    m_date->setText(common::today_iso());
    keep_room_for(m_date, Holds::Date);
    m_org = make_choice(frame, QStringLiteral("C_jg"));
    // The list holds only the organisation of the login and is disabled, yet save() takes the
    // card's 机构名称 from its text, so the entry must stay the plain name.
    m_org->addItem(shell::app().login.orgName.trimmed());
    m_org->setEnabled(false);
    keep_room_for(m_org, Holds::Organisation);
    // The card takes its totals from the lines it stamps, so neither box is typed into.
    m_amount = make_text(frame, QStringLiteral("jine"), {}, true);
    m_quantity = make_text(frame, QStringLiteral("zong"), {}, true);
    // The grid starts with the key column alone. Later code finds quantity, amount and key by
    // column name, not position, so it does not depend on the order of the query's columns.
    m_lines = new output::ReportGrid(frame, {.name = QStringLiteral("M3"),
                                             .columns = {{u(t.lineKey), {}, 2000}},
                                             .fixedTwips = 300,
                                             .listStyle = true});
    m_lines->clearGrid();

    auto *head = new QGridLayout;
    auto *partnerLabel = make_label(frame, QStringLiteral("结算单位："), {}, QStringLiteral("Label1"));
    name_by(partnerLabel, m_partnerBox);
    head->addWidget(partnerLabel, 0, 0);
    head->addWidget(m_partnerBox, 0, 1);
    // The card's date stands beside the partner without a label of its own.
    m_date->setAccessibleName(QStringLiteral("日期"));
    head->addWidget(m_date, 0, 2);
    auto *orgLabel = make_label(frame, u(k.orgLabel), {}, QStringLiteral("Label3"));
    name_by(orgLabel, m_org);
    head->addWidget(orgLabel, 0, 3);
    head->addWidget(m_org, 0, 4);
    auto *foot = new QHBoxLayout;
    auto *amountLabel = make_label(frame, u(k.amountLabel), {}, QStringLiteral("Label4"));
    name_by(amountLabel, m_amount);
    foot->addWidget(amountLabel);
    foot->addWidget(m_amount);
    auto *quantityLabel = make_label(frame, u(k.quantityLabel), {}, QStringLiteral("Label5"));
    name_by(quantityLabel, m_quantity);
    foot->addWidget(quantityLabel);
    foot->addWidget(m_quantity);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->addLayout(head);
    frameLayout->addWidget(m_lines, 1);
    frameLayout->addLayout(foot);

    m_remark = make_memo(this, QStringLiteral("Text2"));
    m_remark->setMaximumHeight(twips(0, 0, 0, 900).height());
    // The partner's remark, shown without a label.
    m_remark->setAccessibleName(QStringLiteral("备注"));
    m_number = make_text(this, QStringLiteral("Text1"));
    keep_room_for(m_number, Holds::Document);
    m_cards = new QListWidget(this);
    m_cards->setObjectName(QStringLiteral("L"));
    m_cards->setStyleSheet(QStringLiteral("background-color: #FFFFC0;"));
    m_card = new output::ReportGrid(this, {.name = QStringLiteral("M"),
                                           .columns = {{u(t.number), {}, 2000}},
                                           .fixedTwips = 10,
                                           .listStyle = true});
    m_card->clearGrid();

    // One handler serves both toolbars; the button's caption is all that is passed on.
    auto click = [this](const QString &caption) { command(caption); };
    QToolBar *bar1 = make_toolbar(this, QStringLiteral("Toolbar1"),
                                  {{kSave, QStyle::SP_DialogSaveButton},
                                   {kList, QStyle::SP_FileDialogContentsView},
                                   {kQuit, QStyle::SP_DialogCloseButton}},
                                  click);
    QToolBar *bar2 = make_toolbar(this, QStringLiteral("Toolbar2"), {{kOperations, QStyle::SP_FileDialogDetailedView}}, click);
    auto *menu = new QMenu(bar2);
    for (const QString &item : {kDelete, kMonthList, u(k.toSettle)}) {
        QAction *a = menu->addAction(item);
        a->setObjectName(item);
        connect(a, &QAction::triggered, this, [this, item] { command(item); });
    }
    QAction *operations = bar2->actions().constFirst();
    operations->setMenu(menu);
    // A press on the button opens the menu at once. Its own caption, 结算操作, has no branch in
    // command(), so the items do the work.
    if (QToolButton *button = shell::kit::tool_button(bar2, operations))
        button->setPopupMode(QToolButton::InstantPopup);
    // The drop-down items' actions, also reachable as buttons.
    const QString hidden[] = {kDelete, kMonthList, u(k.toSettle)};
    // The buttons stay invisible but can still be clicked from code. Each handler copies its
    // caption, because the array ends with the constructor while the connections live on.
    for (int i = 0; i < 3; ++i) {
        QPushButton *b = make_button(this, QStringLiteral("Command%1").arg(i + 1), hidden[i]);
        b->setVisible(false);
        connect(b, &QPushButton::clicked, this, [this, caption = hidden[i]] { command(caption); });
    }

    auto *cardSide = new QVBoxLayout;
    auto *numberRow = new QHBoxLayout;
    auto *numberLabel = make_label(this, QStringLiteral("核算卡号："), {}, QStringLiteral("Label6"));
    name_by(numberLabel, m_number);
    numberRow->addWidget(numberLabel);
    numberRow->addWidget(m_number);
    cardSide->addLayout(numberRow);
    cardSide->addWidget(m_cards);
    auto *bars = new QHBoxLayout;
    bars->addWidget(bar1);
    bars->addWidget(bar2);
    bars->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(frame, 3);
    auto *side = new QVBoxLayout;
    side->addWidget(m_remark);
    side->addLayout(cardSide, 1);
    top->addLayout(side, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bars);
    layout->addLayout(top, 3);
    layout->addWidget(m_card, 2);
    resize(twips(0, 0, 11500, 8000).size());

    // The search captures the kind by value and asks the database for partners by the typed code;
    // picking one hands the name to choosePartner(), which is what loads lines. Typing a name
    // without picking it leaves m_partner as it was.
    auto *partners = new PickField(
        m_partnerBox, QStringLiteral("List"),
        {[kind](db::Connection &c, const QString &typed) { return partner_names(c, kind, typed); }, false, kPromptBox,
         u(kNoSuchPartner)});
    connect(partners, &PickField::picked, this, [this](const QString &entry) { choosePartner(entry.trimmed()); });
    connect(m_lines, &platform::FlexGrid::cellDoubleClicked, this, [this](int row, int) { tick(row); });
    // A click on a card, or Enter on it, shows it.
    for (auto signal : {&QListWidget::itemClicked, &QListWidget::itemActivated})
        connect(m_cards, signal, this, [this](QListWidgetItem *item) {
            // The number box follows the list, so a delete right after a click applies to the card
            // just shown.
            m_number->setText(item->text().trimmed());
            showCard(item->text());
        });
    connect(m_number, &QLineEdit::returnPressed, this, [this] { showCard(m_number->text()); });
    // 结算单位 first, as the design gives it; then the card, the list of cards, and the toolbars.
    set_tab_order(QList<QWidget *>{m_partnerBox, m_date, m_lines, m_amount, m_quantity, m_remark, m_number, m_cards, m_card}
                  + tool_buttons(bar1) + tool_buttons(bar2));
    m_partnerBox->setFocus();
}

// Compares captions one after another and does nothing for an unknown one. Saving, listing and
// deleting check their rights in their own methods, and openRelated() checks the right it is
// given.
void CardBuilder::command(const QString &caption)
{
    const KindTexts &k = texts(m_kind);
    if (caption == kSave)
        save();
    else if (caption == kList)
        listCards();
    else if (caption == kQuit)
        close();
    else if (caption == kDelete)
        deleteCard();
    else if (caption == kMonthList)
        openRelated(u(k.rightList), u(k.monthList));
    else if (caption == u(k.toSettle)) {
        if (m_kind == CardKind::Sales) {
            // The sales detail list shows every line on no card in its mode 4.
            if (!shell::check_right(u(k.rightToSettle)))
                return;
            // The mode is shared application state, so it is set after the right is granted,
            // leaving it untouched on a refusal, and before the form is opened.
            shell::app().listMode = 4;
            shell::FormRegistry::instance().open(QStringLiteral("c_xsbb"), shell::OpenMode::Modeless);
        } else {
            openRelated(u(k.rightToSettle), QStringLiteral("hsk_jh_not"));
        }
    }
}

void CardBuilder::choosePartner(const QString &name)
{
    m_partnerBox->setText(name);
    setWindowTitle(m_caption + QStringLiteral("---") + name);
    std::optional<QString> remark;
    // The remark is read into a local first, so a failed query ends here without touching the grid
    // or the totals.
    if (!guarded([&] { remark = partner_remark(shell::app().mainConnection(), m_kind, name); }))
        return;
    if (remark)
        m_remark->setPlainText(*remark);
    else
        platform::msgbox(u(kNoSuchPartner), u(kTitlePromptAscii));

    // The loader below reads m_partner, so it has to be set before refresh. The totals belong to
    // ticks in the previous partner's lines and are emptied with them.
    m_partner = name;
    m_amount->clear();
    m_quantity->clear();
    if (!m_lines->refresh([this](db::Connection &c) { return candidate_lines(c, m_kind, m_partner); })) {
        m_lines->clearGrid();
        // With no lines loaded the partner is dropped as well, so a later save sends an empty
        // partner and is refused.
        m_partner.clear();
        platform::msgbox(u(texts(m_kind).noLines), u(kTitlePrompt));
        m_partnerBox->clear();
    }
    m_partnerBox->setFocus();
}

void CardBuilder::tick(int row)
{
    // Data rows run from 1 to dataRowCount(); a double click on the header row or in a grid
    // without data changes nothing.
    if (m_lines->isEmptyGrid() || row < 1 || row > m_lines->dataRowCount())
        return;
    platform::FlexItem *mark = m_lines->item(row, 0);
    const bool ticked = mark && mark->text() == kTick;
    m_lines->setTextMatrix(row, 0, ticked ? QString() : kTick);
    // The item is fetched again because the cell may have had none until its text was set.
    if (platform::FlexItem *cell = m_lines->item(row, 0))
        cell->setForeground(QColor(157, 61, 5));
    showTotals();
}

// Adds the ticked rows up from scratch after each change, so unticking needs no subtraction. With
// quantities 2.5, 3 and 4 and rows 1 and 3 ticked, 2.5 and 4 go into the total. The boxes are for
// display: create_card works out the card's own totals from the database.
void CardBuilder::showTotals()
{
    const CardTables &t = tables(m_kind);
    const int quantityColumn = m_lines->columnOf(u(t.lineQuantity));
    const int amountColumn = m_lines->columnOf(u(t.lineAmount));
    QVector<QVariant> quantities, amounts;
    for (int r = 1; r <= m_lines->dataRowCount(); ++r) {
        if (m_lines->textMatrix(r, 0) != kTick)
            continue;
        quantities << m_lines->valueMatrix(r, quantityColumn);
        amounts << m_lines->valueMatrix(r, amountColumn);
    }
    m_quantity->setText(output::column_total(quantities));
    m_amount->setText(output::column_total(amounts));
}

void CardBuilder::save()
{
    const KindTexts &k = texts(m_kind);
    // create_card does not look at rights, so the check has to come before the request is built.
    if (!shell::check_right(u(k.rightSave)))
        return;
    // The partner comes from m_partner, not from the text box, so the request names the partner
    // whose lines were loaded. An invalid date is left for create_card to refuse.
    CardRequest request{m_partner, shell::app().login.orgCode, m_org->currentText(), common::parse_date(m_date->text()), {}};
    const int keyColumn = m_lines->columnOf(u(tables(m_kind).lineKey));
    // Column 0 holds the ticks, so a key column of 0 or below counts as not found. The loop then
    // adds no lines and create_card refuses the empty request.
    for (int r = 1; r <= m_lines->dataRowCount() && keyColumn > 0; ++r)
        if (m_lines->textMatrix(r, 0) == kTick)
            request.lines << m_lines->textMatrix(r, keyColumn).trimmed();
    const db::Outcome outcome = create_card(shell::app().mainConnection(), m_kind, request);
    // When the card was not saved, partner and ticks stay as they are, so the user can correct the
    // entry and try again.
    if (!show_outcome(outcome))
        return;
    m_amount->clear();
    m_partnerBox->clear();
    m_quantity->clear();
    // Emptying the partner and the grid keeps a second press of the save button from sending the
    // same lines again.
    m_partner.clear();
    m_lines->clearGrid();
}

void CardBuilder::listCards()
{
    if (!shell::check_right(u(texts(m_kind).rightList)))
        return;
    QStringList numbers;
    // The numbers are read into a local list, so a failed query leaves the list on screen as it
    // was.
    if (!guarded([&] { numbers = card_numbers(shell::app().mainConnection(), m_kind); }))
        return;
    m_cards->clear();
    m_cards->addItems(numbers);
}

// Reached from the list and from Enter in the number box; the number is trimmed here, so both may
// pass their text as it stands.
void CardBuilder::showCard(const QString &number)
{
    const QString n = number.trimmed();
    m_card->refresh([n, this](db::Connection &c) { return card_rows(c, m_kind, n); });
}

void CardBuilder::deleteCard()
{
    const bool purchase = m_kind == CardKind::Purchase;
    // The purchase window asks for its delete right before the question, the sales window after it.
    if (purchase && !shell::check_right(u(kRightPurchaseDeleteAsk)))
        return;
    const QString number = m_number->text().trimmed();
    if (platform::msgbox(u(kDeleteAsk).arg(number), u(kTitleSystem), platform::Icon::None, platform::Buttons::YesNo)
            != platform::Answer::Yes
        || number.isEmpty())
        return;
    // The purchase kind passes two separate rights, one before the question and this one after it;
    // the sales kind has this one only.
    if (!shell::check_right(u(purchase ? kRightPurchaseDelete : kRightSalesDelete)))
        return;
    // The audit and invoice checks are made in delete_card against the stored card, so a confirmed
    // delete can still be refused; show_outcome reports either result.
    show_outcome(delete_card(shell::app().mainConnection(), m_kind, number));
}

void CardBuilder::openRelated(const QString &right, const QString &form)
{
    if (!shell::check_right(right))
        return;
    // The form opens modeless, so the builder stays usable beside it.
    shell::FormRegistry::instance().open(form, shell::OpenMode::Modeless);
}

} // namespace settlement
