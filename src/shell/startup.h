#pragma once
// The start-up steps that need no window: the settings key, the main
// connection through data source vq, and the repair when the start fails.
#include "db/outcome.h"

#include <QList>
#include <QString>

namespace db {
class Error;
}
namespace platform {
struct DataSourceRecord;
}

namespace shell {

// Exit status that tells scripts/run the data source was just set up.
inline constexpr int kRestartAfterRepair = 3;
// Exit status of a start whose account-set server could not be reached.
inline constexpr int kServerUnreachable = 4;
// Exit status of a start whose account-set file could not be opened; the
// data source is left as it is, so starting again changes nothing.
inline constexpr int kAccountSetUnavailable = 5;

// HKEY_CURRENT_USER\Software\vq_ob\ob2002: the OS family flag xver and the
// write-off minimum zl live there; nothing else creates it.
QString settings_subkey();
void create_settings_key();
// xver trimmed; empty when missing.
QString os_family_setting();

// Opens the main connection with the configured connection string and
// brings the account set up to date; db::Error when it cannot be opened.
void open_main_connection();
// The window leaves its set: the ledger's settler leaves it first, then the
// main connection closes, so that nothing of the program stays on it (its
// hold given back, its log ended by the last close). Nothing when it is closed.
void close_main_connection();

// What a failed start says, in order ("Error" for an unknown OS family, then
// the request to start again, or the one failure that says what went wrong and
// what to do), and the status the program ends with.
struct FailedStart {
    QList<db::Outcome> said;
    int status = kRestartAfterRepair;
};

// The failed start: data source vq is repaired to the default account set
// only where there is none yet or it is unusable (the first start). A data
// source that names an account set file, or a server, is left as it is: the
// one outcome is a failure naming the account set, why it could not be
// opened and what to do without signing in (kAccountSetUnavailable,
// kServerUnreachable). The default set whose file is missing is said as
// such: the desk has used it, and it is never made again on its own.
FailedStart handle_failed_start(const db::Error *failure = nullptr);

// Why the server account set of data source `record` could not be opened
// (no answer, a password missing or refused, no database, no rights, no
// account set, a newer one) and what to do, as a failed start says it.
QString server_open_failure(const platform::DataSourceRecord &record, const db::Error *failure);

} // namespace shell
