/*
 * Takes in one receipt or payment document and, in the same place of the window, lists the
 * documents of a date range. readEntry() gathers the panel into a ReceiptEntry, save() hands it to
 * save_receipt_payment(), and fkd_clr() empties the panel once that succeeds. m_picked holds the
 * counterparty chosen from the pick list: pick() sets it, nameEdited() drops it when the box no
 * longer shows that name, and the entry carries it beside the typed text. toolbar() routes the
 * buttons by their captions, and toggleList() swaps panel and list, querying on each switch to the
 * list.
 */
#include "funds/forms/zj_fkd.h"

#include "funds/forms/fundskit.h"
#include "funds/picklists.h"
#include "funds/writesupport.h"

#include "db/like.h"
#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"
#include "kit/wraptoolbar.h"
#include "kit/pickfield.h"
#include "shell/lookups.h"
#include "shell/rights.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace funds {

using namespace shell::kit;

namespace {

// Indexes into m_text. 3 is left out because Text(3) is the memo m_remark, so m_text[3] stays null
// and loops over the boxes must skip it. The underscore keeps DateBox_ apart from the DateBox
// class used in buildControls().
enum Text { CounterpartyBox = 0, BillNumberBox = 1, AmountBox = 2, DateBox_ = 4, DueDateBox = 5, OrganisationBox = 6,
            BankBox = 7, FilterBox = 8 };
// Indexes into m_combo. Slots 4 and 5 are never filled, so loops name the indexes they want
// instead of running through the array.
enum Combo { KindCombo = 0, BillKindCombo = 1, PurposeCombo = 2, HandlerCombo = 3, NatureCombo = 6 };

// Shared by the loading of the combo lists and by the grid, so both report a failure under the
// same title.
const ErrorBox kListFailure{QString::fromUtf8(kTitlePrompt)};

} // namespace

zj_fkd::zj_fkd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("zj_fkd"));
    m_caption = u(kReceiptCaption);
    setWindowTitle(m_caption);
    setFont(QFont(QStringLiteral("宋体"), 9));
    // The controls must exist before fillLists(), which dereferences the combos. The font is set
    // earlier still, because the heading's size is derived from it.
    buildControls();
    fillLists();
}

void zj_fkd::buildControls()
{
    // The captions double as keys: toolbar() compares the pressed button's text with these same
    // words, so a caption changed here must be changed there too.
    auto *bar = make_toolbar(this, QStringLiteral("Toolbar1"),
                             {{u("保存"), QStyle::SP_DialogSaveButton},
                              {u("修改"), QStyle::SP_FileDialogDetailedView},
                              {u("刷新"), QStyle::SP_BrowserReload},
                              {u("导出"), QStyle::SP_DriveFDIcon},
                              {u("查询"), QStyle::SP_FileDialogContentsView},
                              {u("退出"), QStyle::SP_DialogCloseButton}},
                             [this](const QString &button) { toolbar(button); });

    // The query bar.
    auto *query = new QFrame(this);
    m_from = make_date(query, QStringLiteral("DTPicker1"));
    m_to = make_date(query, QStringLiteral("DTPicker2"));
    m_text[FilterBox] = make_text(query, QStringLiteral("Text(8)"));
    limit_typing(m_text[FilterBox], db::kSearchMaxLength);
    keep_room_for(m_text[FilterBox], Holds::Name);
    m_kindFilter = make_combo(query, QStringLiteral("Combo1"));
    m_kindFilter->addItems({u(kKindReceipt), u(kKindPayment)});
    m_kindFilter->setCurrentText(u(kKindReceipt));
    // lineEdit() is null for a combo that is not editable, so this relies on make_combo()
    // returning an editable one.
    limit_typing(m_kindFilter->lineEdit(), db::kSearchMaxLength);
    auto *queryLayout = new QHBoxLayout(query);
    queryLayout->setContentsMargins(0, 0, 0, 0);
    QLabel *queryLabels[] = {make_label(query, u("日期")), make_label(query, u("至")), make_label(query, u("客户"))};
    name_by(queryLabels[0], m_from);
    name_by(queryLabels[1], m_to);
    name_by(queryLabels[2], m_text[FilterBox]);
    // The kind of document listed, beside the filter without a label.
    m_kindFilter->setAccessibleName(u("收付类型"));
    // The element type is spelled out because the pointers have different widget types, from which
    // a plain braced list could not deduce one.
    for (QWidget *w : std::initializer_list<QWidget *>{queryLabels[0], m_from, queryLabels[1], m_to, queryLabels[2],
                                                       m_text[FilterBox], m_kindFilter})
        queryLayout->addWidget(w);
    queryLayout->addStretch();

    // The entry panel.
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("Picture1"));
    // 3 is the memo created below, and 8, the list filter, already sits in the query bar.
    for (int i : {0, 1, 2, 4, 5, 6, 7})
        m_text[i] = make_text(m_panel, QStringLiteral("Text(%1)").arg(i));
    limit_typing(m_text[CounterpartyBox], 12);
    limit_typing(m_text[BankBox], 12);
    // The bank cannot be typed; the list attached to the button beside the box supplies it.
    m_text[BankBox]->setReadOnly(true);
    m_remark = make_memo(m_panel, QStringLiteral("Text(3)"));
    for (int i : {0, 1, 2, 3, 6}) {
        m_combo[i] = make_combo(m_panel, QStringLiteral("Combo(%1)").arg(i));
        // By default an editable QComboBox adds typed text to its list on Enter. NoInsert keeps
        // the lists as loaded, while the typed text can still be read as the entry's value.
        m_combo[i]->setInsertPolicy(QComboBox::NoInsert);
    }
    m_combo[NatureCombo]->addItems({u(kInnerReceipt), u(kOuterReceipt)});
    m_combo[NatureCombo]->setCurrentText(u(kOuterReceipt));
    // The nature is fixed to this value: the combo cannot be changed by the user, and neither
    // fillLists() nor fkd_clr() resets it.
    m_combo[NatureCombo]->setEnabled(false);
    auto *bankButton = make_button(m_panel, QStringLiteral("Command2"), QStringLiteral("..."));

    auto *heading = make_label(m_panel, u("收付款申请单"));
    QFont big = font();
    // The dialog font is 9 points, so the heading gets 17.
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    heading->setFont(big);
    name_by(heading, m_combo[KindCombo]);
    auto *head = new QHBoxLayout;
    head->addStretch();
    head->addWidget(heading);
    head->addWidget(m_combo[KindCombo]);
    head->addStretch();

    auto *bank = new QWidget(m_panel);
    auto *bankLayout = new QHBoxLayout(bank);
    bankLayout->setContentsMargins(0, 0, 0, 0);
    bankLayout->addWidget(m_text[BankBox]);
    bankLayout->addWidget(bankButton);

    struct Place {
        const char *label;
        QWidget *box;
    };
    const Place places[] = {
        {"收付单位", m_text[CounterpartyBox]}, {"收付款日期", m_text[DateBox_]},
        {"&P 票据种类", m_combo[BillKindCombo]}, {"经办人", m_combo[HandlerCombo]},
        {"&H 票据号", m_text[BillNumberBox]},    {"收付款机构", m_text[OrganisationBox]},
        {"&J 金额", m_text[AmountBox]},          {"银行", bank},
        {"&Y 款项用途", m_combo[PurposeCombo]},  {"承兑到期日", m_text[DueDateBox]},
        {"收据性质", m_combo[NatureCombo]},
    };
    auto *entries = new QGridLayout;
    int n = 0;
    for (const Place &p : places) {
        auto *label = make_label(m_panel, u(p.label));
        name_by(label, p.box);
        // Two fields share a row, each taking a label column and a box column. The sixth field, n
        // = 5, lands in row 5 / 2 = 2 with its label in column 2 and its box in column 3.
        entries->addWidget(label, n / 2, (n % 2) * 2);
        entries->addWidget(p.box, n / 2, (n % 2) * 2 + 1);
        ++n;
    }
    // The bank's label stands before its box and button together.
    m_text[BankBox]->setAccessibleName(u("银行"));
    auto *remarkLabel = make_label(m_panel, u("备注摘要"));
    name_by(remarkLabel, m_remark);
    // The eleven fields above fill rows 0 to 5. A thirteenth would reach row 12 / 2 = 6 and
    // collide with the remark, which would then have to move down.
    entries->addWidget(remarkLabel, 6, 0);
    entries->addWidget(m_remark, 6, 1, 1, 3);
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->addLayout(head);
    panelLayout->addLayout(entries);

    // The list in the panel's place, the amounts summed with "合计:" in column 2.
    m_grid = new output::ReportGrid(
        this, {.query = [this](db::Connection &c) {
                   // The query bar is read when the query runs, so changed dates or filters take
                   // effect at the next refresh.
                   const db::QueryRows rows = receipt_payment_list(
                       c, {m_from->date(), m_to->date(), m_text[FilterBox]->text(), m_kindFilter->currentText()});
                   // Summed from the very rows the grid is about to show, so caption and list
                   // agree. m_total is created after the grid, so the query must not run before
                   // buildControls() has got that far.
                   m_total->setText(total_caption(net_amount(rows)));
                   return rows;
               },
               .columns = {{QStringLiteral("收款单号"), {}, 2000}, {QStringLiteral("金额"), {}, 0, {}, true}},
               .fixedTwips = 2,
               .totals = output::ReportTotals{.labelColumn = 2},
               .errors = kListFailure,
               .rights = {.menu = QString::fromLatin1(kRightReceiptMenu),
                          .exportData = QString::fromLatin1(kRightReceiptExport)},
               .exportEmptyMessage = u(kReceiptListFirst)});
    // A QStackedWidget shows the first widget added to it, so the window opens with the entry
    // panel.
    m_views = new QStackedWidget(this);
    m_views->addWidget(m_panel);
    m_views->addWidget(m_grid);
    m_total = make_label(this, {}, {}, QStringLiteral("Label1"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(query);
    layout->addWidget(m_views, 1);
    layout->addWidget(m_total);
    resize(twips(0, 0, 11000, 6600).size());

    // One counterparty search for the document, one for the own units, one for the list filter.
    auto *counterparties = new PickField(m_text[CounterpartyBox], QStringLiteral("List"),
                                         counterparty_pick(counterparty_pick_list, true));
    // Only this search goes through pick() and is remembered in m_picked; the other two just put
    // the trimmed name into their box.
    connect(counterparties, &PickField::picked, this, &zj_fkd::pick);
    auto *units = new PickField(m_text[OrganisationBox], QStringLiteral("List(6)"),
                                counterparty_pick(own_unit_pick_list, true));
    connect(units, &PickField::picked, this,
            [this](const QString &name) { m_text[OrganisationBox]->setText(name.trimmed()); });
    auto *filter = new PickField(m_text[FilterBox], QStringLiteral("List1"),
                                 counterparty_pick(
                                     [this](db::Connection &c, const QString &typed) {
                                         // The kind is read at each search, so the names offered
                                         // follow what the kind filter shows at that moment.
                                         return filter_pick_list(c, typed, m_kindFilter->currentText());
                                     },
                                     false));
    connect(filter, &PickField::picked, this, [this](const QString &name) { m_text[FilterBox]->setText(name.trimmed()); });
    connect(m_text[CounterpartyBox], &QLineEdit::textChanged, this, &zj_fkd::nameEdited);

    attach_bank_list(bankButton, m_text[BankBox], QStringLiteral("List2"));
    new DateBox(m_text[DateBox_], QStringLiteral("dtp(0)"));
    new DateBox(m_text[DueDateBox], QStringLiteral("dtp(1)"));

    // The toolbar, the query bar, then the document row by row as it stands.
    set_tab_order(tool_buttons(bar)
                  + QList<QWidget *>{m_from, m_to, m_text[FilterBox], m_kindFilter, m_combo[KindCombo],
                                     m_text[CounterpartyBox], m_text[DateBox_], m_combo[BillKindCombo],
                                     m_combo[HandlerCombo], m_text[BillNumberBox], m_text[OrganisationBox],
                                     m_text[AmountBox], m_text[BankBox], bankButton, m_combo[PurposeCombo],
                                     m_text[DueDateBox], m_combo[NatureCombo], m_remark, m_grid});
}

void zj_fkd::fillLists()
{
    // These two lists need no database, so they are filled even when the guarded loading below
    // fails.
    m_combo[KindCombo]->addItems({u(kKindReceipt), u(kKindPayment)});
    m_combo[PurposeCombo]->addItems(purposes());
    guarded(
        [&] {
            db::Connection &conn = shell::app().mainConnection();
            m_combo[BillKindCombo]->addItems(bill_kinds(conn));
            m_combo[HandlerCombo]->addItems(shell::lookup::staff_names(conn));
        },
        kListFailure);
    // Qt selects the first item when items are added to an empty combo. Resetting to -1 makes the
    // user choose, so that no kind or handler is saved by default. The nature combo is left out to
    // keep its preset value.
    for (int i : {0, 1, 2, 3})
        m_combo[i]->setCurrentIndex(-1);
}

void zj_fkd::toolbar(const QString &button)
{
    if (button == u("保存")) {
        if (shell::check_right(QString::fromLatin1(kRightReceiptSave)))
            save();
    } else if (button == u("刷新")) {
        fkd_clr();
    } else if (button == u("导出")) {
        m_grid->exportGrid();
    } else if (button == u("查询")) {
        // The right is checked on the way back to the entry panel as well, since the same button
        // switches both ways.
        if (shell::check_right(QString::fromLatin1(kRightReceiptSave)))
            toggleList();
    } else if (button == u("退出")) {
        close();
    }
    // 修改: documents are never edited.
}

void zj_fkd::pick(const QString &name)
{
    // Set before the box, because setText() emits textChanged and so calls nameEdited(). That
    // finds the box equal to m_picked and lets the pick stand.
    m_picked = name.trimmed();
    m_text[CounterpartyBox]->setText(m_picked);
    setWindowTitle(m_caption + QStringLiteral("---") + m_picked);
}

void zj_fkd::nameEdited()
{
    // A pick holds only for the name it put into the box: money is never
    // booked to a counterparty whose name no longer stands there.
    if (m_picked.isEmpty() || m_text[CounterpartyBox]->text().trimmed() == m_picked)
        return;
    m_picked.clear();
    setWindowTitle(m_caption);
}

ReceiptEntry zj_fkd::readEntry() const
{
    // Everything is passed on as the text in the boxes, amount and dates included; nothing is
    // parsed or checked here. The typed name and the picked one go separately, and picked is empty
    // when no pick holds.
    ReceiptEntry e;
    e.counterparty = m_text[CounterpartyBox]->text();
    e.picked = m_picked;
    e.kind = m_combo[KindCombo]->currentText();
    e.billKind = m_combo[BillKindCombo]->currentText();
    e.billNumber = m_text[BillNumberBox]->text();
    e.amount = m_text[AmountBox]->text();
    e.purpose = m_combo[PurposeCombo]->currentText();
    e.date = m_text[DateBox_]->text();
    e.handler = m_combo[HandlerCombo]->currentText();
    e.organisation = m_text[OrganisationBox]->text();
    e.bank = m_text[BankBox]->text();
    e.dueDate = m_text[DueDateBox]->text();
    e.receiptNature = m_combo[NatureCombo]->currentText();
    e.remark = m_remark->toPlainText();
    return e;
}

void zj_fkd::save()
{
    const db::Outcome r = save_receipt_payment(shell::app().mainConnection(), readEntry());
    // The boxes keep what was typed until the document is committed.
    if (r.ok())
        fkd_clr();
    // The outcome is already held in r, so clearing the boxes first does not affect what is
    // reported.
    show_outcome(r);
}

void zj_fkd::fkd_clr()
{
    // Clearing box 0 also ends the pick: textChanged calls nameEdited(), which finds an empty text
    // against the picked name, empties m_picked and restores the plain title. The list filter,
    // index 8, is kept.
    for (int i : {0, 1, 2, 4, 5, 6, 7})
        m_text[i]->clear();
    m_remark->clear();
    for (int i : {0, 1, 2, 3}) {
        m_combo[i]->setCurrentIndex(-1);
        // Text typed without matching an item can stand in the box while the index is already -1,
        // so the text is emptied separately.
        m_combo[i]->setEditText({});
    }
}

void zj_fkd::toggleList()
{
    // Each switch to the list queries again and so shows documents saved in the meantime.
    // Switching back leaves a half-typed document as it was, since the panel is only hidden.
    if (m_views->currentWidget() == m_panel) {
        m_views->setCurrentWidget(m_grid);
        m_grid->refresh();
    } else {
        m_views->setCurrentWidget(m_panel);
    }
}

} // namespace funds
