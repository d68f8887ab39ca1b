/*
 * Builds the card and value lists with their totals, and rewrites the 件重 text of cards from their
 * unsold pieces. Both lists and their totals take their conditions from filter(), so a total
 * covers the same selection as its list. The two refresh functions differ only in where the card
 * numbers come from; both run store_piece_weights inside one run_write transaction.
 */
#include "inventory/stockcards.h"

#include "inventory/texts.h"

#include "common/numbers.h"
#include "db/connection.h"
#include "db/like.h"
#include "db/lists/moneytotals.h"
#include "db/statement.h"
#include "db/textprefix.h"
#include "shell/writes.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace inventory {

namespace {

// The conditions both lists share, after "where".
QString filter(const QString &codeTyped, const QString &specTyped, QVariantList &params)
{
    // Each condition adds its values to params as its text is appended, so the code's values
    // precede those of 规格. A new condition must keep text and values in step.
    QString where = QStringLiteral("标记 = 0 and 入库日期 is not null");
    const QString code = db::search_text(codeTyped).trimmed();
    // like 'code%' never matches a card without a code.
    where += code.isEmpty() ? QStringLiteral(" and 产品编码 is not null")
                            : QStringLiteral(" and ") + db::prefix_condition(QStringLiteral("产品编码"), code, params);
    // Tests the box untrimmed on purpose: an empty box adds no condition, while one holding blanks
    // gets here and asks for any 规格 that is not null.
    if (!specTyped.isEmpty()) {
        const QString spec = db::search_text(specTyped).trimmed();
        where += spec.isEmpty() ? QStringLiteral(" and 规格 is not null")
                                : QStringLiteral(" and ") + db::prefix_condition(QStringLiteral("规格"), spec, params);
    }
    return where;
}

// Nulls first on both databases (PostgreSQL would put them last); the
// expressions are those of the index that gives the order.
const QList<db::OrderKey> kOrder = db::ascending(
    {QStringLiteral("coalesce(产品名称, '')"), QStringLiteral("coalesce(规格, '')"), QStringLiteral("进货号")});

// Both column strings end before the where clause. The view and the table must each offer the
// columns named in filter() and kOrder, even those not selected.
const QString kCardColumns = QStringLiteral("select 进货号, 仓库, 产地, 产品名称, 规格, 材质, 颜色, 当前库存, 件重 from v_kc_hbj");
const QString kValueColumns = QStringLiteral("select 进货号, 仓库, 产地, 产品名称, 规格, 材质, 颜色, 当前库存, "
                                             "估计进价 * 当前库存 as 库存金额, 件重 from c_jh");

// Shared by the piece list and the weight text, so both count the same pieces as unsold. The null
// test is needed because a comparison with '' is not true for null.
const QString kUnsold = QStringLiteral("(调拨单号 is null or 调拨单号 = '')");

} // namespace

db::QueryRows stock_card_list(db::Connection &conn, const QString &codeTyped, const QString &specTyped)
{
    return db::list_rows(conn, stock_list_query(StockList::Cards, codeTyped, specTyped));
}

db::QueryRows stock_value_list(db::Connection &conn, const QString &codeTyped, const QString &specTyped)
{
    return db::list_rows(conn, stock_list_query(StockList::Values, codeTyped, specTyped));
}

db::ListQuery stock_list_query(StockList list, const QString &codeTyped, const QString &specTyped)
{
    QVariantList params;
    const QString where = filter(codeTyped, specTyped, params);
    // The order is kept apart from the select, so the select can also be wrapped in a subquery, as
    // refresh_listed_piece_weights does.
    return {.select = (list == StockList::Values ? kValueColumns : kCardColumns) + QStringLiteral(" where ") + where,
            .order = kOrder,
            .params = params};
}

db::QueryRows stock_list_totals(db::Connection &conn, StockList list, const QString &codeTyped,
                                const QString &specTyped)
{
    QVariantList params;
    const QString where = filter(codeTyped, specTyped, params);
    // The amount is computed in a subquery so that it can be summed under its name 库存金额, like a
    // stored column.
    const QString from = list == StockList::Values
                             ? QString(QStringLiteral(" from (select 当前库存, 估计进价 * 当前库存 as 库存金额 from c_jh where ")
                                       + where + QStringLiteral(") listed"))
                             : QString(QStringLiteral(" from v_kc_hbj where ") + where);
    return db::unit_totals(conn, from,
                           list == StockList::Values ? QStringList{QStringLiteral("当前库存"), QStringLiteral("库存金额")}
                                                     : QStringList{QStringLiteral("当前库存")},
                           params);
}

db::QueryRows product_stock_cards(db::Connection &conn, const QString &productCode)
{
    return db::query_rows(conn,
                          QStringLiteral("select 进货号, 仓库, 产地, 产品名称, 规格, 材质, 颜色, 当前库存, 件重 "
                                         "from c_jh where 标记 = 0 and 产品编码 = ? order by 进货号"),
                          {productCode.trimmed()});
}

QStringList unsold_pieces(db::Connection &conn, const QString &card)
{
    const db::QueryRows r = db::query_rows(
        conn, QStringLiteral("select id as piece, 件重 from jzb where 入库单号 = ? and ") + kUnsold + QStringLiteral(" order by id"),
        {card.trimmed()});
    // The index is looked up under the alias given in the select, so the two must be changed
    // together.
    const int id = int(r.columns.indexOf(QStringLiteral("piece")));
    const int weight = int(r.columns.indexOf(QStringLiteral("件重")));
    QStringList pieces;
    for (const QVariantList &row : r.rows)
        pieces << row.at(id).toString().trimmed() + QLatin1Char('>') + common::plain_number(row.at(weight).toDouble());
    return pieces;
}

QString piece_weight_text(const QList<double> &weights)
{
    // Each weight brings its own slash, so 1.5 and 2.25 give /1.5/2.25 with a leading slash.
    QString text;
    for (double w : weights)
        text += QLatin1Char('/') + common::plain_number(w);
    return text;
}

namespace {

// Inside the caller's transaction.
db::Outcome store_piece_weights(db::Connection &conn, const QStringList &cards, const std::function<void(int)> &progress)
{
    // The order by id fixes the sequence of the weights in the text, the same one unsold_pieces
    // uses.
    const QString pieces =
        QStringLiteral("select 件重 from jzb where 入库单号 = ? and ") + kUnsold + QStringLiteral(" order by id");
    const QString store = QStringLiteral("update c_jh set 件重 = ? where 进货号 = ?");
    int done = 0;
    QList<double> weights;
    for (const QString &typed : cards) {
        // The trimmed number serves both the read and the update, so the weights go back to the
        // card they were read for.
        const QString card = typed.trimmed();
        // The list is reused between cards; without clearing, a card would also get the weights of
        // those before it.
        weights.clear();
        {
            // The inner block ends the read statement before the update runs on the same
            // connection.
            db::Statement read(conn, pieces);
            read.run({card});
            QSqlQuery &q = read.query();
            const int weight = q.record().indexOf(QStringLiteral("件重"));
            while (q.next())
                weights << q.value(weight).toDouble();
        }
        // A card without unsold pieces is still updated, to an empty text, so old weights do not
        // linger. The row count therefore shows whether the card exists, not whether it has
        // pieces.
        if (conn.execute(store, {piece_weight_text(weights), card}) != 1)
            return db::Outcome::notFound(QString::fromUtf8(kCardGone).arg(card), QString::fromUtf8(kTitlePrompt));
        if (progress)
            progress(++done);
    }
    return db::Outcome::done();
}

} // namespace

db::Outcome refresh_piece_weights(db::Connection &conn, const QStringList &cards,
                                  const std::function<void(int)> &progress)
{
    // The outcome of the callback is passed on as it is, so a missing card is reported by its
    // number and not with the general failure text.
    return shell::run_write(conn, {.text = QString::fromUtf8(kPieceWeightsFailed)},
                            [&] { return store_piece_weights(conn, cards, progress); });
}

db::Outcome refresh_listed_piece_weights(db::Connection &conn, const db::ListQuery &list,
                                         const std::function<void(int, int)> &progress)
{
    return shell::run_write(conn, {.text = QString::fromUtf8(kPieceWeightsFailed)}, [&] {
        // Wraps the list's own select with its own parameters, so the select must offer a column
        // 进货号. The list's order is not applied, as it does not matter for the update.
        const db::QueryRows listed = db::query_rows(
            conn, QStringLiteral("select 进货号 from (") + list.select + QStringLiteral(") listed"), list.params);
        // All numbers are collected before the first update, which also gives the total for the
        // progress calls.
        QStringList cards;
        for (const QVariantList &row : listed.rows)
            cards << row.value(0).toString();
        // Adapts the one-argument progress to the caller's two-argument one; an empty list ends as
        // done without a call.
        return store_piece_weights(conn, cards, [&](int done) {
            if (progress)
                progress(done, int(cards.size()));
        });
    });
}

} // namespace inventory
