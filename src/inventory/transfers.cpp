#include "inventory/transfers.h"

#include "inventory/texts.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/like.h"
#include "db/textprefix.h"
#include "shell/counters.h"
#include "shell/writes.h"

#include <functional>
#include <stdexcept>

namespace inventory {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

constexpr int kFamilyPrefix = 15;

QVariant cell(const db::QueryRows &r, int row, const char *name)
{
    return r.rows.at(row).at(int(r.columns.indexOf(u(name))));
}

shell::WriteFailure transfer_failure()
{
    return {.text = u(kTransferFailed), .title = u(kTitleSystem), .icon = platform::Icon::Information};
}

} // namespace

QString next_derived_card_no(db::Connection &conn, const QString &source)
{
    const QString prefix = source.trimmed().left(kFamilyPrefix);
    int highest = 'A' - 1;
    const auto scan = [&](const QString &table, const QString &column) {
        QVariantList params;
        const QString range = db::prefix_condition(column, prefix, params);
        if (range.isEmpty())
            return;
        const db::QueryRows r = db::query_rows(
            conn, QStringLiteral("select %1 as n from %2 where %3").arg(column, table, range), params);
        for (const QVariantList &row : r.rows) {
            const QString n = row.at(0).toString().trimmed();
            if (n.size() == prefix.size() + 1 && n.startsWith(prefix))
                highest = std::max(highest, int(n.back().unicode()));
        }
    };
    scan(QStringLiteral("c_jh"), QStringLiteral("进货号"));
    scan(QStringLiteral("qm_ykd"), QStringLiteral("newjhh"));
    scan(QStringLiteral("qm_jg"), QStringLiteral("newjhh"));
    return prefix + QChar(char16_t(highest + 1));
}

void create_derived_card(db::Connection &conn, const DerivedCard &c)
{
    const bool transfer = c.kind == DerivedKind::Transfer;
    const QString product = transfer ? QStringLiteral("trim(产品名称), trim(产品编码), trim(规格), trim(材质), trim(颜色), trim(等级)")
                                     : QStringLiteral("?, ?, ?, ?, ?, ?");
    QVariantList params{c.number.trimmed(), transfer ? u("移库") : u("开平"), common::iso_date(c.day),
                        c.organisation.trimmed()};
    if (!transfer)
        params << c.product.name.trimmed() << c.product.code.trimmed() << c.product.spec.trimmed()
               << c.product.grade.trimmed() << c.product.colour.trimmed() << c.product.quality.trimmed();
    params << common::round_to(c.quantity, 4, common::Rounding::HalfAwayFromZero) << c.pieces << c.user.trimmed()
           << c.source.trimmed();
    const int inserted = conn.execute(
        QStringLiteral("insert into c_jh (进货号, 原进货合同, 进货方式, 输入日期, 发货日期, 供应商, 分公司, 质保书号, "
                       "产品名称, 产品编码, 规格, 材质, 颜色, 等级, 数量, 件数, 估计进价, 单位, 进货员, 产地, 生产日期) "
                       "select ?, trim(原进货合同), ?, ?, trim(发货日期), trim(供应商), ?, trim(质保书号), ") +
            product +
            QStringLiteral(", ?, ?, coalesce(估计进价, 0), trim(单位), ?, trim(产地), trim(生产日期) from c_jh where 进货号 = ?"),
        params);
    if (inserted != 1)
        throw std::runtime_error("source stock card not found");
    const QString column = transfer ? QStringLiteral("移库数") : QStringLiteral("开平数");
    if (conn.execute(QStringLiteral("update c_jh set %1 = coalesce(%1, 0) + ? where 进货号 = ?").arg(column),
                     {c.quantity, c.source.trimmed()})
        != 1)
        throw std::runtime_error("source stock card not found");
}

db::QueryRows transfer_cards(db::Connection &conn, const QString &productTyped, const QString &specTyped)
{
    QVariantList params;
    QString where = QStringLiteral("标记 = 0 and 销售限价 > 0");
    QString product = db::search_text(productTyped).trimmed();
    if (product == QStringLiteral("%"))
        product.clear();
    if (const QString r = db::prefix_condition(QStringLiteral("产品名称"), product, params); !r.isEmpty())
        where += QStringLiteral(" and ") + r;
    if (const QString r = db::prefix_condition(QStringLiteral("规格"), db::search_text(specTyped).trimmed(), params);
        !r.isEmpty())
        where += QStringLiteral(" and ") + r;
    return db::query_rows(conn,
                          QStringLiteral("select 进货号, 质保书号, 产品名称, 产品编码, 规格, 材质, 颜色, 当前库存, 销售限价, 产地, "
                                         "库位编号, 入库日期 from c_jh where ") +
                              where + QStringLiteral(" order by 规格, 材质, 入库日期, 进货号"),
                          params);
}

db::QueryRows orders_of_card(db::Connection &conn, const QString &card)
{
    return db::query_rows(conn,
                          QStringLiteral("select ykdh as 移库单号, jhh as 进货号, jsfgs as 接收分公司, cp as 产品, gg as 规格, "
                                         "cz as 材质, ys as 颜色, dj as 等级, sl as 数量, js as 件数 from qm_ykd "
                                         "where jhh = ? order by ykdh"),
                          {card.trimmed()});
}

db::QueryRows pending_transfers(db::Connection &conn)
{
    return db::query_rows(conn, QStringLiteral("select ykdh as 移库单号, jhh as 进货号, jsfgs as 部门, cp as 产品, gg as 规格, "
                                               "cz as 材质, dj as 等级, sl as 数量 from qm_ykd where newjhh is null "
                                               "order by ykdh"));
}

db::Outcome save_transfer(db::Connection &conn, const TransferOrder &o)
{
    const QString title = u(kTitleSystem);
    for (const QString *box : {&o.product, &o.spec, &o.grade, &o.card, &o.quantity, &o.colour})
        if (box->trimmed().isEmpty())
            return db::Outcome::refused(u(kEmptyFields), title);
    if (o.organisation.trimmed().isEmpty())
        return db::Outcome::refused({});
    const double quantity = common::leading_number(o.quantity.trimmed());
    if (!(quantity > 0))
        return db::Outcome::refused(u(kQuantityNotPositive), title);
    if (const QString tooBig = common::out_of_range_text({{QStringLiteral("移库数量"), quantity}}); !tooBig.isEmpty())
        return db::Outcome::refused(tooBig, title);
    const QString card = o.card.trimmed();
    return shell::run_write(conn, transfer_failure(), [&] {
        const db::QueryRows source = db::query_rows(
            conn, QStringLiteral("select 等级 from c_jh where 进货号 = ?") + db::dialect::lock_rows(conn.backend()), {card});
        if (source.rows.size() != 1)
            return db::Outcome::notFound(u(kNoSuchCard), title);
        const QString number = QStringLiteral("YK") + o.orgCode.trimmed() + shell::next_transfer_no(o.orgCode.trimmed(), conn).trimmed();
        if (conn.execute(QStringLiteral("insert into qm_ykd (ykdh, jhh, jsfgs, cp, gg, cz, ys, dj, sl) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         {number, card, o.organisation.trimmed(), o.product.trimmed(), o.spec.trimmed(), o.grade.trimmed(),
                          o.colour.trimmed(), cell(source, 0, "等级").toString().trimmed(), quantity})
            != 1)
            throw std::runtime_error("qm_ykd: no row inserted");
        if (conn.execute(QStringLiteral("update c_jh set 当前库存 = coalesce(当前库存, 0) - ? where 进货号 = ?"), {quantity, card}) != 1)
            throw std::runtime_error("source stock card gone");
        return db::Outcome::done(u(kTransferSaved), title).with(number);
    });
}

namespace {

struct PendingOrder {
    QString number, source, organisation;
    double quantity = 0;
};

// Runs `step` on a pending order whose source card exists, both locked, in
// one transaction; an order confirmed or deleted meanwhile is refused, a
// missing card fails the whole operation.
db::Outcome on_pending_order(db::Connection &conn, const QString &typedOrder,
                             const std::function<db::Outcome(const PendingOrder &)> &step)
{
    const QString orderNo = typedOrder.trimmed();
    if (orderNo.isEmpty())
        return db::Outcome::refused({});
    return shell::run_write(conn, transfer_failure(), [&] {
        const db::QueryRows order = db::query_rows(
            conn, QStringLiteral("select jhh, jsfgs, sl from qm_ykd where ykdh = ? and newjhh is null") + db::dialect::lock_rows(conn.backend()),
            {orderNo});
        if (order.rows.size() != 1)
            return db::Outcome::refused(u(kTransferNotPending), u(kTitleSystem));
        const PendingOrder o{orderNo, cell(order, 0, "jhh").toString().trimmed(), cell(order, 0, "jsfgs").toString(),
                             cell(order, 0, "sl").toDouble()};
        if (db::query_rows(conn, QStringLiteral("select 进货号 from c_jh where 进货号 = ?") + db::dialect::lock_rows(conn.backend()),
                           {o.source})
                .rows.size()
            != 1)
            return db::Outcome::notFound(u(kNoSuchCard), u(kTitleSystem));
        return step(o);
    });
}

} // namespace

db::Outcome confirm_transfer(db::Connection &conn, const QString &orderNo, const QString &piecesTyped,
                             const QString &user, const QDate &day)
{
    return on_pending_order(conn, orderNo, [&](const PendingOrder &o) {
        const QString number = next_derived_card_no(conn, o.source);
        create_derived_card(conn, {.source = o.source,
                                   .number = number,
                                   .kind = DerivedKind::Transfer,
                                   .organisation = o.organisation,
                                   .quantity = o.quantity,
                                   .pieces = common::leading_number(piecesTyped.trimmed()),
                                   .user = user,
                                   .day = day});
        if (conn.execute(QStringLiteral("update qm_ykd set newjhh = ? where ykdh = ? and newjhh is null"), {number, o.number}) != 1)
            throw std::runtime_error("qm_ykd: order no longer pending");
        return db::Outcome::done(u(kTransferConfirmed), u(kTitleSystem)).with(number);
    });
}

db::Outcome delete_transfer(db::Connection &conn, const QString &orderNo)
{
    return on_pending_order(conn, orderNo, [&](const PendingOrder &o) {
        if (conn.execute(QStringLiteral("delete from qm_ykd where ykdh = ? and newjhh is null"), {o.number}) != 1)
            throw std::runtime_error("qm_ykd: order no longer pending");
        if (conn.execute(QStringLiteral("update c_jh set 当前库存 = coalesce(当前库存, 0) + ? where 进货号 = ?"), {o.quantity, o.source})
            != 1)
            throw std::runtime_error("source stock card gone");
        return db::Outcome::done(u(kTransferDeleted), u(kTitleSystem));
    });
}

} // namespace inventory
