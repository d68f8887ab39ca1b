#include "shell/sets/upgradenotes.h"

#include "db/connection.h"
#include "db/error.h"
#include "platform/settings.h"
#include "shell/sets/accountset.h"
#include "shell/auditlog.h"
#include "shell/signin.h"

#include <optional>

namespace shell {

namespace {

const QString kToldSection = QStringLiteral("升级说明");

} // namespace

UntoldNotes untold_upgrade_notes(db::Connection &conn)
{
    UntoldNotes untold;
    try {
        for (const db::UpgradeNotes &notes : db::upgrade_notes(conn))
            if (platform::get_setting(kToldSection, notes.id).isEmpty())
                untold.upgrades << notes.id;
        if (!untold.upgrades.isEmpty())
            untold.lines = db::upgrade_notes_as_now(conn, untold.upgrades);
    } catch (const db::Error &) {
        // A login that may not read them meets the renamed values as they are.
        return {};
    }
    return untold;
}

void note_upgrade_told(const QStringList &upgrades)
{
    for (const QString &id : upgrades)
        platform::save_setting(kToldSection, id, QStringLiteral("已告知"));
}

void log_upgrade_notes(db::Connection &conn)
{
    try {
        // Asked only when there is a note to write: every open comes here.
        std::optional<QString> number;
        db::log_upgrade_notes(conn, [&](const QString &line) {
            if (!number) {
                const QVariant admin = conn.scalar(QStringLiteral("select min(ID) from t_rybm where 人员名称 = ?"),
                                                   {QString::fromLatin1(kAdminName)});
                number = admin.isNull() ? QStringLiteral("000") : format_user_number(admin.toLongLong());
            }
            write_log_as(conn, *number, QString::fromUtf8(kUpgradeNoteEvent), line, 0);
        });
    } catch (const db::Error &) {
        // The next open writes them: the notes stay marked as not yet written.
    }
}

} // namespace shell
