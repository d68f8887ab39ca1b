/*
 * Builds the window in which one expense is registered and answers its toolbar. The boxes sit in
 * one array, m_box, whose index is the shared key: buildControls fills it, the constructor writes
 * defaults into it, save copies it position by position into an ExpenseEntry, and clearEntry
 * empties its tail. Toolbar presses arrive in toolbar as the button's caption and lead from there
 * to saving, clearing, switching views, loading the list or opening the freight confirmation. The
 * entry panel and the list share one stacked area, so one hides the other. The amount is worked
 * out from price and weight in eventFilter when the price box loses the focus.
 */
#include "funds/forms/zj_yzf.h"

#include "funds/forms/fundskit.h"
#include "funds/picklists.h"
#include "funds/writesupport.h"

#include "common/dates.h"
#include "masterdata/namelists.h"
#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/wraptoolbar.h"
#include "kit/formregistry.h"
#include "kit/pickfield.h"
#include "shell/rights.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace funds {

using namespace shell::kit;

namespace {

// Used both by the list grid and by the loading of the expense names, so the two report a failure
// in the same way.
const ErrorBox kListFailure{QString::fromUtf8(kTitlePrompt)};

} // namespace

// buildControls has to come first, because the entries of m_box are null until it has run. The
// login values and today's date are only defaults put into ordinary boxes; save reads whatever the
// boxes hold at that moment, not the login. They are written here once, so the bearer, which
// clearEntry empties with the panel, starts out filled only when the window opens.
zj_yzf::zj_yzf(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("zj_yzf"));
    setWindowTitle(u(kExpenseCaption));
    setFont(QFont(QStringLiteral("宋体"), 9));
    buildControls();
    const shell::LoginContext &login = shell::app().login;
    m_box[ClerkBox]->setText(login.userName.trimmed());
    m_box[ApplicantBox]->setText(login.orgName.trimmed());
    m_box[DateBox]->setText(common::today_iso());
    m_box[BearerBox]->setText(login.orgName.trimmed());
}

// Fills m_box in two loops: indexes 0 to 2 go into the heading group, and those from
// ExpenseNameBox up to kExpenseBoxes into the panel. The two ranges must meet without a gap, since
// the constructor, save and the tab order use the entries without a null check.
void zj_yzf::buildControls()
{
    // The captions double as command keys: toolbar compares the pressed button's text with the
    // same literals, so a caption changed here must be changed there too.
    auto *bar = make_toolbar(this, QStringLiteral("Toolbar1"),
                             {{u("费用保存"), QStyle::SP_DialogSaveButton},
                              {u("刷新"), QStyle::SP_BrowserReload},
                              {u("显示"), QStyle::SP_FileDialogListView},
                              {u("查询"), QStyle::SP_FileDialogContentsView},
                              {u("运费确认"), QStyle::SP_DialogApplyButton},
                              {u("退出"), QStyle::SP_DialogCloseButton}},
                             [this](const QString &button) { toolbar(button); });

    auto *header = new QGroupBox(u("管理信息"), this);
    header->setObjectName(QStringLiteral("Fr_gl"));
    m_receipt = make_check(header, QStringLiteral("Check1"), u("收款"));
    view_choice(m_receipt); // a way of entry kept from one save to the next
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->addWidget(m_receipt);
    const char *headings[] = {"记帐人员", "申请机构", "申请日期"};
    for (int i = 0; i < 3; ++i) {
        m_box[i] = make_text(header, QStringLiteral("x_t(%1)").arg(i));
        auto *label = make_label(header, u(headings[i]));
        name_by(label, m_box[i]);
        headerLayout->addWidget(label);
        headerLayout->addWidget(m_box[i]);
    }
    auto *note = make_label(header, u(kExpenseSignNote), {}, QStringLiteral("Label1"));
    note->setStyleSheet(QStringLiteral("color: red;"));
    headerLayout->addWidget(note);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("P"));
    // One caption per panel box, in index order from ExpenseNameBox. There are twelve, so a box
    // added to the range needs its caption at the matching place or the loop reads past the array.
    const char *captions[] = {"费用名称:", "相关单据", "单据号", "重量:", "运输起点", "运输终点",
                              "单价", "金额", "承担机构", "最终承担用户", "简要说明", "银行"};
    auto *bankButton = make_button(m_panel, QStringLiteral("Command1"), QStringLiteral("..."));
    auto *entries = new QGridLayout(m_panel);
    for (int i = ExpenseNameBox; i < kExpenseBoxes; ++i) {
        m_box[i] = make_text(m_panel, QStringLiteral("x_t(%1)").arg(i));
        // n counts from the first panel box and places two entries in a row, each with three grid
        // columns: label, box and one spare. The third box has n = 2 and lands in row 1, columns 0
        // and 1; the fourth has n = 3 and lands in row 1, columns 3 and 4.
        const int n = i - ExpenseNameBox;
        auto *label = make_label(m_panel, u(captions[n]), {}, QStringLiteral("L_titl(%1)").arg(n));
        name_by(label, m_box[i]);
        entries->addWidget(label, n / 2, (n % 2) * 3);
        entries->addWidget(m_box[i], n / 2, (n % 2) * 3 + 1);
    }
    // Column 5 is the spare column of a right-hand entry. The bank is the twelfth caption, n = 11,
    // so its label and box take columns 3 and 4 of row 5 and the button follows directly.
    entries->addWidget(bankButton, (BankBox - ExpenseNameBox) / 2, 5);
    // The stretch goes to the row after the last one used, so spare height collects below the
    // entries instead of spreading them apart.
    entries->setRowStretch(entries->rowCount(), 1);

    // The grid keeps the query as a function and takes its rows through it. This window asks for
    // them with refresh, from the 查询 button.
    m_grid = new output::ReportGrid(this, {.query = [](db::Connection &c) { return expense_list(c); },
                                           .columns = {{QStringLiteral("费用登记号"), {}, 2000},
                                                       {QStringLiteral("申请机构名称"), {}, 2000},
                                                       {QStringLiteral("简要说明"), {}, 2500},
                                                       {QStringLiteral("原因"), {}, 2500}},
                                           .fixedTwips = 10,
                                           .listStyle = true,
                                           .errors = kListFailure,
                                           .rights = {.menu = QString::fromLatin1(kRightExpenseMenu)}});
    // A stacked widget shows the first page added to it, so adding the panel before the grid makes
    // the window open on the entry.
    m_views = new QStackedWidget(this);
    m_views->addWidget(m_panel);
    m_views->addWidget(m_grid);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(header);
    layout->addWidget(m_views, 1);
    resize(twips(0, 0, 10800, 6000).size());

    // The expense names and document kinds drop under their boxes, which still take typed text.
    QStringList names;
    // names is declared outside the guarded call because the drop-down below needs it afterwards;
    // until the query has delivered, it is simply an empty list, and the box can still be typed
    // into.
    guarded([&] { names = masterdata::list_names(shell::app().mainConnection(), masterdata::NameList::CostItems); },
            kListFailure);
    new ChoiceBox(m_box[ExpenseNameBox], QStringLiteral("Com_x(0)"), names);
    new ChoiceBox(m_box[DocumentKindBox], QStringLiteral("Com_x(1)"), document_kinds());
    attach_bank_list(bankButton, m_box[BankBox], QStringLiteral("List1"));

    // The bearing unit searches anew on every Enter; the final bearer's list closes on a second one.
    PickSpec units = counterparty_pick(own_unit_pick_list, false);
    units.enterCloses = false;
    auto *bearer = new PickField(m_box[BearerBox], QStringLiteral("List"), units);
    connect(bearer, &PickField::picked, this, [this](const QString &name) { m_box[BearerBox]->setText(name.trimmed()); });
    auto *finalBearer = new PickField(m_box[FinalBearerBox], QStringLiteral("List(12)"),
                                      counterparty_pick(counterparty_pick_list, true));
    connect(finalBearer, &PickField::picked, this,
            [this](const QString &name) { m_box[FinalBearerBox]->setText(name.trimmed()); });

    // Without this registration eventFilter would not see the price box's events and the amount
    // would not be worked out.
    m_box[PriceBox]->installEventFilter(this);

    // The toolbar, the heading, then the expense row by row; the bank's "..." after its box.
    QList<QWidget *> order = tool_buttons(bar) << m_receipt;
    for (QLineEdit *box : m_box)
        order << box;
    set_tab_order(order << bankButton << m_grid);
}

// The amount is overwritten each time the price box loses the focus, so a figure typed by hand
// lasts until the next such moment. A weight changed afterwards reaches the amount only then, too.
// The event is passed on to the base class, so the box still does its own focus handling.
bool zj_yzf::eventFilter(QObject *watched, QEvent *e)
{
    // Leaving the price box works out the amount, which stays editable.
    if (watched == m_box[PriceBox] && e->type() == QEvent::FocusOut)
        m_box[AmountBox]->setText(expense_amount_text(m_box[PriceBox]->text(), m_box[WeightBox]->text()));
    return QDialog::eventFilter(watched, e);
}

// A caption that matches no branch does nothing. Saving and listing first ask check_right, and a
// refusal there ends the command before the database is touched.
void zj_yzf::toolbar(const QString &button)
{
    if (button == u("费用保存")) {
        if (shell::check_right(QString::fromLatin1(kRightExpenseSave)))
            save();
    } else if (button == u("刷新")) {
        clearEntry();
    } else if (button == u("显示")) {
        // Toggles between the two pages: whichever is not the panel counts as the list, so a
        // second press returns to the entry, with its typed text untouched.
        m_views->setCurrentWidget(m_views->currentWidget() == m_panel ? static_cast<QWidget *>(m_grid) : m_panel);
    } else if (button == u("查询")) {
        // Loads the rows but does not change the page; 显示 is what brings the list to the front.
        if (shell::check_right(QString::fromLatin1(kRightExpenseList)))
            m_grid->refresh();
    } else if (button == u("运费确认")) {
        // The window is opened by its registered name, so this string has to stay equal to the one
        // it is registered under.
        shell::FormRegistry::instance().open(QStringLiteral("zj_yzf_1"), shell::OpenMode::Modal);
    } else if (button == u("退出")) {
        close();
    }
}

// Copies the texts untrimmed and unchecked, so judging them is left to save_expense.
// ExpenseEntry::box must use the same index order as m_box.
void zj_yzf::save()
{
    ExpenseEntry e;
    for (int i = 0; i < kExpenseBoxes; ++i)
        e.box[i] = m_box[i]->text();
    e.receipt = m_receipt->isChecked();
    const db::Outcome r = save_expense(shell::app().mainConnection(), e);
    // Clears only after a successful save, so a refused or failed entry stays in the boxes to be
    // corrected and saved again.
    if (r.ok())
        clearEntry();
    show_outcome(r);
}

// Starts at ExpenseNameBox, so clerk, applicant and date stay for the next entry, as does the
// receipt check box.
void zj_yzf::clearEntry()
{
    for (int i = ExpenseNameBox; i < kExpenseBoxes; ++i)
        m_box[i]->clear();
}

} // namespace funds
