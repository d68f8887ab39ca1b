#pragma once
// What an upgrade of the account set renamed or mended that a clerk types or
// finds a record by (db::upgrade_notes) reaches every desk: each desk tells
// the upgrades' notes at its first start after them, before the sign-in, in
// one box naming each value as it is now, and notes that it has told them
// only once the box is closed, so a start that ends while the box is up
// tells them again. They stay findable afterwards as rows of the audit log.
#include "db/upgrade/renamenotes.h"

#include <QStringList>
#include <QString>

namespace db {
class Connection;
}

namespace shell {

// The event of the audit rows that keep the notes.
inline constexpr const char *kUpgradeNoteEvent = "帐套升级改名";

// The notes of the set's upgrades this desk (this user on this computer) has
// not told yet, told together (db::upgrade_notes_as_now): a desk that never
// started between two upgrades is told once what a value was and what it is
// now. Empty where the set has none or they cannot be read.
struct UntoldNotes {
    QStringList upgrades; // noted told together once shown
    QStringList lines;
};
UntoldNotes untold_upgrade_notes(db::Connection &conn);
// This desk has told the notes of these upgrades.
void note_upgrade_told(const QStringList &upgrades);

// Writes each noted line not yet in the audit log as a row of it, in the
// name of the administrator (the upgrade is no signed-in user's work).
void log_upgrade_notes(db::Connection &conn);

} // namespace shell
