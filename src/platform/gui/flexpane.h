#pragma once
// A fixed band of the grid (its heading row, its fixed column, or the cell
// where they meet), drawn over the edge of the grid's viewport. It shows the
// grid's own model through the grid's own selection, so colours, spans,
// clicks and the current cell are the grid's; it scrolls only as the grid
// tells it, along the axis that is not fixed. Inside the grid only.
#include "platform/gui/flexgrid.h"

class QScrollBar;

namespace platform {

class FlexPane : public QTableView {
public:
    FlexPane(FlexGrid *grid, Qt::Orientations follows);

    // The grid scrolls its panes; the current cell never moves a band.
    void scrollTo(const QModelIndex &, ScrollHint) override {}

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // A followed bar takes the grid's range and value; another stays at its start.
    void follow(QScrollBar *grid, QScrollBar *own, bool follows);

    FlexGrid *m_grid;
};

} // namespace platform
