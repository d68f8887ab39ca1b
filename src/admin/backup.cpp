#include "admin/backup.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/fileguard/filehold.h"
#include "db/fileguard/replacement.h"
#include "db/upgrade/schema.h"
#include "db/stop.h"
#include "db/upgrade/storedtexts.h"
#include "db/transaction.h"
#include "platform/paths.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/writes.h"

#include <QCoreApplication>
#include <QDir>
#include <QSysInfo>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QVersionNumber>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <filesystem>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>

namespace admin {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdString());
}

// The name of a copy in the making: ".TARGET.partial-HOST-PID-XXXXXX", so a
// copy whose program was killed is known as such and removed later.
QString partialMark()
{
    return QStringLiteral(".partial-") + QSysInfo::machineHostName() + QLatin1Char('-');
}

// A partial copy of this machine whose program no longer runs.
bool abandoned(const QString &fileName)
{
    const QString mark = partialMark();
    const qsizetype at = fileName.indexOf(mark);
    if (!fileName.startsWith(QLatin1Char('.')) || at < 0)
        return false;
    bool ok = false;
    const qint64 pid = fileName.mid(at + mark.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    return pid != QCoreApplication::applicationPid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// A file under a name of its own beside the target, removed again unless it
// has been renamed onto the target.
class TempBeside {
public:
    explicit TempBeside(const QString &target)
    {
        const QFileInfo info(target);
        QDir().mkpath(info.absolutePath());
        remove_abandoned_copies(info.absolutePath());
        QTemporaryFile file(info.absolutePath() + QLatin1String("/.") + info.fileName() + partialMark()
                            + QString::number(QCoreApplication::applicationPid()) + QLatin1String("-XXXXXX"));
        file.setAutoRemove(false);
        if (!file.open())
            throw db::Error(u("无法在文件夹 %1 中写入文件。").arg(info.absolutePath()), file.errorString());
        m_path = file.fileName();
    }
    ~TempBeside()
    {
        if (!m_path.isEmpty()) {
            QFile::remove(m_path);
            QFile::remove(m_path + QLatin1String("-journal"));
        }
    }
    TempBeside(const TempBeside &) = delete;
    TempBeside &operator=(const TempBeside &) = delete;

    QString path() const { return m_path; }

    // The copy has taken its target's name: nothing of it is left to remove.
    void placed() { m_path.clear(); }

private:
    QString m_path;
};

struct Handle {
    sqlite3 *h = nullptr;
    ~Handle()
    {
        if (h)
            sqlite3_close_v2(h);
    }
};

[[noreturn]] void sqliteFailure(const QString &what, sqlite3 *h, int rc)
{
    // With SQLite's code, so that a full disk is known as such.
    const int code = h ? sqlite3_extended_errcode(h) : rc;
    throw db::Error(what, QSqlError(QString(), QString::fromUtf8(h ? sqlite3_errmsg(h) : sqlite3_errstr(rc)),
                                    QSqlError::UnknownError, QString::number(code)));
}

void openHandle(Handle &handle, const QString &path, int flags)
{
    // A plain file name: the path is never read as a URI with options.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle.h, flags, nullptr);
    if (rc != SQLITE_OK)
        sqliteFailure(u("无法打开数据库文件：%1").arg(path), handle.h, rc);
}

QString singleText(sqlite3 *h, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(h, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        sqliteFailure(u("备份文件检查失败。"), h, rc);
    QString text;
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        sqliteFailure(u("备份文件检查失败。"), h, rc);
    return text;
}

// A copy under way between two handles, ended whatever happens.
struct PageCopy {
    sqlite3_backup *backup = nullptr;
    ~PageCopy()
    {
        if (backup)
            sqlite3_backup_finish(backup);
    }
};

// The whole database at `source` into the empty file `copy`, in one read
// transaction of the source, so the copy is one committed state of it; then
// the copy becomes a file of its own (no write-ahead log beside it) and is
// checked page by page. It goes a run of pages at a time, so that the copy stops
// when the program is asked to end.
void copyDatabase(const QString &source, const QString &copy)
{
    Handle from, to;
    openHandle(from, source, SQLITE_OPEN_READONLY);
    sqlite3_busy_timeout(from.h, 10000);
    openHandle(to, copy, SQLITE_OPEN_READWRITE);
    db::stop_statements_when_stopping(to.h);
    // The read transaction that each run of pages would otherwise begin again,
    // seeing another desk's commits in between.
    if (const int rc = sqlite3_exec(from.h, "begin", nullptr, nullptr, nullptr); rc != SQLITE_OK)
        sqliteFailure(u("备份无法开始。"), from.h, rc);
    singleText(from.h, "select count(*) from sqlite_master");
    PageCopy pages;
    pages.backup = sqlite3_backup_init(to.h, "main", from.h, "main");
    if (!pages.backup)
        sqliteFailure(u("备份无法开始。"), to.h, SQLITE_ERROR);
    constexpr int kPagesAtATime = 1024;
    QElapsedTimer waited;
    waited.start();
    int rc;
    do {
        db::throw_if_stopping();
        rc = sqlite3_backup_step(pages.backup, kPagesAtATime);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(50);
    } while (rc == SQLITE_OK || ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited.elapsed() < 30000));
    sqlite3_backup_finish(std::exchange(pages.backup, nullptr));
    if (rc != SQLITE_DONE)
        sqliteFailure(u("数据没有能够复制。"), rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? from.h : to.h, rc);
    if (singleText(to.h, "pragma journal_mode=delete").compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        throw db::Error(u("备份文件无法写成单个文件。"));
    const QString check = singleText(to.h, "pragma quick_check");
    if (check != QLatin1String("ok"))
        throw db::Error(db::Cause::Damaged, u("备份文件检查没有通过。"), check);
}

// What a restore says of the file the clerk chose, never of the clerk's own
// set: nothing is written while it refuses.
QString chosenFile(const QString &source, const QString &what)
{
    return u("所选的文件 %1 %2").arg(source, what) + u("没有改动任何帐套。");
}

// A chosen file that is no backup of an account set by its name or its first
// bytes (missing, a folder, empty, no database at all), said as the wrong
// file; empty when it may be one.
QString wrongFile(const QString &source)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(source).constData(), &info) != 0)
        return errno == EACCES ? chosenFile(source, u("无法读取：没有进入它所在的文件夹的权限。"))
                               : chosenFile(source, u("不存在（可能已被移走、改名或删除，或者它所在的磁盘没有接上）。"));
    if (!S_ISREG(info.st_mode))
        return u("所选的 %1 不是文件，而是一个文件夹或特殊文件。请选帐套的备份文件。").arg(source) + u("没有改动任何帐套。");
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return chosenFile(source, u("无法读取：没有读它的权限。"));
    if (info.st_size == 0)
        return chosenFile(source, u("是空的（0 字节），不是帐套的备份：可能在复制时出了错。请选帐套的备份文件。"));
    // Every database file of this kind begins so.
    if (file.read(16) != QByteArray("SQLite format 3", 16))
        return chosenFile(source, u("不是帐套的备份：它不是帐套文件，也不是数据库文件（可能选错了文件）。请选帐套的备份文件。"));
    return {};
}

// A copy that is to become an account set must be one this program opens:
// what it is not is said of the file chosen (`source`).
void checkAccountSet(const QString &copy, const QString &source)
{
    db::Connection probe;
    probe.openFileReadOnly(copy);
    const int version = db::schema_version(probe);
    if (version > db::latest_schema_version())
        throw db::Error(chosenFile(source, u("是新版本的程序建立或升级的帐套的备份，本程序不能恢复它，请先安装新版本的程序。")));
    if (version <= 0 || !db::dialect::has_table(probe, QStringLiteral("t_rybm")))
        throw db::Error(chosenFile(source, u("不是帐套的备份：它是一个数据库，但其中没有本程序的表（可能是别的程序的数据库）。"
                                             "请选帐套的备份文件。")));
    probe.close();
}

// A set restored from elsewhere holds its texts as they were stored there:
// they are mended as this program stores texts (db/upgrade/storedtexts.h), before
// the copy takes the target's name; a record whose identity would become
// another's is renamed and told at the next start. The copy stays a file of
// its own.
void mendCopy(const QString &copy)
{
    {
        db::Connection c;
        c.openFile(copy);
        db::Transaction tx(c);
        db::mend_stored_texts(c);
        tx.commit();
        c.close();
    }
    Handle h;
    openHandle(h, copy, SQLITE_OPEN_READWRITE);
    if (singleText(h.h, "pragma journal_mode=delete").compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        throw db::Error(u("备份文件无法写成单个文件。"));
}

// A set open anywhere keeps its log beside it: a file put in its place
// would be read with that log, or have the log checkpointed into it.
QString inUseText(const QString &target, const QString &who, const char *action)
{
    return u("%1 正由%2使用，%3不能覆盖正在使用的帐套！请等它关闭这个帐套后再%3。").arg(target, who, u(action));
}

// Who has `target` open now, this program included; empty when nobody does.
QString openBy(const QString &target)
{
    return db::held_by_this_program(target) ? u("本程序") : db::in_use_by(target);
}

// The finished copy takes the target's name. A file that is there is held
// from the last look at who has it to the end of the rename, so nobody opens
// it in between, and one that had it open is seen under the hold; its log
// goes only once the copy is in place (src/db/fileguard/replacement.h).
void putInPlace(TempBeside &temp, const QString &target, const char *action)
{
    // A copy the program's end stopped never takes the target's name.
    db::throw_if_stopping();
    struct stat info = {};
    if (::lstat(QFile::encodeName(target).constData(), &info) != 0) {
        db::place_new_file(temp.path(), target);
        temp.placed();
        return;
    }
    if (const QString who = openBy(target); !who.isEmpty())
        throw db::Error(inUseText(target, who, action));
    db::FileReplacement replacing(target, temp.path());
    if (const QString who = replacing.openBy(); !who.isEmpty())
        throw db::Error(inUseText(target, who, action));
    replacing.replace();
    temp.placed();
}

void copyFile(const QString &source, const QString &target, bool mustBeAccountSet, const char *action)
{
    TempBeside temp(target);
    try {
        copyDatabase(source, temp.path());
    } catch (const db::Error &e) {
        // A restore's damaged page is the chosen backup's, not the clerk's set's.
        if (!mustBeAccountSet || e.cause() != db::Cause::Damaged)
            throw;
        throw db::Error(chosenFile(source, u("已经损坏，不能用它恢复。请选另一个备份文件。")), e.detail());
    }
    if (mustBeAccountSet) {
        checkAccountSet(temp.path(), source);
        mendCopy(temp.path());
    }
    platform::make_owner_only(temp.path());
    putInPlace(temp, target, action);
}

QString userName()
{
    return shell::app().login.userName;
}

// A copy that failed where its target's disk has no room says so first.
db::Outcome copyFailed(db::Connection &conn, const char *text, const char *event, const std::exception &failure,
                       const QString &target)
{
    const QString words = db::error_text(failure);
    shell::record_failure(conn, u(event), userName() + QLatin1Char('/') + words);
    const auto *error = dynamic_cast<const db::Error *>(&failure);
    const bool full = (error && error->diskFull()) || shell::no_room_at(target);
    return db::Outcome::failed(full ? u(text) + QLatin1Char('\n') + shell::disk_full_text(QFileInfo(target).absolutePath())
                                    : u(text),
                               words, u("系统提示"), platform::Icon::Information);
}

// The audit record comes before the copy, but a record that cannot be
// written (the account set's own disk full) never stops it: a backup is
// wanted most then. What the message adds when it was not written.
QString writeRecord(db::Connection &conn, const char *event, const QString &detail)
{
    try {
        shell::write_log(conn, u(event), detail, 0);
        return {};
    } catch (const std::exception &e) {
        const auto *error = dynamic_cast<const db::Error *>(&e);
        const bool full = error && db::out_of_room(*error, conn.filePath());
        return u("\n“%1”的操作记录没有能够写入帐套：%2")
            .arg(u(event), full ? u("帐套所在的磁盘空间已满。") : db::error_text(e));
    }
}

// Runs a client program with the login in its environment, never on its
// command line; its error output on failure.
QString runTool(const QString &program, const QStringList &args, const QProcessEnvironment &env, const KeepAlive &keepAlive)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted())
        return u("无法启动 %1。").arg(program) + QLatin1Char('\n') + p.errorString();
    while (!p.waitForFinished(100)) {
        if (p.state() == QProcess::NotRunning)
            break;
        if (db::stopping()) {
            p.kill();
            p.waitForFinished();
            db::throw_if_stopping();
        }
        if (keepAlive)
            keepAlive();
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return {};
}

} // namespace

int remove_abandoned_copies(const QString &folder)
{
    int removed = 0;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System))
        if (abandoned(name) && QFile::remove(dir.filePath(name)))
            ++removed;
    return removed;
}

void remove_abandoned_copies_at_start()
{
    for (const QString &folder : QStringList{platform::program_folder(), platform::program_folder() + QStringLiteral("/work")})
        remove_abandoned_copies(folder);
}

QString default_backup_file()
{
    return platform::program_folder() + QStringLiteral("/vq_data.obn");
}

QString restored_account_set_path(const QDate &date)
{
    return platform::program_folder() + QStringLiteral("/work/vq_data") + date.toString(QStringLiteral("yyyyMMdd"))
           + QStringLiteral(".dat");
}

bool plain_file_name(const QString &path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
        // Half of a pair alone has no UTF-8 form: the name would reach the disk as "?".
        if (c.isHighSurrogate() && i + 1 < path.size() && path.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

bool is_current_account_set(const db::Connection &conn, const QString &path)
{
    const QString current = conn.filePath();
    if (current.isEmpty() || path.trimmed().isEmpty())
        return false;
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (const char *side : {"", "-wal", "-shm", "-journal"}) {
        const QString candidate = current + QLatin1String(side);
        if (QDir::cleanPath(wanted) == QDir::cleanPath(candidate))
            return true;
        std::error_code ec;
        if (std::filesystem::equivalent(fsPath(wanted), fsPath(candidate), ec))
            return true;
    }
    return false;
}

db::Outcome backup_account_set(db::Connection &conn, const QString &target, const KeepAlive &keepAlive)
{
    const QString file = target.trimmed();
    if (file.isEmpty())
        return db::Outcome::refused(u(kNoBackupPath), u("系统提示！"), platform::Icon::Information);
    if (!plain_file_name(file))
        return db::Outcome::refused(u(kBadFileName), u("系统提示！"), platform::Icon::Information);
    if (conn.backend() == db::Backend::PostgreSQL)
        return backup_server_account_set(conn, file, server_tool(QStringLiteral("pg_dump")), keepAlive);
    if (is_current_account_set(conn, file))
        return db::Outcome::refused(u("备份的目的文件不能是当前帐套：%1").arg(file), u("系统提示！"),
                                    platform::Icon::Information);
    if (const QString who = openBy(file); !who.isEmpty())
        return db::Outcome::refused(inUseText(file, who, "备份"), u("系统提示！"), platform::Icon::Information);
    const QString unrecorded = writeRecord(conn, "系统备份", userName() + QLatin1Char('/') + file);
    try {
        copyFile(conn.filePath(), file, false, "备份");
    } catch (const std::exception &e) {
        return copyFailed(conn, "备份没有完成！", "系统备份", e, file);
    }
    return db::Outcome::done(u("备份完成！") + unrecorded, {}, platform::Icon::Information);
}

QString server_tool(const QString &name)
{
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    // Debian keeps the client programs of each major version apart.
    QString best;
    QVersionNumber bestVersion;
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    for (const QString &v : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString candidate = versions.filePath(v + QStringLiteral("/bin/") + name);
        const QVersionNumber number = QVersionNumber::fromString(v);
        if (QFileInfo(candidate).isExecutable() && (best.isEmpty() || number > bestVersion)) {
            best = candidate;
            bestVersion = number;
        }
    }
    return best;
}

db::Outcome backup_server_account_set(db::Connection &conn, const QString &target, const QString &pgDump,
                                      const KeepAlive &keepAlive)
{
    const QString file = target.trimmed();
    if (!plain_file_name(file))
        return db::Outcome::refused(u(kBadFileName), u("系统提示！"), platform::Icon::Information);
    if (pgDump.isEmpty())
        return db::Outcome::refused(u("没有找到 pg_dump，服务器上的帐套不能备份。请安装 PostgreSQL 客户端程序后再做。"),
                                    u("系统提示！"), platform::Icon::Information);
    const QString unrecorded = writeRecord(conn, "系统备份", userName() + QLatin1Char('/') + file);
    try {
        const QSqlDatabase server = conn.database();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGHOST"), server.hostName());
        env.insert(QStringLiteral("PGPORT"), QString::number(server.port() > 0 ? server.port() : 5432));
        env.insert(QStringLiteral("PGDATABASE"), server.databaseName());
        if (!server.userName().isEmpty())
            env.insert(QStringLiteral("PGUSER"), server.userName());
        if (!server.password().isEmpty())
            env.insert(QStringLiteral("PGPASSWORD"), server.password());
        TempBeside temp(file);
        QString why = runTool(pgDump, {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                                       QStringLiteral("--file"), temp.path()},
                              env, keepAlive);
        if (!why.isEmpty())
            throw db::Error(u("pg_dump 没有完成。"), why);
        QString pgRestore = QFileInfo(pgDump).dir().filePath(QStringLiteral("pg_restore"));
        if (!QFileInfo(pgRestore).isExecutable())
            pgRestore = server_tool(QStringLiteral("pg_restore"));
        why = runTool(pgRestore, {QStringLiteral("--list"), temp.path()}, env, keepAlive);
        if (!why.isEmpty())
            throw db::Error(u("备份文件检查没有通过。"), why);
        platform::make_owner_only(temp.path());
        putInPlace(temp, file, "备份");
    } catch (const std::exception &e) {
        return copyFailed(conn, "备份没有完成！", "系统备份", e, file);
    }
    return db::Outcome::done(u("备份完成！") + unrecorded, {}, platform::Icon::Information);
}

QString restore_refusal(const db::Connection &conn, const QString &target)
{
    if (is_current_account_set(conn, target))
        return u("%1 是当前帐套，恢复不能覆盖当前帐套！").arg(target);
    if (const QString who = openBy(target); !who.isEmpty())
        return inUseText(target, who, "恢复");
    return {};
}

namespace {

// pg_dump's custom format begins with these bytes.
bool isServerDump(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "PGDMP";
}

// A server account set's backup goes back into a database of the server,
// by pg_restore; this window only copies account-set files.
QString serverDumpRefusal(const db::Connection &conn, const QString &source)
{
    QString host = QStringLiteral("服务器"), user = QStringLiteral("用户");
    if (conn.backend() == db::Backend::PostgreSQL) {
        const QSqlDatabase db = conn.database();
        host = db.hostName();
        user = db.userName();
    }
    return u("%1 是服务器帐套的备份（pg_dump 文件），不能在这里恢复。请在服务器上建立一个空数据库，用 pg_restore 恢复：\n"
             "createdb -h %2 -U %3 --template=template0 --encoding=UTF8 --locale=C 新数据库名\n"
             "pg_restore -h %2 -U %3 -d 新数据库名 --no-owner %1")
        .arg(source, host, user);
}

} // namespace

QString restore_source_refusal(const db::Connection &conn, const QString &source)
{
    if (!plain_file_name(source))
        return u(kBadFileName);
    if (isServerDump(source))
        return serverDumpRefusal(conn, source);
    return wrongFile(source);
}

db::Outcome restore_account_set(db::Connection &conn, const QString &source, const QString &target, bool replace)
{
    if (source.trimmed().isEmpty())
        return db::Outcome::refused(u(kNoRestoreFile), u("系统提示！"), platform::Icon::Information);
    if (!plain_file_name(source) || !plain_file_name(target))
        return db::Outcome::refused(u(kBadFileName), u("系统提示！"), platform::Icon::Information);
    if (const QString refusal = restore_refusal(conn, target); !refusal.isEmpty())
        return db::Outcome::refused(refusal, u("系统提示！"), platform::Icon::Information);
    if (const QString refusal = restore_source_refusal(conn, source); !refusal.isEmpty())
        return db::Outcome::refused(refusal, u("系统提示！"), platform::Icon::Information);
    if (QFileInfo::exists(target) && !replace)
        return db::Outcome::refused({});
    const QString unrecorded = writeRecord(conn, "系统恢复", userName() + QLatin1Char('/') + source);
    try {
        copyFile(source, target, true, "恢复");
    } catch (const std::exception &e) {
        return copyFailed(conn, "恢复没有完成！", "系统恢复", e, target);
    }
    return db::Outcome::done(u("恢复完成！恢复为%1  ,恢复后在选项中修改帐套。").arg(target) + unrecorded,
                             u("系统提示"), platform::Icon::Information);
}

} // namespace admin
