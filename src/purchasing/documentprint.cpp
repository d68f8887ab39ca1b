/*
 * Lists unprinted stock cards, marks a card as printed and stores the text of its piece weights.
 * The two writes follow one pattern: trim the number, enter shell::run_write, check that exactly
 * one card has it, then update c_jh. The weight text is built from the rows of jzb by one
 * overload, which the other feeds from the database.
 */
#include "purchasing/documentprint.h"

#include "purchasing/enginesupport.h"
#include "purchasing/texts.h"

#include "common/numbers.h"
#include "db/connection.h"
#include "db/lists/queryrows.h"
#include "db/recordset.h"
#include "shell/writes.h"

namespace purchasing {

namespace {
// True for exactly one card, so a number found twice is refused just like an unknown one.
bool single_card(db::Connection &conn, const QString &number)
{
    return conn.scalar(QStringLiteral("select count(*) from c_jh where 进货号=?"), {number}).toInt() == 1;
}

// A failure says the database's words, as these windows always did; a full
// disk is said the shared way.
const shell::WriteFailure kMarkFailure{.text = QStringLiteral("%1")};
} // namespace

QString print_document_key(PrintDocument kind)
{
    return kind == PrintDocument::Order ? QStringLiteral("cgDH") : QStringLiteral("RKDH");
}

QStringList unprinted_numbers(db::Connection &conn, PrintDocument kind)
{
    return trimmed_texts(conn, kind == PrintDocument::Order
                                   ? QStringLiteral("select 进货号 from v_c_jh_rk where 打印=0 order by 进货号")
                                   : QStringLiteral("select 进货号 from v_c_jh_rk where 打印=0 and 入库数量>0 order by 进货号"));
}

db::Outcome mark_printed(db::Connection &conn, const QString &numberText)
{
    const QString number = trim_spaces(numberText);
    return shell::run_write(conn, kMarkFailure, [&] {
        // The count comes before the update because an update by number would change two cards
        // with the same number, and would pass silently over none.
        if (!single_card(conn, number))
            return db::Outcome::notFound({});
        conn.execute(QStringLiteral("update c_jh set 打印=1 where 进货号=?"), {number});
        return db::Outcome::done();
    });
}

QString piece_weight_text(db::Connection &conn, const QString &number)
{
    return piece_weight_text(
        db::query_rows(conn, QStringLiteral("select 件重 from jzb where 入库单号=? order by ID"), {number}));
}

QString piece_weight_text(const db::QueryRows &pieces)
{
    const qsizetype column = pieces.columns.indexOf(QStringLiteral("件重"));
    QString text;
    for (const QVariantList &row : pieces.rows) {
        // A null weight adds its slash and nothing else, so the later weights keep their position:
        // weights a, null and c give "/a//c".
        const QVariant w = row.value(column);
        text += QLatin1Char('/') + (w.isNull() ? QString() : common::plain_number(w.toDouble()));
    }
    return text;
}

db::Outcome store_piece_weights(db::Connection &conn, const QString &numberText)
{
    const QString number = trim_spaces(numberText);
    return shell::run_write(conn, kMarkFailure, [&] {
        if (!single_card(conn, number))
            return db::Outcome::notFound({});
        // The text is rebuilt from the pieces on each call and replaces the old one, so a card
        // whose pieces are gone loses its former text.
        conn.execute(QStringLiteral("update c_jh set 件重=? where 进货号=?"), {piece_weight_text(conn, number), number});
        return db::Outcome::done();
    });
}

} // namespace purchasing
