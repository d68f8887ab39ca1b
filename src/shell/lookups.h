#pragma once
// The name and pick lists every window offers, each written once: staff,
// warehouses, organisations, origins, bank accounts, counterparties and
// products. Texts come back trimmed, in table order (by ID). A typed search
// text matches only itself (db/like.h): from the start of the search code,
// or anywhere in it; over-long or NUL-holding text is refused with a
// db::Error.
//
// A window names the lookup it offers, e.g. a combo box of warehouses:
//     box->addItems(shell::lookup::warehouse_names(conn));
// and a typed pick list through shell::kit::PickField (kit/pickfield.h).
#include <QString>
#include <QStringList>
#include <QVector>

namespace db {
class Connection;
}

namespace shell::lookup {

enum class Match { Beginning, Anywhere };

// Staff members other than the administrator "sys".
struct StaffMember {
    qint64 id = 0;
    QString name;
};
QVector<StaffMember> staff(db::Connection &conn);
QStringList staff_names(db::Connection &conn);

QStringList warehouse_names(db::Connection &conn);    // pc_fk 分库名称
QStringList organisation_names(db::Connection &conn); // t_jgsz 机构名称
QStringList origin_names(db::Connection &conn);       // pc_cd 产地
QStringList bank_names(db::Connection &conn);         // qm_bank bank

// Origins whose search code jc matches the typed text.
QStringList origins(db::Connection &conn, const QString &typed, Match match);

// Counterparties whose 用户检索码 matches the typed text; an empty kind
// (性质) means every kind.
struct Counterparty {
    QString name;       // 用户名称
    QString code;       // 用户编码
    QString searchCode; // 用户检索码
    QString kind;       // 性质
};
QVector<Counterparty> counterparties(db::Connection &conn, const QString &typed, const QString &kind, Match match);

// The trimmed 备注 of the counterparty of that name and kind when exactly
// one such row is stored, else empty.
QString counterparty_remark(db::Connection &conn, const QString &name, const QString &kind);

// Products (属性 1, no category nodes) whose search code jc matches.
struct Product {
    QString name; // 名称
    QString code; // 编码
    QString spec; // 规格
};
QVector<Product> products(db::Connection &conn, const QString &typed, Match match);

// The entries of a pick list: "名称.编码" each.
QStringList entries(const QVector<Counterparty> &found);
QStringList entries(const QVector<Product> &found);
QStringList names(const QVector<Counterparty> &found);

} // namespace shell::lookup
