#pragma once
// The pick lists of the funds windows, narrowed from the shell's lookups:
// counterparties found by the beginning of their search code (the typed text
// trimmed, matched as text), each name once.
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace funds {

// Every kind of counterparty.
QStringList counterparty_pick_list(db::Connection &conn, const QString &typed);
// The company's own units (性质 "内").
QStringList own_unit_pick_list(db::Connection &conn, const QString &typed);
// Suppliers (上) or customers (外).
QStringList partner_pick_list(db::Connection &conn, const QString &typed, bool suppliers);
// Customers (外) for a receipt filter, suppliers (上) for any other.
QStringList filter_pick_list(db::Connection &conn, const QString &typed, const QString &kindText);

// Whether a counterparty of that exact name is stored.
bool counterparty_exists(db::Connection &conn, const QString &name);

} // namespace funds
