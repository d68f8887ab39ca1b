#include "db/fileguard/movehold.h"

#include "db/error.h"
#include "db/fileguard/filehold.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <utility>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

namespace {

// Lines of name=value, padded to a fixed size so that one write makes it whole.
constexpr qsizetype kRecordBytes = 1024;

struct MoveRecord {
    QString computer, boot, program, user, destination;
    qint64 pid = 0;
    QDateTime time;
    bool valid() const { return pid > 0 && !boot.isEmpty(); }
};

QString thisProgram()
{
    // The command's whole name: the kernel's own name of a process is cut at 15 bytes.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName();
}

QString thisUser()
{
    if (const passwd *pw = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::getuid());
}

QByteArray recordOf(const QString &destination)
{
    const Computer me = this_computer();
    const std::pair<const char *, QString> fields[] = {
        {"computer", me.name},
        {"boot", me.boot},
        {"pid", QString::number(::getpid())},
        {"program", thisProgram()},
        {"user", thisUser()},
        {"destination", destination},
        {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    QByteArray text;
    for (const auto &[key, value] : fields)
        text += key + QByteArray("=") + QString(value).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8().left(300) + '\n';
    text.truncate(kRecordBytes);
    return text.leftJustified(kRecordBytes, ' ');
}

MoveRecord parse(const QByteArray &bytes)
{
    QHash<QByteArray, QString> field;
    for (const QByteArray &line : bytes.split('\n'))
        if (const qsizetype eq = line.indexOf('='); eq > 0)
            field.insert(line.left(eq).trimmed(), QString::fromUtf8(line.mid(eq + 1)).trimmed());
    return {field.value("computer"), field.value("boot"),     field.value("program"),
            field.value("user"),     field.value("destination"), field.value("pid").toLongLong(),
            QDateTime::fromString(field.value("time"), Qt::ISODateWithMs)};
}

QByteArray readAt(int fd)
{
    QByteArray bytes(kRecordBytes, '\0');
    const ssize_t n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    return n > 0 ? bytes.left(n) : QByteArray();
}

QString movingWords(const MoveRecord &r)
{
    if (!r.valid())
        return cause_text(Cause::BeingMoved);
    const QString where = r.boot == this_computer().boot ? QStringLiteral("这台电脑上") : QStringLiteral("电脑“%1”上").arg(r.computer);
    const QString since = r.time.isValid() ? r.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("不明");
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
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return lock;
}

bool stillThere(int fd, const QByteArray &name)
{
    struct stat open = {}, there = {};
    return ::fstat(fd, &open) == 0 && ::stat(name.constData(), &there) == 0 && open.st_ino == there.st_ino
           && open.st_dev == there.st_dev;
}

QString canonical(const QString &file)
{
    const QFileInfo info(file);
    const QString real = info.canonicalFilePath();
    return real.isEmpty() ? info.absoluteFilePath() : real;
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

MoveHold::MoveHold(const QString &file, const QString &destination) : m_record(move_record_path(canonical(file)))
{
    const QByteArray name = QFile::encodeName(m_record);
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST)
                continue; // made meanwhile by another move: opened as it is
            if (fd < 0)
                throw Error(unmadeRecord(m_record, errno));
        }
        if (fd < 0)
            throw Error(notTheProgramsRecord(m_record));
        struct stat info = {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
            ::close(fd);
            throw Error(notTheProgramsRecord(m_record));
        }
        struct flock lock = firstByte(F_WRLCK);
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            const MoveRecord other = parse(readAt(fd));
            ::close(fd);
            throw Error(Cause::BeingMoved, movingWords(other));
        }
        // A record a killed move left, removed by the move that took it
        // over before this one locked it: made anew.
        if (!stillThere(fd, name)) {
            ::close(fd);
            continue;
        }
        const QByteArray bytes = recordOf(destination);
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) != bytes.size()) {
            const int error = errno;
            ::close(fd);
            throw Error(unmadeRecord(m_record, error));
        }
        m_fd = fd;
        return;
    }
    throw Error(unmadeRecord(m_record, EBUSY));
}

MoveHold::~MoveHold()
{
    if (m_fd < 0)
        return;
    // Removed while still locked: a move that waits for the lock finds the
    // name gone and makes its own.
    const QByteArray name = QFile::encodeName(m_record);
    if (stillThere(m_fd, name))
        ::unlink(name.constData());
    ::close(m_fd);
}

QString move_under_way(const QString &file)
{
    const QByteArray name = QFile::encodeName(move_record_path(canonical(file)));
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info = {};
    struct flock lock = firstByte(F_WRLCK);
    // Whoever holds the lock is a live move; a record nobody holds is what
    // a killed one left.
    const bool held = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fcntl(fd, F_OFD_GETLK, &lock) == 0
                      && lock.l_type != F_UNLCK;
    const MoveRecord r = held ? parse(readAt(fd)) : MoveRecord();
    ::close(fd);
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
