#pragma once
// The stock card view (window qm_rkd): one card laid out as a goods-receipt
// acceptance note, with the sales lines drawn on it and totals of both.
#include "masterdata/counterparty.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace db {
class Connection;
}

namespace purchasing {

struct StockCardNote {
    bool found = false;
    // Header boxes, trimmed: 供应商, 原进货合同, 质保书号, 进货方式, 库位编号,
    // 入库日期, 进货员, 入库员.
    QString supplier, contract, certificate, kind, place, receiptDate, buyer, keeper;
    // One line per card found: 产品名称, 规格, 数量, 入库数量, 估计进价, 入库金额.
    QVector<QStringList> lines;
    // 报表日期, 销售调单, 购货单位, 调拨数量, 实发数量, 成本金额 of every line
    // drawn on the number, voided and unconfirmed ones included.
    masterdata::ListRows sales;
};

StockCardNote stock_card_note(db::Connection &conn, const QString &number);

// The totals row's sums: for each listed column, the sum of the cells'
// leading numbers as four-decimal amounts, in plain decimal text.
// Cells are addressed as in a grid row: rows[r][c].
QStringList column_sums(const QVector<QStringList> &rows, const QList<int> &columns);

} // namespace purchasing
