/*
 * Shows the cards closed in a chosen month above that month's adjustment notes, and turns one
 * picked card into a new note. query() fills the card grid and then, through form_ini(), the note
 * grid, both from the same month box. A click on a card row runs pickRow(), which copies the row
 * into the frame's boxes. save() reads those boxes and not the grid, so a change typed after the
 * pick goes into the note. Box, kPicked and m_text share one index and have to be changed
 * together.
 */
#include "inventory/forms/zj_tzd.h"

#include "inventory/adjustments.h"
#include "inventory/closing.h"
#include "inventory/texts.h"

#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace inventory {

using namespace shell::kit;

namespace {

// Text(i) boxes: the column of the card list each takes at a pick (Text(9)
// is the maker and takes none).
enum Box { Product = 0, Spec = 1, Grade = 2, Quality = 3, Card = 4, Colour = 5, Quantity = 6, Code = 7, Supplier = 8, Maker = 9 };
// Indexed by Box, so the order must follow the enum: kPicked[Quantity] is entry 6, 溢亏数量. The null
// entry for Maker makes pickRow() leave that box alone.
const char *const kPicked[] = {"产品名称", "规格", "材质", "等级", "进货号", "颜色", "溢亏数量", "产品编码", "供应商", nullptr};

output::ReportSpec cardSpec()
{
    // Export is tied to the same right that query() checks before it reads the cards.
    return {.columns = {{QStringLiteral("进货号"), {}, 2000}},
            .fixedTwips = 10,
            .listStyle = true,
            // Bold numbers and codes can be wider than their designed widths.
            .widenToFit = true,
            .rights = {.menu = u(kMenuAdjustments), .exportData = u(kRightGainLoss)}};
}

output::ReportSpec noteSpec()
{
    return {.name = QStringLiteral("M1"),
            .columns = {{QStringLiteral("进货号"), {}, 2000}},
            .fixedTwips = 10,
            .errors = {u(kTitleSystem), platform::Icon::Information}};
}

} // namespace

zj_tzd::zj_tzd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("zj_tzd"));
    setWindowTitle(u("调整单"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    m_month = make_date(this, QStringLiteral("DTPicker1"));
    // The box shows year and month, but its date still holds a day; the queries therefore take
    // year() and month() from it and ignore the rest.
    m_month->setDisplayFormat(QStringLiteral("yyyy-MM"));
    // The captions are also the keys toolbarClick() compares with, so a renamed button needs the
    // same change there.
    QToolBar *bar = make_toolbar(this, QStringLiteral("Toolbar1"),
                                 {{u("查询"), QStyle::SP_FileDialogContentsView},
                                  {u("导出"), QStyle::SP_DialogSaveButton},
                                  {u("保存"), QStyle::SP_DialogApplyButton},
                                  {u("退出"), QStyle::SP_DialogCloseButton}},
                                 [this](const QString &caption) { toolbarClick(caption); });
    auto *top = new QHBoxLayout;
    top->addWidget(make_label(this, u("盈亏查询月度：")));
    top->addWidget(m_month);
    top->addStretch(1);
    top->addWidget(bar);

    m_cards = new output::ReportGrid(this, cardSpec());
    m_cards->clearGrid();
    connect(m_cards, &platform::FlexGrid::cellClicked, this, [this](int row, int) { pickRow(row); });

    auto *frame = new QGroupBox(u("调整信息"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *fields = new QGridLayout(frame);
    // The boxes must exist before the table below is built, because it copies their pointers.
    for (int i = 0; i < int(m_text.size()); ++i)
        m_text[i] = make_text(frame, QStringLiteral("Text(%1)").arg(i), {}, i == Maker);
    m_date = make_date(frame, QStringLiteral("DTPicker2"));
    m_branch = make_combo(frame, QStringLiteral("Combo1"));
    // The position in this table decides the cell: entry i goes to row i / 4, its caption to
    // column (i % 4) * 2 and its field one column to the right. 规格 is entry 6, so row 1, columns 4
    // and 5. Eleven entries end in row 2, which leaves row 3 to the supplier; a thirteenth would
    // land on it.
    const struct {
        const char *caption;
        QWidget *field;
    } placed[] = {{"进货号", m_text[Card]},    {"调整日期", m_date},       {"部门", m_branch},
                  {"调整人", m_text[Maker]},   {"产品", m_text[Product]},  {"编码", m_text[Code]},
                  {"规格", m_text[Spec]},      {"材质", m_text[Grade]},    {"等级", m_text[Quality]},
                  {"颜色", m_text[Colour]},    {"数量", m_text[Quantity]}};
    for (int i = 0; i < int(std::size(placed)); ++i) {
        fields->addWidget(make_label(frame, u(placed[i].caption)), i / 4, (i % 4) * 2);
        fields->addWidget(placed[i].field, i / 4, (i % 4) * 2 + 1);
    }
    // The supplier's name, without a caption: a row of its own, wide enough for a whole name.
    fields->addWidget(m_text[Supplier], 3, 1, 1, 3);
    m_text[Supplier]->setAccessibleName(u("供应商"));
    // Set once from the login; picking another card does not change it.
    m_text[Maker]->setText(shell::app().login.userName.trimmed());

    m_notes = new output::ReportGrid(this, noteSpec());
    m_notes->clearGrid();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_cards, 2);
    layout->addWidget(frame);
    layout->addWidget(m_notes, 1);
    resize(980, 680);
}

void zj_tzd::toolbarClick(const QString &caption)
{
    if (caption == u("查询"))
        query();
    else if (caption == u("导出"))
        m_cards->exportGrid();
    else if (caption == u("保存"))
        save();
    else if (caption == u("退出"))
        close();
}

void zj_tzd::query()
{
    // Without the right both grids stay as they are, since form_ini() is not reached either.
    if (!shell::check_right(u(kRightGainLoss)))
        return;
    const QDate month = m_month->date();
    m_cards->refresh([&](db::Connection &c) { return closed_in_month(c, month.year(), month.month()); });
    form_ini();
}

// Reads the notes for the month now in the box. query() calls it after the cards, so both lists
// show the same month.
void zj_tzd::form_ini()
{
    const QDate month = m_month->date();
    m_notes->refresh([&](db::Connection &c) { return adjustments_of_month(c, month.year(), month.month()); });
}

void zj_tzd::pickRow(int row)
{
    // Row 0 is the heading, and an empty grid has no card to copy; a click there leaves the boxes
    // as they were.
    if (m_cards->isEmptyGrid() || row < 1 || row > m_cards->dataRowCount())
        return;
    for (int i = 0; i < int(m_text.size()); ++i)
        if (kPicked[i])
            m_text[i]->setText(m_cards->textMatrix(row, m_cards->columnOf(u(kPicked[i]))).trimmed());
    // The branch is a combo box and not one of the indexed text boxes, so it is copied on its own.
    m_branch->setCurrentText(m_cards->textMatrix(row, m_cards->columnOf(QStringLiteral("分公司"))).trimmed());
}

void zj_tzd::save()
{
    // The date is the one in the frame, independent of the month queried. The quantity is handed
    // over as text, unconverted, and whatever save_adjustment() answers is shown to the user.
    AdjustmentNote note{.card = m_text[Card]->text(),
                        .date = m_date->date(),
                        .branch = m_branch->currentText(),
                        .product = m_text[Product]->text(),
                        .code = m_text[Code]->text(),
                        .spec = m_text[Spec]->text(),
                        .grade = m_text[Grade]->text(),
                        .quality = m_text[Quality]->text(),
                        .colour = m_text[Colour]->text(),
                        .quantity = m_text[Quantity]->text(),
                        .supplier = m_text[Supplier]->text(),
                        .maker = m_text[Maker]->text()};
    show_outcome(save_adjustment(shell::app().mainConnection(), note));
}

} // namespace inventory
