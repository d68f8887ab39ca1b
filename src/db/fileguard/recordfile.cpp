/*
 * Lays out, reads and locks small records of "key=value" lines, padded to a fixed size. padded and
 * values are the two directions of the text; writing it is left to the caller. open_locked returns
 * a descriptor once the file is regular, has one name, is locked and still lies at its path, and
 * the caller then owns it. read and read_at take no lock, so they may see a record before its
 * holder has filled it.
 */
#include "db/fileguard/recordfile.h"

#include "common/testgate.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace db::recordfile {

namespace {

common::TestGate<Met> &recordGate()
{
    static common::TestGate<Met> gate;
    return gate;
}

} // namespace

void set_record_gate_for_tests(std::function<void(Met)> gate)
{
    recordGate().set(std::move(gate));
}

void pass_record_gate(Met moment)
{
    recordGate().pass(moment);
}

QByteArray padded(const QList<std::pair<const char *, QString>> &fields, qsizetype longest)
{
    QByteArray text;
    // A newline in a value would start a line of its own and could pass for another field. The
    // limit counts UTF-8 bytes, not characters: 300 bytes hold 100 characters of three bytes each.
    for (const auto &[key, value] : fields)
        text += key + QByteArray("=") + QString(value).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8().left(longest) + '\n';
    // Fields at the end are lost first when the text is too long, so their order matters. The
    // padding has no "=", so values skips it.
    text.truncate(kBytes);
    return text.leftJustified(kBytes, ' ');
}

QHash<QByteArray, QString> values(const QByteArray &bytes)
{
    QHash<QByteArray, QString> found;
    // The first "=" ends the key, so "destination=a=b" gives "a=b". Of two lines with one key the
    // later wins.
    for (const QByteArray &line : bytes.split('\n'))
        if (const qsizetype eq = line.indexOf('='); eq > 0)
            found.insert(line.left(eq).trimmed(), QString::fromUtf8(line.mid(eq + 1)).trimmed());
    return found;
}

QByteArray read_at(int fd)
{
    QByteArray bytes(kBytes, '\0');
    // Reads from offset 0 without moving the descriptor's position; an error and an empty file
    // both give empty bytes.
    const ssize_t n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    return n > 0 ? bytes.left(n) : QByteArray();
}

QByteArray read(const QString &path)
{
    // O_NONBLOCK keeps the open from waiting for a writer when a pipe lies at the name; the type
    // is checked below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info = {};
    const QByteArray bytes = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? read_at(fd) : QByteArray();
    ::close(fd);
    return bytes;
}

bool still_there(int fd, const QString &path)
{
    struct stat open = {}, there = {};
    // Inode numbers are unique within one device, so both are compared. The open descriptor keeps
    // its inode from being reused, so a match is the same file.
    return ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &there) == 0
           && open.st_ino == there.st_ino && open.st_dev == there.st_dev;
}

QString canonical(const QString &file)
{
    const QFileInfo info(file);
    const QString real = info.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist; the absolute path stands in.
    return real.isEmpty() ? info.absoluteFilePath() : real;
}

qint64 boot_clock_ms()
{
    timespec t = {};
    ::clock_gettime(CLOCK_BOOTTIME, &t);
    // Counts time asleep and does not jump when the clock is set; 3 s and 250000000 ns give 3250.
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool lock_byte(int fd, off_t byte, short type, int waitMs)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    const qint64 until = boot_clock_ms() + waitMs;
    for (;;) {
        // Tried before the clock is looked at, so a wait of 0 still makes one attempt.
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return false;
        if (boot_clock_ms() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Opened open_locked(const QString &path, off_t byte, int waitMs)
{
    const QByteArray name = QFile::encodeName(path);
    // The wait is one total, however often the record is made anew meanwhile.
    const qint64 until = boot_clock_ms() + waitMs;
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == EINTR)
            continue;
        if (fd < 0 && errno == ENOENT) {
            // O_EXCL makes the file here or fails, so something put at the name since the first
            // open is not taken for a new record.
            fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST)
                continue; // made meanwhile by another program: opened as it is
            if (fd < 0)
                return {Opened::Fate::Unmade, -1, errno};
        }
        int error = fd < 0 ? errno : 0;
        if (fd >= 0)
            pass_record_gate(Met::Opened);
        struct stat info = {};
        if (fd >= 0 && ::fstat(fd, &info) != 0) {
            error = errno;
            ::close(fd);
            fd = -1;
        }
        // Removed since the open by the program of this computer that held it
        // last: made anew, not told as another's file.
        if (fd >= 0 && S_ISREG(info.st_mode) && info.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        // A second name is a hard link: writing here would change the file under that name too.
        // The error stays 0 in this case.
        if (fd >= 0 && (!S_ISREG(info.st_mode) || info.st_nlink != 1)) {
            ::close(fd);
            fd = -1;
        }
        if (fd < 0)
            return {Opened::Fate::NotOurs, -1, error};
        // What is left of the total: with a wait of 200 ms and 150 gone, 50 remain, and never less
        // than 0.
        if (!lock_byte(fd, byte, F_WRLCK, int(std::max<qint64>(until - boot_clock_ms(), 0)))) {
            ::close(fd);
            return {Opened::Fate::Busy, -1, 0};
        }
        // Removed by the program that held it before this one locked it:
        // made anew.
        if (still_there(fd, path))
            return {Opened::Fate::Locked, fd, 0};
        ::close(fd);
    }
    // Five rounds without a lasting lock are told as Busy, so constant removal by others cannot
    // keep the caller here.
    return {Opened::Fate::Busy, -1, 0};
}

} // namespace db::recordfile
