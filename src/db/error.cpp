#include "db/error.h"

#include <QSqlError>
#include <algorithm>
#include <cstdio>

namespace db {

Error::Error(const QString &message, const QString &detail)
    : std::runtime_error((detail.isEmpty() ? message : message + QStringLiteral("\n") + detail).toStdString()),
      m_message(message),
      m_detail(detail)
{
}

Error::Error(Cause cause, const QString &message, const QString &detail) : Error(message, detail)
{
    m_cause = cause;
}

namespace {

// SQLite's primary result code from its extended one; -1 for anything else.
// SQLite's codes have at most four digits; a SQLSTATE has five characters,
// and one of digits only ("42501", no privilege) is no SQLite code.
int sqlitePrimary(const QString &code)
{
    bool numeric = false;
    const int n = code.toInt(&numeric);
    return numeric && code.size() < 5 ? n & 0xff : -1;
}

// SQLSTATE class 40 on the server; SQLITE_BUSY and SQLITE_LOCKED (and their
// extended codes) on a file.
bool isTransient(const QSqlError &e)
{
    const QString code = e.nativeErrorCode();
    if (code == QLatin1String("40001") || code == QLatin1String("40P01"))
        return true;
    const int primary = sqlitePrimary(code);
    return primary == 5 || primary == 6;
}

// lock_not_available: lock_timeout ended the wait. Not run again: the other
// desk may still be stuck, and each attempt would wait the whole time again.
bool isLockTimeout(const QSqlError &e)
{
    return e.nativeErrorCode() == QLatin1String("55P03") || e.nativeErrorCode() == QLatin1String(kFileLockCode);
}

// SQLITE_CORRUPT and SQLITE_NOTADB, in a statement or at the open: a page
// of the file is damaged (or it never was a database). SQLite's codes have
// at most four digits; five are the server's SQLSTATE.
bool isDamage(const QSqlError &e)
{
    const int primary = sqlitePrimary(e.nativeErrorCode());
    return primary == 11 || primary == 26;
}

} // namespace

Error::Error(const QString &message, const QSqlError &driverError)
    : Error(message, driverError.text())
{
    m_transient = isTransient(driverError);
    m_code = driverError.nativeErrorCode();
    if (isLockTimeout(driverError)) {
        // One text for every lock timeout: the server's words (its own
        // timeout, or the cancel that ended a queued wait) tell the clerk nothing.
        m_cause = Cause::LockTimeout;
        m_message = QString::fromUtf8(kLockWaited);
        m_detail.clear();
        if (m_code == QLatin1String(kFileLockCode)) {
            // A file set is this computer's own: another program held it,
            // or this program's own work.
            m_holder = driverError.driverText();
            m_message = lock_holder_text(m_holder) + QStringLiteral("正在保存，等待超过了时限，这次没有保存。请稍后再试。");
        }
    } else if (isDamage(driverError)) {
        // Whatever the statement was, a list or a save, the clerk is told the
        // set is damaged and what to do.
        m_cause = Cause::Damaged;
        m_message = cause_text(Cause::Damaged);
    }
}

int Error::sqliteCode() const
{
    return sqlitePrimary(m_code);
}

bool Error::diskFull() const
{
    // SQLSTATE 53100 is the server's disk_full.
    return sqlitePrimary(m_code) == 13 || m_code == QLatin1String("53100");
}

bool Error::ioError() const
{
    return sqlitePrimary(m_code) == 10;
}

QString cause_text(Cause cause)
{
    switch (cause) {
    case Cause::ConnectionLost:
    case Cause::CommitUnknown: return QString::fromUtf8(kConnectionLost);
    case Cause::LockTimeout: return QString::fromUtf8(kLockWaited);
    case Cause::ServerStarting: return QStringLiteral("服务器正在启动，请稍后再试。");
    case Cause::ReadOnly:
        return QStringLiteral("帐套服务器现在只能读、不能写：回答的只有备用服务器（主服务器停了，备用服务器还没有接替），"
                              "或者服务器正在作为另一台服务器启动。没有改动任何数据，请稍后再试。");
    case Cause::DiskFull: return QStringLiteral("磁盘空间已满，文件所在的磁盘没有剩余空间。");
    case Cause::Damaged:
        return QStringLiteral("这个文件已经损坏，或者不是本程序的帐套文件。请用最近的备份恢复帐套，不要在这个文件上继续工作。");
    case Cause::DiskError: return QStringLiteral("读写这个文件时出现了磁盘错误（I/O 错误）。");
    case Cause::NoPermission: return QStringLiteral("没有读写这个文件（或它所在文件夹）的权限。");
    case Cause::NotAFile: return QStringLiteral("这不是帐套文件，而是一个文件夹或特殊文件。");
    case Cause::FileMissing: return QStringLiteral("文件不存在（可能已被移走、改名或删除，或者它所在的磁盘没有接上）。");
    case Cause::TooNew: return QStringLiteral("帐套是新版本的程序建立或升级的，本程序不能打开，请先安装新版本的程序。");
    case Cause::UpgradeFailed: return QStringLiteral("升级帐套之前无法把它复制一份，帐套没有升级，也没有改动。");
    case Cause::SharedFolder:
        return QStringLiteral("帐套文件必须放在这台电脑自己的磁盘上，不能放在网络文件夹或用户空间文件系统（FUSE）上："
                              "几台电脑同时使用一个帐套文件会损坏帐套。几台电脑要共用一套帐，"
                              "请把帐套放到 PostgreSQL 帐套服务器上，每台电脑连接服务器。");
    case Cause::OtherComputer:
        return QStringLiteral("这个帐套正在另一台电脑上使用。帐套文件只能由一台电脑使用；"
                              "几台电脑要共用一套帐，请把帐套放到 PostgreSQL 帐套服务器上，每台电脑连接服务器。");
    case Cause::NoWriteAheadLog:
        return QStringLiteral("帐套文件所在的文件系统不能使用本程序需要的预写日志（日志的共享内存文件无法使用）。"
                              "请把帐套文件放在这台电脑自己的磁盘上。");
    case Cause::FileInUse: return QStringLiteral("另一个程序正在独占使用这个帐套文件，等待超过了时限。请等它结束后再试。");
    case Cause::NoHolderRecord:
        return QStringLiteral("本程序要在帐套旁边的使用记录中写明这台电脑正在使用帐套，否则另一台电脑不会被拒绝，"
                              "两台电脑同时使用会损坏帐套：所以没有打开这个帐套，帐套没有改动。");
    case Cause::LogAside:
        return QStringLiteral("帐套的日志不在原处（用备份替换帐套时移开了它，替换没有完成），帐套缺少最近保存的数据。"
                              "请把日志改回原来的名字后再打开帐套。");
    case Cause::WaitStopped: return QString::fromUtf8(kConnectStopped);
    case Cause::ReadOnlyDisk:
        return QStringLiteral("帐套文件所在的磁盘（文件系统）是只读的，不能写入：文件本身的权限没有问题，"
                              "请让管理员把这个磁盘以可写的方式挂载，或把帐套放在可写的磁盘上。");
    case Cause::BeingMoved:
        return QStringLiteral("这个帐套正在移到帐套服务器上，移动期间不能使用帐套文件：这时保存的单据不会到服务器上。"
                              "请等移动结束后再试。");
    case Cause::Other:
    case Cause::Unreachable:
    case Cause::NoPassword:
    case Cause::WrongPassword:
    case Cause::LoginRefused:
    case Cause::DatabaseMissing:
    case Cause::NoConnectRight:
    case Cause::NoTableRights:
    case Cause::NotAccountSet: break;
    }
    return {};
}

QString lock_holder_text(const QString &holder)
{
    if (holder == QLatin1String(kThisProgram))
        return QStringLiteral("本程序自己的后台工作");
    return holder.isEmpty() ? QStringLiteral("另一个程序") : QStringLiteral("另一个程序（%1）").arg(holder);
}

QString lost_connection_text(bool restored, Cause why)
{
    if (!restored && why == Cause::ReadOnly)
        return QString::fromUtf8(kConnectionLost) + cause_text(why);
    // The server said to the end that it is starting up or shutting down:
    // no network to check, it is on its way back.
    if (!restored && why == Cause::ServerStarting)
        return QString::fromUtf8(kConnectionLost) + QStringLiteral("帐套服务器正在重新启动，重新连接没有成功，请稍等片刻；下一次操作时会再连接。");
    // The clerk stopped the connect: nothing to check, the next action connects again.
    if (!restored && why == Cause::WaitStopped)
        return QString::fromUtf8(kConnectionLost) + QString::fromUtf8(kConnectStopped) + QStringLiteral("下一次操作时会再连接。");
    return QString::fromUtf8(kConnectionLost)
           + (restored ? QStringLiteral("已经重新连接上，这次的操作没有完成，请再做一次。")
                       : QStringLiteral("重新连接没有成功，请检查网络和服务器；下一次操作时会再连接。"));
}

QString Error::logged() const
{
    return m_detail.isEmpty() ? m_message : m_message + QStringLiteral("\n") + m_detail;
}

namespace {

bool holdsChinese(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x3000; });
}

} // namespace

QString error_text(const std::exception &ex)
{
    if (const auto *e = dynamic_cast<const Error *>(&ex))
        return e->text();
    const QString words = QString::fromUtf8(ex.what());
    if (holdsChinese(words))
        return words;
    log_words(words);
    return QString::fromUtf8(kProgramFault);
}

QString logged_text(const std::exception &ex)
{
    if (const auto *e = dynamic_cast<const Error *>(&ex))
        return e->logged();
    return QString::fromUtf8(ex.what());
}

void log_words(const QString &words)
{
    if (!words.isEmpty())
        std::fprintf(stderr, "%s\n", words.toUtf8().constData());
}

} // namespace db
