#pragma once
// The grid's table model: the rows as read, shared with the query's rows,
// and a sparse overlay of the cells a window wrote by hand. Colours, fonts
// and alignment are worked out when a cell is painted. Inside the grid only
// (flexgrid.cpp, flexpane.cpp, flexkeys.cpp).
#include "platform/gui/flexgrid.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>

#include <functional>
#include <vector>

namespace platform {

struct FlexRow {
    QVariantList bound;         // the row as read, from column 1; shared with the query's rows
    QHash<int, FlexCell> cells; // written by hand; shared with a FlexValues taken since
};

using ColumnText = FlexGrid::ColumnText;

// A cell's text, wherever it is read (screen, copy, export, print): the text
// written into it, else its value as read as its column shows it.
QString cell_text(const FlexCell *written, const QVariant *bound, const ColumnText &column);
// A cell's value: the value written with its text, else the value as read;
// invalid when the cell holds only a written text, or nothing.
QVariant cell_value(const FlexCell *written, const QVariant *bound);

class FlexModel : public QAbstractTableModel {
public:
    explicit FlexModel(FlexGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}

    std::vector<FlexRow> rows;
    int ncols = 0;
    int boundCols = 0; // columns from 1 the bound rows fill
    QVector<ColumnText> colText;
    FlexGrid::CellRule rule;
    int listLookLast = -1;
    QSet<int> merged;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ncols; }

    bool inside(int r, int c) const { return r >= 0 && c >= 0 && r < int(rows.size()) && c < ncols; }
    bool fixed(int r, int c) const { return r < m_grid->fixedRows() || c < m_grid->fixedCols(); }

    const FlexCell *cell(int r, int c) const
    {
        const FlexRow &row = rows[size_t(r)];
        if (row.cells.isEmpty())
            return nullptr;
        const auto it = row.cells.constFind(c);
        return it == row.cells.cend() ? nullptr : &*it;
    }
    FlexCell &cellRef(int r, int c)
    {
        return rows[size_t(r)].cells[c];
    }
    const QVariant *boundValue(int r, int c) const
    {
        const FlexRow &row = rows[size_t(r)];
        if (c < 1 || c > boundCols || c > row.bound.size())
            return nullptr;
        return &row.bound.at(c - 1);
    }

    QString text(int r, int c) const { return cell_text(cell(r, c), boundValue(r, c), colText.value(c)); }
    QVariant value(int r, int c) const { return cell_value(cell(r, c), boundValue(r, c)); }
    // A cell's role as painted: written by hand, the window's rule, the list look, the fixed cells' colours.
    QVariant role(int r, int c, int role) const;
    QVariant data(const QModelIndex &index, int r) const override;
    Qt::ItemFlags flagsOf(int r, int c) const;

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid() || !inside(index.row(), index.column()))
            return Qt::NoItemFlags;
        return flagsOf(index.row(), index.column());
    }

    void write(int r, int c, int role, const QVariant &v)
    {
        if (role == Qt::EditRole)
            role = Qt::DisplayRole;
        FlexCell &k = cellRef(r, c);
        // The same value again changes nothing and says nothing, so a handler
        // that writes the cell it was told of comes to rest.
        if (const auto had = k.roles.constFind(role); had != k.roles.cend() && *had == v && had->typeId() == v.typeId())
            return;
        if (role == Qt::DisplayRole)
            k.roles.remove(FlexGrid::ValueRole); // a written text replaces the value read
        k.roles.insert(role, v);
        const QModelIndex i = index(r, c);
        Q_EMIT dataChanged(i, i);
    }

    // A text and the number behind it, as one change.
    void writeNumber(int r, int c, const QString &text, double number)
    {
        FlexCell &k = cellRef(r, c);
        const QVariant t(text), v(number);
        const auto same = [&k](int role, const QVariant &w) {
            const auto had = k.roles.constFind(role);
            return had != k.roles.cend() && *had == w && had->typeId() == w.typeId();
        };
        if (same(Qt::DisplayRole, t) && same(FlexGrid::ValueRole, v))
            return;
        k.roles.insert(Qt::DisplayRole, t);
        k.roles.insert(FlexGrid::ValueRole, v);
        const QModelIndex i = index(r, c);
        Q_EMIT dataChanged(i, i);
    }

    bool setData(const QModelIndex &index, const QVariant &v, int role) override
    {
        if (!index.isValid() || !inside(index.row(), index.column()))
            return false;
        write(index.row(), index.column(), role, v);
        return true;
    }

    void setFlagsOf(int r, int c, Qt::ItemFlags f)
    {
        cellRef(r, c).flags = f;
        const QModelIndex i = index(r, c);
        Q_EMIT dataChanged(i, i);
    }

    void resizeRows(int n)
    {
        const int now = int(rows.size());
        if (n > now) {
            beginInsertRows({}, now, n - 1);
            rows.resize(size_t(n));
            endInsertRows();
        } else if (n < now) {
            beginRemoveRows({}, n, now - 1);
            rows.resize(size_t(n));
            endRemoveRows();
        }
    }

    void resizeCols(int n)
    {
        if (n > ncols) {
            beginInsertColumns({}, ncols, n - 1);
            ncols = n;
            colText.resize(n);
            endInsertColumns();
        } else if (n < ncols) {
            beginRemoveColumns({}, n, ncols - 1);
            ncols = n;
            colText.resize(n);
            boundCols = std::min(boundCols, std::max(n - 1, 0));
            for (FlexRow &row : rows)
                if (!row.cells.isEmpty())
                    row.cells.removeIf([n](const auto &e) { return e.key() >= n; });
            endRemoveColumns();
        }
    }

    void insertSlots(int at, int count, const QVector<QVariantList> *bound)
    {
        if (count <= 0)
            return;
        beginInsertRows({}, at, at + count - 1);
        std::vector<FlexRow> fresh(static_cast<size_t>(count));
        if (bound)
            for (int i = 0; i < count; ++i)
                fresh[size_t(i)].bound = bound->at(i);
        rows.insert(rows.begin() + at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
        endInsertRows();
    }

    void removeSlots(int at, int count)
    {
        if (count <= 0)
            return;
        beginRemoveRows({}, at, at + count - 1);
        rows.erase(rows.begin() + at, rows.begin() + at + count);
        endRemoveRows();
    }

    // Every cell emptied; the shape stays.
    void emptyCells()
    {
        for (FlexRow &row : rows) {
            row.bound.clear();
            row.cells.clear();
        }
        boundCols = 0;
        if (!rows.empty() && ncols > 0)
            Q_EMIT dataChanged(index(0, 0), index(int(rows.size()) - 1, ncols - 1));
    }

    void dropLooks()
    {
        std::fill(colText.begin(), colText.end(), nullptr);
        rule = nullptr;
        listLookLast = -1;
    }

private:
    FlexGrid *m_grid;
};

} // namespace platform
