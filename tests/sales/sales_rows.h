#pragma once
// Stock cards the sales tests sell from.
#include "purchasing/lot_rows.h"

#include <initializer_list>

namespace salestest {

// Received cards of 20 t each, priced at a limit of 3900.
inline void addPricedCards(db::Connection &conn, std::initializer_list<const char *> numbers)
{
    for (const char *n : numbers) {
        lottest::Lot l;
        l.number = QString::fromLatin1(n);
        l.received = 20.0;
        l.balance = 20.0;
        l.limit = 3900.0;
        lottest::addLot(conn, l);
    }
}

} // namespace salestest
