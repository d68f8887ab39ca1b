/*
 * Finds stock cards, takes one into the card boxes and stores a verified price for it. The search
 * boxes feed the grid's query, takeRow copies the current grid row into the boxes below, and save
 * reads the number and the price back from those boxes, not from the grid. The write runs in the
 * background with a progress window; after success the boxes are emptied and the search runs
 * again. The grid columns are addressed by position, so they depend on the column order of
 * price_search.
 */
#include "purchasing/forms/qm_rkd_jg.h"

#include "purchasing/priceverification.h"

#include "db/like.h"
#include "output/forms/reportgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/background.h"
#include "kit/formkit.h"
#include "kit/waitwindows.h"
#include "shell/lookups.h"
#include "shell/rights.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace purchasing {

using namespace shell::kit;

namespace {
// Grid columns of the search (column 0 is the fixed column).
enum Col { Number = 1, Name = 6, Spec = 8, Grade = 9, Colour = 10, Stock = 17, Price = 18 };
} // namespace

qm_rkd_jg::qm_rkd_jg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("qm_rkd_jg"));
    setWindowTitle(QStringLiteral("入库价格核实"));
    resize(twips(0, 0, 11400, 7600).size());

    auto *searchFrame = new QGroupBox(QStringLiteral("查询信息"), this);
    searchFrame->setGeometry(twips(120, 120, 11100, 840));
    auto *codeLabel = make_label(searchFrame, QStringLiteral("产品编码"), twips(120, 360, 900, 300));
    m_text[6] = make_text(searchFrame, QStringLiteral("Text(6)"), twips(1020, 320, 1800, 330));
    name_by(codeLabel, m_text[6]);
    auto *originLabel = make_label(searchFrame, QStringLiteral("产地"), twips(2940, 360, 600, 300));
    m_origin = make_combo(searchFrame, QStringLiteral("Combo"), twips(3540, 320, 1800, 330));
    limit_typing(m_origin->lineEdit(), db::kSearchMaxLength);
    name_by(originLabel, m_origin);
    auto *specLabel = make_label(searchFrame, QStringLiteral("规格"), twips(5460, 360, 600, 300));
    m_text[8] = make_text(searchFrame, QStringLiteral("Text(8)"), twips(6060, 320, 1800, 330));
    // The search's 规格, told from the card's.
    name_apart(specLabel, m_text[8], u("查询"));
    // Both boxes become like patterns in price_search, so their length is held to the same limit
    // as the origin's.
    for (int box : {6, 8})
        limit_typing(m_text[box], db::kSearchMaxLength);
    auto *find = make_button(searchFrame, QStringLiteral("x_cx"), QStringLiteral("查询"), twips(8040, 280, 1200, 420),
                             AutoDefault::Qt);
    auto *store = make_button(searchFrame, QStringLiteral("x_save"), QStringLiteral("定价"),
                              twips(9360, 280, 1200, 420), AutoDefault::Qt);

    // The lambda reads the three search boxes when the query runs, not when the grid is built, so
    // each refresh uses what is typed at that moment.
    m_grid = new output::ReportGrid(
        this, {.query = [this](db::Connection &c) {
                   return price_search(c, m_text[6]->text(), m_origin->currentText(), m_text[8]->text());
               },
               .columns = {{QStringLiteral("进货号"), {}, 2000}},
               .fixedTwips = 2,
               .listStyle = true,
               .rights = {.menu = QString::fromLatin1(kRightPriceMenu)}});
    m_grid->setGeometry(twips(120, 1080, 11100, 3600));
    // Sends the grid's key presses through eventFilter first, which turns Enter into a pick.
    m_grid->installEventFilter(this);

    auto *cardFrame = new QGroupBox(QStringLiteral("基本库单信息"), this);
    cardFrame->setGeometry(twips(120, 4800, 11100, 2600));
    struct Box {
        int index;
        const char *label;
        int x, y;
        bool red;
    } const boxes[] = {
        {0, "进货号", 120, 300, false},   {1, "进货价格", 3800, 300, false}, {10, "进货价格", 7480, 300, true},
        {3, "产品名称", 120, 720, false}, {4, "规格", 3800, 720, false},     {5, "材质", 7480, 720, false},
        {9, "颜色", 120, 1140, false},
    };
    // The index is the m_text slot that takeRow fills. The label stands at x and the box 1000
    // twips to its right, so 规格 has its label at 3800 and its box at 4800.
    for (const Box &b : boxes) {
        QLabel *l = make_label(cardFrame, u(b.label), twips(b.x, b.y + 40, 1000, 300));
        if (b.red)
            l->setStyleSheet(QStringLiteral("color: red;"));
        m_text[b.index] = make_text(cardFrame, QStringLiteral("Text(%1)").arg(b.index), twips(b.x + 1000, b.y, 2500, 330), true);
        name_by(l, m_text[b.index]);
    }
    // The first 进货价格 holds the card's current stock, the red one its price.
    m_text[1]->setAccessibleName(u("进货价格（当前库存）"));
    make_label(cardFrame, QStringLiteral("当前库存"), twips(3800, 1180, 1000, 300));
    m_stock = make_label(cardFrame, QString(), twips(4800, 1180, 2500, 300), QStringLiteral("Label2"));
    auto *verifiedLabel = make_label(cardFrame, QStringLiteral("核实价格"), twips(7480, 1180, 1000, 300));
    verifiedLabel->setStyleSheet(QStringLiteral("color: red;"));
    // The one box of this frame made without the trailing true: the price to store is typed here,
    // and save reads it from here.
    m_text[2] = make_text(cardFrame, QStringLiteral("Text(2)"), twips(8480, 1140, 2500, 330));
    name_by(verifiedLabel, m_text[2]);
    // Never shown, but clr walks the whole of m_text and the header gives the array no initial
    // value, so each of the 11 slots must hold a box.
    m_text[7] = make_text(cardFrame, QStringLiteral("Text(7)"), twips(120, 1560, 1000, 330), true);
    m_text[7]->setVisible(false);

    connect(find, &QPushButton::clicked, this, &qm_rkd_jg::search);
    connect(store, &QPushButton::clicked, this, &qm_rkd_jg::save);
    // A click only shows the card and leaves a price already typed alone; Enter also copies the
    // card's price into the box for the verified one.
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this] { takeRow(false); });

    guarded([&] { m_origin->addItems(shell::lookup::origin_names(shell::app().mainConnection())); });
    // Filling an empty combo box selects its first entry. Without this reset the first search
    // would be narrowed to that origin.
    m_origin->setCurrentIndex(-1);
}

bool qm_rkd_jg::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_grid && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        // Key_Return is the main key and Key_Enter the one on the keypad. Returning true ends the
        // event here, so it reaches neither the grid nor a default button of the dialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            takeRow(true);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void qm_rkd_jg::search()
{
    m_grid->refresh();
}

void qm_rkd_jg::takeRow(bool withPrice)
{
    const int row = m_grid->currentRow();
    // A grid of two columns lacks the columns up to Price, and a row below 1 is the heading or no
    // row at all.
    if (m_grid->cols() == 2 || row < 1)
        return;
    // Col counts from 1 because column 0 is the fixed one: 进货号, first in the select of
    // price_search, is Number, and 估计进价, the eighteenth, is Price = 18.
    const auto cell = [&](int c) { return m_grid->textMatrix(row, c).trimmed(); };
    m_text[0]->setText(cell(Number));
    m_text[1]->setText(cell(Stock));
    m_stock->setText(cell(Stock));
    m_text[10]->setText(cell(Price));
    m_text[3]->setText(cell(Name));
    m_text[4]->setText(cell(Spec));
    m_text[5]->setText(cell(Grade));
    m_text[9]->setText(cell(Colour));
    if (withPrice)
        m_text[2]->setText(cell(Price));
}

void qm_rkd_jg::save()
{
    if (!shell::check_right(QString::fromLatin1(kRightPriceVerify)))
        return;
    // Copied before the background work starts, so the worker uses plain strings and never touches
    // a widget.
    const QString number = m_text[0]->text(), price = m_text[2]->text();
    VerifyResult r;
    {
        // The block ends the life of the wait window before any message box opens, also when the
        // write fails and the method returns early.
        shell::load_ts wait;
        shell::WorkProgress progress;
        // The wait window comes up once the re-costing names its sales lines.
        const auto tick = [&] {
            if (progress.total() <= 0)
                return;
            // The maximum is set only while the window is still hidden. With 40 lines the first
            // tick sets 40 and shows it; later ticks only move the value.
            if (!wait.isVisible()) {
                wait.setMaximum(int(progress.total()));
                wait.show();
            }
            wait.setValue(int(progress.done()));
        };
        // The worker fills r and reads number and price by reference, so run_in_background may
        // return only once the work has ended.
        if (!guarded([&] {
                shell::run_in_background(
                    shell::app().mainConnection(),
                    [&](db::Connection &c) { r = verify_price(c, number, price, progress.callback()); }, tick);
            }))
            return;
    }
    // Said after the commit, never while the write holds the database.
    for (qsizetype i = 0; i < r.cost.notUnique.size(); ++i)
        platform::msgbox(QString::fromUtf8(kCostLotNotUnique), {}, platform::Icon::Information);
    // An unsuccessful outcome keeps the boxes as they are, so the number and the typed price can
    // be corrected and stored again.
    if (!show_outcome(r))
        return;
    clr();
    search();
}

void qm_rkd_jg::clr()
{
    // Covers the search boxes 6 and 8 too, while m_origin keeps its text. The search after a save
    // therefore runs with an empty code and 规格 and the origin still chosen.
    for (QLineEdit *t : m_text)
        t->clear();
    m_stock->clear();
}

} // namespace purchasing
