/*
 * Puts a second table view on the grid's model and selection and ties it to the grid both ways.
 * Scroll ranges and values come in from the grid's bars, while clicks, wheel turns and focus go
 * out to the grid. The constructor takes the model and selection as they are at that moment, so
 * the grid must have both before a pane is built.
 */
#include "platform/gui/flexpane.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace platform {

FlexPane::FlexPane(FlexGrid *grid, Qt::Orientations follows) : QTableView(grid), m_grid(grid)
{
    // The model goes first: setModel installs a fresh selection model, which would displace the
    // shared one if the two calls were swapped.
    setModel(grid->model());
    setSelectionModel(grid->selectionModel());
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAutoScroll(false);
    follow(grid->horizontalScrollBar(), horizontalScrollBar(), follows & Qt::Horizontal);
    follow(grid->verticalScrollBar(), verticalScrollBar(), follows & Qt::Vertical);
    connect(this, &QAbstractItemView::clicked, grid,
            [grid](const QModelIndex &i) { Q_EMIT grid->cellClicked(i.row(), i.column()); });
    connect(this, &QAbstractItemView::doubleClicked, grid,
            [grid](const QModelIndex &i) { Q_EMIT grid->cellDoubleClicked(i.row(), i.column()); });
    connect(this, &QAbstractItemView::pressed, grid,
            [grid](const QModelIndex &i) { Q_EMIT grid->cellPressed(i.row(), i.column()); });
    connect(this, &QAbstractItemView::activated, grid,
            [grid](const QModelIndex &i) { Q_EMIT grid->cellActivated(i.row(), i.column()); });
}

void FlexPane::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    // A heading or fixed cell made current by a click is marked, on the
    // band that shows it; a data cell shows as the grid shows it.
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid()
        || (current.row() >= m_grid->fixedRows() && current.column() >= m_grid->fixedCols()))
        return;
    QPainter painter(viewport());
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidth(2);
    painter.setPen(pen);
    // The two-pixel pen straddles its outline, so one pixel of inset keeps the mark inside the
    // cell: across a cell 80 wide the strokes cover 0 to 2 and 78 to 80.
    painter.drawRect(visualRect(current).adjusted(1, 1, -1, -1));
}

void FlexPane::wheelEvent(QWheelEvent *event)
{
    // Same origin as the grid's viewport, so the event's position holds there.
    QCoreApplication::sendEvent(m_grid->viewport(), event);
}

void FlexPane::mousePressEvent(QMouseEvent *event)
{
    // The pane itself takes no focus. The grid gets it before the press is handled, so a
    // cellPressed handler runs after the focus has moved.
    if (m_grid->focusPolicy() & Qt::ClickFocus)
        m_grid->setFocus(Qt::MouseFocusReason);
    QTableView::mousePressEvent(event);
}

// A followed bar takes the grid's range and value; another stays at its start.
void FlexPane::follow(QScrollBar *grid, QScrollBar *own, bool follows)
{
    if (!follows) {
        // Setting the minimum fires this again, now with v at the minimum, which ends it.
        connect(own, &QScrollBar::valueChanged, own, [own](int v) {
            if (v != own->minimum())
                own->setValue(own->minimum());
        });
        return;
    }
    // Range before value, since a bar clamps its value: with the old range 0 to 100, a grid value
    // of 300 would stop at 100.
    const auto take = [grid, own] {
        own->setRange(grid->minimum(), grid->maximum());
        own->setValue(grid->value());
    };
    connect(grid, &QScrollBar::valueChanged, own, take);
    connect(grid, &QScrollBar::rangeChanged, own, take);
    connect(own, &QScrollBar::rangeChanged, own, take); // the pane laid itself out again
    connect(own, &QScrollBar::valueChanged, own, [grid, own](int v) {
        if (v != grid->value())
            own->setValue(grid->value());
    });
}

} // namespace platform
