#include "db/filecause.h"

#include "db/connection_parts.h"
#include "db/queryrows.h"
#include "db/schema.h"
#include "db/stop.h"
#include "platform/diskroom.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

namespace {

// Checked with the rights the process works with (its effective user and
// capabilities), which are the ones its opens get.
bool allowed(const QString &path, int how)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), how, AT_EACCESS) == 0;
}

bool toldByFileSystem(Cause cause)
{
    return cause == Cause::FileMissing || cause == Cause::NotAFile || cause == Cause::NoPermission;
}

constexpr int kSqliteInterrupt = 9;

} // namespace

bool may_work_in(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return allowed(absolute, R_OK | W_OK) && platform::may_make_files_in(QFileInfo(absolute).absolutePath());
}

Cause file_cause(const QString &path, const Error *failure)
{
    if (failure) {
        switch (failure->cause()) {
        case Cause::DiskFull:
        case Cause::Damaged:
        case Cause::DiskError:
        case Cause::NoPermission:
        case Cause::NotAFile:
        case Cause::FileMissing: return failure->cause();
        default: break;
        }
    }
    struct stat info = {};
    if (::stat(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData(), &info) != 0) {
        // A folder on the way that this user may not enter hides the file:
        // it is there, the right is missing.
        if (errno == EACCES)
            return Cause::NoPermission;
        if (errno == EIO)
            return Cause::DiskError;
        return Cause::FileMissing;
    }
    if (!S_ISREG(info.st_mode))
        return Cause::NotAFile;
    if (!may_work_in(path))
        return Cause::NoPermission;
    if ((failure && failure->diskFull()) || !platform::room_for(path, 0))
        return Cause::DiskFull;
    if (failure && failure->ioError())
        return Cause::DiskError;
    const int code = failure ? failure->sqliteCode() : -1;
    if (code == 26 || code == 11) // SQLITE_NOTADB, SQLITE_CORRUPT
        return Cause::Damaged;
    if (code == 3 || code == 8 || code == 14) // SQLITE_PERM, SQLITE_READONLY, SQLITE_CANTOPEN
        return Cause::NoPermission;
    return Cause::Other;
}

Error file_failure(const QString &path, const Error &failure)
{
    if (failure.toldForFile())
        return failure;
    Cause cause = failure.cause();
    QString words;
    QString detail = failure.detail();
    switch (cause) {
    case Cause::NotAccountSet:
    case Cause::UpgradeNotCopied:
        // Causes whose own words say more than their cause's text.
        words = failure.message();
        break;
    case Cause::TooNew:
        words = cause_text(cause);
        detail = failure.text();
        break;
    default:
        cause = file_cause(path, &failure);
        words = cause_text(cause);
        if (cause == Cause::Other) {
            words = QStringLiteral("打开帐套时出错。");
            detail = failure.text();
        } else if (toldByFileSystem(cause)) {
            // What the file system says needs no word of the driver's
            // ("unable to open database file").
            detail.clear();
        }
        break;
    }
    return failure
        .retold(cause, QStringLiteral("帐套文件 %1 无法打开：%2").arg(QDir::toNativeSeparators(path), words), detail)
        .toldForFile(true);
}

void check_file_usable(const QString &path)
{
    const Cause cause = file_cause(path, nullptr);
    if (cause != Cause::Other)
        throw file_failure(path, Error(cause, cause_text(cause)));
}

int check_account_set_file(const QString &path)
{
    int version = 0;
    bool hasCounters = false;
    try {
        Connection probe;
        probe.openFileToInspect(path);
        version = schema_version(probe);
        // The counters come with the first schema step.
        hasCounters =
            probe.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name='xh'")).toInt()
            > 0;
        if (version > 0 && hasCounters)
            check_pages(probe);
        probe.close();
    } catch (const Error &e) {
        throw file_failure(path, e);
    }
    // Opened for writing, such a file would be made into an account set:
    // a truncated set would look like an empty one, another program's data
    // would get our tables.
    if (version > 0 && hasCounters) {
        check_file_usable(path);
        return version;
    }
    if (QFileInfo(path).size() == 0)
        throw file_failure(path, Error(Cause::NotAccountSet,
                                       QStringLiteral("这个文件不是帐套文件：它是空的（0 字节），可能在复制时出了错，"
                                                      "或者在写入时被中断而截断了。如果有备份，请用备份文件替换它。")));
    throw file_failure(path, Error(Cause::NotAccountSet,
                                   QStringLiteral("这个文件不是帐套文件：它是一个数据库，但其中没有本程序的表"
                                                  "（可能是别的程序的数据库）。本程序没有改动它。")));
}

void open_account_set_to_read(Connection &conn, const QString &path)
{
    const int version = check_account_set_file(path);
    try {
        if (version > latest_schema_version())
            throw newer_set_error(version);
        conn.openFileReadOnly(path);
    } catch (const Error &e) {
        if (conn.isOpen())
            conn.close();
        throw file_failure(path, e);
    }
}

void check_pages(Connection &conn, int boundMs)
{
    sqlite3 *h = conn.backend() == Backend::SQLite ? sqliteHandle(conn.database()) : nullptr;
    if (!h)
        return;
    QElapsedTimer clock;
    clock.start();
    const auto deadline = [](void *data) -> int {
        const auto *bound = static_cast<const std::pair<QElapsedTimer *, int> *>(data);
        return bound->first->elapsed() > bound->second ? 1 : 0;
    };
    std::pair<QElapsedTimer *, int> bound{&clock, boundMs};
    // The engine keeps one progress handler: the check's bound stands in for
    // the stop of work while it runs, and the stop comes back after it.
    sqlite3_progress_handler(h, 1000, deadline, &bound);
    const auto stopAgain = qScopeGuard([h] { stop_statements_when_stopping(h); });
    QueryRows found;
    try {
        // One finding is enough to refuse the file, and ends the check.
        found = query_rows(conn, QStringLiteral("pragma quick_check(1)"));
    } catch (const Error &e) {
        // Past its bound: the pages not read yet are met when they are read.
        if (e.sqliteCode() == kSqliteInterrupt)
            return;
        throw;
    }
    QStringList findings;
    for (const QVariantList &row : found.rows)
        if (!row.isEmpty())
            findings << row.first().toString();
    if (findings != QStringList{QStringLiteral("ok")})
        throw Error(Cause::Damaged, cause_text(Cause::Damaged), findings.join(QLatin1Char('\n')));
}

} // namespace db
