#include "platform/gui/flexgrid.h"

#include <QVariant>

#include <gtest/gtest.h>

using platform::FlexGrid;

TEST(FlexGrid, BindingFillsHeadingsAndRowsBesideTheFixedColumn)
{
    FlexGrid grid;
    grid.bindRows({QStringLiteral("编码"), QStringLiteral("数量"), QStringLiteral("日期")},
                  {{QStringLiteral("A-1"), 1234.5, QStringLiteral("2026-01-02")},
                   {QStringLiteral("钢板"), QVariant(), QStringLiteral("2026-01-03")},
                   {QStringLiteral("B"), qlonglong(7), QString()}});
    EXPECT_EQ(grid.rows(), 4);
    EXPECT_EQ(grid.cols(), 4);
    EXPECT_EQ(grid.fixedRows(), 1);
    EXPECT_EQ(grid.fixedCols(), 1);
    EXPECT_EQ(grid.textMatrix(0, 0), QString());
    EXPECT_EQ(grid.textMatrix(0, 1), QStringLiteral("编码"));
    EXPECT_EQ(grid.textMatrix(0, 3), QStringLiteral("日期"));
    EXPECT_EQ(grid.textMatrix(1, 0), QString());
    EXPECT_EQ(grid.textMatrix(1, 1), QStringLiteral("A-1"));
    EXPECT_EQ(grid.textMatrix(1, 2), QStringLiteral("1234.5"));
    EXPECT_EQ(grid.textMatrix(2, 1), QStringLiteral("钢板"));
    EXPECT_EQ(grid.textMatrix(2, 2), QString()); // null
    EXPECT_EQ(grid.textMatrix(3, 2), QStringLiteral("7"));

    // Numbers keep their type for export; texts stay texts.
    EXPECT_EQ(grid.valueMatrix(1, 2).typeId(), QMetaType::Double);
    EXPECT_EQ(grid.valueMatrix(3, 2).toLongLong(), 7);
    EXPECT_EQ(grid.valueMatrix(1, 1).typeId(), QMetaType::QString);
    EXPECT_EQ(grid.valueMatrix(2, 2).toString(), QString());

    // A text written over a bound number replaces it.
    grid.setTextMatrix(1, 2, QStringLiteral("1,234.50"));
    EXPECT_EQ(grid.valueMatrix(1, 2), QVariant(QStringLiteral("1,234.50")));
}

TEST(FlexGrid, NumbersReadPlain)
{
    const struct {
        QVariant value;
        const char *text;
    } cases[] = {
        {3.0, "3"},          {0.1 + 0.2, "0.3"}, {-0.0, "0"},          {1234567.125, "1234567.125"},
        {1e20, "100000000000000000000"},        {0.0000001, "0.0000001"}, {qlonglong(-42), "-42"},
        {QVariant(), ""},    {QStringLiteral(" a "), " a "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FlexGrid::displayText(c.value), QString::fromUtf8(c.text)) << c.text;
}

TEST(FlexGrid, FixedCellsAreNotEditableAndDataCellsAre)
{
    FlexGrid grid;
    grid.setRows(3);
    grid.setCols(3);
    grid.setTextMatrix(2, 2, QStringLiteral("x"));
    for (int c = 0; c < 3; ++c)
        EXPECT_FALSE(grid.item(0, c)->flags() & Qt::ItemIsEditable) << c;
    for (int r = 0; r < 3; ++r)
        EXPECT_FALSE(grid.item(r, 0)->flags() & Qt::ItemIsEditable) << r;
    EXPECT_TRUE(grid.item(2, 2)->flags() & Qt::ItemIsEditable);
    // Growing the grid styles the new fixed cells too.
    grid.setRows(5);
    EXPECT_FALSE(grid.item(4, 0)->flags() & Qt::ItemIsEditable);
}

TEST(FlexGrid, ClearingLeavesTwoByTwoEmptyCells)
{
    FlexGrid grid;
    grid.bindRows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {{1, 2, 3}, {4, 5, 6}});
    grid.clearGrid();
    EXPECT_EQ(grid.rows(), 2);
    EXPECT_EQ(grid.cols(), 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(grid.textMatrix(r, c), QString());
    // Cells outside the matrix are ignored rather than created.
    grid.setTextMatrix(5, 5, QStringLiteral("x"));
    EXPECT_EQ(grid.rows(), 2);
}

TEST(FlexGrid, ColumnWidthsInTwips)
{
    FlexGrid grid;
    grid.setCols(4);
    grid.setColWidthTwips(1, 1500);
    grid.setColWidthTwips(2, 2);
    grid.setColWidthTwips(3, 1234);
    EXPECT_EQ(grid.columnWidth(1), 100);
    EXPECT_EQ(grid.colWidthTwips(1), 1500);
    EXPECT_EQ(grid.columnWidth(2), 0); // narrow enough to vanish
    EXPECT_EQ(grid.colWidthTwips(2), 2);
    EXPECT_EQ(grid.colWidthTwips(3), 1234); // kept exactly although 82.27 px
    // Resized on screen: the screen width counts.
    grid.setColumnWidth(3, 50);
    EXPECT_EQ(grid.colWidthTwips(3), 750);
}
