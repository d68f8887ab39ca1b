#pragma once
// Stock cards the sales tests sell from.
#include "purchasing/lot_rows.h"
#include "sales/salesnote.h"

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

struct Line {
    const char *card, *quantity, *price;
};

// A note for 宏达商贸 of 2024-05-06, one line per card with its quantity and price.
inline sales::SalesNote noteOf(std::initializer_list<Line> lines, bool noInvoice = true)
{
    sales::SalesNote n;
    n.header = {lottest::u8("宏达商贸"), lottest::u8("0001000007"), lottest::u8("合同"), lottest::u8("电汇"),
                lottest::u8("李四"),     QDate(2024, 5, 6),           QDate(2024, 5, 7),     noInvoice};
    for (const Line &l : lines) {
        sales::NoteLine line;
        line.cell[sales::CardCol] = QString::fromLatin1(l.card);
        line.cell[sales::QuantityCol] = QString::fromLatin1(l.quantity);
        line.cell[sales::PriceCol] = QString::fromLatin1(l.price);
        n.lines.append(line);
    }
    return n;
}

} // namespace salestest
