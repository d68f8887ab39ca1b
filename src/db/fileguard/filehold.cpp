#include "db/fileguard/filehold.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/fileguard/recordfile.h"
#include "db/stop.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QSysInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace db {

namespace {

std::mutex &claimMutex()
{
    static std::mutex m;
    return m;
}

std::optional<Computer> &claimed()
{
    static std::optional<Computer> c;
    return c;
}

std::atomic<int> beatOverride{0};
std::atomic<int> believedOverride{0};

int beatMs()
{
    const int ms = beatOverride.load();
    return ms > 0 ? ms : kHoldBeatMs;
}

int believedMs()
{
    const int ms = believedOverride.load();
    return ms > 0 ? ms : kHoldBelievedMs;
}

// Milliseconds that go on while the computer sleeps: a program that was
// suspended finds its hold overdue.

// When this computer's kernel started, by the wall clock.
QDateTime bootedAt()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : stat.readAll().split('\n'))
            if (line.startsWith("btime "))
                return QDateTime::fromSecsSinceEpoch(line.mid(6).trimmed().toLongLong(), Qt::UTC);
    }
    return {};
}

// The start of process `pid` in clock ticks after boot: a pid handed out
// again belongs to a process with another start. 0 when there is none.
qint64 processStart(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The name in parentheses may hold blanks: the fields follow the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 19 ? fields.at(19).toLongLong() : 0;
}

QString programName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

QString userName()
{
    if (const passwd *pw = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::getuid());
}

struct Record {
    QString computer, machine, boot, program, user, path;
    qint64 pid = 0, started = 0, beat = 0;
    quint64 device = 0;
    QDateTime time;
    // The kernel id of a computer whose stopped hold this one took over; a
    // record given back names the computer that took the set until the one
    // taken over has read it (or another opens the set).
    QString took;
    bool given = false;
    bool valid() const { return !boot.isEmpty() && pid > 0; }
};

Record parse(const QByteArray &bytes)
{
    const QHash<QByteArray, QString> v = recordfile::values(bytes);
    Record r;
    r.computer = v.value("computer");
    r.machine = v.value("machine");
    r.boot = v.value("boot");
    r.program = v.value("program");
    r.user = v.value("user");
    r.path = v.value("path");
    r.pid = v.value("pid").toLongLong();
    r.started = v.value("started").toLongLong();
    r.beat = v.value("beat").toLongLong();
    r.device = v.value("device").toULongLong();
    r.time = QDateTime::fromString(v.value("time"), Qt::ISODateWithMs);
    r.took = v.value("took");
    r.given = v.value("given") == QLatin1String("1");
    return r;
}

QByteArray ourRecord(const QString &file, quint64 device, qint64 beat, const QString &took, bool given)
{
    const Computer me = this_computer();
    const qint64 pid = ::getpid();
    QList<std::pair<const char *, QString>> fields = {
        {"computer", me.name},
        {"machine", me.machine},
        {"boot", me.boot},
        {"pid", QString::number(pid)},
        {"started", QString::number(processStart(pid))},
        {"program", programName(pid)},
        {"user", userName()},
        {"device", QString::number(device)},
        {"beat", QString::number(beat)},
        {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {"path", file},
    };
    if (!took.isEmpty())
        fields.append({"took", took});
    if (given)
        fields.append({"given", QStringLiteral("1")});
    return recordfile::padded(fields, 400);
}

// The record as it lies now; empty when there is none, or when what lies
// there is no record of the program's (a link, a folder: said by
// unusableRecord).
QByteArray readRecord(const QString &file)
{
    return recordfile::read(holder_record_path(file));
}

QString ownerName(uid_t uid)
{
    if (const passwd *pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

// Why what lies at the record's name is not the program's own record to
// write: a link (followed, it would write another file), a folder or a
// special file, a file of several names, one this user may not write.
// Empty when nothing lies there or the program may use it.
QString unusableRecord(const QString &record)
{
    const QByteArray name = QFile::encodeName(record);
    struct stat info = {};
    if (::lstat(name.constData(), &info) != 0)
        return {};
    const QString shownName = QDir::toNativeSeparators(record);
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("帐套旁边的使用记录 %1 是一个符号链接（指向 %2），本程序不经链接写入使用记录。"
                              "请删除这个链接（只删除链接本身）后再试。")
            .arg(shownName, QFileInfo(record).symLinkTarget());
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("帐套旁边的使用记录 %1 是一个文件夹，不是文件。请删除这个文件夹（或给它改名）后再试。").arg(shownName);
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("帐套旁边的使用记录 %1 不是普通文件。请删除它后再试。").arg(shownName);
    if (info.st_nlink != 1)
        return QStringLiteral("帐套旁边的使用记录 %1 还有别的名字（硬链接），写入它会改动别的文件。请删除它后再试。")
            .arg(shownName);
    if (::faccessat(AT_FDCWD, name.constData(), R_OK | W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return QStringLiteral("没有读写帐套旁边的使用记录 %1 的权限（它属于用户 %2）。请删除它，或由它的用户打开帐套。")
            .arg(shownName, ownerName(info.st_uid));
    return {};
}

// Why a new record cannot be made in the set's folder.
QString unmadeRecord(const QString &record, int error)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(record).absolutePath());
    switch (error) {
    case EROFS:
        return QStringLiteral("无法在文件夹 %1 中建立帐套的使用记录：这个文件夹所在的磁盘只能读，不能写。").arg(folder);
    case EACCES:
    case EPERM:
        return QStringLiteral("无法在文件夹 %1 中建立帐套的使用记录：没有在这个文件夹中建立文件的权限。").arg(folder);
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("无法在文件夹 %1 中建立帐套的使用记录：").arg(folder) + cause_text(Cause::DiskFull);
    default:
        return QStringLiteral("无法在文件夹 %1 中建立帐套的使用记录：%2。")
            .arg(folder, QString::fromLocal8Bit(::strerror(error)));
    }
}

quint64 deviceOf(const QString &file)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? quint64(info.st_dev) : 0;
}

bool alive(qint64 pid, qint64 started)
{
    if (pid <= 0)
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    const qint64 now = processStart(pid);
    return now != 0 && (started == 0 || now == started);
}

QString shown(const QDateTime &time)
{
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("不明");
}

QString refusedByComputer(const Record &r)
{
    return QStringLiteral("这个帐套正在电脑“%1”上使用（用户 %2，程序 %3，最后确认于 %4）。")
               .arg(r.computer, r.user, r.program, shown(r.time))
           + cause_text(Cause::OtherComputer)
           + QStringLiteral("如果那台电脑上的程序已经退出（或那台电脑已经关机），请过 %1 秒后再试。")
                 .arg((believedMs() + 999) / 1000);
}

enum class Verdict { Free, Refused, Watch };

struct Judgement {
    Verdict verdict = Verdict::Free;
    QString words;
};

// What a record says of the set, seen from this program reaching `file`.
Judgement judge(const Record &r, quint64 device)
{
    if (!r.valid() || r.given)
        return {};
    const Computer me = this_computer();
    if (r.boot == me.boot) {
        // This computer: its programs share the set, through one way to its
        // folder. Two mounts of one folder are two page caches, as two
        // computers are.
        if (r.device == device || !alive(r.pid, r.started))
            return {};
        return {Verdict::Refused,
                QStringLiteral("这个帐套正由这台电脑上的另一个程序（%1，进程号 %2）经另一条路径（%3）使用，"
                               "同一个帐套文件经两个挂载点同时使用会损坏帐套。请只经一条路径打开它。")
                    .arg(r.program, QString::number(r.pid), r.path)};
    }
    // The same computer started again since: whatever had the set open then has ended.
    if (!me.machine.isEmpty() && r.machine == me.machine && r.time.isValid() && bootedAt().isValid()
        && r.time < bootedAt())
        return {};
    const qint64 age = r.time.isValid() ? r.time.msecsTo(QDateTime::currentDateTimeUtc()) : -1;
    if (r.time.isValid() && age > -believedMs() && age < believedMs())
        return {Verdict::Refused, refusedByComputer(r)};
    // Not renewed for long by this computer's clock, whose time the other's
    // may not keep: watched for a sign of life before it is believed dead.
    return {Verdict::Watch, refusedByComputer(r)};
}

// Records watched to their end without a change: the holder stopped. Kept
// by content, so that the open after the look takes over without watching again.
std::mutex &deadMutex()
{
    static std::mutex m;
    return m;
}

QHash<QString, QByteArray> &deadRecords()
{
    static QHash<QString, QByteArray> d;
    return d;
}

bool knownDead(const QString &file, const QByteArray &content)
{
    const std::lock_guard<std::mutex> lock(deadMutex());
    return deadRecords().value(file) == content;
}

// True when the record stayed as it was for the believed time.
bool watchedUnchanged(const QString &file, const QByteArray &content, const Record &r)
{
    bool unchanged = true;
    const WaitingFor words(QStringLiteral("电脑“%1”上次使用这个帐套后没有正常关闭，正在确认它已经不再使用（最多 %2 秒）…")
                               .arg(r.computer)
                               .arg((believedMs() + 999) / 1000));
    run_waiting([&] {
        const qint64 until = recordfile::boot_clock_ms() + believedMs();
        while (recordfile::boot_clock_ms() < until) {
            throw_if_stopping();
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(250, beatMs())));
            if (readRecord(file) != content) {
                unchanged = false;
                return;
            }
        }
    });
    if (unchanged) {
        const std::lock_guard<std::mutex> lock(deadMutex());
        deadRecords().insert(file, content);
    }
    return unchanged;
}

// Locks of the record file: a byte of its computer's own (computerByte) is
// held shared by every program of a computer that holds the set; byte 1 is
// held alone while a program reads and writes the record. Locks of an open
// file description: a thread's descriptor closing drops no other's.
struct Hold {
    QString file;
    QString record;
    quint64 device = 0;
    bool flush = false; // on a shared file system: written through to it
    int fd = -1;
    qint64 beat = 0;
    QString took; // the kernel id of the stopped computer this hold took the set from
    QList<const void *> users; // the connections (or whole-file holders) sharing it
    std::mutex mutex; // one renewal at a time
    std::atomic<bool> lost{false};
    bool closed = false; // given back: its descriptor is no longer its own
    std::atomic<qint64> confirmedAt{0};
    QString lostWords;
    // The renewal: a thread of the hold's own, ended and joined as it is
    // given back, so nothing of the program acts for a set it left.
    std::thread renewal;
    std::mutex renewalMutex;
    std::condition_variable renewalWake;
    bool renewalEnds = false;
};

struct Holds {
    std::mutex mutex;
    std::map<QString, std::shared_ptr<Hold>> byFile;
};

Holds &holds()
{
    static Holds *h = new Holds; // outlives every connection
    return *h;
}

std::shared_ptr<Hold> holdOf(const void *user)
{
    Holds &all = holds();
    const std::lock_guard<std::mutex> lock(all.mutex);
    for (const auto &[file, hold] : all.byFile)
        if (hold->users.contains(user))
            return hold;
    return {};
}

// The record file opened and locked to be read and written: byte 1 alone.
// Never through a link, and made only where nothing lies at its name
// (O_EXCL): whatever another user put there is never written.
struct OpenedRecord {
    int fd = -1;
    QString why;         // when not opened
    bool unmade = false; // none lies there and none could be made
};

OpenedRecord openLocked(const QString &path, int waitMs)
{
    using Fate = recordfile::Opened::Fate;
    const recordfile::Opened opened = recordfile::open_locked(path, 1, waitMs);
    switch (opened.fate) {
    case Fate::Locked:
        return {opened.fd, {}, false};
    case Fate::Unmade:
        return {-1, unmadeRecord(path, opened.error), true};
    case Fate::NotOurs: {
        const QString why = unusableRecord(path);
        return {-1, why.isEmpty() ? unmadeRecord(path, opened.error) : why, false};
    }
    case Fate::Busy:
        break;
    }
    return {-1, QStringLiteral("无法锁定帐套旁边的使用记录 %1。").arg(QDir::toNativeSeparators(path)), false};
}

// Each computer's programs hold a byte of the record file of their own,
// shared, so that the last of them removes the record: another computer's
// program (whose locks a shared folder may pass on) never keeps it there.
off_t computerByte()
{
    quint32 hash = 2166136261u;
    for (const char c : this_computer().boot.toUtf8()) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return off_t(2) + off_t(hash & 0x3fffffffu);
}

// Returns the moment the record was written, before it is flushed: from
// then on, any computer reading it sees it renewed.
qint64 writeRecord(Hold &hold, bool given = false)
{
    const QByteArray bytes = ourRecord(hold.file, hold.device, ++hold.beat, hold.took, given);
    const bool written = ::pwrite(hold.fd, bytes.constData(), size_t(bytes.size()), 0) == bytes.size();
    const qint64 at = recordfile::boot_clock_ms();
    if (written && hold.flush)
        ::fdatasync(hold.fd);
    return at;
}

void loseTo(Hold &hold, const Record &r)
{
    hold.lostWords = (r.valid() && r.boot != this_computer().boot
                          ? QStringLiteral("这个帐套已经由电脑“%1”接手使用（本程序停顿期间），本程序不能再在其中保存。请关闭本程序。")
                                .arg(r.computer)
                          : QStringLiteral("本程序停顿期间，这个帐套可能已经由另一台电脑接手使用过，本程序不能再在其中保存。"
                                           "请关闭本程序。"))
                     + cause_text(Cause::OtherComputer);
    hold.lost = true;
}

// A record read while byte 1 is held, and the moment it stands from. A read
// that took long was paused (a computer put to sleep on it): a file server
// may have let byte 1 go meanwhile and another computer written since, so
// it is read again.
struct HeldRead {
    QByteArray bytes;
    qint64 at = 0;
};

// Long enough for another computer to have found the record unrenewed and
// taken the set over, were byte 1 let go meanwhile.
bool pausedSince(qint64 at)
{
    return recordfile::boot_clock_ms() - at > believedMs() / 2;
}

template <class Read> HeldRead readHeld(Read read)
{
    HeldRead r;
    for (int attempt = 0; attempt < 3; ++attempt) {
        r.at = recordfile::boot_clock_ms();
        r.bytes = read();
        if (!pausedSince(r.at))
            break;
    }
    return r;
}

// Renews the record, or finds the set taken over by another computer.
void renew(Hold &hold)
{
    const std::lock_guard<std::mutex> lock(hold.mutex);
    if (hold.lost || hold.closed)
        return;
    // Paused past the time a record is believed, another computer may have
    // taken the set over meanwhile, and given it back. The clock is read
    // with the record, never before: a program put to sleep on its way to
    // the record would otherwise wake believing itself on time.
    const auto overdueNow = [&hold] { return recordfile::boot_clock_ms() - hold.confirmedAt > believedMs(); };
    if (!recordfile::still_there(hold.fd, hold.record)) {
        // Removed by hand, by a program of this computer that ended just as
        // this one took the set, or by another computer that took it over
        // and gave it back: made again and judged below as read.
        const int fd = openLocked(hold.record, 0).fd;
        if (fd < 0)
            return;
        ::close(hold.fd);
        hold.fd = fd;
        recordfile::lock_byte(hold.fd, computerByte(), F_RDLCK, 0);
    } else if (!recordfile::lock_byte(hold.fd, 1, F_WRLCK, 0)) {
        // Another program is at the record: renewed next time. A program
        // paused past the believed time reads it all the same (a record is
        // one write, never met half-written): a lock a shared folder still
        // holds for a program gone never hides that another computer took over.
        if (overdueNow())
            if (const Record r = parse(readRecord(hold.file)); r.valid() && r.boot != this_computer().boot)
                loseTo(hold, r);
        return;
    }
    // Byte 1 held: no other computer whose locks reach this one changes the
    // record until it is let go, so what is read stands from the read's start.
    // A file server may still let go of a sleeping computer's locks: a
    // program paused between its read and its write reads again, and one
    // paused by the time its write is done may have written over another
    // computer's record, so it gives the set up.
    for (int attempt = 0;; ++attempt) {
        // Read through a descriptor of its own: on a shared folder, one kept
        // open may show what this computer cached of it, not what another
        // wrote. Paused past the believed time, a record that cannot be read
        // (or one made again just now) is not this program's: written over,
        // it could hide another computer's.
        const HeldRead read = readHeld([&hold] { return readRecord(hold.file); });
        const bool overdue = read.at - hold.confirmedAt > believedMs();
        const Record r = parse(read.bytes);
        if ((r.valid() && r.boot != this_computer().boot) || (overdue && !r.valid())) {
            loseTo(hold, r);
            break;
        }
        if (pausedSince(read.at) && attempt < 2)
            continue;
        if (pausedSince(read.at) || writeRecord(hold) - read.at > believedMs() / 2) {
            // Paused about the write: a record of another computer's read
            // since names it; one of this program's own may cover one.
            const Record since = parse(readRecord(hold.file));
            loseTo(hold, since.valid() && since.boot != this_computer().boot ? since : Record{});
            break;
        }
        hold.confirmedAt = read.at;
        break;
    }
    recordfile::lock_byte(hold.fd, 1, F_UNLCK, 0);
}

void startRenewing(Hold &hold)
{
    hold.renewal = std::thread([&hold] {
        std::unique_lock<std::mutex> lock(hold.renewalMutex);
        while (!hold.renewalWake.wait_for(lock, std::chrono::milliseconds(beatMs()), [&hold] { return hold.renewalEnds; })) {
            lock.unlock();
            renew(hold);
            lock.lock();
        }
    });
    // Named, so that one can tell it among the program's threads.
    ::pthread_setname_np(hold.renewal.native_handle(), "hold renewal");
}

void endRenewing(Hold &hold)
{
    {
        const std::lock_guard<std::mutex> lock(hold.renewalMutex);
        hold.renewalEnds = true;
    }
    hold.renewalWake.notify_all();
    if (hold.renewal.joinable())
        hold.renewal.join();
}

} // namespace

Computer this_computer()
{
    {
        const std::lock_guard<std::mutex> lock(claimMutex());
        if (claimed())
            return *claimed();
    }
    return {QSysInfo::machineHostName(), QString::fromLatin1(QSysInfo::machineUniqueId()),
            QString::fromLatin1(QSysInfo::bootUniqueId())};
}

void claim_computer_for_tests(const Computer &computer)
{
    const std::lock_guard<std::mutex> lock(claimMutex());
    claimed() = computer;
}

void set_hold_times_for_tests(int beat, int believed)
{
    beatOverride = beat;
    believedOverride = believed;
}

QString holder_record_path(const QString &file)
{
    return file + QStringLiteral(".inuse");
}

void look_at_holder(const QString &given)
{
    const QString file = recordfile::canonical(given);
    if (const QString why = unusableRecord(holder_record_path(file)); !why.isEmpty())
        throw Error(Cause::NoHolderRecord, why + cause_text(Cause::NoHolderRecord));
    for (int look = 0; look < 3; ++look) {
        const QByteArray content = readRecord(file);
        if (content.isEmpty())
            return;
        const Record r = parse(content);
        const Judgement j = judge(r, deviceOf(file));
        switch (j.verdict) {
        case Verdict::Free: return;
        case Verdict::Refused: throw Error(Cause::OtherComputer, j.words);
        case Verdict::Watch:
            if (knownDead(file, content) || watchedUnchanged(file, content, r))
                return;
            break; // renewed while watched: looked at again, now refused
        }
    }
    throw Error(Cause::OtherComputer, cause_text(Cause::OtherComputer));
}

namespace {

void takeHold(const void *user, const QString &given, bool toWrite)
{
    const QString file = recordfile::canonical(given);
    Holds &all = holds();
    std::shared_ptr<Hold> lost;
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        const auto it = all.byFile.find(file);
        if (it != all.byFile.end()) {
            if (!it->second->lost) {
                it->second->users.append(user);
                return;
            }
            lost = it->second;
        }
    }
    // A set another computer took over while this program was paused is
    // opened no more, to read or to write.
    if (lost) {
        const std::lock_guard<std::mutex> lock(lost->mutex);
        throw Error(Cause::OtherComputer, lost->lostWords);
    }
    look_at_holder(file);
    auto hold = std::make_shared<Hold>();
    hold->file = file;
    hold->record = holder_record_path(file);
    hold->device = deviceOf(file);
    hold->flush = !shared_file_system(file).isEmpty();
    const OpenedRecord opened = openLocked(hold->record, 2000);
    if (opened.fd < 0) {
        // A set read from a folder that takes no new file (a read-only
        // disk) is read as it is: nothing there can be written by anyone
        // this program could refuse. Any other set unnamed is not opened:
        // a second computer would not be refused.
        if (!toWrite && opened.unmade)
            return;
        throw Error(Cause::NoHolderRecord, opened.why + cause_text(Cause::NoHolderRecord));
    }
    hold->fd = opened.fd;
    // Confirmed from the moment the record was read, as a renewal is.
    const HeldRead read = readHeld([&hold] { return recordfile::read_at(hold->fd); });
    const qint64 lockedAt = read.at;
    const QByteArray &content = read.bytes;
    const Record prior = parse(content);
    const Judgement j = judge(prior, hold->device);
    if (j.verdict == Verdict::Refused || (j.verdict == Verdict::Watch && !knownDead(file, content))) {
        ::close(hold->fd);
        throw Error(Cause::OtherComputer, j.words);
    }
    // Taken over from a computer that stopped: its program, should it
    // wake, reads which computer took the set, from this record and from
    // the one left when the set is given back, until it has read it or
    // another opens the set.
    if (j.verdict == Verdict::Watch)
        hold->took = prior.boot;
    else if (prior.valid() && !prior.given && prior.boot == this_computer().boot)
        hold->took = prior.took;
    writeRecord(*hold);
    recordfile::lock_byte(hold->fd, computerByte(), F_RDLCK, 0);
    hold->confirmedAt = lockedAt;
    recordfile::lock_byte(hold->fd, 1, F_UNLCK, 0);
    hold->users.append(user);
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        // Another thread of this program took it meanwhile: one hold.
        const auto it = all.byFile.find(file);
        if (it != all.byFile.end()) {
            it->second->users.append(user);
            ::close(hold->fd);
            return;
        }
        all.byFile.emplace(file, hold);
        startRenewing(*hold);
    }
}

void giveHoldBack(const void *user)
{
    Holds &all = holds();
    std::shared_ptr<Hold> last;
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        for (auto it = all.byFile.begin(); it != all.byFile.end(); ++it) {
            if (!it->second->users.removeOne(user))
                continue;
            if (it->second->users.isEmpty()) {
                last = it->second;
                all.byFile.erase(it);
            }
            break;
        }
    }
    if (!last)
        return;
    endRenewing(*last);
    const std::lock_guard<std::mutex> lock(last->mutex);
    last->closed = true;
    // The record goes when no other program of this computer holds the set
    // (none holds this computer's byte beside this one) and it still names
    // this computer. A set taken over from a computer that stopped keeps a
    // record given back, which frees the set for anyone and tells that
    // computer's program, should it wake, which computer took it; that
    // program removes it as it closes.
    if (recordfile::lock_byte(last->fd, 1, F_WRLCK, 2000) && recordfile::still_there(last->fd, last->record)
        && recordfile::lock_byte(last->fd, computerByte(), F_WRLCK, 0)) {
        const QString me = this_computer().boot;
        const Record r = parse(readRecord(last->file));
        const bool ours = !last->lost && (!r.valid() || r.boot == me);
        const bool toldUs = last->lost && r.given && r.took == me;
        if (ours && r.valid() && !r.given && !r.took.isEmpty()) {
            last->took = r.took;
            writeRecord(*last, true);
        } else if (ours || toldUs) {
            ::unlink(QFile::encodeName(last->record).constData());
        }
    }
    ::close(last->fd);
    last->fd = -1;
}

} // namespace

void take_hold(const Connection &conn, const QString &file, bool toWrite)
{
    takeHold(&conn, file, toWrite);
}

void give_hold_back(const Connection &conn)
{
    giveHoldBack(&conn);
}

WholeFileHold::WholeFileHold(const QString &file)
{
    takeHold(this, file, true);
}

WholeFileHold::~WholeFileHold()
{
    giveHoldBack(this);
}

bool taken_over(const Connection &conn)
{
    const std::shared_ptr<Hold> hold = holdOf(&conn);
    if (!hold)
        return false;
    // Paused or asleep past a renewal: asked again first.
    if (!hold->lost && recordfile::boot_clock_ms() - hold->confirmedAt > 2 * qint64(beatMs()))
        renew(*hold);
    return hold->lost;
}

bool held_by_this_program(const QString &file)
{
    Holds &all = holds();
    const std::lock_guard<std::mutex> lock(all.mutex);
    return all.byFile.count(recordfile::canonical(file)) > 0;
}

bool keep_files_if_taken_over(const Connection &conn, sqlite3 *handle)
{
    if (!handle || !taken_over(conn))
        return false;
    // What this program sees of the log may be older than what the other
    // computer wrote since: a checkpoint or the log's removal at the close
    // would undo its saves.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    int keep = 1;
    sqlite3_file_control(handle, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    return true;
}

QString in_use_by(const QString &given)
{
    const QString file = recordfile::canonical(given);
    if (const QString locker = write_lock_holder(file); !locker.isEmpty())
        return QStringLiteral("这台电脑上的另一个程序（%1）").arg(locker);
    const Record r = parse(readRecord(file));
    if (!r.valid() || r.given || (r.boot == this_computer().boot && (r.pid == ::getpid() || !alive(r.pid, r.started))))
        return {};
    if (r.boot == this_computer().boot)
        return QStringLiteral("这台电脑上的程序 %1（进程号 %2，用户 %3）").arg(r.program, QString::number(r.pid), r.user);
    if (judge(r, deviceOf(file)).verdict != Verdict::Refused)
        return {};
    return QStringLiteral("电脑“%1”上的程序 %2（用户 %3）").arg(r.computer, r.program, r.user);
}

void check_hold(const Connection &conn)
{
    if (!taken_over(conn))
        return;
    QString words = cause_text(Cause::OtherComputer);
    if (const std::shared_ptr<Hold> hold = holdOf(&conn)) {
        const std::lock_guard<std::mutex> lock(hold->mutex);
        words = hold->lostWords;
    }
    throw Error(Cause::OtherComputer, words);
}

namespace {

// One line of the kernel's list of locks.
struct KernelLock {
    bool write = false;
    qint64 pid = 0;
    quint64 major = 0, minor = 0, inode = 0;
    qint64 start = 0, end = -1; // -1: to the end of the file
};

QList<KernelLock> kernelLocks()
{
    QList<KernelLock> out;
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : list.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // "1: POSIX ADVISORY WRITE pid maj:min:inode start end"; a waiter's line has "->".
        if (f.size() < 8 || f.at(1) == "->")
            continue;
        const QList<QByteArray> id = f.at(5).split(':');
        if (id.size() != 3)
            continue;
        KernelLock k;
        k.write = f.at(3) == "WRITE";
        k.pid = f.at(4).toLongLong();
        k.major = id.at(0).toULongLong(nullptr, 16);
        k.minor = id.at(1).toULongLong(nullptr, 16);
        k.inode = id.at(2).toULongLong();
        k.start = f.at(6).toLongLong();
        k.end = f.at(7) == "EOF" ? -1 : f.at(7).toLongLong();
        out << k;
    }
    return out;
}

struct FileId {
    bool there = false;
    quint64 major = 0, minor = 0, inode = 0;
};

FileId idOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {true, ::major(info.st_dev), ::minor(info.st_dev), quint64(info.st_ino)};
}

bool on(const KernelLock &k, const FileId &id)
{
    return id.there && k.major == id.major && k.minor == id.minor && k.inode == id.inode;
}

bool covers(const KernelLock &k, qint64 from, qint64 to)
{
    return k.start <= to && (k.end < 0 || k.end >= from);
}

// SQLite's lock bytes: a file's pending, reserved and shared range; the
// write-ahead log index's write lock.
constexpr qint64 kPending = 0x40000000;
constexpr qint64 kSharedFirst = kPending + 2;
constexpr qint64 kSharedLast = kSharedFirst + 510 - 1;
constexpr qint64 kWalWriteLock = 120;

QString named(qint64 pid)
{
    const QString program = programName(pid);
    return program.isEmpty() ? QStringLiteral("进程号 %1").arg(pid)
                             : QStringLiteral("%1，进程号 %2").arg(program).arg(pid);
}

} // namespace

QString write_lock_holder(const QString &file)
{
    const FileId set = idOf(file);
    const FileId index = idOf(file + QStringLiteral("-shm"));
    const qint64 me = ::getpid();
    const QList<KernelLock> locks = kernelLocks();
    const auto first = [&](auto &&wanted) -> QString {
        for (const KernelLock &k : locks)
            if (k.pid != me && k.pid > 0 && wanted(k))
                return named(k.pid);
        return {};
    };
    if (QString who = first([&](const KernelLock &k) { return k.write && on(k, index) && covers(k, kWalWriteLock, kWalWriteLock); });
        !who.isEmpty())
        return who;
    if (QString who = first([&](const KernelLock &k) { return k.write && on(k, set) && covers(k, kPending, kSharedLast); });
        !who.isEmpty())
        return who;
    return first([&](const KernelLock &k) { return on(k, set) || on(k, index); });
}

QString exclusive_lock_holder(const QString &file)
{
    const FileId set = idOf(file);
    const qint64 me = ::getpid();
    for (const KernelLock &k : kernelLocks())
        if (k.pid != me && k.pid > 0 && k.write && on(k, set) && covers(k, kSharedFirst, kSharedLast))
            return named(k.pid);
    return {};
}

} // namespace db
