#include "platform/gui/flexgrid.h"

#include "grid_bands.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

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

namespace {

QStringList shown_column(const FlexGrid &grid, int col)
{
    QStringList out;
    for (int r = 0; r < grid.rows(); ++r)
        out << grid.model()->index(r, col).data(Qt::DisplayRole).toString();
    return out;
}

} // namespace

TEST(FlexGrid, CellsReadAsBoundUntilWrittenByHand)
{
    FlexGrid grid;
    grid.bindRows({QStringLiteral("编码"), QStringLiteral("数量")},
                  {{QStringLiteral("A"), 1.5}, {QStringLiteral("B"), qlonglong(2)}});
    int changes = 0;
    QObject::connect(&grid, &FlexGrid::cellChanged, &grid, [&](int, int) { ++changes; });

    grid.setTextMatrix(2, 2, QStringLiteral("x"));
    grid.item(1, 1)->setBackground(QColor(1, 2, 3));
    grid.setRows(4); // a totals row written by hand
    grid.setTextMatrix(3, 2, QStringLiteral("3.5"));
    EXPECT_EQ(changes, 3);
    // A total keeps its number behind the text, in one change; a text written
    // over it later (the row taken for a line) is text again.
    grid.setRows(5);
    grid.setNumberMatrix(4, 2, QStringLiteral("1,234.50"), 1234.5);
    grid.setNumberMatrix(4, 1, QStringLiteral("9"), 9);
    EXPECT_EQ(changes, 5);
    grid.setTextMatrix(4, 1, QStringLiteral("甲"));
    EXPECT_EQ(changes, 6);

    const struct {
        int row, col;
        const char *text;
        QVariant value;
    } cases[] = {
        {0, 2, "数量", QStringLiteral("数量")},
        {1, 1, "A", QStringLiteral("A")}, // a colour leaves the text read
        {1, 2, "1.5", 1.5},
        {2, 2, "x", QStringLiteral("x")}, // the value read gives way to the text
        {3, 2, "3.5", QStringLiteral("3.5")},
        {3, 1, "", QString()},
        {4, 2, "1,234.50", 1234.5},
        {4, 1, "甲", QStringLiteral("甲")},
        {9, 9, "", QString()}, // outside the matrix
    };
    for (const auto &c : cases) {
        EXPECT_EQ(grid.textMatrix(c.row, c.col), QString::fromUtf8(c.text)) << c.row << "," << c.col;
        EXPECT_EQ(grid.valueMatrix(c.row, c.col), c.value) << c.row << "," << c.col;
    }
    EXPECT_EQ(grid.item(1, 1)->background().color(), QColor(1, 2, 3));
    EXPECT_EQ(grid.item(9, 9), nullptr);

    // The values taken for another thread read as the grid did when they
    // were taken, whatever the grid is written afterwards: the cells are
    // shared with the grid, never changed under the reader.
    const platform::FlexValues taken = grid.values();
    grid.setTextMatrix(2, 2, QStringLiteral("y"));
    grid.setNumberMatrix(4, 2, QStringLiteral("7.00"), 7);
    grid.setTextMatrix(1, 2, QStringLiteral("z")); // a row first written now
    for (const auto &c : cases) {
        EXPECT_EQ(taken.text(c.row, c.col), QString::fromUtf8(c.text)) << c.row << "," << c.col;
        EXPECT_EQ(taken.value(c.row, c.col), c.value) << c.row << "," << c.col;
    }
    EXPECT_EQ(grid.textMatrix(2, 2), QStringLiteral("y"));
    EXPECT_EQ(grid.valueMatrix(4, 2), QVariant(7.0));

    // A new bind drops what was written and coloured by hand, quietly.
    const int written = changes;
    grid.bindRows({QStringLiteral("编码"), QStringLiteral("数量")}, {{QStringLiteral("C"), 4.0}});
    EXPECT_EQ(changes, written);
    EXPECT_EQ(grid.rows(), 2);
    EXPECT_EQ(grid.textMatrix(1, 2), QStringLiteral("4"));
    EXPECT_EQ(grid.item(1, 1)->background(), QBrush());

    // A later page goes in before the totals row.
    grid.setRows(3);
    grid.setTextMatrix(2, 1, QStringLiteral("合计"));
    grid.insertBoundRows(2, {{QStringLiteral("D"), 5.0}, {QStringLiteral("E"), QVariant()}});
    EXPECT_EQ(grid.rows(), 5);
    EXPECT_EQ(grid.textMatrix(2, 1), QStringLiteral("D"));
    EXPECT_EQ(grid.valueMatrix(2, 2), QVariant(5.0));
    EXPECT_EQ(grid.textMatrix(3, 2), QString());
    EXPECT_EQ(grid.textMatrix(4, 1), QStringLiteral("合计"));
}

TEST(FlexGrid, NumbersAlignRightAndTextLeft)
{
    FlexGrid grid;
    grid.bindRows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                  {{QStringLiteral("钢板"), 12.5, qlonglong(-3)}, {QStringLiteral("0012"), QVariant(), QStringLiteral("Φ20")}});
    grid.setRows(4);
    grid.setTextMatrix(3, 1, QStringLiteral("1,234.50"));
    grid.setTextMatrix(3, 2, QStringLiteral("合计:"));
    grid.item(3, 3)->setTextAlignment(Qt::AlignCenter); // set by the window: kept
    const int right = Qt::AlignRight | Qt::AlignVCenter, left = Qt::AlignLeft | Qt::AlignVCenter;
    const struct {
        int row, col, alignment;
    } cases[] = {
        {1, 1, left},  {1, 2, right}, {1, 3, right}, {2, 1, right}, {2, 2, left},
        {2, 3, left},  {3, 1, right}, {3, 2, left},  {3, 3, int(Qt::AlignCenter)},
        {0, 2, 0},     {2, 0, 0}, // the fixed row and column keep the style's own
    };
    for (const auto &c : cases)
        EXPECT_EQ(grid.model()->index(c.row, c.col).data(Qt::TextAlignmentRole).toInt(), c.alignment)
            << c.row << "," << c.col;
}

TEST(FlexGrid, LooksAreWorkedOutPerCell)
{
    FlexGrid grid;
    grid.bindRows({QStringLiteral("名称"), QStringLiteral("数量")},
                  {{QStringLiteral("甲"), 1.0}, {QStringLiteral("乙"), 2.0}});
    grid.setListLook(grid.rows() - 1);
    grid.setRows(4); // added after the look: not painted
    grid.setCellRule([](int row, int col, int role) -> QVariant {
        return role == Qt::BackgroundRole && col == 2 && row == 2 ? QVariant(QBrush(Qt::red)) : QVariant();
    });
    EXPECT_EQ(grid.item(0, 2)->background().color(), QColor(192, 192, 192));
    EXPECT_EQ(grid.item(0, 2)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_EQ(grid.item(2, 1)->background().color(), QColor(224, 224, 224));
    EXPECT_TRUE(grid.item(2, 1)->font().bold());
    EXPECT_FALSE(grid.item(2, 2)->font().bold());
    EXPECT_EQ(grid.item(2, 2)->background().color(), QColor(Qt::red));
    EXPECT_EQ(grid.item(1, 2)->background(), QBrush());
    EXPECT_EQ(grid.item(3, 1)->background(), QBrush());
    // A colour a window sets by hand wins over the rule.
    grid.item(2, 2)->setBackground(QColor(Qt::blue));
    EXPECT_EQ(grid.item(2, 2)->background().color(), QColor(Qt::blue));
    grid.clearGrid();
    EXPECT_EQ(grid.item(1, 0)->background().color(), grid.palette().brush(QPalette::Button).color());
    EXPECT_EQ(grid.item(1, 1)->background(), QBrush());
}

TEST(FlexGrid, MergedColumnShowsARunOfEqualCellsOnce)
{
    FlexGrid grid;
    grid.bindRows({QStringLiteral("号"), QStringLiteral("单位")}, {{1, QStringLiteral("甲")},
                                                                    {2, QStringLiteral("甲")},
                                                                    {3, QStringLiteral("乙")},
                                                                    {4, QStringLiteral("乙")},
                                                                    {5, QString()},
                                                                    {6, QString()},
                                                                    {7, QStringLiteral("甲")}});
    grid.setMergeCol(2, true);
    EXPECT_TRUE(grid.mergeCol(2));
    EXPECT_EQ(shown_column(grid, 2), QStringList({QStringLiteral("单位"), QStringLiteral("甲"), QString(),
                                                  QStringLiteral("乙"), QString(), QString(), QString(),
                                                  QStringLiteral("甲")}));
    EXPECT_EQ(shown_column(grid, 1).at(2), QStringLiteral("2")); // other columns unmerged
    EXPECT_EQ(grid.textMatrix(2, 2), QStringLiteral("甲"));      // each cell keeps its text
    grid.setMergeCol(2, false);
    EXPECT_EQ(shown_column(grid, 2).at(2), QStringLiteral("甲"));
}

TEST(FlexGrid, UnsetColumnsTakeTheWidthOfTheirTexts)
{
    FlexGrid grid;
    grid.bindRows({QStringLiteral("a"), QStringLiteral("b")},
                  {{QStringLiteral("一段相当长的文字一段相当长的文字"), QStringLiteral("x")}});
    grid.setColWidthTwips(2, 1500);
    grid.sizeUnsetColumnsToContents();
    EXPECT_GT(grid.columnWidth(1), grid.fontMetrics().horizontalAdvance(QStringLiteral("一段相当长的文字")));
    EXPECT_EQ(grid.colWidthTwips(2), 1500);
}

// A key, date, code or number of the first page widens its column past the
// width the window gave, once the window is done, and so does the heading of
// a column of keys; a text column keeps its width, and the grid draws in the
// face the widths were made for.
TEST(FlexGrid, KeysOfTheFirstPageWidenTheirColumnAfterTheWindowsWidths)
{
    FlexGrid grid;
    EXPECT_EQ(QFontInfo(grid.font()).family(), QFontInfo(QFont(QStringLiteral("宋体"))).family());
    QVector<QVariantList> rows;
    rows << QVariantList{QStringLiteral("K0001000000001-0"), QStringLiteral("2002-12-31"),
                         QStringLiteral("一段相当长的文字一段相当长的文字"), QStringLiteral("7")};
    for (int i = 0; i < 45; ++i)
        rows << QVariantList{QStringLiteral("K1"), QStringLiteral("-"), QString(), QString()};
    rows << QVariantList{QStringLiteral("K0001000000001-0000000000"), QString(), QString(), QString()};
    grid.bindRows({QStringLiteral("卡号"), QStringLiteral("日期"), QStringLiteral("备注"), QStringLiteral("分录id")}, rows);
    for (int c = 1; c <= 4; ++c)
        grid.setColWidthTwips(c, 300);
    EXPECT_EQ(grid.columnWidth(1), 20); // until the window is done
    QCoreApplication::processEvents();
    const QFontMetrics fm(grid.font());
    EXPECT_GE(grid.columnWidth(1), fm.horizontalAdvance(QStringLiteral("K0001000000001-0")) + 4);
    EXPECT_LT(grid.columnWidth(1), fm.horizontalAdvance(QStringLiteral("K0001000000001-0000000000"))); // past the first page
    EXPECT_GE(grid.columnWidth(2), fm.horizontalAdvance(QStringLiteral("2002-12-31")) + 4);
    EXPECT_EQ(grid.columnWidth(3), 20); // text, and its heading, may be cut
    EXPECT_GE(grid.columnWidth(4), fm.horizontalAdvance(QStringLiteral("分录id")) + 4); // a key column's heading shows
    // A hidden column stays hidden.
    grid.setColWidthTwips(1, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.columnWidth(1), 0);
}

// Widening to contents sizes each cell of the rows asked as the view sizes a
// column to its contents (a text met again, a bold column, a checked cell, a
// merged column), never narrows a column and leaves the other rows out.
TEST(FlexGrid, WideningToContentsSizesTheRowsAskedAsTheViewDoes)
{
    const QString key = QStringLiteral("JH0001000000001-9");
    const QString longest = QStringLiteral("一段相当长的文字一段相当长的文字一段相当长的文字");
    QVector<QVariantList> rows;
    for (int i = 0; i < 30; ++i)
        rows << QVariantList{i == 5 ? key : QStringLiteral("JH%1").arg(i % 3),
                             i % 2 ? QVariant(1234.5678 * i) : QVariant(QStringLiteral("钢板")),
                             QStringLiteral("线材 Φ6"),
                             i < 10 ? QStringLiteral("甲乙丙丁戊己") : QStringLiteral("乙")};
    rows << QVariantList{longest, longest, longest, longest}; // row 31, not asked
    const auto made = [&] {
        auto grid = std::make_unique<FlexGrid>();
        grid->bindRows({key, QStringLiteral("数量"), QStringLiteral("名称"), QStringLiteral("合并")}, rows);
        grid->setListLook(grid->rows() - 1); // column 1 bold below its heading
        grid->setCellData(7, 3, Qt::CheckStateRole, int(Qt::Checked));
        grid->setMergeCol(4, true);
        for (int c = 1; c < grid->cols(); ++c)
            grid->setColumnWidth(c, 10);
        grid->setColumnWidth(2, 900); // wide already
        return grid;
    };
    const auto ours = made();
    ours->widenToContents(0, 31);
    const auto views = made();
    views->horizontalHeader()->setResizeContentsPrecision(31);
    for (int c = 1; c < views->cols(); ++c) {
        SCOPED_TRACE(c);
        const int set = views->columnWidth(c);
        views->resizeColumnToContents(c);
        EXPECT_EQ(ours->columnWidth(c), std::max(set, views->columnWidth(c)));
        if (c != 2) {
            EXPECT_LT(ours->columnWidth(c), QFontMetrics(ours->font()).horizontalAdvance(longest));
        }
    }
    EXPECT_EQ(ours->columnWidth(2), 900);
}

namespace {

// A thousand rows and more columns than the viewport shows, a numbered
// fixed column, a tall heading row with a heading over two columns.
void fill_long_grid(FlexGrid &grid)
{
    grid.setRows(1001);
    grid.setCols(16);
    grid.setColWidthTwips(0, 600);
    for (int c = 1; c < grid.cols(); ++c) {
        grid.setColWidthTwips(c, 1200);
        grid.setTextMatrix(0, c, QStringLiteral("列%1").arg(c));
    }
    for (int r = 1; r < grid.rows(); ++r) {
        grid.setTextMatrix(r, 0, QString::number(r));
        for (int c = 1; c < grid.cols(); c += 3)
            grid.setTextMatrix(r, c, QStringLiteral("%1-%2").arg(r).arg(c));
    }
    grid.setRowHeight(0, 34);
    grid.setSpan(0, 4, 1, 2);
    grid.setListLook(grid.rows() - 1);
    grid.resize(520, 300);
    grid.show();
}

} // namespace

TEST(FlexGrid, HeadingRowAndFixedColumnStayInViewWhileTheRestScrolls)
{
    FlexGrid grid;
    fill_long_grid(grid);
    testsupport::expect_bands_stay(grid);
}

TEST(FlexGrid, TheCurrentCellIsScrolledOutFromUnderTheFixedBands)
{
    FlexGrid grid;
    fill_long_grid(grid);
    testsupport::grid_picture(grid);
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    testsupport::grid_picture(grid);
    // Cells that would lie under the heading row, the fixed column, or both.
    const struct {
        int row, col;
    } cases[] = {{1, 12}, {500, 1}, {2, 2}, {1000, 15}};
    for (const auto &c : cases) {
        grid.setCurrentCell(c.row, c.col);
        const QRect cell = grid.visualRect(grid.model()->index(c.row, c.col));
        EXPECT_GE(cell.top(), grid.frozenHeight()) << c.row << "," << c.col;
        EXPECT_GE(cell.left(), grid.frozenWidth()) << c.row << "," << c.col;
        EXPECT_LE(cell.bottom(), grid.viewport()->height()) << c.row << "," << c.col;
        const QModelIndex seen = grid.indexAt(cell.center());
        EXPECT_EQ(seen.row(), c.row);
        EXPECT_EQ(seen.column(), c.col);
    }
}

TEST(FlexGrid, AHiddenFixedColumnLeavesTheDataColumnsUncovered)
{
    FlexGrid grid;
    fill_long_grid(grid);
    grid.setColumnHidden(0, true);
    testsupport::grid_picture(grid);
    EXPECT_EQ(grid.frozenWidth(), 0);
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum() / 2);
    testsupport::grid_picture(grid);
    const int y = grid.viewport()->height() / 2;
    EXPECT_EQ(grid.indexAt({1, y}).column(), grid.columnAt(1));
    EXPECT_GT(grid.indexAt({1, y}).column(), 0);
    // Shown again, it is kept in view as it was.
    grid.setColumnHidden(0, false);
    testsupport::grid_picture(grid);
    EXPECT_EQ(grid.frozenWidth(), 40);
    EXPECT_EQ(grid.indexAt({1, y}).column(), 0);
    EXPECT_EQ(grid.textMatrix(grid.indexAt({1, y}).row(), 0), QString::number(grid.indexAt({1, y}).row()));
}

namespace {

// The key goes to the widget that has the focus, as a clerk's key does.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
}

// The current cell is a data cell the grid shows, out from under the bands.
void expect_current_shown(FlexGrid &grid, int row, int col)
{
    EXPECT_EQ(grid.currentRow(), row);
    EXPECT_EQ(grid.currentColumn(), col);
    const QRect cell = grid.visualRect(grid.model()->index(grid.currentRow(), grid.currentColumn()));
    EXPECT_GE(cell.top(), grid.frozenHeight());
    EXPECT_GE(cell.left(), grid.frozenWidth());
    EXPECT_LE(cell.bottom(), grid.viewport()->height());
    EXPECT_LE(cell.left(), grid.viewport()->width());
}

} // namespace

TEST(FlexGrid, KeysOfALongListKeepToItsDataCellsAndShowThem)
{
    FlexGrid grid;
    fill_long_grid(grid);
    QApplication::setActiveWindow(&grid);
    grid.setFocus();
    const struct {
        int row, col;
        int key;
        Qt::KeyboardModifiers modifiers;
        int toRow, toCol;
    } cases[] = {
        {1, 5, Qt::Key_Up, {}, 1, 5},
        {7, 1, Qt::Key_Left, {}, 7, 1},
        {1, 1, Qt::Key_PageUp, {}, 1, 1},
        {600, 10, Qt::Key_Home, Qt::ControlModifier, 1, 1},
        {600, 10, Qt::Key_Home, {}, 600, 1},
        {600, 10, Qt::Key_End, {}, 600, 15},
        {600, 10, Qt::Key_End, Qt::ControlModifier, 1000, 15},
        {1000, 15, Qt::Key_Down, {}, 1000, 15},
        {1000, 15, Qt::Key_Right, {}, 1000, 15},
        {1, 15, Qt::Key_Tab, Qt::ControlModifier, 2, 1},
        {2, 1, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1, 15},
        {500, 8, Qt::Key_Down, {}, 501, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col << " key " << QKeySequence(c.key).toString().toStdString());
        grid.setCurrentCell(c.row, c.col);
        press(c.key, c.modifiers);
        EXPECT_EQ(QApplication::focusWidget(), &grid);
        expect_current_shown(grid, c.toRow, c.toCol);
    }
    // The first data cell comes back to the top-left corner under the bands.
    grid.setCurrentCell(700, 12);
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid.verticalScrollBar()->value(), 0);
    EXPECT_EQ(grid.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(grid.visualRect(grid.model()->index(1, 1)).topLeft(), QPoint(grid.frozenWidth(), grid.frozenHeight()));
    // A page down and back.
    press(Qt::Key_PageDown);
    const int paged = grid.currentRow();
    EXPECT_GT(paged, 1);
    expect_current_shown(grid, paged, 1);
    press(Qt::Key_PageUp);
    expect_current_shown(grid, 1, 1);
}

TEST(FlexGrid, AHeadingClickedIsCurrentAndMarked)
{
    FlexGrid grid;
    fill_long_grid(grid);
    QSignalSpy clicks(&grid, &FlexGrid::cellClicked);
    grid.setCurrentCell(3, 3);
    const QImage before = testsupport::grid_picture(grid).copy(testsupport::heading_band(grid));
    const QRect heading = grid.visualRect(grid.model()->index(0, 3));
    testsupport::click_on_screen(grid, QPoint(heading.center().x(), grid.frozenHeight() / 2));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.first().at(0).toInt(), 0);
    EXPECT_EQ(clicks.first().at(1).toInt(), 3);
    EXPECT_EQ(grid.currentRow(), 0);
    EXPECT_FALSE(testsupport::grid_picture(grid).copy(testsupport::heading_band(grid)) == before)
        << "the heading made current shows no mark";
    // From the heading the keys go on from the data row the clerk was on.
    grid.setFocus();
    press(Qt::Key_Down);
    expect_current_shown(grid, 4, 3);
    testsupport::click_on_screen(grid, QPoint(heading.center().x(), grid.frozenHeight() / 2));
    press(Qt::Key_Up);
    expect_current_shown(grid, 3, 3);
}

// Rows bound anew (a query run again) leave the current cell on their first
// data row, in the column it was in, never on a heading; the window is told
// of no move it did not make.
TEST(FlexGrid, ABindPutsTheCurrentCellOnTheFirstDataRow)
{
    FlexGrid grid;
    fill_long_grid(grid);
    grid.show();
    QSignalSpy moves(&grid, &FlexGrid::currentCellChanged);
    const struct {
        int row, col;
        int toCol;
    } cases[] = {{700, 4, 4}, {0, 6, 6}, {1, 0, 1}, {-1, -1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
        grid.setCurrentCell(c.row, c.col);
        moves.clear();
        QVector<QVariantList> rows;
        for (int r = 0; r < 50; ++r)
            rows.append(QVariantList(15, r));
        QStringList headings;
        for (int h = 0; h < 15; ++h)
            headings << QStringLiteral("列%1").arg(h);
        grid.bindRows(headings, rows);
        EXPECT_EQ(grid.currentRow(), 1);
        EXPECT_EQ(grid.currentColumn(), c.toCol);
        EXPECT_TRUE(moves.isEmpty());
        fill_long_grid(grid);
    }
    // A row taken away under the current cell leaves it on a data row.
    grid.setCurrentCell(1, 2);
    grid.removeRow(1);
    EXPECT_EQ(grid.currentRow(), 1);
    grid.setRows(1);
    EXPECT_FALSE(grid.currentIndex().isValid());
}

TEST(FlexGrid, TabLeavesTheGridAndItsEditorWithWhatWasTyped)
{
    QWidget window;
    auto *before = new QLineEdit(&window);
    auto *grid = new FlexGrid(&window);
    auto *after = new QLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    for (QWidget *w : std::initializer_list<QWidget *>{before, grid, after})
        layout->addWidget(w);
    grid->setRows(3);
    grid->setCols(3);
    grid->setEditTriggers(QAbstractItemView::AnyKeyPressed);
    window.show();
    QApplication::setActiveWindow(&window);
    grid->setFocus();
    grid->setCurrentCell(1, 1);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before);

    // Typing opens the cell's editor; Tab keeps the text and goes on.
    grid->setFocus();
    grid->setCurrentCell(2, 2);
    for (char c : {'2', '.', '5'})
        QTest::keyClick(QApplication::focusWidget(), c);
    EXPECT_NE(QApplication::focusWidget(), grid); // the editor
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    EXPECT_EQ(grid->textMatrix(2, 2), QStringLiteral("2.5"));
    // Ctrl+Tab in an editor goes on to the next cell instead.
    grid->setFocus();
    grid->setCurrentCell(1, 1);
    QTest::keyClick(QApplication::focusWidget(), '7');
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(grid->textMatrix(1, 1), QStringLiteral("7"));
    EXPECT_TRUE(grid->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == grid);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 2);
}

TEST(FlexGrid, EnterDoesWhatAClickDoesOrElseADoubleClick)
{
    FlexGrid grid;
    fill_long_grid(grid);
    QApplication::setActiveWindow(&grid);
    grid.setFocus();
    QSignalSpy doubles(&grid, &FlexGrid::cellDoubleClicked);
    grid.setCurrentCell(4, 2);
    press(Qt::Key_Return);
    ASSERT_EQ(doubles.size(), 1);
    EXPECT_EQ(doubles.first().at(0).toInt(), 4);
    QList<std::pair<int, int>> clicked;
    QObject::connect(&grid, &FlexGrid::cellClicked, &grid, [&](int r, int c) { clicked.append({r, c}); });
    grid.setCurrentCell(5, 3);
    press(Qt::Key_Enter);
    EXPECT_EQ(clicked, (QList<std::pair<int, int>>{{5, 3}}));
    EXPECT_EQ(doubles.size(), 1);
}
