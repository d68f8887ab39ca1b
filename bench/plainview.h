#pragma once
// What a program without the list base shows: the rows as read, as text, in
// a plain QTableView. The baseline of the grid and paging benchmarks.
#include "db/lists/queryrows.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <chrono>
#include <functional>

namespace bench {

class PlainModel : public QAbstractTableModel {
public:
    explicit PlainModel(db::QueryRows rows) : m_rows(std::move(rows)) {}
    int rowCount(const QModelIndex &) const override { return int(m_rows.rows.size()); }
    int columnCount(const QModelIndex &) const override { return int(m_rows.columns.size()); }
    QVariant data(const QModelIndex &i, int role) const override
    {
        return role == Qt::DisplayRole ? m_rows.rows.at(i.row()).at(i.column()) : QVariant();
    }

private:
    db::QueryRows m_rows;
};

// The plain view: the read, the model, the view shown and painted; in ms.
inline double plain_ms(const std::function<db::QueryRows()> &read, qsizetype &rows)
{
    const auto t0 = std::chrono::steady_clock::now();
    PlainModel model(read());
    QTableView view;
    view.setModel(&model);
    view.resize(1000, 600);
    view.show();
    view.grab();
    rows = model.rowCount({});
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace bench
