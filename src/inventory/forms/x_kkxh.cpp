/*
 * Closes stock cards and reopens closed ones. One grid serves three lookups: a branch's cards up
 * to a threshold, closed cards by typed number, and receipts by typed number. Each lookup sets the
 * grid's look and empty message before it refreshes, because the one before may have left
 * different ones. pickRow copies the current row's number and balance into the boxes, and
 * closeCard and reopenCard work on the number found there. These two and openCard first check the
 * closing right.
 */
#include "inventory/forms/x_kkxh.h"

#include "inventory/closing.h"
#include "inventory/texts.h"

#include "common/dates.h"
#include "db/like.h"
#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "shell/lookups.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace inventory {

using namespace shell::kit;

namespace {

const ErrorBox kPromptBox{u(kTitlePrompt), platform::Icon::Information};

// Carries no query, because each lookup passes its own to refresh. The drill-down names the form
// qm_rkd, which openCard opens as a modal window.
output::ReportSpec closingSpec()
{
    return {.columns = {{QStringLiteral("进货号"), {}, 2000}},
            .fixedTwips = 10,
            .listStyle = true,
            // Bold numbers and codes can be wider than their designed widths.
            .widenToFit = true,
            .emptyMessage = u(kNothingToClose),
            .errors = kPromptBox,
            .rights = {.menu = u(kMenuClosing)},
            .drillDown = {.form = QStringLiteral("qm_rkd"), .mode = shell::OpenMode::Modal}};
}

} // namespace

x_kkxh::x_kkxh(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("x_kkxh"));
    make_fixed_dialog(this, u("库卡号销号"));
    // One handler serves both toolbars, so 取消销卡 from the second goes through toolbarClick like the
    // rest.
    const auto click = [this](const QString &caption) { toolbarClick(caption); };
    QToolBar *bar = make_toolbar(this, QStringLiteral("Toolbar1"),
                                 {{u("销号"), QStyle::SP_DialogApplyButton},
                                  {u("刷新"), QStyle::SP_BrowserReload},
                                  {u("退出"), QStyle::SP_DialogCloseButton}},
                                 click);

    auto *frame = new QGroupBox(u("库卡编号查询"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *fields = new QGridLayout(frame);
    m_branch = make_combo(frame, QStringLiteral("Combo1"));
    m_branch->setEditable(false);
    m_number = make_text(frame, QStringLiteral("Text"), {}, true);
    m_balance = make_text(frame, QStringLiteral("Text1"));
    m_closedSearch = make_text(frame, QStringLiteral("Text2"));
    limit_typing(m_closedSearch, db::kSearchMaxLength);
    const auto field = [&](const char *caption, QWidget *box, int row, int column) {
        auto *label = make_label(frame, u(caption));
        name_by(label, box);
        fields->addWidget(label, row, column);
        fields->addWidget(box, row, column + 1);
    };
    field("部门", m_branch, 0, 0);
    field("入库单号:", m_number, 0, 2);
    field("当前库存", m_balance, 0, 4);
    field("已销卡的库卡查询", m_closedSearch, 1, 0);
    fields->addWidget(make_label(frame, u("注：输入卡号，回车查询")), 1, 2, 1, 2);
    fields->addWidget(make_toolbar(frame, QStringLiteral("Toolbar2"), {{u("取消销卡"), QStyle::SP_DialogResetButton}}, click),
                      1, 5);

    m_grid = new output::ReportGrid(this, closingSpec());
    m_grid->clearGrid();
    connect(m_grid, &platform::FlexGrid::cellClicked, this, &x_kkxh::pickRow);
    // Moving by keyboard changes the current cell without a click, while clicking the cell that is
    // already current changes nothing, so both signals are needed. When both arrive, pickRow just
    // sets the same texts twice.
    connect(m_grid, &platform::FlexGrid::currentCellChanged, this, &x_kkxh::pickRow);
    connect(m_grid, &platform::FlexGrid::cellDoubleClicked, this, &x_kkxh::openCard);
    // activated is sent only for a choice made by the user, so filling or resetting the box in
    // loadBranches starts no listing. The threshold is fetched anew at each choice.
    connect(m_branch, &QComboBox::activated, this, [this] { listBranch(closing_threshold()); });
    m_number->installEventFilter(this);
    m_closedSearch->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(frame);
    layout->addWidget(m_grid, 1);
    resize(900, 560);
    loadBranches();
}

// Used at opening and by 刷新. Adding items to an empty combo box selects the first one; the index
// -1 undoes that, so no branch counts as chosen until the user picks one.
void x_kkxh::loadBranches()
{
    m_branch->clear();
    guarded([&] { m_branch->addItems(shell::lookup::organisation_names(shell::app().mainConnection())); });
    m_branch->setCurrentIndex(-1);
}

// Lists the chosen branch's cards for closing. A choice in the box passes closing_threshold(),
// while closeCard passes 0.
void x_kkxh::listBranch(double threshold)
{
    const QString branch = m_branch->currentText();
    // Has to be set back here, because lookUpReceipts turns it off on the same grid.
    m_grid->spec().listStyle = true;
    m_grid->spec().emptyMessage = u(kNothingToClose);
    m_grid->refresh([&](db::Connection &c) { return closing_list(c, branch, threshold); });
}

void x_kkxh::lookUpClosed()
{
    const QString typed = m_closedSearch->text();
    m_grid->spec().listStyle = true;
    m_grid->spec().emptyMessage = u(kNothingToClose);
    m_grid->refresh([&](db::Connection &c) { return closed_cards(c, typed); });
}

void x_kkxh::lookUpReceipts()
{
    const QString typed = m_number->text();
    // Receipts are looked up for the login's own organisation; the branch chosen in the box plays
    // no part.
    const QString organisation = shell::app().login.orgName;
    // The view's columns as they come, without the list's look.
    m_grid->spec().listStyle = false;
    m_grid->spec().emptyMessage = u(kNoReceiptToClose);
    m_grid->refresh([&](db::Connection &c) { return receipt_lookup(c, organisation, typed); });
}

void x_kkxh::pickRow()
{
    const int row = m_grid->currentRow();
    // Row 0 is the heading, and column 7 is read below, so at least 8 columns are needed. The
    // positions are fixed: a query for this grid has to give the number in column 1 and the
    // balance in column 7.
    if (m_grid->isEmptyGrid() || row < 1 || m_grid->cols() < 8)
        return;
    m_number->setText(m_grid->textMatrix(row, 1).trimmed());
    m_balance->setText(m_grid->textMatrix(row, 7).trimmed());
}

void x_kkxh::openCard()
{
    if (!shell::check_right(u(kRightClosing)))
        return;
    m_grid->drillDown();
}

void x_kkxh::closeCard()
{
    if (!shell::check_right(u(kRightClosing)))
        return;
    // Only the number is taken from the boxes; the balance shown beside it is not passed on.
    const db::Outcome outcome = close_card(shell::app().mainConnection(), m_number->text(),
                                           shell::app().login.userName, common::today());
    // The outcome is shown first. The list is then redone for the chosen branch after a refusal
    // too, as long as the number box is not blank.
    show_outcome(outcome);
    // After a closing the list shows the cards at or below 0, whatever the threshold.
    if (!m_number->text().trimmed().isEmpty())
        listBranch(0);
}

// Works on the number box, not on the search box: the closed card is first found with
// m_closedSearch and then picked in the grid. The list is not read again afterwards.
void x_kkxh::reopenCard()
{
    if (!shell::check_right(u(kRightClosing)))
        return;
    show_outcome(reopen_card(shell::app().mainConnection(), m_number->text()));
}

void x_kkxh::toolbarClick(const QString &caption)
{
    if (caption == u("销号")) {
        closeCard();
    } else if (caption == u("取消销卡")) {
        reopenCard();
    } else if (caption == u("刷新")) {
        // Resets the branch, the number and the balance. The rows in the grid and the text of the
        // closed card search stay.
        loadBranches();
        m_number->clear();
        m_balance->clear();
    } else if (caption == u("退出")) {
        close();
    }
}

bool x_kkxh::eventFilter(QObject *watched, QEvent *e)
{
    // Turns Enter in either number box into its lookup, for the main key as well as the one on the
    // keypad.
    if ((watched == m_number || watched == m_closedSearch) && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_closedSearch)
                lookUpClosed();
            else
                lookUpReceipts();
            // Stops the key here. Passed on, Enter could reach QDialog, which answers it by
            // pressing its default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace inventory
