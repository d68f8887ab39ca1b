/*
 * Lists the processing orders held in qm_jg and carries an order through saving, acceptance and
 * deletion. The three writers check the typed boxes or pass the order number on, then hand a
 * callback to save_pending_order or on_pending_order, with kProcessing naming the kind of order.
 * Checks that need no stored data come first, so a refused form never reaches the callback. The
 * order stays pending while its newjhh is null, and the pending list selects on exactly that. The
 * lists share one column builder, so their headings agree.
 */
#include "inventory/processing.h"

#include "inventory/closing.h"
#include "inventory/texts.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "common/textlimit.h"
#include "db/connection.h"
#include "purchasing/texts.h"
#include "shell/counters.h"
#include "shell/lookups.h"
#include "shell/unstorable.h"

#include <stdexcept>

namespace inventory {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Table, number column, derived kind and two messages, handed to the shared pending-order
// functions. Saving, accepting and deleting must pass this same value, or they would work on
// different orders.
const PendingKind kProcessing{"qm_jg", "jgdh", DerivedKind::Processing, kProcessingGone, kProcessingFailed};

// The order lists' columns; the pending list leaves out the supplier.
QString order_columns(bool withSupplier)
{
    // The aliases become the result's column names. With the supplier, 加工产品 is at index 14,
    // without it at 13, so columns after 加工费用 are better found by name than by position. The last
    // piece ends without a comma because the callers append " from".
    return QStringLiteral("jgdh as 加工单号, jhh as 进货号, jsfgs as 接收分公司, cp as 产品, gg as 规格, cz as 材质, ys as 颜色, "
                          "dj as 等级, sl as 数量, js as 件数, 加工单位, 经办人, 加工费用, ") +
           (withSupplier ? QStringLiteral("gys as 供应商, ") : QString()) +
           QStringLiteral("jgcp as 加工产品, jggg as 加工规格, jgcz as 加工材质, jgys as 加工颜色, jgdj as 加工等级, "
                          "zdrq as 制单日期, thrq as 提货日期, jgyq as 加工要求");
}

} // namespace

db::QueryRows processing_cards(db::Connection &conn, const QString &productTyped, const QString &specTyped)
{
    return priced_cards(conn,
                        QStringLiteral("进货号, 质保书号, 产品名称, 产品编码, 规格, 材质, 等级, 颜色, 当前库存, 销售限价, 产地, 库位编号, "
                                       "入库日期, 供应商"),
                        QStringLiteral("规格, 材质, 入库日期"), productTyped, specTyped);
}

db::QueryRows processing_orders_of_card(db::Connection &conn, const QString &card)
{
    return db::query_rows(conn,
                          QStringLiteral("select ") + order_columns(true) +
                              QStringLiteral(" from qm_jg where jhh = ? order by jgdh"),
                          {card.trimmed()});
}

db::QueryRows pending_processing(db::Connection &conn)
{
    // The null newjhh is the whole test for pending; the supplier column is left out here only.
    return db::query_rows(conn, QStringLiteral("select ") + order_columns(false) +
                                    QStringLiteral(" from qm_jg where newjhh is null order by jgdh"));
}

db::QueryRows processing_of_month(db::Connection &conn, int year, int month)
{
    // The upper bound is exclusive: an order dated m.next belongs to the following month, and the
    // length of the month need not be known.
    const MonthRange m = month_range(year, month);
    return db::query_rows(conn,
                          QStringLiteral("select ") + order_columns(true) +
                              QStringLiteral(" from qm_jg where zdrq >= ? and zdrq < ? order by zdrq, jgdh"),
                          {m.first, m.next});
}

QStringList processor_pick_list(db::Connection &conn, const QString &typed)
{
    QStringList names = shell::lookup::names(shell::lookup::counterparties(
        conn, purchasing::trim_spaces(typed), {}, shell::lookup::Match::Anywhere));
    // Different counterparties can share a name. The first occurrence stays in place, so the order
    // of the lookup is kept.
    names.removeDuplicates();
    return names;
}

db::Outcome save_processing(db::Connection &conn, const ProcessingOrder &o)
{
    const QString title = u(kTitleSystem);
    // This refusal carries an empty text and comes before the other checks, so a missing
    // organisation is not reported as an empty field.
    if (o.organisation.trimmed().isEmpty())
        return db::Outcome::refused({});
    // Boxes holding only blanks count as empty. The source code, its quality, the supplier, the
    // processor and the whole target description may stay blank.
    for (const QString *box : {&o.source.name, &o.source.spec, &o.source.grade, &o.card, &o.quantity, &o.source.colour})
        if (box->trimmed().isEmpty())
            return db::Outcome::refused(u(kEmptyFields));
    // The number is read once here; the same value is checked, written to sl and passed on for the
    // card's stock.
    const double quantity = common::typed_quantity(o.quantity.trimmed());
    // The negated comparison refuses NaN as well as zero and negative numbers; quantity <= 0 would
    // let NaN through.
    if (!(quantity > 0))
        return db::Outcome::refused(u(kProcessingQuantityNotPositive), title);
    const double fee = common::leading_number(o.fee.trimmed());
    // Both numbers are tested before anything is written, so the user is told which field is too
    // large.
    if (const QString tooBig = common::out_of_range_text({{QStringLiteral("数量"), quantity}, {QStringLiteral("加工费用"), fee}});
        !tooBig.isEmpty())
        return shell::unstorable(tooBig);
    // The processed product becomes a card's product on acceptance.
    if (const QString tooLong = common::too_long_text({{QStringLiteral("加工产品"), o.target.name},
                                                       {QStringLiteral("加工规格"), o.target.spec},
                                                       {QStringLiteral("加工材质"), o.target.grade},
                                                       {QStringLiteral("加工颜色"), o.target.colour}});
        !tooLong.isEmpty())
        return shell::unstorable(tooLong);
    const QString card = o.card.trimmed();
    const QString orgCode = o.orgCode.trimmed();
    // The order number is requested inside the callback, after all the checks above, so an order
    // they refuse never asks the counter for one.
    return save_pending_order(conn, kProcessing, card, quantity, [&] {
        // With organisation code 01 and a counter text of 0012 the number becomes JG010012.
        const QString number = QStringLiteral("JG") + orgCode + shell::next_processing_no(orgCode, conn).trimmed();
        // The 22 values must follow the column order. The source goes in as cz, dj, ys (grade,
        // quality, colour) but the target as jgys, jgcz, jgdj (colour, grade, quality), so a swap
        // would store wrong data without an error. Neither js nor newjhh is set here. A row count
        // other than 1 throws, so the order is not reported as saved.
        if (conn.execute(QStringLiteral("insert into qm_jg (jgdh, jhh, jsfgs, cp, bm, gg, cz, dj, ys, sl, gys, 加工单位, 经办人, "
                                        "加工费用, jgcp, jggg, jgys, jgcz, jgdj, zdrq, thrq, jgyq) "
                                        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         {number, card, o.organisation.trimmed(), o.source.name.trimmed(), o.source.code.trimmed(),
                          o.source.spec.trimmed(), o.source.grade.trimmed(), o.source.quality.trimmed(),
                          o.source.colour.trimmed(), quantity, o.supplier.trimmed(), o.processor.trimmed(),
                          o.handler.trimmed(), fee, o.target.name.trimmed(), o.target.spec.trimmed(),
                          o.target.colour.trimmed(), o.target.grade.trimmed(), o.target.quality.trimmed(),
                          common::iso_date(o.orderDate), common::iso_date(o.pickupDate), o.requirements.trimmed()})
            != 1)
            throw std::runtime_error("qm_jg: no row inserted");
        return db::Outcome::done(u(kProcessingSaved), title).numbered(number);
    });
}

db::Outcome accept_processing(db::Connection &conn, const ProcessingAcceptance &a)
{
    // The derived number, the product's code and its quality are not among the boxes that must be
    // filled.
    const QString title = u(kTitleSystem);
    // The new number box is only a preview, empty when the family is full:
    // the number is taken again inside the transaction, which says so.
    for (const QString *box : {&a.order, &a.source, &a.quantity, &a.pieces, &a.organisation, &a.product.name,
                               &a.product.spec, &a.product.grade, &a.product.colour})
        if (box->trimmed().isEmpty())
            return db::Outcome::refused(u(kAcceptanceEmptyFields), title);
    // Unlike on saving, the code is checked too, because here the whole product description is
    // passed on to the derived card.
    if (const QString tooLong = common::too_long_text({{QStringLiteral("产品"), a.product.name},
                                                       {QStringLiteral("编码"), a.product.code},
                                                       {QStringLiteral("规格"), a.product.spec},
                                                       {QStringLiteral("材质"), a.product.grade},
                                                       {QStringLiteral("颜色"), a.product.colour}});
        !tooLong.isEmpty())
        return shell::unstorable(tooLong);
    // The callback receives the stored order, and the card is derived from that, not from the
    // quantity and pieces in the boxes. The text passed here is the one for an order already
    // accepted.
    return on_pending_order(conn, kProcessing, a.order, u(kProcessingAlreadyAccepted), [&](const PendingOrder &o) {
        // The processing fee stays out of the derived card's price.
        const QString number =
            derive_card(conn, kProcessing, o, {.pieces = o.pieces, .product = a.product, .user = a.user, .day = a.day});
        // An empty number means that the source card's family has none left; the message names
        // that source card.
        if (number.isEmpty())
            return db::Outcome::refused(u(kDerivedNumbersUsedUp).arg(o.source), title);
        return db::Outcome::done(u(kProcessingAccepted), title).numbered(number);
    });
}

db::Outcome delete_processing(db::Connection &conn, const QString &orderNo)
{
    // Goes through the same check as acceptance but with its own refusal text, so an accepted
    // order keeps its row.
    return on_pending_order(conn, kProcessing, orderNo, u(kAcceptedNotDeleted), [&](const PendingOrder &o) {
        // Works from the stored order; the caller supplies nothing but the number.
        delete_pending(conn, kProcessing, o);
        return db::Outcome::done(u(kProcessingDeleted), u(kTitleSystem));
    });
}

} // namespace inventory
