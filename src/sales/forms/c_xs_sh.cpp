/*
 * Confirms the delivery of sales note lines one at a time. A click in the grid fills twelve boxes
 * from the row, the user corrects the delivered figures there, and confirm() builds its request
 * from the boxes, not from the grid. The date passed on is the one taken by the last load(). After
 * a successful confirmation the full list is read again; query() shows the lines of a searched
 * number in the same grid.
 */
#include "sales/forms/c_xs_sh.h"

#include "sales/forms/notelist.h"

#include "common/dates.h"
#include "db/like.h"
#include "output/forms/reportgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "shell/rights.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sales {

using namespace shell::kit;

namespace {

// The values index both kBoxes and m_box and give the number in each object name, so all must keep
// one order: Freight is 10, shown in Text1(10) and filled from 运费.
enum Box { NoteQuantity, Delivered, Pieces, Name, Spec, Grade, Note, LineNo, Card, Colour, Freight, Crane };

// Each box: its label and the line column it shows.
const struct {
    const char *label, *column;
} kBoxes[] = {
    {"销售数量", "调拨数量"}, {"实发数量", "实发数量"}, {"实发件数", "实发件数"}, {"产品名称", "产品名称"},
    {"规格型号", "规格"},     {"材质", "材质"},         {"销售调拨单号", "销售调拨单号"}, {"分id", "分录id"},
    {"库单号", "进货单号"},   {"颜色", "颜色"},         {"运费", "运费"},         {"吊费", "吊费"},
};

} // namespace

c_xs_sh::c_xs_sh(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("c_xs_sh"));
    make_fixed_dialog(this, u(kConfirmCaption));
    auto *banner = make_label(this, u("销售确认"), {}, QStringLiteral("Label1"));
    QFont big = banner->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    banner->setFont(big);
    m_user = make_label(this, {}, {}, QStringLiteral("Label2"));
    m_dateLabel = make_label(this, {}, {}, QStringLiteral("Label3"));

    m_filter = make_text(this, QStringLiteral("Text2"));
    limit_typing(m_filter, db::kSearchMaxLength);
    auto *find = make_button(this, QStringLiteral("Command3"), u("查询"));
    auto *confirmButton = make_button(this, QStringLiteral("Command1"), u("审核"));
    auto *quit = make_button(this, QStringLiteral("Command2"), u("退出"));

    m_frame = new QGroupBox(u("审核"), this);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    auto *fields = new QGridLayout(m_frame);
    for (int i = 0; i < int(m_box.size()); ++i) {
        // 销售数量 and 库单号 are the line's; the grey boxes show it; the white ones take the delivery.
        const bool white = i == Delivered || i == Pieces || i == Freight || i == Crane;
        m_box[i] = make_text(m_frame, QStringLiteral("Text1(%1)").arg(i), {}, i == NoteQuantity || i == Card);
        if (!white)
            m_box[i]->setStyleSheet(QStringLiteral("background-color: #c0c0c0;"));
        auto *label = make_label(m_frame, u(kBoxes[i].label));
        name_by(label, m_box[i]);
        // The boxes run down in columns of four, label beside box: Freight, i = 10, lands in row
        // 10 % 4 = 2, its label in column (10 / 4) * 2 = 4 and its box in column 5.
        fields->addWidget(label, i % 4, (i / 4) * 2);
        fields->addWidget(m_box[i], i % 4, (i / 4) * 2 + 1);
    }

    // Only the note number is listed here, yet pick() looks up every kBoxes column by name, so
    // both list queries have to deliver those names; cell_of() gives a blank for a missing one.
    m_grid = new output::ReportGrid(
        this, note_list_spec(QStringLiteral("M"), {{QStringLiteral("销售调拨单号"), {}, 2000}}, "2103"));

    auto *top = new QHBoxLayout;
    top->addWidget(banner);
    top->addStretch();
    top->addWidget(m_dateLabel);
    top->addWidget(m_user);
    auto *filter = new QHBoxLayout;
    auto *filterLabel = make_label(this, u("销售调拨单号"));
    // The search's box, told from the line's own number in the frame.
    name_apart(filterLabel, m_filter, u("查询"));
    filter->addWidget(filterLabel);
    filter->addWidget(m_filter);
    filter->addWidget(find);
    filter->addWidget(confirmButton);
    filter->addWidget(quit);
    filter->addWidget(make_label(this, u("件数、运费调费再次确认。"), {}, QStringLiteral("Label4")));
    filter->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(filter);
    layout->addWidget(m_frame);
    layout->addWidget(m_grid, 1);
    resize(twips(0, 0, 12000, 8000).size());

    connect(find, &QPushButton::clicked, this, &c_xs_sh::query);
    connect(confirmButton, &QPushButton::clicked, this, &c_xs_sh::confirm);
    connect(quit, &QPushButton::clicked, this, &QDialog::close);
    show_each_note_once(*m_grid);
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int row, int) { pick(row); });
    m_box[Delivered]->installEventFilter(this);
    m_box[Pieces]->installEventFilter(this);
    load();
}

// Enter walks from delivered quantity to pieces to the 审核 button, which is found by its object
// name, so that name must stay Command1. Returning true consumes the key, so the dialog does not
// also act on it.
bool c_xs_sh::eventFilter(QObject *watched, QEvent *e)
{
    if (is_enter(e)) {
        if (watched == m_box[Delivered]) {
            m_box[Pieces]->setFocus();
            return true;
        }
        if (watched == m_box[Pieces]) {
            findChild<QPushButton *>(QStringLiteral("Command1"))->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void c_xs_sh::load()
{
    // The setting stays in the grid's spec between calls, and query() leaves it at Keep. Without
    // this line, confirming the last open line after a search would leave that line on screen.
    m_grid->spec().whenEmpty = output::WhenEmpty::EmptyGrid;
    m_grid->refresh(output::list_pages(unconfirmed_list()));
    m_date = common::today();
    m_dateLabel->setText(common::iso_date(m_date));
    const shell::LoginContext &login = shell::app().login;
    m_user->setText(u("@ 当前用户是:  ") + login.orgName + u("的  ") + login.userName);
}

void c_xs_sh::query()
{
    // A number without lines leaves the list on screen as it was.
    m_grid->spec().whenEmpty = output::WhenEmpty::Keep;
    m_grid->refresh(output::list_pages(confirmation_list(m_filter->text())));
}

void c_xs_sh::pick(int row)
{
    if (m_grid->isEmptyGrid() || row < 1)
        return;
    for (int i = 0; i < int(m_box.size()); ++i)
        m_box[i]->setText(cell_of(*m_grid, row, QString::fromUtf8(kBoxes[i].column)));
    m_frame->setTitle(u("审核   ") + m_box[Note]->text() + QLatin1Char('-') + m_box[LineNo]->text());
    m_box[Delivered]->setFocus();
}

void c_xs_sh::confirm()
{
    if (!shell::check_right(u(kRightConfirm)))
        return;
    // Filled by position, so the order here must follow the fields of Delivery.
    const Delivery d{m_box[NoteQuantity]->text(), m_box[Delivered]->text(), m_box[Pieces]->text(),
                     m_box[Note]->text(),         m_box[LineNo]->text(),    m_box[Freight]->text(),
                     m_box[Crane]->text()};
    // m_date is the date on the label, so a window left open past midnight still confirms under
    // the date it shows.
    const ConfirmResult r = confirm_line(shell::app().mainConnection(), d, m_date);
    // Said after the commit, never while the write holds the database.
    for (qsizetype i = 0; i < r.cost.notUnique.size(); ++i)
        platform::msgbox(u(purchasing::kCostLotNotUnique), {}, platform::Icon::Information);
    // On failure the boxes keep what was typed, ready for a correction.
    if (!show_outcome(r))
        return;
    clr();
    load();
}

void c_xs_sh::clr()
{
    // Leans on the order of Box: Delivered to LineNo are boxes 1 to 7. The others keep their text
    // until pick() next overwrites all twelve.
    for (int i = Delivered; i <= LineNo; ++i)
        m_box[i]->clear();
}

} // namespace sales
