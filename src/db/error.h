#pragma once
#include <QString>
#include <stdexcept>

class QSqlError;

namespace db {

// What went wrong, where the caller must tell more than the words: a server
// that cannot be reached or signed in to, a connection lost mid-work, a lock
// waited for too long.
enum class Cause {
    Other,
    Unreachable,    // no server answers at the address
    NoPassword,     // the server asks for a password and none is set
    WrongPassword,  // the server refused the password
    LoginRefused,   // the server answers but refuses the login otherwise
    DatabaseMissing, // the server has no database of that name
    NoConnectRight, // the login may not connect to that database
    NoTableRights,  // the login may connect but not read or write the account set's tables
    NotAccountSet,  // the database holds no account set
    TooNew,         // the account set is newer than the program
    ConnectionLost, // the connection to the server broke
    CommitUnknown,  // it broke while COMMIT was under way: stored or not is unknown
    LockTimeout,    // another session held a row longer than the lock timeout
    ServerStarting, // the server is starting up or recovering and takes no connection yet
    ReadOnly,       // only a server that accepts no writes answers (a standby not yet promoted)
    DiskFull,       // no room left on the disk that holds the file
    Damaged,        // the file is damaged, or is no database at all
    DiskError,      // the disk failed to read or write the file (I/O error)
    NoPermission,   // this user may not read or write the file, or make files in its folder
    NotAFile,       // a folder (or a device) stands where the file should be
    FileMissing,    // there is no file at the path
    UpgradeFailed, // an upgrade did not go through (its copy, its room, a step refused or failed): its own words say which
    SharedFolder,   // the file lies on a network or user-space file system that is not this computer's own
    OtherComputer,  // the set is open on another computer, or through another way to its folder
    NoWriteAheadLog, // the file's folder cannot keep SQLite's write-ahead log (its shared memory cannot be mapped)
    FileInUse,      // another program holds the file locked past the wait
    NoHolderRecord, // the record that names the computer holding a file set cannot be written beside it
    ReadOnlyDisk,   // the file lies on a file system mounted read-only
    BeingMoved,     // the file set is being moved to a server (trevanta-accountset server-move)
    LogAside,       // the file set's log lies aside under another name (a replacement that did not end)
    WaitStopped,    // the clerk stopped waiting for the server (Esc in the wait window)
};

// The cause as every window and tool says it, in Chinese, so that one cause
// reads the same at start-up, in the options and in the account-set tool;
// the driver's own words go to the log, never into the box.
// Empty for the causes whose text needs the server's or login's names
// (start-up says those) and for Other.
QString cause_text(Cause cause);

// Every failure of the database layer reaches the caller as this exception;
// the handler that catches it rolls back and tells the user.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message, const QString &detail = {});
    Error(Cause cause, const QString &message, const QString &detail = {});
    // The driver's failure: its words as the detail, and whether it was transient.
    Error(const QString &message, const QSqlError &driverError);
    // The text for a message box: the layer's own words in Chinese. The
    // driver's (or the system's) words are the detail: for the log and the
    // error record, never for the clerk.
    QString text() const { return m_message; }
    // The layer's own words alone, and the driver's alone.
    QString message() const { return m_message; }
    QString detail() const { return m_detail; }
    // Both, for the log and the error record.
    QString logged() const;
    // Another writer was in the way (a deadlock, a serialization failure):
    // the transaction was rolled back and running it again can succeed.
    // See db::retrying.
    bool transient() const { return m_transient; }
    Cause cause() const { return m_cause; }
    // The driver's own error code (SQLite's extended result code, the
    // server's SQLSTATE); empty when the failure did not come from the driver.
    QString nativeCode() const { return m_code; }
    // SQLite's primary result code (SQLITE_CORRUPT for any of its kinds);
    // -1 for a server's SQLSTATE or no code.
    int sqliteCode() const;
    // No room was left to write: SQLite's SQLITE_FULL, the server's disk_full.
    bool diskFull() const;
    // SQLite's file could not be read or written (SQLITE_IOERR and its kinds).
    bool ioError() const;
    // The lost COMMIT (CommitUnknown only): the mark its transaction wrote
    // and the session that ran it, so the outcome can be asked afterwards.
    QString saveMark() const { return m_mark; }
    // A file's lock wait (LockTimeout on a file): the program that held the
    // lock, "名称，进程号 N"; empty where it was not seen.
    QString lockHolder() const { return m_holder; }
    QString serverSession() const { return m_session; }
    // The same failure told by its cause: the driver's code stays.
    Error retold(Cause cause, const QString &message, const QString &detail) const
    {
        Error told(cause, message, detail);
        told.m_code = m_code;
        return told;
    }
    // Told for the file it names (db::file_failure), so it is told once.
    bool toldForFile() const { return m_toldForFile; }
    Error &toldForFile(bool told)
    {
        m_toldForFile = told;
        return *this;
    }
    Error &withCommit(const QString &mark, const QString &session)
    {
        m_mark = mark;
        m_session = session;
        return *this;
    }
    // The clerk stopped waiting (Esc in the wait window) and so ended it:
    // no network or server failed.
    bool waitStopped() const { return m_waitStopped; }
    Error &withWaitStopped(bool stopped)
    {
        m_waitStopped = stopped;
        return *this;
    }

private:
    QString m_message;
    QString m_detail;
    bool m_transient = false;
    Cause m_cause = Cause::Other;
    QString m_code;
    QString m_mark;
    QString m_session;
    QString m_holder;
    bool m_toldForFile = false;
    bool m_waitStopped = false;
};

// The words a message box shows for any failure: the layer's text for a
// database error, the exception's own where they are Chinese, otherwise
// kProgramFault (the exception's words go to the log).
QString error_text(const std::exception &ex);
// Every word of a failure, the driver's included: for the log and the error record.
QString logged_text(const std::exception &ex);
// Writes a failure's words where the desk's log is kept (standard error,
// which the desk's session keeps): never a box.
void log_words(const QString &words);
inline constexpr const char *kProgramFault = "程序出错了，这次的操作没有完成。";

// What a desk reads when its server connection broke, after the attempt to
// connect again: restored, or not (then the next action tries again);
// `why` the connect failed says more where only a read-only server answered,
// the server said it is restarting, or the clerk stopped the connect.
QString lost_connection_text(bool restored, Cause why = Cause::ConnectionLost);

// Who holds a file set's write lock, in the clerk's words: another program
// of this computer, named where it is known ("另一个程序（名称，进程号 N）"),
// or, for the holder kThisProgram, this program's own work in the background.
QString lock_holder_text(const QString &holder);
inline constexpr const char *kThisProgram = "this program";
// The native code of a file's lock wait that ran out; the driver's text
// carries the holder (write_lock_holder).
inline constexpr const char *kFileLockCode = "55P03-file";

// Texts of the state errors that callers and tests rely on.
inline constexpr const char *kClosedObject = "对象已关闭，不允许此操作。";
inline constexpr const char *kOpenObject = "对象已打开，不允许此操作。";
inline constexpr const char *kConnectionLost = "与帐套服务器的连接中断了。";
// A connect the clerk stopped (Esc in the wait window).
inline constexpr const char *kConnectStopped = "按了Esc键，没有再等服务器回答。";
// A COMMIT held for a synchronous standby that the clerk stopped waiting for.
inline constexpr const char *kStandbyStopped = "按了Esc键，没有再等同步备用服务器确认。";
inline constexpr const char *kConnectionBusy = "帐套连接正在等待服务器，请稍后再试。";
// A save's COMMIT that the server has stored and holds until its synchronous
// standby confirms it: told while it waits, so that nobody enters it again;
// Esc gives the session up and the save is looked up by its mark.
inline constexpr const char *kStandbyWaits = "服务器已经在它本机存下了这次保存，正在等它的同步备用服务器确认收到（备用服务器可能已经停止运行）。"
                                             "请不要重新录入这次的内容；可以继续等待，或请服务器管理员检查备用服务器；"
                                             "按Esc键不再等待，程序会查明这次是否已保存。";
inline constexpr const char *kLockWaited = "另一台电脑正在保存，等待超过了时限，这次没有保存。请稍后再试。";
// A file set is one computer's own: what holds its write lock is another
// program of this computer.
inline constexpr const char *kFileLockWaited = "另一个程序正在保存，等待超过了时限，这次没有保存。请稍后再试。";

} // namespace db
