/*
 * Lists the sales lines that can still be undone and undoes one of them. undo_line() locks the
 * line, checks its state, gives its quantity back to the card and then deletes or voids it, all in
 * one write.
 */
#include "sales/maintenance.h"

#include "sales/saleslines.h"
#include "sales/texts.h"

#include "db/connection.h"
#include "purchasing/texts.h"
#include "shell/writes.h"

namespace sales {

using purchasing::trim_spaces;

db::ListQuery maintenance_list()
{
    // The null test is needed because in SQL null<>1 is not true, so lines without a mark would
    // drop out.
    return note_list(QStringLiteral("打印=0 and (作废标记 is null or 作废标记<>1)"));
}

db::QueryRows maintenance_lines(db::Connection &conn)
{
    return db::list_rows(conn, maintenance_list());
}

db::Outcome undo_line(db::Connection &conn, const QString &lineKeyText, LineUndo undo)
{
    const QString key = trim_spaces(lineKeyText);
    if (key.isEmpty())
        return db::Outcome::refused({});
    const shell::WriteFailure failure{QStringLiteral("%1"), {}, platform::Icon::Information, u(kMaintenanceCaption)};
    return shell::run_write(conn, failure, [&] {
        // The checks come after the lock, so a second undo of the same line finds it voided or
        // gone and cannot give the quantity back twice.
        const QVector<StoredLine> found = lock_lines(conn, QStringLiteral("销售调单=?"), {key});
        if (found.size() != 1)
            return db::Outcome::notFound(u(kLineGone).arg(key));
        const StoredLine &line = found.first();
        if (line.voided)
            return db::Outcome::refused(u(kLineAlreadyVoided).arg(key));
        if (line.settled)
            return db::Outcome::refused(u(kLineSettledKept).arg(key));
        if (line.printed)
            return db::Outcome::refused(u(kLinePrintedKept).arg(key));
        // The minus turns the taking into a return: a line of 5 with 4.5 delivered passes -4.5.
        if (!move_card(conn, line.card, -line.taken(), std::nullopt, true))
            return db::Outcome::notFound(u(kCardNotUnique));
        if (undo == LineUndo::Delete) {
            conn.execute(QStringLiteral("delete from c_xs where 销售调单=?"), {key});
            return db::Outcome::done(u(kLineDeleted));
        }
        conn.execute(QStringLiteral("update c_xs set 作废标记=1 where 销售调单=?"), {key});
        return db::Outcome::done(u(kLineVoided));
    });
}

} // namespace sales
