/*
 * Shows the pieces of one received lot in two grids and writes changes to their weights and sales
 * numbers. The lot box drives everything: a change of its text runs form_ini(), which reads the
 * pieces and fills both grids. A click in the upper grid copies a piece into the entry boxes, from
 * which it is changed or deleted, while a new piece needs only a weight. After a successful add,
 * change or delete the grids are read again, so they show what the database holds.
 */
#include "masterdata/forms/rkd_jz.h"

#include "common/numbers.h"
#include "db/error.h"
#include "masterdata/pieceweights.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "shell/rights.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace masterdata {

using namespace shell::kit;

namespace {

// One right covers adding, changing, deleting and writing sales numbers. The callers test for
// blank input or an empty grid first, so the right is asked for only when there is something to
// write.
bool may_write()
{
    return shell::check_right(QString::fromLatin1(kRightPieces));
}

} // namespace

rkd_jz::rkd_jz(QWidget *parent) : QDialog(parent)
{
    make_fixed_dialog(this, QStringLiteral("件重维护"));
    setWindowFlag(Qt::Tool);

    auto *layout = new QGridLayout(this);
    m_lot = make_text(this, QStringLiteral("Text1"));
    m_lot->setStyleSheet(QStringLiteral("background: #c0c0c0;"));
    layout->addWidget(make_label(this, QStringLiteral("入库单号"), {}, QStringLiteral("Label1")), 0, 0);
    layout->addWidget(m_lot, 0, 1, 1, 3);

    m_grid = list_grid(this, QStringLiteral("M"), {}, Select::Rows);
    layout->addWidget(m_grid, 1, 0, 1, 4);

    m_id = make_text(this, QStringLiteral("Text2"));
    m_id->setReadOnly(true);
    m_weight = make_text(this, QStringLiteral("Text3"));
    layout->addWidget(make_label(this, QStringLiteral("序号"), {}, QStringLiteral("Label2(0)")), 2, 0);
    layout->addWidget(m_id, 2, 1);
    layout->addWidget(make_label(this, QStringLiteral("件重"), {}, QStringLiteral("Label2(1)")), 2, 2);
    layout->addWidget(m_weight, 2, 3);
    QPushButton *add = make_button(this, QStringLiteral("Command1"), QStringLiteral("增加"));
    QPushButton *modify = make_button(this, QStringLiteral("Command2"), QStringLiteral("修改"));
    QPushButton *del = make_button(this, QStringLiteral("Command4"), QStringLiteral("删除"));
    layout->addWidget(add, 3, 1);
    layout->addWidget(modify, 3, 2);
    layout->addWidget(del, 3, 3);

    m_salesGrid = list_grid(this, QStringLiteral("M1"), {}, Select::Rows);
    // Only the sales-number column is written back, so only it is typed into.
    m_salesGrid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                                 | QAbstractItemView::EditKeyPressed);
    // Replaces the row selection requested from list_grid, so that a single cell can be selected
    // and typed into.
    m_salesGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    layout->addWidget(m_salesGrid, 4, 0, 1, 4);
    QPushButton *salesNumbers = make_button(this, QStringLiteral("Command3"), QStringLiteral("调拨单修改"));
    layout->addWidget(salesNumbers, 5, 0, 1, 4);
    resize(318, 385);

    // These connections have to stand before the lot is set at the end of the constructor, because
    // that setText() is what loads the grids. Return reads the same lot again without a change of
    // text.
    connect(m_lot, &QLineEdit::textChanged, this, &rkd_jz::form_ini);
    connect(m_lot, &QLineEdit::returnPressed, this, &rkd_jz::form_ini);
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int row, int) { pickPiece(row); });
    connect(add, &QPushButton::clicked, this, &rkd_jz::addPiece);
    connect(modify, &QPushButton::clicked, this, &rkd_jz::modifyPiece);
    connect(del, &QPushButton::clicked, this, &rkd_jz::deletePiece);
    connect(salesNumbers, &QPushButton::clicked, this, &rkd_jz::writeSalesNumbers);

    // Setting a lot number changes the box and so runs form_ini() through textChanged. An empty
    // number leaves the empty box unchanged and sends no signal, hence the direct call.
    const QString lot = piece_window_lot();
    m_lot->setText(lot);
    if (lot.isEmpty())
        form_ini();
}

// Accepting, rejecting and closing a visible dialog all pass through done(), so the window's state
// is released here whichever way the user leaves.
void rkd_jz::done(int result)
{
    close_piece_window();
    QDialog::done(result);
}

// After a failed read the list is still empty, so the error is shown and both grids are cleared
// rather than left with the pieces of the previous lot.
void rkd_jz::form_ini()
{
    PieceList list;
    try {
        list = load_pieces(shell::app().mainConnection(), m_lot->text());
    } catch (const db::Error &e) {
        tell_failure(e.text(), kSystemPrompt);
    }
    if (list.pieces.empty()) {
        m_grid->clearGrid();
        m_salesGrid->clearGrid();
        return;
    }
    QVector<QVariantList> pieces, sales;
    for (const PieceRow &p : list.pieces) {
        pieces.push_back({p.id, p.letter, p.weight});
        sales.push_back({p.id, p.letter, p.weight, p.salesNo});
    }
    m_grid->bindRows({QStringLiteral("序号"), QStringLiteral("件号"), QStringLiteral("件重")}, pieces);
    // The heading is row 0, so rows() is also the index of the row to append. With two pieces
    // rows() is 3, the grid grows to 4 rows, and row 3 takes the total. Only this grid gets such a
    // row.
    const int total = m_grid->rows();
    m_grid->setRows(total + 1);
    m_grid->setTextMatrix(total, 1, QString::fromUtf8(kPieceTotalLabel));
    // Grid column 0 lies before the bound columns, so the weight, third in the list, is column 3.
    // When the total has no value its cell is left alone.
    if (list.total)
        m_grid->setNumberMatrix(total, 3, list.total->toPlainText(), list.total->toDouble());
    // Width 0 hides the leading column. Twips are 1/1440 inch, so 700 is just under half an inch.
    m_grid->setColWidthTwips(0, 0);
    m_grid->setColWidthTwips(1, 700);
    m_grid->setColWidthTwips(2, 500);

    m_salesGrid->bindRows({QStringLiteral("序号"), QStringLiteral("件号"), QStringLiteral("件重"), QStringLiteral("调拨单号")},
                          sales);
    // Number, letter and weight are locked because writeSalesNumbers() takes the piece number back
    // from column 1; an edited number would send the sales number to another piece.
    for (int r = 1; r < m_salesGrid->rows(); ++r)
        for (int c = 1; c <= 3; ++c)
            if (platform::FlexItem *it = m_salesGrid->item(r, c))
                it->setFlags(it->flags() & ~Qt::ItemIsEditable);
    m_salesGrid->setColWidthTwips(0, 0);
    m_salesGrid->setColWidthTwips(1, 700);
    m_salesGrid->setColWidthTwips(2, 500);
    m_salesGrid->setColWidthTwips(4, 1400);
}

void rkd_jz::pickPiece(int row)
{
    // Row 0 is the heading. A filled grid has at least three rows, for heading, one piece and the
    // total, so a lot with a single piece passes this test.
    if (m_grid->rows() == 2 || m_grid->cols() == 2 || row < 1)
        return;
    m_id->setText(common::plain_number(common::leading_number(m_grid->textMatrix(row, 1))));
    m_weight->setText(common::plain_number(common::leading_number(m_grid->textMatrix(row, 3))));
}

void rkd_jz::addPiece()
{
    if (m_lot->text().isEmpty() || m_weight->text().isEmpty() || !may_write())
        return;
    // On failure the typed weight stays in the box, so it can be corrected and sent again.
    if (!show_outcome(add_piece(shell::app().mainConnection(), m_lot->text(), m_weight->text())))
        return;
    m_weight->clear();
    form_ini();
}

void rkd_jz::modifyPiece()
{
    if (m_id->text().isEmpty() || m_weight->text().isEmpty() || !may_write())
        return;
    // The piece is addressed by the number in the read-only box, which pickPiece() fills. The
    // boxes are emptied only on success, so that the next change starts with a new pick.
    const db::Outcome r = modify_piece(shell::app().mainConnection(), m_id->text(), m_weight->text());
    if (!r.ok()) {
        show_outcome(r);
        return;
    }
    m_id->clear();
    m_weight->clear();
    show_outcome(r);
    form_ini();
}

void rkd_jz::deletePiece()
{
    // Deleting needs the weight as well as the number, since both are handed to delete_piece().
    if (m_id->text().isEmpty() || m_weight->text().isEmpty() || !may_write())
        return;
    const db::Outcome r = delete_piece(shell::app().mainConnection(), m_id->text(), m_weight->text());
    if (!r.ok()) {
        show_outcome(r);
        return;
    }
    m_id->clear();
    m_weight->clear();
    show_outcome(r);
    form_ini();
}

void rkd_jz::writeSalesNumbers()
{
    if (m_salesGrid->cols() == 2 || !may_write())
        return;
    // Sends one pair of piece number and sales number for every row, edited or not. This grid has
    // no total row, so the loop may run to its end.
    std::vector<SalesNoCell> rows;
    for (int r = 1; r < m_salesGrid->rows(); ++r)
        rows.push_back({m_salesGrid->textMatrix(r, 1), m_salesGrid->textMatrix(r, 4)});
    show_outcome(write_sales_numbers(shell::app().mainConnection(), rows));
}

} // namespace masterdata
