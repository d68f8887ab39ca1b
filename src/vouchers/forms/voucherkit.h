#pragma once
// What the voucher windows share: the eight-column voucher grid, the voucher
// a builder made shown in it and read back from it, the card pick, and the
// text box that edits a grid cell in place.
#include "vouchers/voucher.h"

#include <QLineEdit>
#include <QObject>

namespace platform {
class FlexGrid;
}

namespace vouchers::kit {

// Headings in row 0 (centred, 600 twips high), the spacer row 1, `rows` rows.
void set_up_voucher_grid(platform::FlexGrid &grid, const QList<int> &widths, int spacerTwips, int rows);
// The debit and credit cells of rows 2 onwards in their colours.
void colour_amounts(platform::FlexGrid &grid);
// The lines from row 2; a card with source rows sets the grid to their
// number + 4 rows, one without keeps the rows it has (at least enough).
void show_voucher(platform::FlexGrid &grid, const BuiltVoucher &voucher);
// Rows 2 onwards as lines, each with the role its builder gave it.
QVector<VoucherLine> grid_lines(const platform::FlexGrid &grid);
// Columns 1 to 7 of rows 2 onwards emptied; the roles forgotten.
void clear_lines(platform::FlexGrid &grid);
// The package on the second connection, opened from its setting when it is
// named and closed (another window may have used and closed the connection);
// an opening failure is told. True when it is open.
bool package_open();
// Shows the card picker (cw_hsk_jh or cw_hsk_xs) and gives back the current
// document key as the picker leaves it.
QString pick_card(const char *picker);

// The in-cell editor: a key typed on the grid opens it over the current cell
// with the cell's text (the key typed into it, unless it was Enter); Enter
// hands the cell to `entered` and gives the grid the focus; leaving it writes
// its text into the cell where the edit began.
class CellEditor : public QObject {
    Q_OBJECT
public:
    CellEditor(platform::FlexGrid *grid, QLineEdit *box);
    int row() const { return m_row; }
    int col() const { return m_col; }
    QLineEdit *box() const { return m_box; }

Q_SIGNALS:
    void entered(int row, int col);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void open(const QString &typed);
    void close();

    platform::FlexGrid *m_grid;
    QLineEdit *m_box;
    qint16 m_row = 0, m_col = 0;
};

} // namespace vouchers::kit
