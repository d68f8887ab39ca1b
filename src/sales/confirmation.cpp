/*
 * Lists sales lines that wait for confirmation and confirms one of them. The lists differ in the
 * condition handed to note_list, where an empty 报表日期 marks a line as unconfirmed. confirm_line
 * checks the typed figures first, then locks the line, stores the figures, moves the stock card
 * and re-costs it inside one run_write call.
 */
#include "sales/confirmation.h"

#include "sales/saleslines.h"
#include "sales/texts.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "common/storable.h"
#include "db/connection.h"
#include "purchasing/texts.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

namespace sales {

using purchasing::trim_spaces;

db::ListQuery unconfirmed_list()
{
    return note_list(QStringLiteral("报表日期 is null"));
}

db::QueryRows unconfirmed_lines(db::Connection &conn)
{
    return db::list_rows(conn, unconfirmed_list());
}

db::ListQuery confirmation_list(const QString &noteText)
{
    const QString note = trim_spaces(noteText);
    // A typed note is looked up whatever its state, so lines already confirmed show too and can be
    // confirmed again.
    if (!note.isEmpty())
        return note_list(QStringLiteral("销售调拨单号=?"), {note});
    return note_list(QStringLiteral("报表日期 is null and 打印=1"));
}

db::QueryRows confirmation_query(db::Connection &conn, const QString &noteText)
{
    return db::list_rows(conn, confirmation_list(noteText));
}

ConfirmResult confirm_line(db::Connection &conn, const Delivery &d, const QDate &date,
                           const purchasing::CostProgress &progress)
{
    if (trim_spaces(d.noteQuantity).isEmpty() || trim_spaces(d.delivered).isEmpty())
        return {db::Outcome::refused({}), {}};
    const double delivered = common::typed_quantity(d.delivered);
    const double pieces = common::typed_quantity(d.pieces);
    const double freight = common::leading_number(d.freight);
    const double crane = common::leading_number(d.crane);
    // Figures that cannot be stored are turned away here, before a transaction is opened or a row
    // locked.
    if (const QString bad = common::out_of_range_text({{QStringLiteral("实发数量"), delivered},
                                                       {QStringLiteral("实发件数"), pieces},
                                                       {QStringLiteral("运费"), freight},
                                                       {QStringLiteral("吊费"), crane}});
        !bad.isEmpty())
        return {shell::unstorable(bad), {}};

    const QString note = trim_spaces(d.note);
    // A line number that is no integer gets the same answer as one that does not exist.
    const std::optional<qint32> lineNumber = common::integer_key(d.lineNo);
    if (!lineNumber)
        return {db::Outcome::notFound(u(kConfirmLineMissing).arg(note, trim_spaces(d.lineNo))), {}};
    const shell::LoginContext &login = shell::app().login;
    const shell::WriteFailure failure{QStringLiteral("%1"), {}, platform::Icon::Information, u(kLogConfirm)};
    // Declared outside the lambda so that the costing result outlives the transaction and can be
    // returned with the outcome.
    purchasing::CostRun cost;
    db::Outcome outcome = shell::run_write(conn, failure, [&] {
        const QVector<StoredLine> found =
            lock_lines(conn, QStringLiteral("销售调拨单号=? and 分录id=?"), {note, *lineNumber});
        // Note and line number must name exactly one row; none or several end here, before the
        // first write.
        if (found.size() != 1)
            return db::Outcome::notFound(u(kConfirmLineMissing).arg(note, trim_spaces(d.lineNo)));
        const StoredLine &line = found.first();
        if (line.voided)
            return db::Outcome::refused(u(kConfirmVoided).arg(line.key));
        if (line.settled)
            return db::Outcome::refused(u(kConfirmSettled).arg(line.key));

        const common::Money now = common::Money::fromDouble(delivered);
        // Stays null when the line has no price, so 总金额 is stored as null and not as 0.
        QVariant amount;
        if (!line.price.isNull()) {
            // The stored price times the delivered quantity may leave what Money holds.
            const std::optional<common::Money> a = common::storable_product(line.price.toDouble(), delivered);
            // A product that cannot be held is passed on as kStorableBound, which this check has
            // to reject, because a is dereferenced right after it.
            if (const QString bad = common::out_of_range_text(
                    {{QStringLiteral("总金额"), a ? a->toDouble() : common::kStorableBound}});
                !bad.isEmpty())
                return shell::unstorable(bad);
            amount = a->toDouble();
        }
        conn.execute(QStringLiteral("update c_xs set 实发数量=?, 实发件数=?, 运费=?, 吊费=?, 总金额=?, 报表日期=?, "
                                    "传送标记=0 where 销售调单=?"),
                     {delivered, pieces, freight, crane, amount, common::iso_date(date), line.key});
        shell::write_log(conn, u(kLogConfirm), login.userName + QLatin1Char('/') + line.note + QString::number(line.lineNo),
                         0);
        // Back what the line had taken, before the new figures are taken.
        const common::Money previousPieces = common::Money::fromDouble(line.pieces.toDouble());
        // With 10 taken before and 9.5 delivered now, the card is moved by -0.5; with 4 pieces
        // before and 5 now, by +1. The line was already updated above, so a missing card must end
        // in an outcome that makes run_write undo that.
        if (!move_card(conn, line.card, now - line.taken(), common::Money::fromDouble(pieces) - previousPieces, false))
            return db::Outcome::notFound(u(kCardNotUnique));
        // Comes after the line and the card have their new figures, and inside the same
        // transaction.
        cost = purchasing::cbcl(conn, QStringLiteral("进货单号=?"), {line.card}, progress);
        return db::Outcome::done(u(kConfirmed));
    });
    return {std::move(outcome), std::move(cost)};
}

} // namespace sales
