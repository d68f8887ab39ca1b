#pragma once
// The start-up steps that need no window: the settings key, the main
// connection through data source vq, and the repair when the start fails.
#include "db/outcome.h"

#include <QList>
#include <QString>

namespace db {
class Error;
}

namespace shell {

// Exit status that tells scripts/run the data source was just set up.
inline constexpr int kRestartAfterRepair = 3;
// Exit status of a start whose account-set server could not be reached.
inline constexpr int kServerUnreachable = 4;

// HKEY_CURRENT_USER\Software\vq_ob\ob2002: the OS family flag xver and the
// write-off minimum zl live there; nothing else creates it.
QString settings_subkey();
void create_settings_key();
// xver trimmed; empty when missing.
QString os_family_setting();

// Opens the main connection with the configured connection string and
// brings the account set up to date; db::Error when it cannot be opened.
void open_main_connection();

// A failed start: closes the main connection when open and repairs data
// source vq. Returns what the start-up then tells the user, in order ("Error"
// for an unknown OS family, then the request to start again); the program
// ends with kRestartAfterRepair, or with kServerUnreachable when vq names a
// server (it is left as it is and the one outcome is a failure that says,
// from `failure`'s cause, what went wrong and what to do).
QList<db::Outcome> repair_after_failed_start(const db::Error *failure = nullptr);

} // namespace shell
