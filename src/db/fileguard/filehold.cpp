#include "db/fileguard/filehold.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/fileguard/holderrecord.h"
#include "db/fileguard/locallock.h"
#include "db/fileguard/logindex.h"
#include "db/fileguard/recordfile.h"
#include "db/fileguard/setlocks.h"
#include "db/fileguard/thiscomputer.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <sqlite3.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace db {

using namespace holder;

namespace {

// Locks of the record file: a byte of its computer's own (computerByte) is
// held shared by every program of a computer that holds the set; byte 1 is
// held alone while a program reads and writes the record. Locks of an open
// file description: a thread's descriptor closing drops no other's. On a
// folder that may pass every program's locks on as its own, the programs of
// this computer holding the set hold a byte of this computer's own lock file
// of it too (locallock.h), taken before the record is written.
struct Hold {
    QString file;
    QString record;
    quint64 device = 0;
    bool flush = false; // on a shared file system: written through to it
    std::unique_ptr<locallock::LockFile> local;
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
    bool busy = false;   // another holds it past the wait
};

OpenedRecord openLocked(const QString &path, int waitMs)
{
    using Fate = recordfile::Opened::Fate;
    const qint64 until = recordfile::boot_clock_ms() + waitMs;
    for (int look = 0;; ++look) {
        const recordfile::Opened opened =
            recordfile::open_locked(path, 1, int(std::max<qint64>(until - recordfile::boot_clock_ms(), 0)));
        switch (opened.fate) {
        case Fate::Locked:
            return {opened.fd, {}, false};
        case Fate::Unmade:
            return {-1, unmade_record(path, opened.error), true};
        case Fate::NotOurs: {
            // What was met there may be gone by the second look (removed by
            // the program that held it last): then opened anew.
            recordfile::pass_record_gate(recordfile::Met::Doubted);
            const QString why = unusable_record(path);
            if (why.isEmpty() && look < 3)
                continue;
            return {-1, why.isEmpty() ? unmade_record(path, opened.error) : why, false};
        }
        case Fate::Busy:
            break;
        }
        break;
    }
    return {-1, QStringLiteral("无法锁定帐套旁边的使用记录 %1。").arg(QDir::toNativeSeparators(path)), false, true};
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
    const QByteArray bytes = record_bytes(hold.file, hold.device, ++hold.beat, hold.took, given);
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
    return recordfile::boot_clock_ms() - at > believed_ms() / 2;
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
    const auto overdueNow = [&hold] { return recordfile::boot_clock_ms() - hold.confirmedAt > believed_ms(); };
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
            if (const Record r = parse(read_record(hold.file)); r.valid() && r.boot != this_computer().boot)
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
        const HeldRead read = readHeld([&hold] { return read_record(hold.file); });
        const bool overdue = read.at - hold.confirmedAt > believed_ms();
        const Record r = parse(read.bytes);
        if ((r.valid() && r.boot != this_computer().boot) || (overdue && !r.valid())) {
            loseTo(hold, r);
            break;
        }
        if (pausedSince(read.at) && attempt < 2)
            continue;
        if (pausedSince(read.at) || writeRecord(hold) - read.at > believed_ms() / 2) {
            // Paused about the write: a record of another computer's read
            // since names it; one of this program's own may cover one.
            const Record since = parse(read_record(hold.file));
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
        while (!hold.renewalWake.wait_for(lock, std::chrono::milliseconds(beat_ms()), [&hold] { return hold.renewalEnds; })) {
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

void takeHold(const void *user, const QString &given, bool toWrite, sqlite3 *handle = nullptr)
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
    hold->device = device_of(file);
    hold->flush = !shared_file_system(file).isEmpty();
    if (hold->flush) {
        // Held before the record is written: a program of this computer
        // that gives its hold back meanwhile leaves the record to this one.
        QString why;
        hold->local = locallock::LockFile::open(file, why);
        if (!hold->local)
            throw Error(Cause::NoHolderRecord, why);
        if (!recordfile::lock_byte(hold->local->fd(), locallock::kHoldByte, F_RDLCK, 2000))
            throw Error(Cause::NoHolderRecord,
                        QStringLiteral("这台电脑的另一个程序正在放开这个帐套，等了 2 秒它还没有放开完。请稍后再试。"));
    }
    const OpenedRecord opened = openLocked(hold->record, 2000);
    if (opened.fd < 0) {
        // A set read from a folder that takes no new file (a read-only
        // disk) is read as it is: nothing there can be written by anyone
        // this program could refuse. Any other set unnamed is not opened:
        // a second computer would not be refused.
        if (!toWrite && opened.unmade)
            return;
        // Another computer holds the record's lock past the wait: stopped
        // part-way through its renewal (asleep), named.
        if (opened.busy)
            if (const Record r = parse(read_record(file)); r.valid() && r.boot != this_computer().boot)
                throw Error(Cause::OtherComputer, asleep_renewing(r));
        throw Error(Cause::NoHolderRecord, opened.why + cause_text(Cause::NoHolderRecord));
    }
    hold->fd = opened.fd;
    // Confirmed from the moment the record was read, as a renewal is.
    const HeldRead read = readHeld([&hold] { return recordfile::read_at(hold->fd); });
    const qint64 lockedAt = read.at;
    const QByteArray &content = read.bytes;
    const Record prior = parse(content);
    const Judgement j = judge(prior, hold->device);
    if (j.verdict == Verdict::Refused || (j.verdict == Verdict::Watch && !known_dead(file, content))) {
        ::close(hold->fd);
        throw Error(Cause::OtherComputer, j.words);
    }
    // Taken over from a computer that stopped: its program, should it
    // wake, reads which computer took the set, from this record and from
    // the one left when the set is given back, until it has read it or
    // another opens the set.
    // A set another computer had (stopped, or given back while a program
    // of a computer it took the set from may still hold its locks) is read
    // anew from its log.
    std::optional<LogIndexHold> rebuild;
    if (prior.valid() && prior.boot != this_computer().boot) {
        rebuild.emplace(handle);
        if (rebuild->busy()) {
            ::close(hold->fd);
            throw held_in_a_save(j.verdict == Verdict::Watch ? prior : Record{}, file);
        }
    }
    if (j.verdict == Verdict::Watch)
        hold->took = prior.boot;
    else if (prior.valid() && !prior.given && prior.boot == this_computer().boot)
        hold->took = prior.took;
    writeRecord(*hold);
    if (rebuild)
        rebuild->clear();
    rebuild.reset();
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
    // (none holds this computer's byte beside this one, nor, on a folder
    // that may pass every program's locks on as its own, the hold's byte of
    // this computer's lock file) and it still names this computer. A set
    // taken over from a computer that stopped keeps a record given back,
    // which frees the set for anyone and tells that computer's program,
    // should it wake, which computer took it; that program removes it as it
    // closes.
    if (recordfile::lock_byte(last->fd, 1, F_WRLCK, 2000) && recordfile::still_there(last->fd, last->record)
        && recordfile::lock_byte(last->fd, computerByte(), F_WRLCK, 0)
        && (!last->local || recordfile::lock_byte(last->local->fd(), locallock::kHoldByte, F_WRLCK, 0))) {
        const QString me = this_computer().boot;
        const Record r = parse(read_record(last->file));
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
    last->local.reset();
}

} // namespace

void take_hold(const Connection &conn, const QString &file, bool toWrite, sqlite3 *handle)
{
    takeHold(&conn, file, toWrite, handle);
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
    if (!hold->lost && recordfile::boot_clock_ms() - hold->confirmedAt > 2 * qint64(beat_ms()))
        renew(*hold);
    return hold->lost;
}

QString hold_lost(const QString &file)
{
    std::shared_ptr<Hold> hold;
    {
        Holds &all = holds();
        const std::lock_guard<std::mutex> lock(all.mutex);
        const auto it = all.byFile.find(recordfile::canonical(file));
        if (it == all.byFile.end())
            return {};
        hold = it->second;
    }
    if (!hold->lost && recordfile::boot_clock_ms() - hold->confirmedAt > 2 * qint64(beat_ms()))
        renew(*hold);
    if (!hold->lost)
        return {};
    const std::lock_guard<std::mutex> lock(hold->mutex);
    return hold->lostWords;
}

void refuse_if_asleep_in_a_save(const QString &given, sqlite3 *handle)
{
    const QString file = recordfile::canonical(given);
    const Record r = parse(read_record(file));
    if (r.valid() && !r.given && r.boot != this_computer().boot && judge(r, device_of(file)).verdict == Verdict::Watch
        && log_writer_holds(file, handle))
        throw held_in_a_save(r, file);
}

bool held_by_this_program(const QString &file)
{
    Holds &all = holds();
    const std::lock_guard<std::mutex> lock(all.mutex);
    return all.byFile.count(recordfile::canonical(file)) > 0;
}

bool keep_files_if_taken_over(const Connection &conn, sqlite3 *handle)
{
    // Another program of this computer still holding the set needs nothing
    // here: SQLite's own close ends the log only when its lock says no other
    // connection has the set open, and on a folder that may pass every
    // program's locks on as its own the set layer takes that lock on this
    // computer's lock file too (setlayer.h).
    if (!handle || !taken_over(conn))
        return false;
    // What this program sees of the log may be older than what the other
    // program wrote since: a checkpoint or the log's removal at the close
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
    const Record r = parse(read_record(file));
    if (!r.valid() || r.given || (r.boot == this_computer().boot && (r.pid == ::getpid() || !alive(r.pid, r.started))))
        return {};
    if (r.boot == this_computer().boot)
        return QStringLiteral("这台电脑上的程序 %1（进程号 %2，用户 %3）").arg(r.program, QString::number(r.pid), r.user);
    if (judge(r, device_of(file)).verdict != Verdict::Refused)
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

} // namespace db
