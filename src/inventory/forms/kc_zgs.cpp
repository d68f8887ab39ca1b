/*
 * Lists stock cards by product code and spec, as cards or as stock values, and shows a clicked
 * card's unsold pieces. The grid is filled in one of two ways: query sets up paged reading from
 * the typed texts, while a product key found in the shared currentDocKey loads that product's
 * cards whole. Whether the spec holds pages records which way was used, and the piece weight
 * refresh chooses its work by it. Rights are checked before a list is loaded, and the key is
 * cleared when the window goes.
 */
#include "inventory/forms/kc_zgs.h"

#include "inventory/stockcards.h"
#include "inventory/texts.h"

#include "db/like.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"
#include "kit/background.h"
#include "shell/lookups.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace inventory {

using namespace shell::kit;

namespace {

// Sets no pages, so a window opened with a product key stays in the whole-list state until query
// first runs.
output::ReportSpec listSpec()
{
    return {.title = u("公司库存查询"),
            .columns = {{QStringLiteral("进货号"), {}, 2000},
                        {QStringLiteral("当前库存"), {}, 0, {}, true},
                        {QStringLiteral("库存金额"), {}, 0, {}, true}},
            .fixedTwips = 10,
            .listStyle = true,
            // Bold numbers and codes can be wider than their designed widths.
            .widenToFit = true,
            .totals = output::ReportTotals{},
            .whenEmpty = output::WhenEmpty::EmptyGrid,
            .rights = {.menu = u(kMenuStockQuery), .exportData = u(kRightStockExport)},
            .drillDown = {.form = QStringLiteral("qm_rkd"), .mode = shell::OpenMode::Modeless}};
}

} // namespace

kc_zgs::kc_zgs(QWidget *parent) : output::ReportWindow(parent, QStringLiteral("kc_zgs"), u("公司库存查询"), listSpec())
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QWidget *frame = filterFrame();
    m_code = make_text(frame, QStringLiteral("Text"));
    m_spec = make_text(frame, QStringLiteral("Text1"));
    for (QLineEdit *box : {m_code, m_spec}) {
        limit_typing(box, db::kSearchMaxLength);
        // Sends the boxes' key presses through eventFilter, where Enter starts a search.
        box->installEventFilter(this);
    }
    m_branch = make_combo(frame, QStringLiteral("Combo(3)"));
    // The branch box is filled but cannot be changed, and query does not read it, so it does not
    // narrow the list.
    m_branch->setEnabled(false);
    shell::kit::keep_room_for(m_branch, shell::kit::Holds::Organisation);
    filters()->addWidget(make_label(frame, u("产品代码")), 0, 0);
    filters()->addWidget(m_code, 0, 1);
    filters()->addWidget(make_label(frame, u("产品规格")), 0, 2);
    filters()->addWidget(m_spec, 0, 3);
    filters()->addWidget(make_label(frame, u("部门")), 0, 4);
    filters()->addWidget(m_branch, 0, 5);
    addToolbar({{u("查询"), QStyle::SP_FileDialogContentsView},
                {u("处理"), QStyle::SP_BrowserReload},
                {u("导出"), QStyle::SP_DialogSaveButton},
                {u("库金"), QStyle::SP_FileDialogDetailedView}},
               [this](const QString &caption) { toolbarClick(caption); });

    m_pieces = new QListWidget(this);
    m_pieces->setObjectName(QStringLiteral("List"));
    m_pieces->setStyleSheet(QStringLiteral("background: #C0C0C0; color: green;"));
    m_pieces->hide();
    layout()->addWidget(m_pieces);
    layout()->addWidget(make_label(this, u("处理....可以产生最新的库存件重。")));
    connect(grid(), &platform::FlexGrid::cellClicked, this, [this](int row, int) { showPieces(row); });
    connect(grid(), &platform::FlexGrid::cellDoubleClicked, this, [this](int row, int) { openCard(row); });
    resize(960, 600);

    db::Connection &conn = shell::app().mainConnection();
    guarded([&] { m_branch->addItems(shell::lookup::organisation_names(conn)); });
    // A key left by the calling window decides what opens: without one, the value list is loaded
    // if the user has the right to it; with one, only that product's cards.
    const QString product = shell::app().currentDocKey;
    if (product.isEmpty()) {
        if (allowed(List::Values))
            query(List::Values, true);
        return;
    }
    // A product handed over by the product stock report: its open cards, received or not.
    if (!shell::check_right(u(kRightStockQuery)))
        return;
    db::QueryRows rows;
    // showRows runs only when the read succeeded and found something; otherwise the grid keeps its
    // initial state.
    if (guarded([&] { rows = product_stock_cards(conn, product); }) && !rows.empty())
        grid()->showRows(rows);
}

kc_zgs::~kc_zgs()
{
    // The key is application-wide. Left in place, it would make the next window opened without a
    // product start on this one's cards.
    shell::app().currentDocKey.clear();
}

bool kc_zgs::allowed(List list)
{
    return shell::check_right(u(list == List::Values ? kRightStockValueList : kRightStockQuery));
}

// Loads one of the two lists for the typed texts. The spec is changed first and refresh then reads
// by it, so the totals setting and the pages must both be in place before that call.
void kc_zgs::query(List list, bool totals)
{
    const QString code = m_code->text();
    const QString spec = m_spec->text();
    output::ReportGrid *g = grid();
    // The spec outlives each search, so totals must be switched on again as well as off: a search
    // by Enter drops them and the next button search restores them.
    if (totals)
        g->spec().totals = output::ReportTotals{};
    else
        g->spec().totals.reset();
    // The pieces belong to a card of the old list, so they are hidden before the new one loads.
    m_pieces->hide();
    const StockList which = list == List::Values ? StockList::Values : StockList::Cards;
    // The query is made as each page is read, so a refused text is told in the grid's box.
    g->spec().pages = output::ReportPages{
        .list = [which, code, spec] { return stock_list_query(which, code, spec); },
        .totals = [which, code, spec](db::Connection &c) { return stock_list_totals(c, which, code, spec); }};
    g->refresh();
    g->setRowHeight(0, 500 / 15);
}

void kc_zgs::toolbarClick(const QString &caption)
{
    // The caption is compared before the right, so a right is asked for only when its own button
    // was pressed. 处理 has no test here because refreshPieceWeights makes its own.
    if (caption == u("查询") && allowed(List::Cards))
        query(List::Cards, true);
    else if (caption == u("处理"))
        refreshPieceWeights();
    else if (caption == u("导出"))
        grid()->exportGrid();
    else if (caption == u("库金") && allowed(List::Values))
        query(List::Values, true);
}

// Recomputes piece weights for the whole list on show, not just the selected row, then loads the
// card list. An empty grid or one without a 进货号 column ends it early.
void kc_zgs::refreshPieceWeights()
{
    if (!shell::check_right(u(kRightPieceWeights)))
        return;
    output::ReportGrid *g = grid();
    const int number = g->columnOf(QStringLiteral("进货号"));
    if (g->isEmptyGrid() || number < 0)
        return;
    db::Outcome outcome;
    if (g->spec().pages) {
        // Every card of the list as it stands now, read by its own query in
        // the refresh's transaction: a card renamed or added since the pages
        // shown were read is refreshed too.
        db::ListQuery list;
        // Building the query can fail on a refused text, so it is done under guarded before any
        // background work begins.
        if (!guarded([&] { list = g->spec().pages->list(); }))
            return;
        outcome = shell::wait_for_outcome([&](db::Connection &c, shell::WorkProgress &p) {
            return refresh_listed_piece_weights(c, list, [&](int done, int of) { p.report(done, of); });
        });
    } else {
        // The rows a product's hand-over showed, read whole.
        QStringList cards;
        // Row 0 is the heading, so data rows run from 1 to dataRowCount inclusive, which leaves
        // the totals row out.
        for (int r = 1; r <= g->dataRowCount(); ++r)
            cards << g->textMatrix(r, number);
        outcome = shell::wait_for_outcome([&](db::Connection &c, shell::WorkProgress &p) {
            return refresh_piece_weights(c, cards, [&](int done) { p.report(done, cards.size()); });
        });
    }
    if (!outcome.ok())
        show_outcome(outcome);
    // Runs after a failure too, and always ends on the card list with totals. Coming from the
    // value list or a product's cards, the user is moved to a search by the two text boxes.
    query(List::Cards, true);
}

void kc_zgs::showPieces(int row)
{
    output::ReportGrid *g = grid();
    const int number = g->columnOf(QStringLiteral("进货号"));
    if (g->isEmptyGrid())
        return;
    // Cleared before the read, so a failed read or a click on the heading leaves no pieces of
    // another card; the empty list is then hidden below.
    m_pieces->clear();
    QStringList pieces;
    if (number > 0 && row > 0) {
        g->setCurrentCell(row, number);
        const QString card = g->textMatrix(row, number).trimmed();
        guarded([&] { pieces = unsold_pieces(shell::app().mainConnection(), card); });
    }
    m_pieces->addItems(pieces);
    m_pieces->setVisible(!pieces.isEmpty());
}

void kc_zgs::openCard(int row)
{
    if (!shell::check_right(u(kRightPieceWeights)))
        return;
    // Called before the checks that follow, so the pieces are shown even when no card window
    // opens.
    showPieces(row);
    output::ReportGrid *g = grid();
    if (g->cols() == 2 || row < 1)
        return;
    // A row with a blank key, such as one that stands for no card, has nothing to hand to qm_rkd.
    if (!g->textMatrix(row, g->spec().drillDown.keyColumn).trimmed().isEmpty())
        g->drillDown();
}

bool kc_zgs::eventFilter(QObject *watched, QEvent *e)
{
    // Only key presses in the two search boxes are taken; other events go on to the base class.
    // Both the main Enter key and the keypad's start the card search, without totals.
    if ((watched == m_code || watched == m_spec) && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (allowed(List::Cards))
                query(List::Cards, false);
            // Returned even when the right is lacking, so that Enter is used up here and does not
            // go on to the text box.
            return true;
        }
    }
    return output::ReportWindow::eventFilter(watched, e);
}

} // namespace inventory
