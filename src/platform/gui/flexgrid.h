#pragma once
// The grid every list and report window shows. Its matrix includes the fixed
// heading row 0 and the fixed column 0 as ordinary cells, so code addresses
// cells exactly as it counts them on screen. The fixed row and column stay in
// view while the rest scrolls under them: panes over the same model and
// selection draw them at the viewport's top and left edges.
//
// One table model holds the rows as read (bindRows keeps the query's rows,
// shared, not copied into cells) and a sparse set of cells a window wrote
// by hand; colours, fonts and alignment are worked out when a cell is
// painted, so a grid of 100,000 rows costs its rows and nothing per cell.
#include <QBrush>
#include <QFont>
#include <QHash>
#include <QMap>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <QVariantList>
#include <QVector>

#include <optional>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {

class FlexGrid;
class FlexModel;
class FlexPane;

// A handle on one cell, addressed as a table widget's item is. It holds no
// data of its own: reads and writes go to the grid's cell.
class FlexItem {
public:
    FlexItem(FlexGrid *grid, int row, int col) : m_grid(grid), m_row(row), m_col(col) {}

    int row() const { return m_row; }
    int column() const { return m_col; }

    QVariant data(int role) const;
    void setData(int role, const QVariant &value);
    Qt::ItemFlags flags() const;
    void setFlags(Qt::ItemFlags flags);

    QString text() const { return data(Qt::DisplayRole).toString(); }
    void setText(const QString &text) { setData(Qt::DisplayRole, text); }
    QBrush background() const { return data(Qt::BackgroundRole).value<QBrush>(); }
    void setBackground(const QBrush &b) { setData(Qt::BackgroundRole, b); }
    QBrush foreground() const { return data(Qt::ForegroundRole).value<QBrush>(); }
    void setForeground(const QBrush &b) { setData(Qt::ForegroundRole, b); }
    QFont font() const;
    void setFont(const QFont &f) { setData(Qt::FontRole, f); }
    int textAlignment() const { return data(Qt::TextAlignmentRole).toInt(); }
    void setTextAlignment(int a) { setData(Qt::TextAlignmentRole, a); }
    Qt::CheckState checkState() const { return Qt::CheckState(data(Qt::CheckStateRole).toInt()); }
    void setCheckState(Qt::CheckState s) { setData(Qt::CheckStateRole, int(s)); }
    QString toolTip() const { return data(Qt::ToolTipRole).toString(); }
    void setToolTip(const QString &t) { setData(Qt::ToolTipRole, t); }

private:
    FlexGrid *m_grid;
    int m_row, m_col;
};

// A cell a window wrote into: its roles, DisplayRole holding a written text.
struct FlexCell {
    QMap<int, QVariant> roles;
    std::optional<Qt::ItemFlags> flags;
};

// The values of a grid's cells at one moment, as valueMatrix reads them,
// held apart from the grid: another thread may read them (an export) while
// the grid goes on. The rows as read and the cells written into them are
// shared with the grid, not copied: taking them costs a count per row, and
// the grid copies a row's cells only when it writes into it again.
class FlexValues {
public:
    // The grid's rows firstRow() to endRow() - 1, addressed as in the grid.
    int firstRow() const { return m_first; }
    int endRow() const { return m_first + int(m_bound.size()); }
    int cols() const { return m_cols; }
    QVariant value(int row, int col) const;
    // The text as textMatrix read it: a written text, else the value in its
    // column's format.
    QString text(int row, int col) const;

private:
    friend class FlexGrid;
    const FlexCell *written(int row, int col) const;
    const QVariant *bound(int row, int col) const;

    std::vector<QVariantList> m_bound;
    std::vector<QHash<int, FlexCell>> m_written; // empty when no row has a written cell
    int m_first = 0;
    int m_cols = 0;
    int m_boundCols = 0;
    QVector<std::function<QString(const QVariant &)>> m_colText;
};

class FlexGrid : public QTableView {
    Q_OBJECT
public:
    // The value a cell was filled with (a number stays a number); invalid
    // when the cell only holds text.
    static constexpr int ValueRole = Qt::UserRole + 1;

    explicit FlexGrid(QWidget *parent = nullptr);
    ~FlexGrid() override;

    int rows() const;
    void setRows(int n);
    int cols() const;
    void setCols(int n);
    int fixedRows() const { return 1; }
    int fixedCols() const { return 1; }

    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString &text);
    // The cell's value: what bindRows put there, else its text.
    QVariant valueMatrix(int row, int col) const;
    // The values of rows firstRow to endRow - 1 (-1: to the last) as
    // valueMatrix reads them now.
    FlexValues values(int firstRow = 0, int endRow = -1) const;
    // A total written by hand: shown as text, kept as its number, so an
    // export writes a number a sheet can sum.
    void setNumberMatrix(int row, int col, const QString &text, double value);

    // 1 twip = 1/15 pixel on screen; the twips are kept exactly for printing.
    void setColWidthTwips(int col, int twips);
    int colWidthTwips(int col) const;
    // Columns no width was set for take the width of their texts in the
    // heading and the first rows (a page, not the whole list).
    void sizeUnsetColumnsToContents(int sampleRows = 200);
    // Columns from 1 whose cells in rows firstRow to endRow - 1 would be cut
    // widen to them, as the view sizes a cell to its contents; none narrows.
    void widenToContents(int firstRow, int endRow);

    // Empties every cell and leaves the 2 x 2 grid of a query without rows.
    void clearGrid();

    // Headings into row 0 from column 1, data from row 1; column 0 stays empty.
    void bindRows(const QStringList &headings, const QVector<QVariantList> &rows);
    // More rows as read, put in before `row` (a page read after the first).
    void insertBoundRows(int row, const QVector<QVariantList> &rows);
    // Room for that many rows, so a long list read in slices is not moved as it grows.
    void reserveRows(int n);

    // A key, date, code or number: a text without blanks or Chinese
    // characters. Those of the first page are never cut: their column
    // widens to them once the window has given its own widths.
    static bool isKeyText(const QString &text);

    // How a database value reads in a cell: numbers plain, null empty.
    static QString displayText(const QVariant &value);
    // A value as read, as a column shows it: the column's way (a number
    // format), else displayText; null reads empty. The one rule of a bound
    // cell's text, on screen and in a copy, an export or a print.
    using ColumnText = std::function<QString(const QVariant &)>;
    static QString boundText(const QVariant &value, const ColumnText &column);
    // Each column's way, for texts made apart from the grid (a print's rest
    // read on a worker) as the grid makes them.
    QVector<ColumnText> columnTexts() const;

    // How the bound values of a column read (a number format); a text a
    // window wrote into a cell is shown as written. Dropped by bindRows.
    void setColumnText(int col, std::function<QString(const QVariant &)> text);
    // A window's colours, fonts or alignment worked out per cell as it is
    // painted (an invalid value: no say). Dropped by bindRows and clearGrid.
    using CellRule = std::function<QVariant(int row, int col, int role)>;
    void setCellRule(CellRule rule);
    // The list look: row 0 silver and centred, column 1 light grey and bold
    // in rows 1 to lastRow. Dropped by bindRows and clearGrid.
    void setListLook(int lastRow);
    // Neighbouring equal cells of the column show as one: the text stands
    // in the first and the rest below it are left blank.
    void setMergeCol(int col, bool merge);
    bool mergeCol(int col) const;

    // Spans are drawn in the fixed panes too.
    void setSpan(int row, int column, int rowSpan, int columnSpan);
    void clearSpans();

    // The height of the fixed row and the width of the fixed column kept in
    // view at the viewport's top and left edges (0 when hidden or empty).
    int frozenHeight() const;
    int frozenWidth() const;

    // A point of the viewport finds the cell drawn there, fixed ones included.
    QModelIndex indexAt(const QPoint &p) const override;
    // The current cell is scrolled out from under the fixed row and column.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

    // A table widget's ways of addressing cells.
    int rowCount() const { return rows(); }
    void setRowCount(int n) { setRows(n); }
    int columnCount() const { return cols(); }
    void setColumnCount(int n) { setCols(n); }
    FlexItem *item(int row, int col) const; // null outside the matrix
    FlexItem *currentItem() const;
    void setCurrentItem(FlexItem *item);
    FlexItem *itemAt(const QPoint &p) const; // in the viewport
    QRect visualItemRect(const FlexItem *item) const;
    void scrollToItem(const FlexItem *item, ScrollHint hint = EnsureVisible);
    int row(const FlexItem *item) const { return item ? item->row() : -1; }
    int column(const FlexItem *item) const { return item ? item->column() : -1; }
    int currentRow() const;
    int currentColumn() const;
    void setCurrentCell(int row, int col);
    void setCurrentCell(int row, int col, QItemSelectionModel::SelectionFlags command);
    void insertRow(int row);
    void removeRow(int row);
    void clearContents(); // every cell emptied, rows and columns kept
    void editItem(FlexItem *item);

    // A cell's role as painted, and a role written by hand.
    QVariant cellData(int row, int col, int role) const;
    void setCellData(int row, int col, int role, const QVariant &value);
    Qt::ItemFlags cellFlags(int row, int col) const;
    void setCellFlags(int row, int col, Qt::ItemFlags flags);

Q_SIGNALS:
    void cellClicked(int row, int column);
    void cellDoubleClicked(int row, int column);
    void cellPressed(int row, int column);
    void cellActivated(int row, int column);
    void cellChanged(int row, int column);
    void currentCellChanged(int currentRow, int currentColumn, int previousRow, int previousColumn);

protected:
    void updateGeometries() override;
    void paintEvent(QPaintEvent *event) override;
    // The keys of a list: the arrows, Home, End and the pages move among
    // the data cells, never onto the heading row or the fixed column (a
    // click there still makes that cell current, and it is marked);
    // Ctrl+Home shows the first data cell at the top-left; Ctrl+End goes to
    // the last data row; up and down from a heading go on from the data row
    // the clerk was on; Tab and Shift+Tab leave the grid, Ctrl+Tab and
    // Ctrl+Shift+Tab move to the next and previous cell; Enter on a cell
    // does what a click on it does (on a grid that does nothing on a click,
    // what a double click does).
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Tab in a cell's editor keeps what was typed and leaves the grid, as
    // Tab on a cell does; Ctrl+Tab goes on to the next cell's editor.
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    // Called before Ctrl+End goes to the last data row: a list read a page
    // at a time reads the rest of its rows here. False: the user stopped it,
    // and the key moves nothing.
    virtual bool readToEnd() { return true; }
    // The last row the keys go to: the last row, unless the window keeps a
    // row below its data (a totals row), which Ctrl+End brings into view.
    virtual int lastDataRow() const;

private:
    friend class FlexPane;
    // The first data row and column shown, and the last data row shown; -1 when there is none.
    int firstDataRow() const;
    int firstDataColumn() const;
    int lastShownDataRow() const;
    // Before rows go: a current cell among them moves to the nearest row
    // that stays, never onto the headings, telling no one and scrolling nothing.
    void leaveRows(int first, int count);
    // After a bind: the current cell on the first data row, in the column it was in.
    void placeCurrent(int column);
    // The next or previous data cell of the current one, row after row.
    QModelIndex stepCell(bool forward) const;
    void keysDue();
    void showKeysWhole();
    void placePanes();
    void followLooks();

    FlexPane *m_top = nullptr;    // row 0, scrolled sideways with the grid
    FlexPane *m_left = nullptr;   // column 0, scrolled up and down with the grid
    FlexPane *m_corner = nullptr; // the cell where both meet, never scrolled

    FlexModel *m_model;
    QVector<int> m_twips; // per column; -1 = take the on-screen width
    mutable std::unordered_map<quint64, std::unique_ptr<FlexItem>> m_items; // handles given out since the last bind
    bool m_quiet = false; // a bind or a clear: no cellChanged per cell
    bool m_keysDue = false;
    bool m_quietCurrent = false; // the grid moves the current cell: no currentCellChanged
    bool m_keepView = false;     // and no scroll
    int m_placeRow = -1;         // the data row last current, where keys go on from a heading
};

} // namespace platform
