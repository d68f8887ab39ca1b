#include "db/fileguard/holderrecord.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/logindex.h"
#include "db/fileguard/recordfile.h"
#include "db/fileguard/setlocks.h"
#include "db/fileguard/thiscomputer.h"
#include "db/session/settings.h"
#include "db/stop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

namespace {

std::atomic<int> beatOverride{0};
std::atomic<int> believedOverride{0};

} // namespace

namespace holder {

namespace {

QString shown(const QDateTime &time)
{
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("不明");
}

QString refused_by_computer(const Record &r)
{
    return QStringLiteral("这个帐套正在电脑“%1”上使用（用户 %2，程序 %3，最后确认于 %4）。")
               .arg(r.computer, r.user, r.program, shown(r.time))
           + cause_text(Cause::OtherComputer)
           + QStringLiteral("如果那台电脑上的程序已经退出（或那台电脑已经关机），请过 %1 秒后再试。")
                 .arg((believed_ms() + 999) / 1000);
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

// True when the record stayed as it was for the believed time.
bool watched_unchanged(const QString &file, const QByteArray &content, const Record &r)
{
    bool unchanged = true;
    const WaitingFor words(QStringLiteral("电脑“%1”上次使用这个帐套后没有正常关闭，正在确认它已经不再使用（最多 %2 秒）…")
                               .arg(r.computer)
                               .arg((believed_ms() + 999) / 1000));
    run_waiting([&] {
        const qint64 until = recordfile::boot_clock_ms() + believed_ms();
        while (recordfile::boot_clock_ms() < until) {
            throw_if_stopping();
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(250, beat_ms())));
            if (read_record(file) != content) {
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

// The log's index held by another (a save, a checkpoint, a rebuild under
// way): a program of this computer is waited for, as a save waits for
// another program's lock, behind the wait window that names it; held by
// none of this computer (asked twice, so that a lock a program of this
// computer let go between the two asks is not taken for another
// computer's), the computer of record `r` stopped part-way through a save.
void refuse_while_held_in_a_save(const QString &file, const Record &r)
{
    const int limitMs = serverSetting("lock_timeout_ms");
    qint64 until = 0; // one wait, counted from its start
    for (int unnamed = 0; log_writer_holds(file);) {
        const QString program = log_lock_holder(file);
        if (program.isEmpty()) {
            if (++unnamed > 1)
                throw held_in_a_save(r, file);
            continue;
        }
        unnamed = 0;
        if (until == 0)
            until = recordfile::boot_clock_ms() + limitMs;
        bool held = true;
        {
            const WaitingFor words(
                QStringLiteral("这台电脑上的另一个程序（%1）正在保存这个帐套，正在等它保存完…").arg(program));
            run_waiting([&] {
                while (recordfile::boot_clock_ms() < until) {
                    throw_if_stopping();
                    std::this_thread::sleep_for(std::chrono::milliseconds(25));
                    if (!log_writer_holds(file)) {
                        held = false;
                        return;
                    }
                }
            });
        }
        if (held)
            throw Error(Cause::FileInUse, QStringLiteral("这台电脑上的另一个程序（%1）正在保存这个帐套，等了 %2 秒它还没有保存完。"
                                                         "请等它保存完（或关闭它）后再试。")
                                              .arg(program)
                                              .arg((limitMs + 999) / 1000));
    }
}

} // namespace

int beat_ms()
{
    const int ms = beatOverride.load();
    return ms > 0 ? ms : kHoldBeatMs;
}

int believed_ms()
{
    const int ms = believedOverride.load();
    return ms > 0 ? ms : kHoldBelievedMs;
}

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

QByteArray record_bytes(const QString &file, quint64 device, qint64 beat, const QString &took, bool given)
{
    const Computer me = this_computer();
    const qint64 pid = ::getpid();
    QList<std::pair<const char *, QString>> fields = {
        {"computer", me.name},
        {"machine", me.machine},
        {"boot", me.boot},
        {"pid", QString::number(pid)},
        {"started", QString::number(process_start(pid))},
        {"program", program_name(pid)},
        {"user", user_name()},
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

QByteArray read_record(const QString &file)
{
    return recordfile::read(holder_record_path(file));
}

QString unusable_record(const QString &record)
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
    // Removed by the program that held it last while this look found it: a
    // user-space file system shows that for a moment. Nothing lies there.
    if (info.st_nlink == 0)
        return {};
    if (info.st_nlink != 1)
        return QStringLiteral("帐套旁边的使用记录 %1 还有别的名字（硬链接），写入它会改动别的文件。请删除它后再试。")
            .arg(shownName);
    recordfile::pass_record_gate(recordfile::Met::Seen);
    int checked = 0;
    do
        checked = ::faccessat(AT_FDCWD, name.constData(), R_OK | W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW);
    while (checked != 0 && errno == EINTR);
    if (checked == 0)
        return {};
    switch (const int error = errno) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有读写帐套旁边的使用记录 %1 的权限（它属于用户 %2）。请删除它，或由它的用户打开帐套。")
            .arg(shownName, user_name(info.st_uid));
    // Removed meanwhile by the program that held it last: nothing lies there.
    // On a disk that is only read, the opener tells that itself.
    case ENOENT:
    case EROFS:
        return {};
    default:
        return QStringLiteral("无法读写帐套旁边的使用记录 %1：%2。").arg(shownName, QString::fromLocal8Bit(::strerror(error)));
    }
}

QString unmade_record(const QString &record, int error)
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

quint64 device_of(const QString &file)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? quint64(info.st_dev) : 0;
}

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
    if (!me.machine.isEmpty() && r.machine == me.machine && r.time.isValid() && booted_at().isValid()
        && r.time < booted_at())
        return {};
    const qint64 age = r.time.isValid() ? r.time.msecsTo(QDateTime::currentDateTimeUtc()) : -1;
    if (r.time.isValid() && age > -believed_ms() && age < believed_ms())
        return {Verdict::Refused, refused_by_computer(r)};
    // Not renewed for long by this computer's clock, whose time the other's
    // may not keep: watched for a sign of life before it is believed dead.
    return {Verdict::Watch, refused_by_computer(r)};
}

Error held_in_a_save(const Record &r, const QString &file)
{
    if (const QString program = log_lock_holder(file); !program.isEmpty())
        return Error(Cause::FileInUse, QStringLiteral("这台电脑上的另一个程序（%1）正在保存这个帐套，它的这次保存还没有完成。"
                                                      "请等它保存完（或关闭它）后再试。")
                                           .arg(program));
    const QString who = r.valid() ? QStringLiteral("电脑“%1”（用户 %2，程序 %3，最后确认于 %4）")
                                        .arg(r.computer, r.user, r.program, shown(r.time))
                                  : QStringLiteral("另一台电脑");
    return Error(Cause::OtherComputer,
                 who
                     + QStringLiteral("在保存的中途停了下来（那台电脑可能正在休眠），它的这次保存还没有完成："
                                      "现在接手这个帐套，会丢失那台电脑已经保存的数据。"
                                      "请唤醒那台电脑让它完成保存，或在那台电脑上退出程序（或关机）后再试。")
                     + cause_text(Cause::OtherComputer));
}

QString asleep_renewing(const Record &r)
{
    return QStringLiteral("电脑“%1”（用户 %2，程序 %3，最后确认于 %4）在确认它正在使用这个帐套的中途停了下来"
                          "（那台电脑可能正在休眠），本程序现在不能确认那台电脑已经不再使用它。"
                          "请唤醒那台电脑，或在那台电脑上退出程序（或关机）后再试。")
               .arg(r.computer, r.user, r.program, shown(r.time))
           + cause_text(Cause::OtherComputer);
}

bool known_dead(const QString &file, const QByteArray &content)
{
    const std::lock_guard<std::mutex> lock(deadMutex());
    return deadRecords().value(file) == content;
}

} // namespace holder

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
    using namespace holder;
    const QString file = recordfile::canonical(given);
    if (const QString why = unusable_record(holder_record_path(file)); !why.isEmpty())
        throw Error(Cause::NoHolderRecord, why + cause_text(Cause::NoHolderRecord));
    for (int look = 0; look < 3; ++look) {
        const QByteArray content = read_record(file);
        if (content.isEmpty())
            return;
        const Record r = parse(content);
        const Judgement j = judge(r, device_of(file));
        switch (j.verdict) {
        case Verdict::Free: return;
        case Verdict::Refused: throw Error(Cause::OtherComputer, j.words);
        case Verdict::Watch:
            // Taken over part-way through a save, the set would lose it: the
            // log's locks are asked before the record is watched, since they
            // tell at once what the watch would tell only at its end, and
            // again after it.
            if (!known_dead(file, content)) {
                refuse_while_held_in_a_save(file, r);
                if (!watched_unchanged(file, content, r))
                    break; // renewed while watched: looked at again, now refused
            }
            refuse_while_held_in_a_save(file, r);
            return;
        }
    }
    throw Error(Cause::OtherComputer, cause_text(Cause::OtherComputer));
}

} // namespace db
