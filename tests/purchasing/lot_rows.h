#pragma once
// Stock cards and sales lines written straight into an account set, for the
// tests of what is done with them after the order.
#include "db/connection.h"

#include <QString>
#include <QVariant>

namespace lottest {

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

struct Lot {
    QString number = QStringLiteral("K0001000000001-0");
    QVariant price = 10.0;       // 估计进价
    QVariant quantity = 20.0;    // 数量
    QVariant received;           // 入库数量: null = not received
    QVariant balance;            // 当前库存
    QVariant receivedPieces;     // 入库件数
    QVariant piecesLeft;         // 当前件数
    QString code = QStringLiteral("01.02.003.0004");
    QVariant origin = QStringLiteral("鞍山");
    QString spec = QStringLiteral("Φ20");
    int printed = 0;
    QVariant limit;              // 销售限价: null = none
    int closed = 0;              // 标记
};

inline void addLot(db::Connection &conn, const Lot &l)
{
    conn.execute(QStringLiteral("insert into c_jh (进货号, 供应商, 输入日期, 原进货合同, 产品名称, 产品编码, 规格, 材质, 数量, "
                                "件数, 单位, 进货员, 估计进价, 入库金额, 入库数量, 当前库存, 入库件数, 当前件数, 入库日期, "
                                "产地, 打印, 进货方式, 质保书号, 库位编号, 入库员, 传送标记, 销售限价, 标记) "
                                "values (?, '华东钢厂', '2024-03-05', 'HT-1', '螺纹钢', ?, ?, 'HRB400', ?, 5, '吨', '李四', "
                                "?, 0, ?, ?, ?, ?, ?, ?, ?, '买断', 'ZB-7', 'A-01', '王五', 2, ?, ?)"),
                 {l.number, l.code, l.spec, l.quantity, l.price, l.received, l.balance, l.receivedPieces,
                  l.piecesLeft, l.received.isNull() ? QVariant() : QVariant(QStringLiteral("2024-03-10")), l.origin,
                  l.printed, l.limit, l.closed});
}

// One sales line on the lot; delivered null = not yet confirmed.
inline void addSale(db::Connection &conn, const QString &lot, int line, QVariant noted, QVariant delivered = {},
                    QVariant cost = {})
{
    conn.execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 进货单号, 购货单位, 调拨数量, 实发数量, "
                                "成本价, 成本金额, 报表日期, 传送标记) values ('X0001000000001', ?, ?, ?, '客户甲', ?, ?, ?, ?, ?, 1)"),
                 {line, QStringLiteral("X0001000000001-%1").arg(line), lot, noted, delivered, cost,
                  cost.isNull() ? QVariant() : QVariant(cost.toDouble() * 2),
                  delivered.isNull() ? QVariant() : QVariant(QStringLiteral("2024-04-01"))});
}

} // namespace lottest
