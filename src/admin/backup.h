#pragma once
// Backup and restore of an account set. A copy is always written under a
// temporary name beside its target, checked, and only then renamed onto it,
// so a failed copy never leaves a half-written file under the target's name.
#include "db/outcome.h"

#include <QDate>
#include <QString>
#include <functional>

namespace db {
class Connection;
}

namespace admin {

inline constexpr const char *kBackupRight = "1047";
inline constexpr const char *kBackupRightAlso = "1028S";
inline constexpr const char *kRestoreRight = "1028T";
inline constexpr const char *kCompressRight = "1048";

inline constexpr const char *kNoBackupPath = "请选这备份路径！！";
inline constexpr const char *kNoRestoreFile = "请选这恢复路径上的文件！！";
inline constexpr const char *kReplaceQuestion = "文件%1已经存在，要用恢复的数据覆盖它吗？";

// Program folder + "/vq_data.obn": the backup file the windows start with.
QString default_backup_file();

// Program folder + "/work/vq_data" + yyyyMMdd + ".dat": the date zero-padded,
// so no two days share a name.
QString restored_account_set_path(const QDate &date);

inline constexpr const char *kBadFileName = "文件名含有无效字符，请重新选择文件！";

// Whether a typed file name can reach the file system as it is: a NUL or
// another control character would cut or bend it on the way, and half of a
// surrogate pair has no form on disk, so the file read or written would not
// be the one named.
bool plain_file_name(const QString &path);

// Whether the path is the account set the connection works on, or one of the
// files SQLite keeps beside it (through any link).
bool is_current_account_set(const db::Connection &conn, const QString &path);

// A copy is written as ".TARGET.partial-HOST-PID-XXXXXX". One whose program
// was killed stays behind; it is removed when a later backup or restore
// writes into its folder, and at start in the program folder and work/
// (where the windows propose their files). Copies of programs still running,
// or of other machines sharing the folder, are left alone. The number removed.
int remove_abandoned_copies(const QString &folder);
void remove_abandoned_copies_at_start();

// Called now and then while a copy or a dump runs, so the window stays painted.
using KeepAlive = std::function<void()>;

// Backs the connection's account set up to `target` (typed text, trimmed
// here). A file: SQLite's backup interface in one read transaction, so rows
// committed by other desks, also those still in the write-ahead log, are in
// the copy; the copy is checked before it replaces the target. A server
// account set: pg_dump's custom format, checked with pg_restore --list.
// The audit record "系统备份" is written before the copy and stands either
// way; a record that cannot be written does not stop the copy, and "备份完成！"
// then says so on a line of its own. A failure leaves an error record and the
// old target as it was, and says when the target's disk is full.
db::Outcome backup_account_set(db::Connection &conn, const QString &target, const KeepAlive &keepAlive = {});

// The server dump with a given pg_dump (empty: there is none, refused).
db::Outcome backup_server_account_set(db::Connection &conn, const QString &target, const QString &pgDump,
                                      const KeepAlive &keepAlive = {});

// A PostgreSQL client program on PATH, else the newest in /usr/lib/postgresql;
// empty when missing.
QString server_tool(const QString &name);

// Why a restore onto `target` must not run (it is the current account set);
// empty when it may. The window asks this before it asks to replace a file.
QString restore_refusal(const db::Connection &conn, const QString &target);

// Why the file `source` (as typed) cannot be restored, said of that file
// and never of the clerk's own set: a name no file system takes as typed, a
// server's dump, or no backup of an account set by its name or its first
// bytes (missing, a folder, empty, no database); empty when it may be one.
// The window asks this before it asks to replace a file.
QString restore_source_refusal(const db::Connection &conn, const QString &source);

// Copies the backup `source` (as typed) into `target`: the source must be an
// account set this program can open (restore_source_refusal first, then the
// copy is read: a damaged backup, another program's database or a set newer
// than the program fails naming the file chosen, nothing replaced); the
// target is never the current account set; an existing target is replaced
// only when the caller says so.
// The audit record "系统恢复" is written before the copy, and does not stop
// it when it cannot be written (as for the backup). Done: "恢复完成！恢复为…".
db::Outcome restore_account_set(db::Connection &conn, const QString &source, const QString &target, bool replace);

} // namespace admin
