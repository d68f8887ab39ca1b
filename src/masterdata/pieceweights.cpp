/*
 * Keeps the pieces of a received lot in jzb: listing them with their total, adding, reweighing and
 * deleting them, and writing their sales numbers. A write that brings in a weight first reads the
 * lot's other weights and tests the resulting total, so that load_pieces can still show a sum
 * afterwards. These reads, the tests and the statement run inside one run_write call. The lot
 * reaches the window through the shared currentDocKey, which is emptied when the window closes.
 */
#include "masterdata/pieceweights.h"

#include "common/numbers.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "db/recordset.h"
#include "db/transaction.h"
#include "shell/appstate.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

#include <cmath>
#include <stdexcept>

namespace masterdata {

namespace {

// The number a box's text begins with, as a row number; a fraction stays a
// fraction and so finds no row.
// A typed piece number that no row can have (a fraction, beyond the integer
// column) is said to be gone before any SQL.
QVariant id_value(const QString &text)
{
    // A null QVariant stands for text that gives no integer key; callers test isNull before they
    // bind the value.
    const std::optional<qint32> key = common::integer_key(text);
    return key ? QVariant(*key) : QVariant();
}

db::Outcome tell(const QString &text)
{
    return db::Outcome::refused(text, QString::fromUtf8(kPieceTitle), platform::Icon::Information);
}

// Recorded under the window's caption: these writes have no audit event of their own.
const shell::WriteFailure kFailure{QStringLiteral("%1"), QString::fromUtf8(kPieceTitle), platform::Icon::Critical,
                                   QStringLiteral("件重维护")};

db::Outcome modified()
{
    return db::Outcome::done(QString::fromUtf8(kPieceModified), {}, platform::Icon::Information);
}

std::optional<common::Money> fitting_total(const std::vector<double> &weights)
{
    // Turns the overflow thrown while summing into an empty result. load_pieces can then still
    // return the pieces without a total, and the writers can refuse the weight.
    try {
        return piece_total(weights);
    } catch (const std::overflow_error &) {
        return std::nullopt;
    }
}

// The weight must fit its column, and the lot's total the window's sum.
db::Outcome check_weights(const std::vector<double> &weights)
{
    // Only the last weight is checked against the column, so callers must append the new weight at
    // the end. An empty list is checked as 0.0 because back() needs at least one element.
    const QString bad = common::out_of_range_text({{QStringLiteral("件重"), weights.empty() ? 0.0 : weights.back()}});
    if (!bad.isEmpty() || !fitting_total(weights))
        return shell::unstorable(QString::fromUtf8(kPieceOutOfRange));
    return db::Outcome::done();
}

// The weights of the lot's pieces, leaving out one piece (0: none).
std::vector<double> lot_weights(db::Connection &conn, const QString &lot, const QVariant &exceptId = 0)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select 件重 from jzb where 入库单号=? and id<>?"), conn, db::Recordset::Lock::ReadOnly,
            {lot, exceptId});
    std::vector<double> weights;
    for (; !rs.eof(); rs.moveNext())
        weights.push_back(rs.number(QStringLiteral("件重")));
    rs.close();
    return weights;
}

} // namespace

QString piece_window_lot()
{
    return shell::app().currentDocKey.trimmed();
}

void close_piece_window()
{
    shell::app().currentDocKey.clear();
}

// Pieces 1 to 26 get a to z and 27 to 30 get {, |, } and ~; piece 31 gets the text 31.
QString piece_letter(int n)
{
    // Past "~" come a control character and code-page letters: digits read better.
    if (n >= 1 && n <= 30)
        return QString(QChar(96 + n));
    return QString::number(n);
}

// Each weight is rounded before it is added, not the sum afterwards: two pieces of 0.03125 count
// as 0.0312 each and give 0.0624, not 0.0625. Code that cannot let an overflow_error through goes
// by way of fitting_total.
common::Money piece_total(const std::vector<double> &weights)
{
    common::Money total;
    for (double w : weights)
        total += common::Money::fromDouble(common::round_to(w, 4, common::Rounding::HalfEven));
    return total;
}

PieceList load_pieces(db::Connection &conn, const QString &lotText)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select id, 件号, 件重, 调拨单号 from jzb where 入库单号=? order by id"), conn,
            db::Recordset::Lock::ReadOnly, {lotText.trimmed()});
    PieceList list;
    std::vector<double> weights;
    for (; !rs.eof(); rs.moveNext()) {
        list.pieces.push_back({rs.value(0).toLongLong(), rs.text(QStringLiteral("件号")), rs.number(QStringLiteral("件重")),
                               rs.text(QStringLiteral("调拨单号"))});
        weights.push_back(list.pieces.back().weight);
    }
    rs.close();
    list.total = fitting_total(weights);
    return list;
}

namespace {

// Inside a write: the next piece of the lot, lettered by count.
db::Outcome insert_piece(db::Connection &conn, const QString &lot, std::vector<double> weights, double weight)
{
    // The count is taken before the new weight is appended, so a lot with three pieces gives n = 4
    // and the letter d. The vector is passed by value, which leaves the caller's list unchanged.
    const int n = int(weights.size()) + 1;
    // A total the window cannot show would make the lot unreadable.
    weights.push_back(weight);
    if (db::Outcome refused = check_weights(weights); !refused.ok())
        return refused;
    conn.execute(QStringLiteral("insert into jzb (入库单号, 件号, 件重) values (?, ?, ?)"), {lot, piece_letter(n), weight});
    return db::Outcome::done();
}

} // namespace

db::Outcome add_piece(db::Connection &conn, const QString &lotText, const QString &weightText)
{
    if (lotText.isEmpty() || weightText.isEmpty())
        return db::Outcome::refused({});
    const QString lot = lotText.trimmed();
    return shell::run_write(conn, kFailure, [&] {
        return insert_piece(conn, lot, lot_weights(conn, lot), common::leading_number(weightText));
    });
}

db::QueryRows lot_piece_rows(db::Connection &conn, const QString &lot)
{
    return db::query_rows(conn, QStringLiteral("select * from jzb where 入库单号=? order by id"), {lot});
}

db::Outcome add_piece_within_received(db::Connection &conn, const QString &lot, const QString &weightText)
{
    if (lot.isEmpty() || weightText.isEmpty())
        return db::Outcome::refused({});
    // Filled inside the write and attached to the outcome after it, so the window gets the total
    // for a refused piece as well as for an added one. It stays null when the write ends before
    // the total is known.
    QVariant sum;
    db::Outcome r = shell::run_write(conn, kFailure, [&] {
        const QVariant received = conn.scalar(QStringLiteral("select 入库数量 from c_jh where 进货号=?"), {lot});
        if (received.isNull())
            return db::Outcome::refused({});
        const std::vector<double> weights = lot_weights(conn, lot);
        const double weight = common::leading_number(weightText);
        // Two totals are needed: the listed pieces alone for the comparison with the received
        // quantity, and the same pieces plus the new weight for the value reported.
        std::optional<common::Money> listed = fitting_total(weights);
        std::vector<double> all = weights;
        all.push_back(weight);
        const std::optional<common::Money> total = fitting_total(all);
        if (!listed || !total)
            return shell::unstorable(QString::fromUtf8(kPieceOutOfRange));
        sum = total->toPlainText();
        // The new weight takes no part in this comparison. With 10 received, 9.8 listed gives 10.3
        // and the piece is refused; 9.5 listed gives exactly 10, which does not exceed it, and the
        // piece goes on to insert_piece.
        if (*listed + common::Money::fromDouble(0.5) > common::Money::fromDouble(received.toDouble()))
            return tell(QString::fromUtf8(kPieceOverReceived));
        return insert_piece(conn, lot, weights, weight);
    });
    if (!sum.isNull())
        r.with(sum);
    return r;
}

db::Outcome modify_piece(db::Connection &conn, const QString &idText, const QString &weightText)
{
    if (idText.isEmpty() || weightText.isEmpty())
        return db::Outcome::refused({});
    const QVariant id = id_value(idText);
    if (id.isNull())
        return db::Outcome::notFound(QString::fromUtf8(kPieceGone).arg(idText.trimmed()),
                                     QString::fromUtf8(kPieceTitle), platform::Icon::Information);
    return shell::run_write(conn, kFailure, [&] {
        const double weight = common::leading_number(weightText);
        db::Recordset rs;
        // The caller knows only the piece's number, so its lot is looked up here; the lot is
        // needed to test the new total.
        rs.open(QStringLiteral("select 入库单号 from jzb where id=?"), conn, db::Recordset::Lock::ReadOnly, {id});
        const bool found = !rs.eof();
        const QString lot = found ? rs.text(QStringLiteral("入库单号")) : QString();
        rs.close();
        if (!found)
            return db::Outcome::notFound(QString::fromUtf8(kPieceGone).arg(idText.trimmed()),
                                         QString::fromUtf8(kPieceTitle), platform::Icon::Information);
        // The piece's own stored weight is left out so that it is not counted beside its
        // replacement: in a lot of 5 and 7, changing 7 to 9 is tested as 14, not 21.
        std::vector<double> weights = lot_weights(conn, lot, id);
        weights.push_back(weight);
        if (db::Outcome refused = check_weights(weights); !refused.ok())
            return refused;
        conn.execute(QStringLiteral("update jzb set 件重=? where id=?"), {weight, id});
        return modified();
    });
}

db::Outcome delete_piece(db::Connection &conn, const QString &idText, const QString &weightText)
{
    // The weight box only has to be filled; the piece is found by its number alone.
    if (idText.isEmpty() || weightText.isEmpty())
        return db::Outcome::refused({});
    const QVariant id = id_value(idText);
    if (id.isNull())
        return db::Outcome::notFound(QString::fromUtf8(kPieceGoneDelete).arg(idText.trimmed()),
                                     QString::fromUtf8(kPieceTitle), platform::Icon::Information);
    return shell::run_write(conn, kFailure, [&] {
        // A sold piece's weight is part of its sales line; deleting it would
        // leave the note pointing at nothing.
        if (conn.scalar(QStringLiteral("select count(*) from jzb where id=? and 调拨单号<>''"), {id}).toInt() > 0)
            return tell(QString::fromUtf8(kPieceSold));
        // A missing piece also passes the sold check above, since it counts 0 there, so the number
        // of deleted rows is what shows that it is gone.
        if (conn.execute(QStringLiteral("delete from jzb where id=?"), {id}) == 0)
            return db::Outcome::notFound(QString::fromUtf8(kPieceGoneDelete).arg(idText.trimmed()),
                                         QString::fromUtf8(kPieceTitle), platform::Icon::Information);
        return db::Outcome::done(QString::fromUtf8(kPieceDeleted), {}, platform::Icon::Information);
    });
}

db::Outcome write_sales_numbers(db::Connection &conn, const std::vector<SalesNoCell> &rows)
{
    if (rows.empty())
        return db::Outcome::refused({});
    return shell::run_write(conn, kFailure, [&] {
        // The loop stays inside one run_write call because the rows succeed or fail together: the
        // first row without a usable number or a matching piece ends it with NotFound, and the
        // rows before it must not remain written. An empty sales number is stored as an empty
        // string, which the sold check in delete_piece does not count.
        for (const SalesNoCell &r : rows) {
            const QVariant id = id_value(r.idText);
            if (id.isNull()
                || conn.execute(QStringLiteral("update jzb set 调拨单号=? where id=?"), {r.salesNoText.trimmed(), id})
                       == 0)
                return db::Outcome::notFound(QString::fromUtf8(kPieceGone).arg(r.idText.trimmed()),
                                             QString::fromUtf8(kPieceTitle), platform::Icon::Information);
        }
        return modified();
    });
}

} // namespace masterdata
