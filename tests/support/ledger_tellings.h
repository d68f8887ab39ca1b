#pragma once
// What the ledger of saves has to tell after one round of its settler on a
// connection of its own to conn's set, each marked told.
#include "db/connection.h"
#include "ledger/ledger.h"

#include <QStringList>

namespace testsupport {

inline QStringList ledger_tellings(const db::Connection &conn)
{
    db::Connection own;
    own.openAt(conn.place());
    ledger::settle_once(own);
    own.close();
    QStringList said;
    while (const std::optional<ledger::Telling> t = ledger::next_telling(conn)) {
        said << t->outcome.text;
        ledger::told(t->id);
    }
    return said;
}

} // namespace testsupport
