/*
 * Carries the steps that transfer and processing orders have in common, with PendingKind supplying
 * the table, key and messages. save_pending_order() takes the quantity off the source card;
 * on_pending_order() later locks the order and its card and hands them to a step, which either
 * derives a new card or deletes the order. An empty newjhh is the mark of a pending order, and
 * both steps test it again as they write. Steps signal trouble by throwing, so they belong inside
 * the transaction that on_pending_order() opens.
 */
#include "inventory/pendingorders.h"

#include "inventory/texts.h"

#include "purchasing/stockmoves.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/like.h"
#include "db/textprefix.h"
#include "shell/writes.h"

#include <stdexcept>

namespace inventory {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// A shorter number is used whole. A 15-character card gets its own number plus A; deriving from
// that new card cuts the A off again and gives B, a sibling and not a longer number.
constexpr int kFamilyPrefix = 15;
constexpr int kLastDerivedLetter = '~';

// The column must be in the result: an unknown name gives index -1, which at() does not accept.
QVariant cell(const db::QueryRows &r, int row, const char *name)
{
    return r.rows.at(row).at(int(r.columns.indexOf(QString::fromUtf8(name))));
}

shell::WriteFailure failure_of(const PendingKind &kind)
{
    return {.text = u(kind.failure), .title = u(kTitleSystem), .icon = platform::Icon::Information};
}

// The card read for rewriting: whether it is there, exactly once.
bool lock_card(db::Connection &conn, const QString &card)
{
    // No card and several cards with the number both answer false. The lock is of use only inside
    // a transaction.
    return db::query_rows(conn, QStringLiteral("select 进货号 from c_jh where 进货号 = ?") + db::dialect::lock_rows(conn.backend()),
                          {card})
               .rows.size()
           == 1;
}

// A step of the caller's transaction: a card that is not there stops it.
void move_source(db::Connection &conn, const QString &card, const purchasing::StockMove &move)
{
    // Throwing, not returning, makes the caller's earlier inserts and updates roll back too.
    if (!purchasing::move_stock(conn, card, move))
        throw std::runtime_error("source stock card gone");
}

} // namespace

QString next_derived_card_no(db::Connection &conn, const QString &source)
{
    const QString prefix = source.trimmed().left(kFamilyPrefix);
    // One below A, so that a family without derived cards starts at A. Endings below A, such as a
    // digit, do not raise it.
    int highest = 'A' - 1;
    const auto scan = [&](const QString &table, const QString &column) {
        QVariantList params;
        // prefix_condition() adds its values to params; an empty condition skips the table instead
        // of reading all of it.
        const QString range = db::prefix_condition(column, prefix, params);
        if (range.isEmpty())
            return;
        const db::QueryRows r = db::query_rows(
            conn, QStringLiteral("select %1 as n from %2 where %3").arg(column, table, range), params);
        for (const QVariantList &row : r.rows) {
            const QString n = row.at(0).toString().trimmed();
            // Counts only numbers exactly one character longer than the prefix. With prefix X, XC
            // counts as 67, while X itself and XCA are passed over.
            if (n.size() == prefix.size() + 1 && n.startsWith(prefix))
                highest = std::max(highest, int(n.back().unicode()));
        }
    };
    scan(QStringLiteral("c_jh"), QStringLiteral("进货号"));
    scan(QStringLiteral("qm_ykd"), QStringLiteral("newjhh"));
    scan(QStringLiteral("qm_jg"), QStringLiteral("newjhh"));
    // Past '~' the next character would be a control character, which the
    // trimming of stored text can cut and two numbers could then share.
    if (highest >= kLastDerivedLetter)
        return {};
    // After C (67) comes D (68).
    return prefix + QChar(char16_t(highest + 1));
}

void create_derived_card(db::Connection &conn, const DerivedCard &c)
{
    const bool transfer = c.kind == DerivedKind::Transfer;
    // A transfer copies the product from the source row in the select; processing binds six typed
    // values in its place, in the same column order.
    const QString product = transfer ? QStringLiteral("trim(产品名称), trim(产品编码), trim(规格), trim(材质), trim(颜色), trim(等级)")
                                     : QStringLiteral("?, ?, ?, ?, ?, ?");
    // The values must be added in the order of the placeholders: these four, the six product
    // values for processing, then quantity, pieces, user and source.
    QVariantList params{c.number.trimmed(), transfer ? u("移库") : u("开平"), common::iso_date(c.day),
                        c.organisation.trimmed()};
    if (!transfer)
        params << c.product.name.trimmed() << c.product.code.trimmed() << c.product.spec.trimmed()
               << c.product.grade.trimmed() << c.product.colour.trimmed() << c.product.quality.trimmed();
    // One Money value serves both the new card and the source's movement, so the two agree.
    const common::Money quantity = common::Money::fromDouble(c.quantity);
    params << quantity.toDouble() << c.pieces << c.user.trimmed() << c.source.trimmed();
    // Reads the source row and inserts its copy in one statement. A count of 0 means the source is
    // missing, and more than 1 that its number is not unique; either stops the transaction.
    const int inserted = conn.execute(
        QStringLiteral("insert into c_jh (进货号, 原进货合同, 进货方式, 输入日期, 发货日期, 供应商, 分公司, 质保书号, "
                       "产品名称, 产品编码, 规格, 材质, 颜色, 等级, 数量, 件数, 估计进价, 单位, 进货员, 产地, 生产日期) "
                       "select ?, trim(原进货合同), ?, ?, trim(发货日期), trim(供应商), ?, trim(质保书号), ") +
            product +
            QStringLiteral(", ?, ?, coalesce(估计进价, 0), trim(单位), ?, trim(产地), trim(生产日期) from c_jh where 进货号 = ?"),
        params);
    if (inserted != 1)
        throw std::runtime_error("source stock card not found");
    // Done last, once the new card exists: the quantity is added to the source's transferred or
    // processed total.
    move_source(conn, c.source.trimmed(),
               transfer ? purchasing::StockMove{.transferred = quantity} : purchasing::StockMove{.processed = quantity});
}

db::QueryRows priced_cards(db::Connection &conn, const QString &columns, const QString &order,
                           const QString &productTyped, const QString &specTyped)
{
    QVariantList params;
    QString where = QStringLiteral("标记 = 0 and 销售限价 > 0");
    QString product = db::search_text(productTyped).trimmed();
    if (product == QStringLiteral("%"))
        product.clear();
    // Each condition appends its own parameters, so product has to stay ahead of 规格 here as in the
    // SQL text. An empty box adds no condition.
    if (const QString r = db::prefix_condition(QStringLiteral("产品名称"), product, params); !r.isEmpty())
        where += QStringLiteral(" and ") + r;
    if (const QString r = db::prefix_condition(QStringLiteral("规格"), db::search_text(specTyped).trimmed(), params);
        !r.isEmpty())
        where += QStringLiteral(" and ") + r;
    return db::query_rows(conn,
                          QStringLiteral("select ") + columns + QStringLiteral(" from c_jh where ") + where +
                              QStringLiteral(" order by ") + order + QStringLiteral(", 进货号"),
                          params);
}

db::Outcome save_pending_order(db::Connection &conn, const PendingKind &kind, const QString &typedCard, double quantity,
                               const std::function<db::Outcome()> &insert)
{
    const QString card = typedCard.trimmed();
    return shell::run_write(conn, failure_of(kind), [&] {
        if (!lock_card(conn, card))
            return db::Outcome::notFound(u(kNoSuchCard), u(kTitleSystem));
        db::Outcome saved = insert();
        // The card is lowered only for an order that was really saved; a refusal from insert is
        // passed on unchanged.
        if (saved.ok())
            move_source(conn, card, {.taken = common::Money::fromDouble(quantity)});
        return saved;
    });
}

db::Outcome on_pending_order(db::Connection &conn, const PendingKind &kind, const QString &typedOrder,
                             const QString &notPending, const std::function<db::Outcome(const PendingOrder &)> &step)
{
    const QString orderNo = typedOrder.trimmed();
    if (orderNo.isEmpty())
        return db::Outcome::refused({});
    const QString title = u(kTitleSystem);
    return shell::run_write(conn, failure_of(kind), [&] {
        const db::QueryRows order = db::query_rows(
            conn,
            QStringLiteral("select jhh, jsfgs, sl, js, newjhh from %1 where %2 = ?").arg(u(kind.table), u(kind.key)) +
                db::dialect::lock_rows(conn.backend()),
            {orderNo});
        // Tested after the locked read, so the answer holds for the rest of the transaction.
        if (order.rows.size() != 1)
            return db::Outcome::refused(u(kind.gone), title);
        if (!cell(order, 0, "newjhh").isNull())
            return db::Outcome::refused(notPending, title);
        // The source number is trimmed because it is used to look up and move the card.
        const PendingOrder o{orderNo, cell(order, 0, "jhh").toString().trimmed(), cell(order, 0, "jsfgs").toString(),
                             cell(order, 0, "sl").toDouble(), cell(order, 0, "js").toDouble()};
        if (!lock_card(conn, o.source))
            return db::Outcome::notFound(u(kNoSuchCard), title);
        return step(o);
    });
}

QString derive_card(db::Connection &conn, const PendingKind &kind, const PendingOrder &order, DerivedCard card)
{
    card.source = order.source;
    card.number = next_derived_card_no(conn, order.source);
    // Leaves before the first write, so the step can refuse the order without anything to undo.
    if (card.number.isEmpty())
        return {};
    card.kind = kind.derived;
    card.organisation = order.organisation;
    card.quantity = order.quantity;
    create_derived_card(conn, card);
    // Recording the number is what ends the pending state. If the update does not hit exactly one
    // pending order, the exception also takes back the card just created.
    if (conn.execute(QStringLiteral("update %1 set newjhh = ? where %2 = ? and newjhh is null").arg(u(kind.table), u(kind.key)),
                     {card.number, order.number})
        != 1)
        throw std::runtime_error("order no longer pending");
    return card.number;
}

void delete_pending(db::Connection &conn, const PendingKind &kind, const PendingOrder &order)
{
    // A confirmed order has newjhh set and is not matched, so its quantity cannot be given back.
    if (conn.execute(QStringLiteral("delete from %1 where %2 = ? and newjhh is null").arg(u(kind.table), u(kind.key)),
                     {order.number})
        != 1)
        throw std::runtime_error("order no longer pending");
    // A negative amount reverses the move made at saving: an order of 12.5 took 12.5, and taking
    // -12.5 returns it.
    move_source(conn, order.source, {.taken = -common::Money::fromDouble(order.quantity)});
}

} // namespace inventory
