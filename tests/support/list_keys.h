#pragma once
// A list window's keys as a clerk meets them around 查询: whether the clerk
// was on a data cell or had clicked a heading, the query leaves the current
// cell on a data cell, so the first Ctrl+C copies data; a heading clicked
// afterwards keeps the place, and Down goes on from the row the clerk was on.
#include "grid_bands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>

#include <functional>

namespace testsupport {

// `query` runs the window's 查询; the grid must show two data rows or more.
inline void expect_query_keeps_to_data(platform::FlexGrid &grid, const std::function<void()> &query)
{
    const auto press = [&grid](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&grid, Qt::Key(key), modifiers);
    };
    const auto headingAt = [&grid](int col) {
        const QRect heading = grid.visualRect(grid.model()->index(0, col));
        return QPoint(heading.center().x(), grid.frozenHeight() / 2);
    };
    const struct {
        const char *before;
        bool onHeading;
    } cases[] = {{"on a data cell", false}, {"on a heading clicked", true}};
    query();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        ASSERT_GE(grid.rows(), 3);
        grid.setFocus();
        grid.setCurrentCell(2, 1);
        if (c.onHeading) {
            click_on_screen(grid, headingAt(1));
            ASSERT_EQ(grid.currentRow(), 0);
        }
        query();
        ASSERT_GE(grid.rows(), 3);
        EXPECT_GE(grid.currentRow(), 1);
        EXPECT_GE(grid.currentColumn(), 1);
        QGuiApplication::clipboard()->clear();
        press(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), grid.textMatrix(grid.currentRow(), grid.currentColumn()));
        EXPECT_NE(QGuiApplication::clipboard()->text(), grid.textMatrix(0, grid.currentColumn()));
    }
    // A heading clicked after the query: Down goes on from the row the clerk was on.
    grid.setCurrentCell(1, 1);
    click_on_screen(grid, headingAt(1));
    ASSERT_EQ(grid.currentRow(), 0);
    press(Qt::Key_Down);
    EXPECT_EQ(grid.currentRow(), 2);
    EXPECT_EQ(grid.currentColumn(), 1);
}

// A clerk going to a paged list's end by the keys: one Ctrl+End, or PageDown
// until nothing more is read and its last data row is current. Then the list
// is read whole, and its last data row is current.
template <class PagedList>
void keys_to_the_end(PagedList &list, bool ctrlEnd)
{
    if (ctrlEnd)
        QTest::keyClick(&list, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; !ctrlEnd && i < 10000 && (list.canFetchMore() || list.currentRow() < list.dataRowCount()); ++i)
        QTest::keyClick(&list, Qt::Key_PageDown);
    EXPECT_FALSE(list.canFetchMore());
    EXPECT_EQ(list.currentRow(), list.dataRowCount());
}

} // namespace testsupport
