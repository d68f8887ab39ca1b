#pragma once
// A grid scrolled to its end and to its right still draws its heading row
// and its fixed column where they were, and a click after scrolling reports
// the cell under the pointer, fixed or not.
#include "platform/gui/flexgrid.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace testsupport {

inline QImage grid_picture(platform::FlexGrid &grid)
{
    QApplication::processEvents();
    return grid.grab().toImage();
}

// The fixed row and the fixed column in the grid's own coordinates.
inline QRect heading_band(const platform::FlexGrid &grid)
{
    const QRect port = grid.viewport()->geometry();
    return {port.x(), port.y(), port.width(), grid.frozenHeight()};
}

inline QRect fixed_column_band(const platform::FlexGrid &grid)
{
    const QRect port = grid.viewport()->geometry();
    return {port.x(), port.y(), grid.frozenWidth(), port.height()};
}

// A press where the user's pointer would land: on whatever widget is drawn
// at that point of the viewport.
inline void click_on_screen(platform::FlexGrid &grid, QPoint inViewport)
{
    const QPoint inGrid = grid.viewport()->mapTo(&grid, inViewport);
    QWidget *target = grid.childAt(inGrid);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&grid, inGrid));
}

inline void expect_bands_stay(platform::FlexGrid &grid)
{
    QScrollBar *down = grid.verticalScrollBar();
    QScrollBar *across = grid.horizontalScrollBar();
    down->setValue(0);
    across->setValue(0);
    const QImage before = grid_picture(grid);
    ASSERT_GT(grid.frozenHeight(), 0);

    down->setValue(down->maximum());
    const QImage atEnd = grid_picture(grid);
    ASSERT_GT(down->value(), grid.frozenHeight()) << "the grid does not scroll";
    EXPECT_TRUE(atEnd.copy(heading_band(grid)) == before.copy(heading_band(grid))) << "the heading row scrolled away";

    down->setValue(0);
    across->setValue(across->maximum());
    const QImage atRight = grid_picture(grid);
    ASSERT_GT(across->value(), grid.frozenWidth()) << "the grid does not scroll sideways";
    EXPECT_TRUE(atRight.copy(fixed_column_band(grid)) == before.copy(fixed_column_band(grid)))
        << "the fixed column scrolled away";

    // At the end and at the right: a click reports the cell it lands on. The
    // cell under each point is taken just before its click, since a window
    // may answer a click by laying itself out anew.
    down->setValue(down->maximum());
    grid_picture(grid);
    struct Case {
        const char *what;
        bool fixedRow, fixedCol;
    } cases[] = {
        {"a heading", true, false},
        {"the fixed column", false, true},
        {"the corner", true, true},
        {"a data cell", false, false},
    };
    for (const Case &c : cases) {
        if (c.fixedCol && grid.frozenWidth() == 0)
            continue;
        across->setValue(across->maximum());
        grid_picture(grid);
        const int x = c.fixedCol ? grid.frozenWidth() / 2 : grid.viewport()->width() - 4;
        const int y = c.fixedRow ? grid.frozenHeight() / 2 : grid.viewport()->height() - 4;
        const int row = c.fixedRow ? 0 : grid.rowAt(y), col = c.fixedCol ? 0 : grid.columnAt(x);
        ASSERT_TRUE(c.fixedRow || row > 1) << c.what;
        ASSERT_TRUE(c.fixedCol || col > 1) << c.what;
        const int scrolled = down->value();
        QSignalSpy clicked(&grid, &platform::FlexGrid::cellClicked);
        click_on_screen(grid, {x, y});
        ASSERT_EQ(clicked.size(), 1) << c.what;
        EXPECT_EQ(clicked.first().at(0).toInt(), row) << c.what;
        EXPECT_EQ(clicked.first().at(1).toInt(), col) << c.what;
        // A click on a fixed cell does not scroll the list back to its top.
        EXPECT_EQ(down->value(), scrolled) << c.what;
    }
}

} // namespace testsupport
