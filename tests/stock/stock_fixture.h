/*
 * Wraps the purchasing, sales and inventory engine calls so that a test names just the card or
 * document and the quantities. The other boxes get fixed values. Cards begin with addOrdered(),
 * are received, and are then drawn on by sell(), transfer() or process(), whose documents the
 * confirming, undoing and accepting calls take by number. Quantities travel as text, so the engine
 * does its own parsing and rounding. The wrappers hand back the engine's result unchecked; judging
 * it is left to the test.
 */
#pragma once
// An account set whose stock cards are moved only through the documents:
// receipts, sales notes and their confirmation, void and delete, transfers
// and processing orders. Each step is the engine call its window makes.
#include "account_set_fixture.h"
#include "sales/sales_rows.h"

#include "db/connection.h"
#include "inventory/processing.h"
#include "inventory/transfers.h"
#include "purchasing/purchaseorder.h"
#include "purchasing/receipt.h"
#include "sales/confirmation.h"
#include "sales/maintenance.h"
#include "sales/salesnote.h"

#include <QDate>
#include <gtest/gtest.h>

namespace stocktest {

using lottest::u8;

// One fixed day for every dated step, so results do not depend on the clock.
inline const QDate kDay(2024, 5, 6);

class StockTest : public testsupport::AccountSetTest {
public:
    // An ordered card, priced and saleable, not yet received.
    void addOrdered(const QString &number, double price = 3000)
    {
        // The limit of 3900 lies below the 4000 that sell() writes as its price; look at both when
        // changing either.
        lottest::Lot l;
        l.number = number;
        l.price = price;
        l.quantity = 10.0;
        l.limit = 3900.0;
        lottest::addLot(conn(), l);
    }
    db::Outcome receive(const QString &card, const QString &quantity, const QString &pieces = QStringLiteral("5"))
    {
        purchasing::ReceiptEntry e;
        e.number = card;
        e.quantity = quantity;
        e.pieces = pieces;
        e.date = kDay;
        e.keeper = u8("王五");
        e.warehouse = u8("一号库");
        return purchasing::confirm_receipt(conn(), e);
    }
    // A one-line note; Done carries its number.
    db::Outcome sell(const QString &card, const QString &quantity)
    {
        sales::SalesNote n = salestest::noteOf({{"", "", "4000"}});
        n.lines[0].cell[sales::CardCol] = card;
        n.lines[0].cell[sales::QuantityCol] = quantity;
        return sales::save_sales_note(conn(), n);
    }
    // The result type must convert to db::Outcome, because the sequence test stores this call in a
    // function returning that.
    sales::ConfirmResult confirm(const QString &note, const QString &delivered, const QString &pieces = QStringLiteral("1"))
    {
        return sales::confirm_line(conn(), {QStringLiteral("1"), delivered, pieces, note, QStringLiteral("1"), {}, {}}, kDay);
    }
    db::Outcome undo(const QString &note, sales::LineUndo how)
    {
        // Names the line as note number, dash, 1, which fits because sell() writes notes of a
        // single line.
        return sales::undo_line(conn(), note + QStringLiteral("-1"), how);
    }
    db::Outcome transfer(const QString &card, const QString &quantity)
    {
        // The product texts are the same whichever card is passed. Designated initialisers must
        // keep the order in which the struct declares its members.
        return inventory::save_transfer(conn(), {.card = card,
                                                 .product = u8("螺纹钢"),
                                                 .spec = QStringLiteral("Φ20"),
                                                 .grade = QStringLiteral("HRB400"),
                                                 .colour = u8("本色"),
                                                 .quantity = quantity,
                                                 .organisation = u8("二分公司"),
                                                 .orgCode = QStringLiteral("0001")});
    }
    db::Outcome confirmTransfer(const QString &order, const QString &pieces = QStringLiteral("2"))
    {
        return inventory::confirm_transfer(conn(), order, pieces, u8("李四"), kDay);
    }
    db::Outcome process(const QString &card, const QString &quantity)
    {
        inventory::ProcessingOrder o;
        o.card = card;
        o.source = {u8("螺纹钢"), QStringLiteral("01.02.003.0004"), QStringLiteral("Φ20"), QStringLiteral("HRB400"),
                    u8("本色"), u8("一级")};
        o.quantity = quantity;
        o.fee = QStringLiteral("50");
        // The second value stays empty in the order; acceptance() supplies one in the same
        // position of its product.
        o.target = {u8("板材"), {}, QStringLiteral("2mm"), QStringLiteral("Q235"), u8("本色"), u8("一级")};
        o.orderDate = o.pickupDate = kDay;
        o.organisation = u8("二分公司");
        o.orgCode = QStringLiteral("0001");
        return inventory::save_processing(conn(), o);
    }
    // The acceptance window's boxes for a pending order, as its pick fills them.
    static inventory::ProcessingAcceptance acceptance(const QString &order)
    {
        inventory::ProcessingAcceptance a;
        a.order = order;
        // Placeholders that mark the boxes as filled. The sequence test compares the new card's
        // quantity and organisation with the stored order, so neither may be taken from these.
        a.source = a.quantity = a.pieces = a.derived = a.organisation = QStringLiteral("-");
        a.product = {u8("板材"), QStringLiteral("01.02.003.0005"), QStringLiteral("2mm"), QStringLiteral("Q235"),
                     u8("本色"), u8("一级")};
        a.user = u8("李四");
        a.day = kDay;
        return a;
    }
    db::Outcome accept(const QString &order) { return inventory::accept_processing(conn(), acceptance(order)); }
    QVariant card(const QString &number, const char *column)
    {
        // The column name is joined into the statement because SQL cannot bind identifiers, so
        // pass a literal name; the card number is bound.
        return conn().scalar(QStringLiteral("select ") + u8(column) + QStringLiteral(" from c_jh where 进货号=?"), {number});
    }
};

} // namespace stocktest
