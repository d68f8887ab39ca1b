#pragma once
// One business write of an engine: a transaction on the connection the engine
// was given, an outcome for the window, and the error record when a step
// fails. The window shows the outcome after the transaction has ended.
#include "db/outcome.h"

#include <functional>

namespace db {
class Connection;
class Error;
enum class Cause;
} // namespace db

namespace shell {

// What a write tells and records when a step fails.
struct WriteFailure {
    QString text = {};  // what the user reads; a "%1" in it takes the database's words
    QString title = {}; // empty: the program's title
    platform::Icon icon = platform::Icon::Critical;
    QString event = {};  // audit event of the error record; empty: none is written
    QString detail = {}; // its 号码 ("%1" takes the database's words); empty: the
                         // signed-in user, "/" and the database's words
    qint16 mark = 1;
};

// Runs `write` in a transaction on conn. A Done outcome commits; any other
// outcome rolls back and is returned as it is. A step that throws (the
// database or the engine itself) rolls back, appends the error record after
// the rollback and gives Failed with the failure's text and the database's
// words, never Done; a database failure is told by its cause as
// db::write_fault judges it (db/fileguard/filecause.h).
db::Outcome run_write(db::Connection &conn, const WriteFailure &failure, const std::function<db::Outcome()> &write);
// How many writes run_write has committed in this program, on any thread: a
// window's input is saved when one more was committed by the time its
// outcome is shown.
quint64 writes_committed();

// The outcome of a write that failed with `words` (the clerk's, Chinese) and
// has been rolled back; appends its error record, which keeps `logged` (every
// word of the failure, the driver's included; empty: `words`), as the
// outcome's dbWords do.
db::Outcome failed_write(db::Connection &conn, const WriteFailure &failure, const QString &words,
                         const QString &logged = {});

// Whether the file system that holds `path` has no room left.
bool no_room_at(const QString &path);

// "磁盘空间已满" and where: the account set's file, or its server.
QString disk_full_text(const db::Connection &conn);
// The same for any file or folder.
QString disk_full_text(const QString &path);

} // namespace shell
