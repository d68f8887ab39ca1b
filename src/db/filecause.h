#pragma once
// Why an account-set file cannot be worked in, said in the user's words the
// same way wherever it is met: the start, the options' switch, file-dsn,
// the print program and every write.
#include "db/error.h"

#include <QString>

namespace db {

class Connection;

// Why the file at `path` could not be opened, read or written: what the file
// system says of it first (missing, a folder in its place, no right to it or
// to a folder on its way, no room), then the driver's failure (disk full,
// I/O error, damaged, refused). Other when neither tells; a failure that
// already names a file's cause keeps it. cause_text says it.
Cause file_cause(const QString &path, const Error *failure);

// Whether this user may read and write the file and make the files SQLite
// keeps beside it (-wal, -shm, a journal) in its folder.
bool may_work_in(const QString &path);

// The failure to open the account-set file at `path`, said by its cause:
// "帐套文件 … 无法打开：" and the cause's words (cause_text, or the
// failure's own words where it names a cause of its own: not an account
// set, the copy before an upgrade), with the driver's words as the detail
// where they add anything. A failure told so already comes back as it is.
Error file_failure(const QString &path, const Error &failure);

// Refuses, before the file is opened for work, what would fail there
// anyway: a file this user may not read and write, in a folder that takes
// no new file, or on a disk without room. Throws file_failure.
void check_file_usable(const QString &path);

// SQLite's quick check of every page of the open file, bounded by
// kPageCheckMs: a set larger than it checks in that time is taken as it is
// (a damaged page is still met by the statement that reads it). Throws
// Error with Cause::Damaged and SQLite's findings as the detail.
inline constexpr int kPageCheckMs = 1000;
void check_pages(Connection &conn, int boundMs = kPageCheckMs);

} // namespace db
