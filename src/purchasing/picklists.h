#pragma once
// The search-code pick lists of the purchase order window: suppliers,
// products and origins found by a typed part of their search code (the
// typed text trimmed of blanks, matched as text anywhere in the code), and
// the boxes an entry fills when it is picked.
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace purchasing {

// Suppliers (性质 "上"): "名称.编码".
QStringList supplier_pick_list(db::Connection &conn, const QString &typed);
// Products (属性 1): "名称.编码".
QStringList product_pick_list(db::Connection &conn, const QString &typed);
// Origins by their jc: the origin's name.
QStringList origin_pick_list(db::Connection &conn, const QString &typed);

// A picked supplier entry less its last 11 characters (the "." and the
// ten-character code).
QString supplier_from_entry(const QString &entry);

// A picked product entry cut by the product code length alone: the last
// codeLength characters are the code, the rest less the "." the name.
struct ProductPick {
    QString name;
    QString code;
};
ProductPick product_from_entry(const QString &entry, int codeLength);

QString origin_from_entry(const QString &entry);

// The units the order window offers: the unit table's names first, then
// "吨", "件", "只".
QStringList order_units(db::Connection &conn);

} // namespace purchasing
