// The grid's keys: among its data cells, from where the clerk is.
#include "platform/gui/flexgrid.h"
#include "platform/gui/flexmodel.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaMethod>

namespace platform {

int FlexGrid::firstDataRow() const
{
    for (int r = fixedRows(); r < rows(); ++r)
        if (!isRowHidden(r))
            return r;
    return -1;
}

int FlexGrid::lastDataRow() const
{
    return rows() - 1;
}

int FlexGrid::lastShownDataRow() const
{
    for (int r = std::min(lastDataRow(), rows() - 1); r >= fixedRows(); --r)
        if (!isRowHidden(r))
            return r;
    return -1;
}

int FlexGrid::firstDataColumn() const
{
    for (int c = fixedCols(); c < cols(); ++c)
        if (!isColumnHidden(c) && columnWidth(c) > 0)
            return c;
    return -1;
}

QModelIndex FlexGrid::stepCell(bool forward) const
{
    const int row0 = firstDataRow(), col0 = firstDataColumn(), rowN = lastShownDataRow();
    if (row0 < 0 || col0 < 0 || rowN < row0)
        return {};
    const QModelIndex current = currentIndex();
    // From no cell, or a heading or fixed cell, the first data cell there.
    if (!current.isValid())
        return m_model->index(row0, col0);
    if (current.row() > rowN)
        return current;
    if (current.row() < row0 || current.column() < col0)
        return m_model->index(std::max(current.row(), row0), std::max(current.column(), col0));
    int r = current.row();
    int c = current.column();
    const auto shown = [this](int row, int col) {
        return !isRowHidden(row) && !isColumnHidden(col) && columnWidth(col) > 0;
    };
    const int step = forward ? 1 : -1;
    for (;;) {
        c += step;
        if (c >= cols() || c < col0) {
            r += step;
            c = forward ? col0 : cols() - 1;
        }
        if (r > rowN || r < row0)
            return current; // the last cell, or the first: it stays
        if (shown(r, c))
            return m_model->index(r, c);
    }
}

QModelIndex FlexGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int row0 = firstDataRow(), col0 = firstDataColumn(), rowN = lastShownDataRow();
    if (row0 < 0 || col0 < 0 || rowN < row0)
        return currentIndex(); // headings only: nowhere to go
    const bool upOrDown = action == MoveUp || action == MoveDown || action == MovePageUp || action == MovePageDown;
    // From a heading made current by a click, up and down go on from the
    // data row the clerk was on: the place is kept.
    if (const QModelIndex heading = currentIndex();
        upOrDown && heading.isValid() && heading.row() < row0 && m_placeRow >= row0 && m_placeRow <= rowN) {
        m_keepView = true;
        selectionModel()->setCurrentIndex(m_model->index(m_placeRow, std::max(heading.column(), col0)),
                                          QItemSelectionModel::NoUpdate);
        m_keepView = false;
    }
    const QModelIndex current = currentIndex();
    // Below the data (a totals row, clicked) nothing lies further down.
    const bool belowData = current.isValid() && current.row() > rowN;
    if (belowData && (action == MoveDown || action == MovePageDown))
        return current;
    int row = 0, col = 0;
    switch (action) {
    case MoveHome:
        row = (modifiers & Qt::ControlModifier) || !current.isValid() ? row0 : current.row();
        col = col0;
        break;
    case MoveNext:
    case MovePrevious:
        return stepCell(action == MoveNext);
    default: {
        const QModelIndex to = QTableView::moveCursor(action, modifiers);
        if (!to.isValid())
            return to;
        row = to.row();
        col = to.column();
        // A move onto the bands (a heading spread over two columns
        // included) stays in its row or column of data cells.
        if (row < row0 && current.isValid())
            col = current.column();
        if (col < col0 && current.isValid())
            row = current.row();
        // Ctrl+End goes to the last data row, never a row kept below it.
        if (row > rowN && (!belowData || (action == MoveEnd && (modifiers & Qt::ControlModifier))))
            row = rowN;
        break;
    }
    }
    return m_model->index(std::max(row, row0), std::max(col, col0));
}

void FlexGrid::keyPressEvent(QKeyEvent *event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (control && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
        if (const QModelIndex to = stepCell(forward); to.isValid() && to != currentIndex())
            setCurrentIndex(to);
        event->accept();
        return;
    }
    const bool toEnd = control && event->key() == Qt::Key_End;
    if (toEnd && !readToEnd()) {
        event->accept();
        return;
    }
    // Enter on a cell does what a click on it does, or on a grid that does
    // nothing on a click what a double click does, for a clerk who keeps to
    // the keys; a window that gives Enter a meaning of its own takes it
    // before the grid does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState)
        if (const QModelIndex current = currentIndex(); current.isValid()) {
            if (isSignalConnected(QMetaMethod::fromSignal(&FlexGrid::cellClicked)))
                Q_EMIT cellClicked(current.row(), current.column());
            else
                Q_EMIT cellDoubleClicked(current.row(), current.column());
        }
    QTableView::keyPressEvent(event);
    // The rows kept below the data (the totals) come into view with the last data row.
    if (toEnd && currentIndex().isValid() && lastShownDataRow() < rows() - 1)
        scrollTo(m_model->index(rows() - 1, currentIndex().column()));
}

void FlexGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool tab = hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
    if (!tab || (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    // What was typed stays in its cell; the focus goes on as Tab takes it.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (!hasFocus())
        setFocus(hint == QAbstractItemDelegate::EditNextItem ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
}

void FlexGrid::leaveRows(int first, int count)
{
    const QModelIndex current = currentIndex();
    if (count <= 0 || !current.isValid() || current.row() < first || current.row() >= first + count)
        return;
    // The current cell goes to the nearest row that stays, never onto the
    // headings: those above, else those below; else it goes.
    QModelIndex to;
    if (first - 1 >= fixedRows())
        to = m_model->index(first - 1, current.column());
    else if (first + count < rows())
        to = m_model->index(first + count, current.column());
    m_keepView = true;
    m_quietCurrent = true;
    if (to.isValid())
        selectionModel()->setCurrentIndex(to, QItemSelectionModel::NoUpdate);
    else
        selectionModel()->clearCurrentIndex();
    m_quietCurrent = false;
    m_keepView = false;
}

void FlexGrid::placeCurrent(int column)
{
    const int row0 = firstDataRow(), col0 = firstDataColumn();
    if (row0 < 0 || col0 < 0 || lastShownDataRow() < row0)
        return;
    const bool shown = column >= col0 && column < cols() && !isColumnHidden(column) && columnWidth(column) > 0;
    m_quietCurrent = true;
    selectionModel()->setCurrentIndex(m_model->index(row0, shown ? column : col0), QItemSelectionModel::NoUpdate);
    m_quietCurrent = false;
}

} // namespace platform
