/*
 * Lets one move at a time hold a set, by a write lock on the first byte of the record beside it.
 * MoveHold's constructor locks the record, then writes who moves the set and where to, and keeps
 * the descriptor; its destructor removes the name while the lock still stands. move_under_way asks
 * about the lock without taking it and reads the text to word the refusal, which look_at_move
 * throws. Text without a lock never counts as a running move.
 */
#include "db/fileguard/movehold.h"

#include "db/error.h"
#include "db/fileguard/recordfile.h"
#include "db/fileguard/thiscomputer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <utility>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

namespace {

struct MoveRecord {
    QString computer, boot, program, user, destination;
    qint64 pid = 0;
    QDateTime time;
    // A pid that is absent or no number parses to 0, so an empty record is not valid.
    bool valid() const { return pid > 0 && !boot.isEmpty(); }
};

QByteArray recordOf(const QString &destination)
{
    const Computer me = this_computer();
    return recordfile::padded({{"computer", me.name},
                               {"boot", me.boot},
                               {"pid", QString::number(::getpid())},
                               {"program", program_name(::getpid())},
                               {"user", user_name()},
                               {"destination", destination},
                               {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}},
                              300);
}

MoveRecord parse(const QByteArray &bytes)
{
    const QHash<QByteArray, QString> field = recordfile::values(bytes);
    // Filled by position: the order must stay that of MoveRecord's members, as five of them are
    // strings and a swap would still compile.
    return {field.value("computer"), field.value("boot"),     field.value("program"),
            field.value("user"),     field.value("destination"), field.value("pid").toLongLong(),
            QDateTime::fromString(field.value("time"), Qt::ISODateWithMs)};
}

QString movingWords(const MoveRecord &r)
{
    // The mover locks the record before it writes it, so a reader may find the lock held and no
    // text yet; the general words serve then.
    if (!r.valid())
        return cause_text(Cause::BeingMoved);
    const QString where = r.boot == this_computer().boot ? QStringLiteral("这台电脑上") : QStringLiteral("电脑“%1”上").arg(r.computer);
    const QString since = r.time.isValid() ? r.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("不明");
    // One arg call with strings alone fills the places in a single pass, so a "%1" inside a
    // destination or program name stays as it is. That is why the pid is made a string first.
    return QStringLiteral("这个帐套正在由%1的程序 %2（进程号 %3，用户 %4）移到%5（开始于 %6）。"
                          "移动期间不能使用帐套文件：这时保存的单据不会到服务器上。"
                          "移动完成后，请用 trevanta-accountset server-dsn 连接服务器上的帐套；移动没有完成时，帐套文件照常可用。")
        .arg(where, r.program, QString::number(r.pid), r.user, r.destination, since);
}

// The first byte of the record, locked for as long as the move runs: a lock
// of an open file description, which the kernel drops when the move's
// program ends however it ends.
struct flock firstByte(short type)
{
    // Zeroed first because locks of an open file description require l_pid to be 0.
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return lock;
}

QString notTheProgramsRecord(const QString &record)
{
    return QStringLiteral("帐套旁边的移动记录 %1 不是本程序能写的文件（它是一个符号链接、文件夹或特殊文件，还有别的名字，"
                          "或者属于别的用户）。本程序不经链接、不在别人的文件中写移动记录。请删除它（是链接的只删除链接本身）"
                          "后再移一次。没有写入任何数据。")
        .arg(QDir::toNativeSeparators(record));
}

QString unmadeRecord(const QString &record, int error)
{
    return QStringLiteral("无法在帐套旁边建立移动记录 %1：%2。移动期间要用它拒绝别的程序打开帐套，所以没有移动。没有写入任何数据。")
        .arg(QDir::toNativeSeparators(record), QString::fromLocal8Bit(::strerror(error)));
}

} // namespace

QString move_record_path(const QString &file)
{
    return file + QStringLiteral(".moving");
}

MoveHold::MoveHold(const QString &file, const QString &destination)
    : m_record(move_record_path(recordfile::canonical(file)))
{
    using Fate = recordfile::Opened::Fate;
    // With a wait of 0 the lock is tried without waiting, so a second move is refused at once.
    const recordfile::Opened opened = recordfile::open_locked(m_record, 0, 0);
    switch (opened.fate) {
    case Fate::Locked:
        break;
    case Fate::Unmade:
        throw Error(unmadeRecord(m_record, opened.error));
    case Fate::NotOurs:
        throw Error(notTheProgramsRecord(m_record));
    case Fate::Busy:
        // Busy hands back no descriptor, so the record is read by its name; if the holder has
        // removed it by now, the bytes are empty and the general words are shown.
        throw Error(Cause::BeingMoved, movingWords(parse(recordfile::read(m_record))));
    }
    const QByteArray bytes = recordOf(destination);
    // Emptied before writing, so that nothing a killed move left remains behind the new text.
    if (::ftruncate(opened.fd, 0) != 0 || ::pwrite(opened.fd, bytes.constData(), size_t(bytes.size()), 0) != bytes.size()) {
        // Kept before close, which may change errno.
        const int error = errno;
        ::close(opened.fd);
        throw Error(unmadeRecord(m_record, error));
    }
    // Set last: a constructor that throws runs no destructor, so the failure path above closes the
    // descriptor itself.
    m_fd = opened.fd;
}

MoveHold::~MoveHold()
{
    if (m_fd < 0)
        return;
    // Removed while still locked: a move that waits for the lock finds the
    // name gone and makes its own.
    if (recordfile::still_there(m_fd, m_record))
        ::unlink(QFile::encodeName(m_record).constData());
    ::close(m_fd);
}

QString move_under_way(const QString &file)
{
    // The same canonical name as in the constructor, so a set opened through a link leads to the
    // same record.
    const QByteArray name = QFile::encodeName(move_record_path(recordfile::canonical(file)));
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info = {};
    // A write lock is asked about because it conflicts with a lock of either kind. F_OFD_GETLK
    // replaces this struct with the lock in the way, or sets l_type to F_UNLCK when there is none.
    struct flock lock = firstByte(F_WRLCK);
    // Whoever holds the lock is a live move; a record nobody holds is what
    // a killed one left.
    const bool held = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fcntl(fd, F_OFD_GETLK, &lock) == 0
                      && lock.l_type != F_UNLCK;
    const MoveRecord r = held ? parse(recordfile::read_at(fd)) : MoveRecord();
    ::close(fd);
    // Both must match, since a program on another computer may have the same pid. A record still
    // without text has pid 0 and so counts as another's move.
    if (!held || (r.pid == ::getpid() && r.boot == this_computer().boot))
        return {};
    return movingWords(r);
}

void look_at_move(const QString &file)
{
    if (const QString words = move_under_way(file); !words.isEmpty())
        throw Error(Cause::BeingMoved, words);
}

} // namespace db
