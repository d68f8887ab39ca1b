#pragma once
// The search-code pick lists of the purchase order window: suppliers,
// products and origins found by a typed part of their search code, and the
// boxes an entry fills when it is picked.
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace purchasing {

struct PickList {
    QStringList entries;
    bool show = false;  // whether the window shows the list and gives it the focus
};

// Counterparties of the kind (性质: "上" supplier, "外" customer, "内" the
// company) whose 用户检索码 contains the typed text: "名称.编码".
QStringList counterparty_entries(db::Connection &conn, const QString &typed, const QString &kind);
// Suppliers (性质 "上"); shown only when something was found.
PickList supplier_pick_list(db::Connection &conn, const QString &typed);
// Products (属性 1) whose jc contains the typed text: "名称.编码"; shown even when empty.
PickList product_pick_list(db::Connection &conn, const QString &typed);
// The same products by code; shown only when something was found.
PickList product_pick_list_by_code(db::Connection &conn, const QString &typed);
// Origins whose jc contains the typed text; shown even when empty.
PickList origin_pick_list(db::Connection &conn, const QString &typed);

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

// The drop-down lists of the order window, filled once when it opens:
// units (the table's units first, then "吨", "件", "只"), organisation
// names, and the staff names less "sys" for the buyer.
struct OrderFormLists {
    QStringList units;
    QStringList branches;
    QStringList buyers;
};
OrderFormLists order_form_lists(db::Connection &conn);

// Staff names (trimmed 人员名称) in table order, without the technical login "sys".
QStringList staff_names(db::Connection &conn);

} // namespace purchasing
