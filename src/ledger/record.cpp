/*
 * Keeps a program's notes about its saves in a locked file: a head of fixed size, then a body
 * rewritten in place. Own::make creates, locks, fills and names the file, flush syncs it once,
 * write replaces the body after the caller changed it, and end or discard closes it. The body
 * carries a digest of its own text, so decode takes a half-written one for none. The lock lives as
 * long as the descriptor: whoever can lock the file knows that its program no longer holds it.
 */
#include "ledger/record.h"

#include "common/testgate.h"
#include "ledger/marks.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ledger::record {

namespace {

// Written into the head and required by decode_head: with another text here, records already on
// the disk would no longer be read.
const QString kRecordKind = QStringLiteral("trevanta-save-record");
const QString kMoment = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QString s(const char *key)
{
    return QString::fromLatin1(key);
}

// Empty and false fields are left out, and noteOf reads a missing one as just that. answerSeq is
// not stored.
QJsonObject noteJson(const Note &n)
{
    QJsonObject o{{s("mark"), n.mark}, {s("kind"), n.kind}, {s("started"), n.started}};
    if (!n.session.isEmpty())
        o.insert(s("session"), n.session);
    if (n.uncertain)
        o.insert(s("uncertain"), true);
    if (n.answered)
        o.insert(s("answered"), true);
    return o;
}

QJsonObject toldJson(const Told &t)
{
    QJsonObject o{{s("mark"), t.mark}, {s("kind"), t.kind}, {s("document"), t.document},
                  {s("at"), QString::number(t.atMs)}, {s("timeline"), t.timeline}};
    if (t.lost)
        o.insert(s("lost"), true);
    return o;
}

// The whole mark is matched first, since series_of only cuts off the front and would accept any
// tail.
bool ofSeries(const QString &mark, const QString &series)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    return hex.match(mark).hasMatch() && series_of(mark) == series;
}

// A note that fails a check is dropped by itself; decode goes on with the others. An empty session
// is valid, a missing or malformed start is not.
std::optional<Note> noteOf(const QJsonObject &o, const QString &series)
{
    Note n{o.value(s("mark")).toString(), o.value(s("kind")).toString().left(20), o.value(s("started")).toString(),
           o.value(s("session")).toString(), o.value(s("uncertain")).toBool(), o.value(s("answered")).toBool()};
    static const QRegularExpression session(QStringLiteral("^(trevanta-[0-9a-f]{32})?$"));
    if (!ofSeries(n.mark, series) || n.kind.isEmpty() || !QDateTime::fromString(n.started, kMoment).isValid()
        || !session.match(n.session).hasMatch())
        return std::nullopt;
    return n;
}

// `at` is stored as text and must be read as text. A timeline of 0 or less is refused, as
// checkFailover could not compare it with a server's.
std::optional<Told> toldOf(const QJsonObject &o, const QString &series)
{
    Told t{o.value(s("mark")).toString(), o.value(s("kind")).toString().left(20),
           o.value(s("document")).toString().left(40), o.value(s("at")).toString().toLongLong(),
           o.value(s("timeline")).toInt(), o.value(s("lost")).toBool()};
    if (!ofSeries(t.mark, series) || t.kind.isEmpty() || t.timeline <= 0)
        return std::nullopt;
    return t;
}

// Syncing a file does not put its name on the disk; the folder that holds the name needs a sync of
// its own.
void flushFolder(const QString &folder)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

QString whyNot(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return QStringLiteral("没有在这个文件夹写文件的权限");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘空间已满");
    case ENOTDIR:
    case EEXIST: return QStringLiteral("那里有一个同名的文件，不是文件夹");
    default: break;
    }
    return QStringLiteral("无法写文件：") + QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QByteArray encode(const Body &body)
{
    QJsonArray notes, told;
    for (const Note &n : body.notes)
        notes.append(noteJson(n));
    for (const Told &t : body.told)
        told.append(toldJson(t));
    // seenTimeline and seen serve only to judge the told saves, so they are left out with them and
    // read back as 0.
    QJsonObject o{{s("saves"), notes}, {s("toldThrough"), qint64(body.toldThrough)}};
    if (!told.isEmpty()) {
        o.insert(s("told"), told);
        o.insert(s("seenTimeline"), body.seenTimeline);
        o.insert(s("seen"), QString::number(body.seenMs));
    }
    if (body.ended)
        o.insert(s("ended"), true);
    const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // Its text's digest first: a torn or foreign body fails it.
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex() + ' ' + text + '\n';
}

std::optional<Body> decode(const QByteArray &bytes, const QString &series)
{
    const qsizetype end = bytes.indexOf('\n');
    // The layout is 32 digest digits, a blank at index 32, then the JSON from 33 to the first
    // newline. Compact JSON holds no raw newline, so whatever an older, longer body left behind
    // that newline is not read. A missing newline gives -1 and fails here too.
    if (end < 33 || bytes.indexOf(' ') != 32)
        return std::nullopt;
    const QByteArray text = bytes.mid(33, end - 33);
    if (QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex() != bytes.left(32))
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    Body body;
    for (const QJsonValue &v : o.value(s("saves")).toArray())
        if (body.notes.size() < kMostNotes)
            if (const std::optional<Note> n = noteOf(v.toObject(), series))
                body.notes << *n;
    for (const QJsonValue &v : o.value(s("told")).toArray())
        if (body.told.size() < kMostTold)
            if (const std::optional<Told> t = toldOf(v.toObject(), series))
                body.told << *t;
    body.toldThrough = quint32(o.value(s("toldThrough")).toInteger());
    body.ended = o.value(s("ended")).toBool();
    body.seenTimeline = o.value(s("seenTimeline")).toInt();
    body.seenMs = o.value(s("seen")).toString().toLongLong();
    return body;
}

std::optional<Head> decode_head(const QByteArray &bytes)
{
    const QJsonObject head = QJsonDocument::fromJson(bytes.left(bytes.indexOf('\n'))).object();
    static const QRegularExpression seriesForm(QStringLiteral("^[0-9a-f]{24}$"));
    Head h{head.value(s("place")).toString(), head.value(s("series")).toString()};
    if (head.value(s("record")).toString() != kRecordKind || !seriesForm.match(h.series).hasMatch())
        return std::nullopt;
    return h;
}

// Turns a place of any characters into 16 hex digits fit for a file name. Two places could share
// them, so a reader still compares the place in the head.
QString key_of(const QString &place)
{
    return QString::fromLatin1(QCryptographicHash::hash(place.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

// A ".rec.part" name fails the form; the caller cuts off the last five characters before asking.
bool is_record_name(const QString &name, const QString &key)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{16}-[0-9a-f]{24}-[0-9a-f]{8}\\.rec$"));
    return name.startsWith(key) && form.match(name).hasMatch();
}

// pwrite may take fewer bytes than it was given, so the loop goes on from where it stopped. After
// false, part of the bytes may already be in the file.
bool write_at(int fd, const QByteArray &bytes, qint64 at)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(at + done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Gives fewer than `most` bytes when the file ends first: 4096 and `most` of 1 MiB on a file of
// 5000 bytes return 904.
QByteArray read_at(int fd, qint64 at, qint64 most)
{
    QByteArray bytes(most, '\0');
    qint64 done = 0;
    while (done < most) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(most - done), off_t(at + done));
        if (n <= 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

// Closing frees the lock but leaves the file. Unless end() ran before, a later start finds a body
// without `ended` and treats the run as one that broke off.
Own::~Own()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// m_held turns false only when another holder is in the way. A folder that cannot be opened or
// locked for another reason still counts as held.
FolderHold::FolderHold(const QString &folder, bool alone)
{
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0)
        return;
    // A maker waits for a sweep's look at one .part; a sweep never waits.
    if (::flock(m_fd, alone ? LOCK_EX | LOCK_NB : LOCK_SH) != 0)
        m_held = errno != EWOULDBLOCK;
}

FolderHold::~FolderHold()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {
common::TestGate<MakingStep> &makingGate()
{
    static common::TestGate<MakingStep> gate;
    return gate;
}
void reached(MakingStep step)
{
    makingGate().pass(step);
}
} // namespace

void set_making_gate_for_tests(std::function<void(MakingStep)> gate)
{
    makingGate().set(std::move(gate));
}

bool Own::make(const QString &folder, const QString &place, const QString &series, QString *why)
{
    if (!QDir().mkpath(folder)) {
        const QFileInfo there(folder);
        *why = whyNot(there.exists() && !there.isDir() ? ENOTDIR : errno);
        return false;
    }
    m_path = folder + QLatin1Char('/') + key_of(place) + QLatin1Char('-') + series
             + QStringLiteral("-%1.rec").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    const QString part = m_path + QStringLiteral(".part");
    QByteArray head = QJsonDocument(QJsonObject{{s("record"), kRecordKind},
                                                {s("place"), place},
                                                {s("series"), series}})
                          .toJson(QJsonDocument::Compact)
                      + '\n';
    if (head.size() > kHeadBytes) {
        *why = QStringLiteral("帐套的名称太长");
        return false;
    }
    // Blanks fill the head up to 4096 bytes, so the body starts at the same offset whatever the
    // place's length: a head of 150 bytes gets 3946.
    head.append(QByteArray(kHeadBytes - head.size(), ' '));
    const QByteArray first = encode(body);
    const QByteArray named = QFile::encodeName(m_path);
    // Made without a name, then locked, written and linked in whole: a
    // start's sweep of half-made records (this program's own settler
    // among them) takes an unlocked .part for a dead program's, and would
    // take one caught between its open and its lock.
    int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    const bool unnamed = fd >= 0;
    std::optional<FolderHold> making;
    if (!unnamed) {
        // These three errors say that unnamed files are not supported here; any other, such as a
        // full disk or a missing permission, ends the making.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            *why = whyNot(errno);
            return false;
        }
        // A file system without unnamed files: the .part name it is, the
        // folder held until it is locked, so no sweep takes it meanwhile.
        making.emplace(folder, false);
        fd = ::open(QFile::encodeName(part).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            *why = whyNot(errno);
            return false;
        }
    }
    reached(MakingStep::Opened);
    // Cleared so that `written` holds the error of the lock or the write. If it is still 0 when
    // the making fails, the naming failed and errno tells why.
    errno = 0;
    bool made = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // The file's own lock protects it from here on, so the folder is let go before the writing.
    making.reset();
    made = made && write_at(fd, head + first, 0);
    const int written = errno;
    if (made)
        reached(MakingStep::Written);
    // Named before it is flushed: the flush is the making's one wait, and
    // a program that dies in it leaves the record to be read.
    if (made && unnamed) {
        // An unnamed file gets its name through its /proc entry. AT_SYMLINK_FOLLOW is needed to
        // link the file itself and not the entry that points to it.
        const QByteArray self = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
        made = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, named.constData(), AT_SYMLINK_FOLLOW) == 0;
    } else if (made) {
        made = std::rename(QFile::encodeName(part).constData(), named.constData()) == 0;
    }
    // The reason is read before close and unlink, which may change errno. An unnamed file vanishes
    // with its descriptor; a .part has to be removed by name.
    if (!made) {
        *why = whyNot(written ? written : errno);
        ::close(fd);
        if (!unnamed)
            ::unlink(QFile::encodeName(part).constData());
        return false;
    }
    // Set only on success: after a failure m_fd stays -1, and flush, end and discard do nothing.
    m_fd = fd;
    m_folder = folder;
    m_written = kHeadBytes + first.size();
    reached(MakingStep::Named);
    return true;
}

void Own::flush()
{
    if (m_flushed)
        return;
    // A second thread waits here until the first one's sync is over, then finds it done and
    // returns. m_flushed is set last, so flushed() does not say true while a sync is still
    // running.
    const std::lock_guard<std::mutex> one(m_flushing);
    if (m_flushed || m_fd < 0)
        return;
    reached(MakingStep::Flushing);
    ::fsync(m_fd);
    flushFolder(m_folder);
    m_flushed = true;
}

// After a body of 500 bytes, one of 300 is followed by 200 blanks. m_written keeps the furthest
// end, so later short bodies blank that far too. m_flushing does not cover this: the caller must
// keep two writes apart.
void Own::write()
{
    QByteArray bytes = encode(body);
    const qint64 end = kHeadBytes + bytes.size();
    // What a longer body wrote before is blanked.
    if (end < m_written)
        bytes.append(QByteArray(m_written - end, ' '));
    if (write_at(m_fd, bytes, kHeadBytes))
        m_written = std::max(m_written, end);
}

// write() does not sync, so the last body is synced here. With m_fd at -1 a second call and the
// destructor have nothing left to do.
void Own::end()
{
    if (m_fd < 0)
        return;
    body.ended = true;
    write();
    ::fsync(m_fd);
    ::close(m_fd);
    m_fd = -1;
}

// Removed while still locked, so no sweep can lock the file under its name in between.
void Own::discard()
{
    if (m_fd < 0)
        return;
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

// Holds no notes and no told saves, so the settler's next round finds nothing to say, ends the run
// in the set and deletes the record.
QByteArray told_body()
{
    Body ended;
    ended.ended = true;
    return encode(ended);
}

} // namespace ledger::record
