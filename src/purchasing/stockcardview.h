#pragma once
// The stock card view (window qm_rkd): one card laid out as a goods-receipt
// acceptance note, with the sales lines drawn on it.
#include "db/lists/queryrows.h"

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
    db::QueryRows lines;
    // 报表日期, 销售调单, 购货单位, 调拨数量, 实发数量, 成本金额 of every line
    // drawn on the number, voided and unconfirmed ones included.
    db::QueryRows sales;
};

StockCardNote stock_card_note(db::Connection &conn, const QString &number);

} // namespace purchasing
