#pragma once
// The grid every list and report window shows. Its matrix includes the fixed
// heading row 0 and the fixed column 0 as ordinary cells, so code addresses
// cells exactly as it counts them on screen.
#include <QStringList>
#include <QTableWidget>
#include <QVariant>
#include <QVariantList>
#include <QVector>

namespace platform {

class FlexGrid : public QTableWidget {
    Q_OBJECT
public:
    // The value a cell was filled with (a number stays a number); invalid
    // when the cell only holds text.
    static constexpr int ValueRole = Qt::UserRole + 1;

    explicit FlexGrid(QWidget *parent = nullptr);

    int rows() const { return rowCount(); }
    void setRows(int n);
    int cols() const { return columnCount(); }
    void setCols(int n);
    int fixedRows() const { return 1; }
    int fixedCols() const { return 1; }

    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString &text);
    // The cell's value: what bindRows put there, else its text.
    QVariant valueMatrix(int row, int col) const;

    // 1 twip = 1/15 pixel on screen; the twips are kept exactly for printing.
    void setColWidthTwips(int col, int twips);
    int colWidthTwips(int col) const;

    // Empties every cell and leaves the 2 x 2 grid of a query without rows.
    void clearGrid();

    // Headings into row 0 from column 1, data from row 1; column 0 stays empty.
    void bindRows(const QStringList &headings, const QVector<QVariantList> &rows);

    // How a database value reads in a cell: numbers plain, null empty.
    static QString displayText(const QVariant &value);

private:
    bool isFixed(int row, int col) const { return row < fixedRows() || col < fixedCols(); }
    QTableWidgetItem *cell(int row, int col); // created on demand
    void styleFixedCells();

    QVector<int> m_twips; // per column; -1 = take the on-screen width
};

} // namespace platform
