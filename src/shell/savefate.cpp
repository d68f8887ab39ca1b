#include "shell/savefate.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/savemarks.h"
#include "platform/endrequest.h"
#include "platform/paths.h"
#include "shell/writes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace shell {

namespace {

// A record's head fills its first bytes; the body follows at kHeadBytes and
// is read no further than kMostBodyBytes. A program notes at most
// kMostNotes saves at once (saves under way and saves left unknown).
constexpr qint64 kHeadBytes = 4096;
constexpr qint64 kMostBodyBytes = 65536;
constexpr int kMostNotes = 64;
// Records of one set read at a start, whatever the folder holds.
constexpr int kMostRecordsRead = 256;
const QString kMoment = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString kRecordKind = QStringLiteral("trevanta-save-record");

// The account set a connection works in, without its login's password.
QString placeOf(const db::Connection &conn)
{
    const db::Connection::Place place = conn.place();
    if (place.backend == db::Backend::SQLite)
        return QStringLiteral("file:") + place.file;
    return QStringLiteral("server:%1:%2/%3").arg(place.host).arg(place.port).arg(place.database);
}

// The session's own name on the server, by which a look-up waits for a
// session that may still be at its COMMIT.
QString sessionOf(const db::Connection &conn)
{
    if (conn.backend() != db::Backend::PostgreSQL)
        return {};
    static const QRegularExpression name(QStringLiteral("application_name=([^;]+)"));
    return name.match(conn.database().connectOptions()).captured(1);
}

// Records of one set share the start of their names.
QString setKey(const QString &place)
{
    return QString::fromLatin1(QCryptographicHash::hash(place.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

// One save a record notes.
struct Note {
    QString mark;
    QString kind;
    QString started; // kMoment
    QString session; // on a server
    bool uncertain = false; // answered "无法确定"; else under way
};

QJsonObject noteJson(const Note &n)
{
    QJsonObject o{{QStringLiteral("mark"), n.mark},
                  {QStringLiteral("kind"), n.kind},
                  {QStringLiteral("started"), n.started}};
    if (!n.session.isEmpty())
        o.insert(QStringLiteral("session"), n.session);
    if (n.uncertain)
        o.insert(QStringLiteral("uncertain"), true);
    return o;
}

std::optional<Note> noteOf(const QJsonValue &v, const QString &series)
{
    const QJsonObject o = v.toObject();
    Note n{o.value(QStringLiteral("mark")).toString(), o.value(QStringLiteral("kind")).toString().left(20),
           o.value(QStringLiteral("started")).toString(), o.value(QStringLiteral("session")).toString(),
           o.value(QStringLiteral("uncertain")).toBool()};
    // Only a mark of the record's own series names a save of that program.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    static const QRegularExpression session(QStringLiteral("^(trevanta-[0-9a-f]{32})?$"));
    if (!hex.match(n.mark).hasMatch() || db::series_of(n.mark) != series || n.kind.isEmpty()
        || !QDateTime::fromString(n.started, kMoment).isValid() || !session.match(n.session).hasMatch())
        return std::nullopt;
    return n;
}

// The body: its text's digest, a blank, the text; a torn or foreign body
// fails the digest and is not believed.
QByteArray bodyOf(const QList<Note> &notes)
{
    QJsonArray list;
    for (const Note &n : notes)
        list.append(noteJson(n));
    const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("saves"), list}}).toJson(QJsonDocument::Compact);
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex() + ' ' + text + '\n';
}

std::optional<QList<Note>> notesOf(const QByteArray &body, const QString &series)
{
    const qsizetype end = body.indexOf('\n');
    const qsizetype blank = body.indexOf(' ');
    if (end < 0 || blank != 32)
        return std::nullopt;
    const QByteArray text = body.mid(33, end - 33);
    if (QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex() != body.left(32))
        return std::nullopt;
    QList<Note> notes;
    for (const QJsonValue &v : QJsonDocument::fromJson(text).object().value(QStringLiteral("saves")).toArray()) {
        if (notes.size() >= kMostNotes)
            break;
        if (const std::optional<Note> n = noteOf(v, series))
            notes << *n;
    }
    return notes;
}

bool writeAll(int fd, const QByteArray &bytes, qint64 at)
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

QByteArray readAt(int fd, qint64 at, qint64 most)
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

void flushFolder(const QString &folder)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// The record this program keeps for one account set: made at its first
// save there, locked for as long as the program runs.
class OwnRecord {
public:
    ~OwnRecord()
    {
        if (m_fd < 0)
            return;
        // Nothing left to tell: the record goes with the program.
        if (notes.isEmpty())
            ::unlink(QFile::encodeName(m_path).constData());
        ::close(m_fd);
    }

    // The head is on the disk, flushed with its folder, before this returns
    // true: it names every mark this program will write.
    bool make(const QString &place)
    {
        const QString folder = save_records_folder();
        if (!QDir().mkpath(folder))
            return false;
        const QString series = db::save_mark_series();
        m_path = folder + QLatin1Char('/') + setKey(place) + QLatin1Char('-') + series
                 + QStringLiteral("-%1.rec").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        const QString part = m_path + QStringLiteral(".part");
        QByteArray head = QJsonDocument(QJsonObject{{QStringLiteral("record"), kRecordKind},
                                                    {QStringLiteral("place"), place},
                                                    {QStringLiteral("series"), series},
                                                    {QStringLiteral("since"),
                                                     QDateTime::currentDateTime().toString(kMoment)}})
                              .toJson(QJsonDocument::Compact)
                          + '\n';
        if (head.size() > kHeadBytes)
            return false;
        head.append(QByteArray(kHeadBytes - head.size(), ' '));
        const int fd = ::open(QFile::encodeName(part).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        // Locked before it has its name: no start takes it for a dead program's.
        const bool made = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && writeAll(fd, head + bodyOf({}), 0) && ::fsync(fd) == 0
                          && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(m_path).constData()) == 0;
        if (!made) {
            ::close(fd);
            ::unlink(QFile::encodeName(part).constData());
            return false;
        }
        flushFolder(folder);
        m_fd = fd;
        m_written = kHeadBytes + bodyOf({}).size();
        return true;
    }

    // The notes as they are now: written in place, not flushed.
    void write()
    {
        QByteArray body = bodyOf(notes);
        const qint64 end = kHeadBytes + body.size();
        // What a longer body wrote before is blanked.
        if (end < m_written)
            body.append(QByteArray(m_written - end, ' '));
        if (writeAll(m_fd, body, kHeadBytes))
            m_written = std::max(m_written, end);
    }

    QString path() const { return m_path; }
    QList<Note> notes;

private:
    int m_fd = -1;
    QString m_path;
    qint64 m_written = 0;
};

// A save told as saved, kept ten minutes for a failover's look-up.
struct Told {
    QString mark, kind, document;
    QDateTime at;
    qint64 atMs = 0; // since the epoch: comparing needs no time zone
    int timeline = 0;
};

// Drops the saves told longer ago than the look-back. They are kept in the
// order told, so only the front is read: a save costs the same however many
// came before it.
void forgetOld(QList<Told> &told, qint64 nowMs)
{
    qsizetype old = 0;
    while (old < told.size() && nowMs - told.at(old).atMs > qint64(kFailoverLookBackSeconds) * 1000)
        ++old;
    told.remove(0, old);
}

struct Records {
    std::mutex mutex;
    std::map<QString, std::unique_ptr<OwnRecord>> own; // by place
    std::map<QString, QList<Told>> told;               // by place
};

Records &records()
{
    static Records all; // its records go (or stay, with what they must tell) as the program ends
    return all;
}

// The record of `place`, made at its first use; null where none can be made
// (the save goes on without it).
OwnRecord *ownRecord(Records &all, const QString &place)
{
    std::unique_ptr<OwnRecord> &own = all.own[place];
    if (!own) {
        auto made = std::make_unique<OwnRecord>();
        if (!made->make(place))
            return nullptr;
        own = std::move(made);
    }
    return own.get();
}

void changeNote(const QString &place, const std::function<bool(QList<Note> &)> &change)
{
    Records &all = records();
    const std::lock_guard<std::mutex> lock(all.mutex);
    const auto it = all.own.find(place);
    if (it == all.own.end() || !it->second)
        return;
    if (change(it->second->notes))
        it->second->write();
}

QString documentText(const QString &document)
{
    return document.isEmpty() ? QString() : QStringLiteral("（单据号 %1）").arg(document);
}

std::atomic<bool> keepingRecords{true};

} // namespace

void keep_save_records(bool keep)
{
    keepingRecords = keep;
}

QString save_records_folder()
{
    return platform::config_dir() + QStringLiteral("/saves");
}

void close_save_records()
{
    Records &all = records();
    const std::lock_guard<std::mutex> lock(all.mutex);
    all.own.clear();
    all.told.clear();
}

QString own_save_record(const db::Connection &conn)
{
    Records &all = records();
    const std::lock_guard<std::mutex> lock(all.mutex);
    const auto it = all.own.find(placeOf(conn));
    return it == all.own.end() || !it->second ? QString() : it->second->path();
}

QString document_kind(const QString &failureText)
{
    static const QRegularExpression kind(QStringLiteral("^(\\S+?)没有能够保存"));
    return kind.match(failureText).captured(1);
}

UnansweredSave::UnansweredSave(QString kind) : m_kind(std::move(kind)) {}

UnansweredSave::~UnansweredSave()
{
    // Asked to end, the program shows no answer: the note stays for the next start.
    if (!m_recorded || m_keep || platform::end_requested())
        return;
    changeNote(m_place, [this](QList<Note> &notes) {
        return notes.removeIf([this](const Note &n) { return n.mark == m_mark; }) > 0;
    });
}

void UnansweredSave::starting(db::Connection &conn)
{
    // A write inside a caller's transaction is part of the caller's save.
    if (m_kind.isEmpty() || !keepingRecords || !conn.isOpen() || conn.transactionDepth() != 0 || !conn.marksSaves())
        return;
    m_place = placeOf(conn);
    m_mark = db::next_save_mark();
    m_started = QDateTime::currentDateTime();
    m_session = sessionOf(conn);
    Records &all = records();
    const std::lock_guard<std::mutex> lock(all.mutex);
    OwnRecord *own = ownRecord(all, m_place);
    if (!own || own->notes.size() >= kMostNotes)
        return;
    own->notes << Note{m_mark, m_kind, m_started.toString(kMoment), m_session, false};
    own->write();
    m_recorded = true;
}

void UnansweredSave::attempt(db::Connection &conn)
{
    if (m_recorded)
        conn.presetSaveMark(m_mark);
}

void UnansweredSave::begun(const db::Connection &conn)
{
    if (!m_recorded || conn.backend() != db::Backend::PostgreSQL)
        return;
    const QString session = sessionOf(conn);
    if (session == m_session)
        return;
    m_session = session;
    changeNote(m_place, [this](QList<Note> &notes) {
        for (Note &n : notes)
            if (n.mark == m_mark)
                n.session = m_session;
        return true;
    });
}

void UnansweredSave::saved(const db::Connection &conn, const QString &document)
{
    if (!m_recorded)
        return;
    const int timeline = conn.serverTimeline();
    if (timeline > 0) {
        Records &all = records();
        const std::lock_guard<std::mutex> lock(all.mutex);
        QList<Told> &told = all.told[m_place];
        const QDateTime now = QDateTime::currentDateTime();
        const qint64 nowMs = now.toMSecsSinceEpoch();
        forgetOld(told, nowMs);
        told << Told{m_mark, m_kind, document, now, nowMs, timeline};
    }
}

void UnansweredSave::uncertain()
{
    if (!m_recorded)
        return;
    m_keep = true;
    changeNote(m_place, [this](QList<Note> &notes) {
        for (Note &n : notes)
            if (n.mark == m_mark) {
                n.uncertain = true;
                n.session = m_session;
            }
        return true;
    });
}

namespace {

// The fate of one noted save, by what the database holds for its mark; on a
// server once the session that ran it has certainly ended.
db::SaveFate fateOf(db::Connection &conn, const Note &note, int boundMs, QString *document)
{
    const QDateTime started = QDateTime::fromString(note.started, kMoment);
    if (conn.backend() != db::Backend::PostgreSQL) {
        try {
            const db::MarkFound found = db::find_mark(conn, note.mark);
            *document = found.document;
            return db::fate_of(found, started);
        } catch (const db::Error &) {
            return db::SaveFate::Unknown;
        }
    }
    const db::Error lost = db::Error(db::Cause::CommitUnknown, QString()).withCommit(note.mark, note.session);
    db::Connection::CommitFate fate = db::Connection::CommitFate::Unknown;
    db::run_waiting([&] { fate = conn.lostCommitFate(lost, boundMs, document); });
    switch (fate) {
    case db::Connection::CommitFate::Committed: return db::SaveFate::Saved;
    case db::Connection::CommitFate::RolledBack: return db::fate_of({}, started);
    case db::Connection::CommitFate::Unknown: break;
    }
    return db::SaveFate::Unknown;
}

// What the clerk reads of one noted save whose fate is known; empty for none.
QString fateText(const Note &note, db::SaveFate fate, const QString &document, bool pastRun)
{
    const QString which = note.uncertain
                              ? QStringLiteral("%1开始保存、当时无法确定是否已保存的%2").arg(note.started, note.kind)
                          : pastRun ? QStringLiteral("上次退出时正在保存的%1（%2开始保存）").arg(note.kind, note.started)
                                    : QString();
    switch (fate) {
    case db::SaveFate::Saved: return which + QStringLiteral("已经保存") + documentText(document) + QStringLiteral("，不要重做。");
    case db::SaveFate::NotSaved: return which + QStringLiteral("没有保存，请重做。");
    case db::SaveFate::Unknown: break;
    }
    return {};
}

// A past run's record whose notes cannot be read (a body lost with the
// power): what the database holds of its series.
QString lastOfSeries(db::Connection &conn, const QString &series)
{
    QHash<QString, db::MarkFound> found;
    try {
        found = db::find_series(conn, series);
    } catch (const db::Error &) {
        return {};
    }
    const db::MarkFound *last = nullptr;
    for (const db::MarkFound &f : std::as_const(found))
        if (!last || f.savedAt > last->savedAt)
            last = &f;
    if (!last)
        return {};
    return QStringLiteral("上次程序没有正常结束，无法知道当时是否正在保存。它最后保存的是%1（%2保存）；"
                          "在那之后录入的单据，请按录入的内容查找核对，找不到再重做。")
        .arg(last->document.isEmpty() ? QStringLiteral("一次保存") : QStringLiteral("单据 ") + last->document,
             last->savedAt);
}

} // namespace

db::Outcome last_save_fate(db::Connection &conn)
{
    const db::Outcome nothing = db::Outcome::done();
    if (!conn.isOpen())
        return nothing;
    const QString place = placeOf(conn);
    const QDir folder(save_records_folder());
    const QStringList names =
        folder.entryList({setKey(place) + QStringLiteral("-*.rec"), setKey(place) + QStringLiteral("-*.rec.part")},
                         QDir::Files, QDir::Name);
    QStringList told;
    bool anyNotSaved = false;
    int read = 0;
    for (const QString &name : names) {
        if (++read > kMostRecordsRead)
            break;
        const QString path = folder.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Held by a program that runs: its saves are its own to tell.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        const auto drop = [&] {
            ::unlink(QFile::encodeName(path).constData());
            ::close(fd);
        };
        // A record half made, before any save noted in it.
        if (name.endsWith(QLatin1String(".part"))) {
            drop();
            continue;
        }
        const QByteArray headText = readAt(fd, 0, kHeadBytes);
        const QJsonObject head = QJsonDocument::fromJson(headText.left(headText.indexOf('\n'))).object();
        const QString series = head.value(QStringLiteral("series")).toString();
        static const QRegularExpression seriesForm(QStringLiteral("^[0-9a-f]{24}$"));
        if (head.value(QStringLiteral("record")).toString() != kRecordKind || !seriesForm.match(series).hasMatch()) {
            drop(); // names no save this program can tell
            continue;
        }
        if (head.value(QStringLiteral("place")).toString() != place) {
            ::close(fd); // another set's, whose name happens to begin alike
            continue;
        }
        const std::optional<QList<Note>> notes = notesOf(readAt(fd, kHeadBytes, kMostBodyBytes), series);
        if (!notes) {
            if (const QString last = lastOfSeries(conn, series); !last.isEmpty())
                told << last;
            drop();
            continue;
        }
        QList<Note> left;
        for (const Note &note : *notes) {
            QString document;
            const db::SaveFate fate = fateOf(conn, note, commit_lookup_ms(), &document);
            const QDateTime started = QDateTime::fromString(note.started, kMoment);
            if (fate == db::SaveFate::Unknown
                && started >= QDateTime::currentDateTime().addDays(-db::kSaveMarkTrustedDays)) {
                left << note; // the server could not tell: asked again at the next start
                continue;
            }
            if (fate == db::SaveFate::Unknown) {
                // Its mark may have been pruned since: a missing mark says nothing.
                told << QStringLiteral("上次退出时正在保存的%1（%2开始保存）已经过了很久，无法确定是否已保存："
                                       "请按录入的内容查找这张单据，找到了就不要重做，找不到再重做。")
                            .arg(note.kind, note.started);
                anyNotSaved = true;
                continue;
            }
            anyNotSaved = anyNotSaved || fate == db::SaveFate::NotSaved;
            told << fateText(note, fate, document, true);
        }
        if (left.isEmpty()) {
            drop();
        } else {
            // The notes still to tell replace the body whole.
            if (::ftruncate(fd, kHeadBytes) != 0 || !writeAll(fd, bodyOf(left), kHeadBytes))
                told << QStringLiteral("保存记录 %1 无法改写。").arg(path);
            ::close(fd);
        }
    }
    if (told.isEmpty())
        return nothing;
    const QString text = told.join(QLatin1Char('\n'));
    if (anyNotSaved)
        return db::Outcome::refused(text, {}, platform::Icon::Warning);
    return db::Outcome::done(text);
}

bool uncertain_saves_waiting()
{
    Records &all = records();
    const std::lock_guard<std::mutex> lock(all.mutex);
    for (const auto &[place, own] : all.own)
        if (own && std::any_of(own->notes.cbegin(), own->notes.cend(), [](const Note &n) { return n.uncertain; }))
            return true;
    return false;
}

QString settle_uncertain_saves(const db::Connection &conn, int boundMs)
{
    const QString place = placeOf(conn);
    QList<Note> waiting;
    {
        Records &all = records();
        const std::lock_guard<std::mutex> lock(all.mutex);
        const auto it = all.own.find(place);
        if (it == all.own.end() || !it->second)
            return {};
        for (const Note &n : it->second->notes)
            if (n.uncertain)
                waiting << n;
    }
    QStringList told;
    QStringList settled;
    for (const Note &note : waiting) {
        if (conn.backend() != db::Backend::PostgreSQL)
            break;
        QString document;
        const db::Error lost = db::Error(db::Cause::CommitUnknown, QString()).withCommit(note.mark, note.session);
        const db::Connection::CommitFate fate = conn.lostCommitFate(lost, boundMs, &document);
        db::SaveFate said = db::SaveFate::Unknown;
        if (fate == db::Connection::CommitFate::Committed)
            said = db::SaveFate::Saved;
        else if (fate == db::Connection::CommitFate::RolledBack)
            said = db::fate_of({}, QDateTime::fromString(note.started, kMoment));
        if (said == db::SaveFate::Unknown)
            continue;
        told << QStringLiteral("与帐套服务器的连接恢复了。") + fateText(note, said, document, false);
        settled << note.mark;
    }
    changeNote(place, [&settled](QList<Note> &notes) {
        return notes.removeIf([&settled](const Note &n) { return settled.contains(n.mark); }) > 0;
    });
    return told.join(QLatin1Char('\n'));
}

QString saves_lost_in_failover(db::Connection &conn)
{
    const int now = conn.serverTimeline();
    if (now <= 0)
        return {};
    const QString place = placeOf(conn);
    QList<Told> asked;
    {
        Records &all = records();
        const std::lock_guard<std::mutex> lock(all.mutex);
        QList<Told> &told = all.told[place];
        forgetOld(told, QDateTime::currentMSecsSinceEpoch());
        for (const Told &t : told)
            if (t.timeline != now)
                asked << t;
    }
    if (asked.isEmpty())
        return {};
    QHash<QString, db::MarkFound> found;
    try {
        found = db::find_series(conn, db::series_of(asked.first().mark));
    } catch (const db::Error &) {
        return {}; // asked again next time
    }
    QStringList lost;
    QStringList missing;
    for (const Told &t : asked) {
        if (found.contains(t.mark))
            continue;
        missing << t.mark;
        // The number it was told may be another document's on the new
        // primary, whose counter never saw this save: said as a number of then.
        lost << QStringLiteral("%1保存的%2%3在服务器切换时丢失，请重做。")
                    .arg(t.at.toString(QStringLiteral("hh:mm:ss")), t.kind,
                         t.document.isEmpty() ? QString()
                                              : QStringLiteral("（当时的单据号 %1，现在这个号可能已是别的单据的）").arg(t.document));
    }
    {
        Records &all = records();
        const std::lock_guard<std::mutex> lock(all.mutex);
        QList<Told> &told = all.told[place];
        told.removeIf([&missing](const Told &t) { return missing.contains(t.mark); });
        for (Told &t : told)
            t.timeline = now;
    }
    return lost.join(QLatin1Char('\n'));
}

} // namespace shell
