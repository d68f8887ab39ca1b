/*
 * Runs the price window: a grid of stock cards, a panel for one picked card and a search box group
 * that also holds the two bulk amounts. The grid is filled by form_ini() with the cards that lack
 * a limit, or by query() with the cards that match the search. A click or Enter copies the current
 * row into the panel, and save() writes the panel's price to the panel's card. The bulk buttons
 * instead work on whatever cards the grid lists at that moment. After a write the grid is read
 * again, so it follows the database.
 */
#include "sales/forms/x_jggl.h"

#include "sales/pricelimits.h"

#include "db/like.h"
#include "output/forms/reportgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"
#include "shell/lookups.h"
#include "shell/rights.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace sales {

using namespace shell::kit;

namespace {

// These values index m_card, kPanelColumns and the captions in buildControls() alike, so a change
// of order must be made in all of them. Two captions differ from their columns: 进货价格 shows 估计进价
// and 销售价格 shows 销售限价.
enum CardBox { NumberBox, CostBox, NameBox, SpecBox, GradeBox, ColourBox, BalanceBox, PriceBox };

// The list column each panel box shows.
const char *const kPanelColumns[] = {"进货号", "估计进价", "产品名称", "规格", "材质", "颜色", "当前库存", "销售限价"};

// The list column set, 进货号 wide and 输入日期 as the initial list sets it.
output::ReportSpec listSpec()
{
    output::ReportSpec s;
    s.columns = {{QStringLiteral("进货号"), {}, 2000}, {QStringLiteral("输入日期"), {}, 1200}};
    s.fixedTwips = 2;
    s.selectRows = true;
    return s;
}

QLabel *redLabel(QWidget *parent, const char *caption)
{
    QLabel *l = make_label(parent, u(caption));
    l->setStyleSheet(QStringLiteral("color: red;"));
    return l;
}

} // namespace

x_jggl::x_jggl(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("x_jggl"));
    make_fixed_dialog(this, u(kPriceLimitCaption));
    buildControls();
    // Needs the grid from buildControls(). Its message about missing limits can come up before the
    // window itself is shown.
    form_ini();
    guarded([&] { m_origin->addItems(shell::lookup::origin_names(shell::app().mainConnection())); });
    // Qt selects the first item added to an empty combo. Without this reset the first query would
    // be narrowed to that origin.
    m_origin->setCurrentIndex(-1);
}

void x_jggl::buildControls()
{
    auto *panel = new QGroupBox(u("基本库单信息"), this);
    panel->setObjectName(QStringLiteral("Frame1"));
    auto *panelGrid = new QGridLayout(panel);
    const char *captions[] = {"进货号", "进货价格", "产品名称", "规格", "材质", "颜色", "当前库存", "销售价格"};
    for (int i = 0; i < int(m_card.size()); ++i) {
        // The price stays open because save() reads it from its box. The balance is made read-only
        // further down, where it also gets its own colour.
        const bool locked = i != BalanceBox && i != PriceBox;
        m_card[i] = make_text(panel, QStringLiteral("Text(%1)").arg(i), {}, locked);
        auto *label = make_label(panel, u(captions[i]));
        name_by(label, m_card[i]);
        // Two label and box pairs stand in each row: box 5 goes to row 2, with its label in column
        // 2 and itself in column 3.
        panelGrid->addWidget(label, i / 2, (i % 2) * 2);
        panelGrid->addWidget(m_card[i], i / 2, (i % 2) * 2 + 1);
    }
    keep_room_for(m_card[NumberBox], Holds::Document);
    keep_room_for(m_card[SpecBox], Holds::Spec);
    m_card[BalanceBox]->setReadOnly(true);
    m_card[BalanceBox]->setStyleSheet(QStringLiteral("color: blue;"));

    auto *search = new QGroupBox(u("查询信息"), this);
    search->setObjectName(QStringLiteral("Frame2"));
    auto *searchGrid = new QGridLayout(search);
    m_code = make_text(search, QStringLiteral("Text(8)"));
    m_origin = make_combo(search, QStringLiteral("Combo1"));
    m_spec = make_text(search, QStringLiteral("Text(9)"));
    m_add = make_text(search, QStringLiteral("Text(10)"));
    m_set = make_text(search, QStringLiteral("Text(11)"));
    for (QLineEdit *typed : {m_code, m_spec})
        limit_typing(typed, db::kSearchMaxLength);
    limit_typing(m_origin->lineEdit(), db::kSearchMaxLength);
    auto *find = make_button(search, QStringLiteral("x_cx"), u("查询"));
    auto *price = make_button(search, QStringLiteral("x_save"), u("定价"));
    auto *addAll = make_button(search, QStringLiteral("Command1"), u("批量加价"));
    auto *setAll = make_button(search, QStringLiteral("Command2"), u("批量修改"));
    // The layout lines below pick these pairs by index, so their order matters.
    const std::pair<QLabel *, QWidget *> named[] = {{make_label(search, u("产品编码")), m_code},
                                                    {make_label(search, u("产地")), m_origin},
                                                    {make_label(search, u("规格")), m_spec},
                                                    {redLabel(search, "价格加价"), m_add},
                                                    {redLabel(search, "修改价格"), m_set}};
    for (const auto &[label, box] : named)
        name_by(label, box);
    // The search's 规格, told from the card's.
    name_apart(named[2].first, m_spec, u("查询"));
    searchGrid->addWidget(named[0].first, 0, 0);
    searchGrid->addWidget(m_code, 0, 1);
    searchGrid->addWidget(named[1].first, 1, 0);
    searchGrid->addWidget(m_origin, 1, 1);
    searchGrid->addWidget(named[2].first, 2, 0);
    searchGrid->addWidget(m_spec, 2, 1);
    searchGrid->addWidget(find, 0, 2);
    searchGrid->addWidget(price, 1, 2);
    searchGrid->addWidget(named[3].first, 3, 0);
    searchGrid->addWidget(m_add, 3, 1);
    searchGrid->addWidget(addAll, 3, 2);
    searchGrid->addWidget(named[4].first, 4, 0);
    searchGrid->addWidget(m_set, 4, 1);
    searchGrid->addWidget(setAll, 4, 2);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->hide();

    m_grid = new output::ReportGrid(this, listSpec());
    m_grid->installEventFilter(this);
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this] { pickRow(); });
    connect(find, &QPushButton::clicked, this, &x_jggl::query);
    connect(price, &QPushButton::clicked, this, &x_jggl::save);
    connect(addAll, &QPushButton::clicked, this, [this] { bulk(BulkChange::Add, m_add); });
    connect(setAll, &QPushButton::clicked, this, [this] { bulk(BulkChange::Set, m_set); });

    auto *frames = new QHBoxLayout;
    frames->addWidget(panel, 1);
    frames->addWidget(search, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(frames);
    layout->addWidget(m_progress);
    layout->addWidget(m_grid, 1);
    resize(760, 560);
}

void x_jggl::form_ini()
{
    // Set before the refresh, because an earlier query() may have left the list style switched on.
    m_grid->spec().listStyle = false;
    if (m_grid->refresh(cards_without_limit))
        platform::msgbox(u(kLimitsMissing).arg(m_grid->dataRowCount()), u(kTitleSystemBang),
                         platform::Icon::Information);
}

void x_jggl::query()
{
    const QString code = m_code->text();
    const QString origin = m_origin->currentText();
    const QString spec = m_spec->text();
    // x_view: the headings grey, centred and larger, the number column marked out.
    m_grid->spec().listStyle = true;
    if (!m_grid->refresh([&](db::Connection &conn) { return query_cards(conn, code, origin, spec); }))
        return;
    // Row 0 holds the headings. They are enlarged only after a refresh that succeeded.
    for (int c = 0; c < m_grid->cols(); ++c) {
        QFont f = m_grid->item(0, c)->font();
        f.setPointSize(12);
        m_grid->item(0, c)->setFont(f);
    }
}

void x_jggl::pickRow()
{
    // A row below 1 is the heading row or no current row at all; the panel then keeps what it
    // shows.
    const int row = m_grid->currentRow();
    if (m_grid->isEmptyGrid() || row < 1)
        return;
    for (int i = 0; i < int(m_card.size()); ++i) {
        // Grid column 0 is the fixed one, so a list column sits one place further right than its
        // index: 进货号 has index 0 and is read from column 1, 销售限价 has index 18 and is read from
        // column 19. A name absent from kLimitListColumns would give -1 and so read column 0.
        const int column = int(kLimitListColumns.indexOf(QString::fromUtf8(kPanelColumns[i]))) + 1;
        m_card[i]->setText(m_grid->textMatrix(row, column).trimmed());
    }
}

bool x_jggl::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_grid && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        // Return is the main key and Enter the keypad one. Returning true ends the event here;
        // passed on to the dialog, the key could press its default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pickRow();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void x_jggl::save()
{
    if (!shell::check_right(QString::fromLatin1(kRightPriceLimit)))
        return;
    // Card and price come from the panel, not from the grid's current row, so moving the selection
    // without picking does not change the target.
    const db::Outcome r =
        set_limit(shell::app().mainConnection(), m_card[NumberBox]->text(), m_card[PriceBox]->text());
    show_outcome(r);
    // After a failure the panel keeps the typed price for another try. After a success the panel
    // is emptied and the initial list read again; a card given a price above 0 is no longer in it,
    // one given 0 still is.
    if (!r.ok())
        return;
    clr();
    form_ini();
}

// Changes every listed card, whether or not a row is selected. An empty grid or amount ends the
// call before the right is checked.
void x_jggl::bulk(BulkChange change, QLineEdit *amount)
{
    if (m_grid->isEmptyGrid() || amount->text().isEmpty())
        return;
    if (!shell::check_right(QString::fromLatin1(kRightPriceLimit)))
        return;
    QStringList cards;
    // Data rows start at 1, and column 1 is 进货号, the first of kLimitListColumns.
    for (int r = 1; r < m_grid->rows(); ++r)
        cards << m_grid->textMatrix(r, 1);
    m_progress->setMaximum(int(cards.size()));
    m_progress->setValue(0);
    m_progress->show();
    // The callback runs inside the write's transaction, so the bar may have counted cards whose
    // change is then undone by a later failure.
    const db::Outcome r = change_limits(shell::app().mainConnection(), change, cards, amount->text(),
                                        [this](int done, int) { m_progress->setValue(done); });
    m_progress->hide();
    show_outcome(r);
    // Runs after a failure too, and puts the search's result in the grid even if the initial list
    // was there before. The amount is cleared only on success, so a failed one can be tried again.
    query();
    if (r.ok())
        amount->clear();
}

void x_jggl::clr()
{
    // With the card number gone, a second 定价 is refused by set_limit() until a row is picked
    // again.
    for (QLineEdit *box : m_card)
        box->clear();
    for (QLineEdit *box : {m_code, m_spec, m_add, m_set})
        box->clear();
}

} // namespace sales
