/*
 * Lists the lines of unprinted notes and marks a note as printed, which takes its lines off that
 * list. Voided lines are listed too, as the condition tests only 打印.
 */
#include "sales/noteprint.h"

#include "sales/saleslines.h"
#include "sales/texts.h"

#include "db/connection.h"
#include "purchasing/texts.h"
#include "shell/writes.h"

namespace sales {

db::ListQuery unprinted_list()
{
    return note_list(QStringLiteral("打印=0"));
}

db::QueryRows unprinted_lines(db::Connection &conn)
{
    return db::list_rows(conn, unprinted_list());
}

db::Outcome mark_note_printed(db::Connection &conn, const QString &numberText)
{
    const QString number = purchasing::trim_spaces(numberText);
    if (number.isEmpty())
        return db::Outcome::refused(QString::fromUtf8(kPickNote));
    const shell::WriteFailure failure{QStringLiteral("%1"), {}, platform::Icon::Information,
                                      QString::fromUtf8(kPrintCaption)};
    return shell::run_write(conn, failure, [&] {
        // The note number selects the lines, so one statement marks them all. A count of 0 means
        // that no line carries the number.
        if (conn.execute(QStringLiteral("update c_xs set 打印=1 where 销售调拨单号=?"), {number}) == 0)
            return db::Outcome::notFound(QString::fromUtf8(kNoNote), QString::fromUtf8(kTitleSystem));
        return db::Outcome::done(QString::fromUtf8(kNotePrinted), QString::fromUtf8(kTitleSystem));
    });
}

} // namespace sales
