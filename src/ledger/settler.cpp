// The settler: what the ledger learns off the window's thread, on a
// connection of its own per set, and queues for the clerk.
#include "db/error.h"
#include "db/fileguard/filehold.h"
#include "db/stop.h"
#include "ledger/ledger.h"
#include "ledger/lookup.h"
#include "ledger/state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ledger {

using namespace detail;

namespace {

// Records of one set read in a round, newest first, whatever else the
// folder holds.
constexpr int kMostRecordsRead = 256;
// A save left unknown is asked about at most this long per round.
constexpr int kRoundLookUpMs = 3000;
// While saves told saved may yet be lost to a failover, the settler's own
// session takes a server silent this long for gone. A network acknowledges
// and a server answers `select 1` within milliseconds; giving up a live
// session costs one sign-in.
constexpr int kFailoverSilenceMs = 1000;
// After a round that lost its session while a failover may lose a save,
// the next comes this soon: a standby being promoted takes writes within a
// moment.
constexpr int kAfterLossMs = 250;
// Saves named one by one in the telling of a program that did not end.
constexpr int kMostNamed = 5;
// Slices of marks pruned in one round.
constexpr int kSlicesPerRound = 32;
// Between two slices: longer than a file save's lock wait sleeps before it
// tries again (25 ms), so a save that met a slice takes the lock before
// the next one and waits for one slice at most.
constexpr int kSlicePauseMs = 40;

QString documentText(const QString &document)
{
    return document.isEmpty() ? QString() : QStringLiteral("（单据号 %1）").arg(document);
}

// What the clerk reads of one noted save whose fate is known.
QString noteText(const record::Note &note, SaveFate fate, const QString &document, bool pastRun)
{
    const QString which = note.uncertain
                              ? QStringLiteral("%1开始保存、当时无法确定是否已保存的%2").arg(note.started, note.kind)
                          : pastRun ? QStringLiteral("上次退出时正在保存的%1（%2开始保存）").arg(note.kind, note.started)
                                    : QString();
    switch (fate) {
    case SaveFate::Saved: return which + QStringLiteral("已经保存") + documentText(document) + QStringLiteral("，不要重做。");
    case SaveFate::NotSaved: return which + QStringLiteral("没有保存，请重做。");
    case SaveFate::Unknown: break;
    }
    // Its series was pruned since: a missing mark proves nothing.
    return which + QStringLiteral("已经过了很久，无法确定是否已保存：请按录入的内容查找这张单据，"
                                  "找到了就不要重做，找不到再重做。");
}

// A noted save's fate on `own`; nullopt while the server cannot tell.
std::optional<SaveFate> fateOf(db::Connection &own, const db::Connection::Place &place, const record::Note &note,
                               int boundMs, QString *document)
{
    // On a server, once the session that ran it has certainly ended.
    if (own.backend() == db::Backend::PostgreSQL)
        return lost_commit_fate(place, note.mark, note.session, boundMs, document);
    try {
        return fate_of(own, note.mark, document);
    } catch (const db::Error &) {
        return std::nullopt;
    }
}

// Saves a past run stored beyond what it told: by their numbers, precisely.
QString beyondTold(db::Connection &own, const QString &series, const record::Body *body, bool *known)
{
    bool pruned = false;
    QHash<QString, MarkFound> found;
    try {
        found = find_series(own, series, &pruned);
    } catch (const db::Error &) {
        *known = false;
        return {};
    }
    *known = true;
    QList<MarkFound> beyond;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        const bool noted = body && std::any_of(body->notes.cbegin(), body->notes.cend(),
                                               [&it](const record::Note &n) { return n.mark == it.key(); });
        if (!noted && (!body || it->number > body->toldThrough))
            beyond << *it;
    }
    std::sort(beyond.begin(), beyond.end(), [](const MarkFound &a, const MarkFound &b) { return a.number < b.number; });
    if (beyond.isEmpty()) {
        // A torn body: a save was being noted, and that run stored nothing.
        if (!body && !pruned && found.isEmpty())
            return QStringLiteral("上次程序没有正常结束，当时可能正在保存单据。那次运行没有保存过任何单据："
                                  "当时录入的单据请重做。");
        return {};
    }
    QStringList named;
    for (qsizetype i = std::max<qsizetype>(0, beyond.size() - kMostNamed); i < beyond.size(); ++i) {
        const MarkFound &f = beyond.at(i);
        QDateTime utc = QDateTime::fromString(f.savedAt, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        utc.setTimeZone(QTimeZone::utc());
        named << (f.document.isEmpty() ? QStringLiteral("一次保存") : QStringLiteral("单据 ") + f.document)
                     + QStringLiteral("（%1保存）").arg(utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    }
    return QStringLiteral("上次程序没有正常结束。它已经保存了%1%2，可能没有来得及告诉您，这些不要重做。"
                          "在那之后录入的单据，请按录入的内容查找核对，找不到再重做。")
        .arg(beyond.size() > kMostNamed ? QStringLiteral("%1次保存，最后几次是").arg(beyond.size()) : QString(),
             named.join(QStringLiteral("、")));
}

// The records past runs left of `place`: each told once, then gone.
void tellPastRecords(db::Connection &own, const QString &place, const db::Connection::Place &where)
{
    const QString key = record::key_of(place);
    QDir folder(records_folder());
    QFileInfoList entries = folder.entryInfoList({key + QStringLiteral("-*")}, QDir::Files | QDir::NoSymLinks, QDir::Time);
    int read = 0;
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        const bool half = name.endsWith(QLatin1String(".rec.part")) && record::is_record_name(name.chopped(5), key);
        // Anything else in the folder is no record of this program's.
        if (!half && !record::is_record_name(name, key))
            continue;
        if (++read > kMostRecordsRead)
            break;
        const QString path = entry.filePath();
        // A .part is judged only while no program is between its making
        // and its lock: one that is keeps the folder held.
        std::optional<record::FolderHold> alone;
        if (half && !alone.emplace(folder.path(), true).held())
            continue;
        {
            State &all = state();
            const std::lock_guard<std::mutex> lock(all.mutex);
            if (all.asking.count(path))
                continue;
        }
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Held by a program that runs (this one's own among them).
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        const auto drop = [fd, path] {
            ::unlink(QFile::encodeName(path).constData());
            ::close(fd);
        };
        const std::optional<record::Head> head = half ? std::nullopt : record::decode_head(record::read_at(fd, 0, record::kHeadBytes));
        if (!head) {
            drop(); // half made before any save, or names no save this program can tell
            continue;
        }
        if (head->place != place) {
            ::close(fd); // another set's, whose name begins alike
            continue;
        }
        const std::optional<record::Body> body =
            record::decode(record::read_at(fd, record::kHeadBytes, record::kMostBodyBytes), head->series);
        QStringList said;
        bool warn = false;
        bool wait = false;
        if (body) {
            for (const record::Note &note : body->notes) {
                QString document;
                const std::optional<SaveFate> fate = fateOf(own, where, note, commit_lookup_ms(), &document);
                if (!fate) {
                    wait = true;
                    break;
                }
                warn = warn || *fate != SaveFate::Saved;
                said << noteText(note, *fate, document, true);
            }
        }
        // A program that did not end: what the set holds beyond what it told.
        if (!wait && (!body || !body->ended)) {
            bool known = true;
            const QString beyond = beyondTold(own, head->series, body ? &*body : nullptr, &known);
            wait = !known;
            if (!beyond.isEmpty()) {
                said << beyond;
                warn = warn || !body;
            }
        }
        if (wait) {
            ::close(fd); // the database cannot tell yet: asked again next round
            continue;
        }
        if (said.isEmpty()) {
            // Nothing more to tell of that run: the set need keep its marks
            // no longer, and the record goes.
            try {
                end_run(own, head->series);
            } catch (const db::Error &) {
                ::close(fd); // busy or away: asked again next round
                continue;
            }
        }
        State &all = state();
        std::unique_lock<std::mutex> lock(all.mutex);
        // Saves it told saved stay checkable after a failover, in this
        // program's record, counted from when that run last saw its server.
        if (body && !body->told.isEmpty()) {
            record::Own *mine = own_record(all, lock, place);
            if (!mine) {
                ::close(fd);
                continue;
            }
            for (const record::Told &t : body->told)
                if (!failover_cannot_lose(t, *body))
                    mine->body.told << t;
            if (mine->body.seenTimeline == 0) {
                mine->body.seenTimeline = body->seenTimeline;
                mine->body.seenMs = body->seenMs;
            }
            mine->write();
        }
        if (said.isEmpty()) {
            drop();
            continue;
        }
        all.asking.insert(path);
        const QString text = said.join(QLatin1Char('\n'));
        // Locked until told; closed as the telling goes, told or not.
        const std::shared_ptr<int> held(new int(fd), [](int *f) {
            ::close(*f);
            delete f;
        });
        queue(all, place, warn ? db::Outcome::refused(text, {}, platform::Icon::Warning) : db::Outcome::done(text),
              [held, path, &all] {
                  // Told: the record says no more, and the next round takes
                  // its run's row away from the set and removes it.
                  record::write_at(*held, record::told_body(), record::kHeadBytes);
                  all.asking.erase(path);
              });
    }
}

// Saves this program answered "无法确定": told once the database tells.
void settleUncertain(db::Connection &own, const QString &place, const db::Connection::Place &where)
{
    State &all = state();
    QList<record::Note> waiting;
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        const auto it = all.own.find(place);
        if (it == all.own.end())
            return;
        for (const record::Note &n : it->second->body.notes)
            if (n.uncertain && !all.asking.count(n.mark))
                waiting << n;
    }
    for (const record::Note &note : waiting) {
        QString document;
        const std::optional<SaveFate> fate = fateOf(own, where, note, kRoundLookUpMs, &document);
        if (!fate)
            continue;
        const std::lock_guard<std::mutex> lock(all.mutex);
        all.asking.insert(note.mark);
        const QString text = QStringLiteral("与帐套服务器的连接恢复了。") + noteText(note, *fate, document, false);
        queue(all, place, *fate == SaveFate::Saved ? db::Outcome::done(text) : db::Outcome::refused(text, {}, platform::Icon::Warning),
              [&all, place, mark = note.mark] {
                  all.asking.erase(mark);
                  const auto it = all.own.find(place);
                  if (it == all.own.end())
                      return;
                  it->second->body.notes.removeIf([&mark](const record::Note &n) { return n.mark == mark; });
                  it->second->write();
              });
    }
}

QString toldMoment(qint64 ms)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    return at.toString(at.date() == QDate::currentDate() ? QStringLiteral("hh:mm:ss") : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

bool failoverMayLose(const QString &place)
{
    State &all = state();
    const std::lock_guard<std::mutex> lock(all.mutex);
    const auto it = all.own.find(place);
    return it != all.own.end() && !it->second->body.told.isEmpty();
}

// Saves told saved, checked on the server that takes writes now: those a
// failover lost are told; those it kept, or told long enough before the
// last moment their server was seen, are forgotten.
void checkFailover(db::Connection &own, const QString &place)
{
    State &all = state();
    QList<record::Told> asked;
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        const auto it = all.own.find(place);
        if (it == all.own.end() || it->second->body.told.isEmpty())
            return;
    }
    try {
        own.scalar(QStringLiteral("select 1"));
    } catch (const db::Error &) {
        return; // away: the next round connects again
    }
    const int timeline = own.serverTimeline();
    if (timeline <= 0)
        return;
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        record::Body &body = all.own.at(place)->body;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (body.seenTimeline == timeline || body.seenTimeline == 0) {
            body.seenTimeline = timeline;
            body.seenMs = now;
        }
        const qsizetype before = body.told.size();
        body.told.removeIf([&body](const record::Told &t) { return failover_cannot_lose(t, body); });
        if (body.told.size() != before)
            all.own.at(place)->write();
        for (const record::Told &t : body.told)
            if (t.timeline != timeline && !all.asking.count(t.mark))
                asked << t;
    }
    if (asked.isEmpty())
        return;
    QSet<QString> missing, kept;
    for (const record::Told &t : asked) {
        QString document;
        try {
            (fate_of(own, t.mark, &document) == SaveFate::NotSaved ? missing : kept).insert(t.mark);
        } catch (const db::Error &) {
            return;
        }
    }
    const std::lock_guard<std::mutex> lock(all.mutex);
    record::Own &mine = *all.own.at(place);
    QStringList lost;
    for (record::Told &t : mine.body.told) {
        if (!missing.contains(t.mark))
            continue;
        t.lost = true;
        all.asking.insert(t.mark);
        // The number it was told may be another document's on the new
        // primary, whose counter never saw this save: said as a number of then.
        lost << QStringLiteral("%1保存的%2%3在服务器切换时丢失，请重做。")
                    .arg(toldMoment(t.atMs), t.kind,
                         t.document.isEmpty() ? QString()
                                              : QStringLiteral("（当时的单据号 %1，现在这个号可能已是别的单据的）").arg(t.document));
    }
    mine.body.told.removeIf([&kept](const record::Told &t) { return kept.contains(t.mark); });
    mine.body.seenTimeline = timeline;
    mine.body.seenMs = QDateTime::currentMSecsSinceEpoch();
    mine.write();
    if (lost.isEmpty())
        return;
    queue(all, place, db::Outcome::refused(lost.join(QLatin1Char('\n')), {}, platform::Icon::Warning),
          [&all, place, missing] {
              for (const QString &mark : missing)
                  all.asking.erase(mark);
              const auto it = all.own.find(place);
              if (it == all.own.end())
                  return;
              it->second->body.told.removeIf([&missing](const record::Told &t) { return missing.contains(t.mark); });
              it->second->write();
          });
}

// Marks are pruned here, never on the start's way: a slice at a time, no
// lock held between two, at most kSlicesPerRound in a round, round after
// round until none is left to prune; then not again while the set is open.
void prune(db::Connection &own, const QString &place)
{
    State &all = state();
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        if (all.pruned.count(place))
            return;
    }
    try {
        QStringList left = prunable_series(own);
        for (int slices = 0; !left.isEmpty(); ++slices) {
            if (db::asked_to_stop() || slices == kSlicesPerRound)
                return;
            if (slices > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(kSlicePauseMs));
            prune_slice(own, left);
        }
    } catch (const db::Error &) {
        return; // busy or away: the next round goes on
    }
    const std::lock_guard<std::mutex> lock(all.mutex);
    all.pruned.insert(place);
}

struct Settler {
    std::thread thread;
    bool stop = false;
    int everyMs = 1000;
    // A program that ends without ledger::close still stops it.
    ~Settler() { end(); }
    void end()
    {
        if (!thread.joinable())
            return;
        {
            const std::lock_guard<std::mutex> lock(state().mutex);
            stop = true;
        }
        state().wake.notify_all();
        thread.join();
    }
};

Settler &settler()
{
    static Settler s;
    return s;
}

} // namespace

void settle_once(db::Connection &own)
{
    if (!own.isOpen())
        return;
    const QString place = place_of(own);
    const db::Connection::Place where = own.place();
    // A primary silenced as its standby is promoted never answers: while a
    // failover may yet lose a save, no step of a round waits for it until
    // the shipped keepalives find it dead (one waiting for its answer is
    // found by the socket's own keepalives, an idle one by a round trip), so
    // the hosts are asked again while the promoted one answers.
    if (own.backend() == db::Backend::PostgreSQL) {
        const bool mayLose = failoverMayLose(place);
        // Once nothing may be lost, the next session keeps the settings.
        own.findSilenceWithin(mayLose ? kFailoverSilenceMs : 0);
        if (mayLose)
            own.answersWithin(kFailoverSilenceMs);
    }
    tellPastRecords(own, place, where);
    settleUncertain(own, place, where);
    if (own.backend() == db::Backend::PostgreSQL)
        checkFailover(own, place);
    // Last: what there is to tell never waits for it.
    if (!db::asked_to_stop())
        prune(own, place);
}

void detail::wake_settler()
{
    State &all = state();
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        all.woken = true;
    }
    all.wake.notify_all();
}

void start_settling(int everyMs)
{
    Settler &s = settler();
    if (s.thread.joinable())
        return;
    State &all = state();
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        s.stop = false;
        s.everyMs = everyMs;
    }
    s.thread = std::thread([&s, &all, everyMs] {
        std::map<QString, std::unique_ptr<db::Connection>> connections;
        QSet<QString> toldTakenOver;
        for (;;) {
            bool lostOne = false;
            std::map<QString, db::Connection::Place> open;
            {
                std::unique_lock<std::mutex> lock(all.mutex);
                if (s.stop)
                    break;
                open = all.open;
            }
            for (const auto &[place, where] : open) {
                // Before anything that may wait for a server: the first save
                // then finds its record on the disk.
                flush_record(place);
                // A set another computer took over while this program slept
                // is told at once, not at the clerk's next save.
                // Told once per hold: a set opened again and taken over again is told again.
                if (where.backend == db::Backend::SQLite) {
                    const QString lost = db::hold_lost(where.file);
                    if (lost.isEmpty()) {
                        toldTakenOver.remove(place);
                    } else if (!toldTakenOver.contains(place)) {
                        toldTakenOver.insert(place);
                        const std::lock_guard<std::mutex> lock(all.mutex);
                        queue(all, place, db::Outcome::refused(lost, {}, platform::Icon::Warning));
                    }
                }
                std::unique_ptr<db::Connection> &own = connections[place];
                const bool mayLose = where.backend == db::Backend::PostgreSQL && failoverMayLose(place);
                try {
                    if (!own) {
                        auto made = std::make_unique<db::Connection>();
                        if (mayLose)
                            made->findSilenceWithin(kFailoverSilenceMs);
                        made->openAt(where);
                        own = std::move(made);
                    }
                    settle_once(*own);
                } catch (const db::Error &) {
                    own.reset(); // asked again next round
                } catch (const std::exception &) {
                    own.reset();
                }
                lostOne = lostOne || (mayLose && (!own || own->lost()));
            }
            std::unique_lock<std::mutex> lock(all.mutex);
            ++all.rounds;
            const int waitMs = lostOne ? std::min(everyMs, kAfterLossMs) : everyMs;
            all.wake.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return s.stop || all.woken; });
            all.woken = false;
        }
        for (auto &[place, own] : connections)
            if (own && own->isOpen())
                own->close();
    });
}

void stop_settling()
{
    // A round may be waiting for a server that does not answer (a connect to
    // a computer that is off, a session that hangs): it is stopped, what it
    // had still to settle is settled at the next start, and the window's
    // thread waits for its end behind the wait window.
    Settler &s = settler();
    if (!s.thread.joinable())
        return;
    const std::thread::id round = s.thread.get_id();
    db::stop_thread(round);
    db::run_waiting([&s] { s.end(); });
    db::forget_stopped_thread(round);
}

void leave_set(const db::Connection &conn)
{
    if (!conn.isOpen())
        return;
    State &all = state();
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        if (all.open.erase(place_of(conn)) == 0)
            return;
    }
    // The settler's connections live on its thread: it ends, closing every
    // one (a round under way is stopped as at the program's end), and starts
    // again for the sets still open.
    Settler &s = settler();
    if (!s.thread.joinable())
        return;
    const int everyMs = s.everyMs;
    stop_settling();
    start_settling(everyMs);
}

quint64 settler_rounds()
{
    State &all = state();
    const std::lock_guard<std::mutex> lock(all.mutex);
    return all.rounds;
}

} // namespace ledger
