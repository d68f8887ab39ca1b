#include "ledger/ledger.h"

#include "db/connection.h"
#include "db/error.h"
#include "ledger/lookup.h"
#include "ledger/state.h"
#include "platform/endrequest.h"
#include "platform/paths.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>

namespace ledger {

namespace detail {

State &state()
{
    static State all;
    return all;
}

QString place_of(const db::Connection &conn)
{
    return place_of(conn.place());
}

QString place_of(const db::Connection::Place &place)
{
    if (place.backend == db::Backend::SQLite)
        return QStringLiteral("file:") + place.file;
    return QStringLiteral("server:%1:%2/%3").arg(place.host).arg(place.port).arg(place.database);
}

QString session_of(const db::Connection &conn)
{
    if (conn.backend() != db::Backend::PostgreSQL)
        return {};
    static const QRegularExpression name(QStringLiteral("application_name=([^;]+)"));
    return name.match(conn.database().connectOptions()).captured(1);
}

QString set_title(const QString &place)
{
    if (place.startsWith(QLatin1String("file:")))
        return QStringLiteral("帐套 ") + place.mid(5);
    const QString where = place.mid(place.indexOf(QLatin1Char(':')) + 1);
    const qsizetype slash = where.lastIndexOf(QLatin1Char('/'));
    return QStringLiteral("帐套 %1（服务器 %2）").arg(where.mid(slash + 1), where.left(slash));
}

void queue(State &all, const QString &place, db::Outcome outcome, std::function<void()> onTold)
{
    if (outcome.title.isEmpty())
        outcome.title = set_title(place);
    all.tellings.push_back({all.nextTelling++, place, std::move(outcome), std::move(onTold)});
}

record::Own *own_record(State &all, std::unique_lock<std::mutex> &lock, const QString &place)
{
    if (const auto it = all.own.find(place); it != all.own.end())
        return it->second.get();
    lock.unlock();
    auto made = std::make_unique<record::Own>();
    QString why;
    // Made without waiting for the disk: its flush comes later.
    const bool ok = made->make(records_folder(), place, mark_series(), &why);
    lock.lock();
    if (const auto it = all.own.find(place); it != all.own.end()) {
        made->discard();
        return it->second.get();
    }
    if (!ok) {
        if (all.unmakeable.insert(place).second)
            queue(all, place, db::Outcome::refused(
                           QStringLiteral("无法建立保存记录（%1，文件夹 %2）。保存照常进行，但如果程序在保存时意外结束"
                                          "（断电、被强行关闭），下次启动时将无法告诉您那次保存是否成功。"
                                          "请让管理员检查这个文件夹的权限和磁盘空间。")
                               .arg(why, records_folder()),
                           {}, platform::Icon::Warning));
        return nullptr;
    }
    return (all.own[place] = std::move(made)).get();
}

bool failover_cannot_lose(const record::Told &told, const record::Body &body)
{
    return !told.lost && told.timeline == body.seenTimeline && told.atMs < body.seenMs - kFailoverLookBackMs;
}

QString moment(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace detail

using namespace detail;

namespace {

std::atomic<bool> keeping{true};

record::Note *noteOf(record::Own *own, const QString &mark)
{
    if (!own)
        return nullptr;
    for (record::Note &n : own->body.notes)
        if (n.mark == mark)
            return &n;
    return nullptr;
}

record::Own *ownOf(State &all, const QString &place)
{
    const auto it = all.own.find(place);
    return it == all.own.end() ? nullptr : it->second.get();
}

// Notes whose answer the clerk has read go; the record then says how far
// the program told.
bool dropAnswered(record::Own &own, quint64 upTo)
{
    const qsizetype before = own.body.notes.size();
    own.body.notes.removeIf([&own, upTo](const record::Note &n) {
        if (!n.answered || n.answerSeq > upTo)
            return false;
        own.body.toldThrough = std::max(own.body.toldThrough, number_of(n.mark));
        return true;
    });
    return own.body.notes.size() != before;
}

} // namespace

QString document_kind(const QString &failureText)
{
    static const QRegularExpression kind(QStringLiteral("^(\\S+?)没有能够保存"));
    return kind.match(failureText).captured(1);
}

void keep_records(bool keep)
{
    keeping = keep;
}

QString records_folder()
{
    return platform::config_dir() + QStringLiteral("/saves");
}

QString own_record(const db::Connection &conn)
{
    State &all = state();
    const std::lock_guard<std::mutex> lock(all.mutex);
    const record::Own *own = ownOf(all, place_of(conn));
    return own ? own->path() : QString();
}

namespace {
// Keeps a save told saved on a server for a failover's check; true when
// the desk met another timeline than the one it last saw. Mutex held.
bool keepTold(State &all, const QString &place, const QString &mark, const QString &kind, const QString &document,
              int timeline);
} // namespace

Save::Save(db::Connection &conn, const QString &failureText) : m_conn(conn), m_kind(document_kind(failureText))
{
    if (!conn.isOpen() || conn.transactionDepth() != 0 || !conn.marksSaves())
        return;
    m_where = conn.place();
    m_place = place_of(m_where);
    m_mark = next_mark();
    m_session = session_of(conn);
    if (m_kind.isEmpty() || !keeping)
        return;
    State &all = state();
    std::unique_lock<std::mutex> lock(all.mutex);
    record::Own *own = own_record(all, lock, m_place);
    if (!own)
        return;
    // The set keeps this run's marks for as long as its record may ask.
    m_runRow = run_row(series_of(m_mark));
    own->runInSet = true;
    if (own->body.notes.size() >= record::kMostNotes)
        dropAnswered(*own, all.answers);
    if (own->body.notes.size() < record::kMostNotes) {
        own->body.notes << record::Note{m_mark, m_kind,
                                        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                                        m_session};
        own->write();
        m_noted = true;
    }
    lock.unlock();
    // Noted first: a program that dies while the head goes to the disk
    // leaves the note to be told. The settler flushes it ahead as a rule.
    if (!own->flushed())
        db::run_waiting([own] { own->flush(); });
}

Save::~Save()
{
    if (!m_noted || m_keep)
        return;
    State &all = state();
    const std::lock_guard<std::mutex> lock(all.mutex);
    record::Own *own = ownOf(all, m_place);
    if (record::Note *n = noteOf(own, m_mark)) {
        n->answered = true;
        n->answerSeq = ++all.answers;
        own->write();
    }
}

void Save::attempt()
{
    if (!m_mark.isEmpty())
        m_conn.presetSaveMark(m_mark, m_runRow);
}

void Save::begun()
{
    if (!m_noted || m_conn.backend() != db::Backend::PostgreSQL)
        return;
    const QString session = session_of(m_conn);
    if (session == m_session)
        return;
    m_session = session;
    State &all = state();
    const std::lock_guard<std::mutex> lock(all.mutex);
    record::Own *own = ownOf(all, m_place);
    if (record::Note *n = noteOf(own, m_mark)) {
        n->session = m_session;
        own->write();
    }
}

void Save::saved(const QString &document)
{
    const int timeline = m_conn.serverTimeline();
    if (!m_noted || timeline <= 0)
        return;
    State &all = state();
    bool metAnother = false;
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        metAnother = keepTold(all, m_place, m_mark, m_kind, document, timeline);
    }
    // The desk met another server than the one it wrote to: the saves told
    // saved there are checked at once.
    if (metAnother)
        wake_settler();
}

namespace {

bool keepTold(State &all, const QString &place, const QString &mark, const QString &kind, const QString &document,
              int timeline)
{
    record::Own *own = ownOf(all, place);
    if (!own)
        return false;
    record::Body &body = own->body;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool metAnother = body.seenTimeline != 0 && body.seenTimeline != timeline;
    if (!metAnother) {
        // The server took this save: saves told long enough before it are
        // on its standby too.
        body.seenTimeline = timeline;
        body.seenMs = now;
        body.told.removeIf([&body](const record::Told &t) { return failover_cannot_lose(t, body); });
    }
    if (body.told.size() < record::kMostTold)
        body.told << record::Told{mark, kind, document, now, timeline};
    // Written with the save's answer note.
    return metAnother;
}

} // namespace

SaveFate Save::lostCommit(const db::Error &lost, int boundMs, bool *stopped, bool *heldByLock)
{
    // The set the save was noted in: the look-up asks it on a session of its own.
    const db::Connection::Place &place = m_where;
    SaveFate fate = SaveFate::Unknown;
    db::run_waiting([&] {
        // Work whose save the clerk stopped waiting for (Esc in its window)
        // still has it looked up: a wait of its own, within its bound.
        std::optional<db::Wait> own;
        std::optional<db::Wait::Steps> steps;
        if (db::Wait::currentStopped())
            steps.emplace(own.emplace());
        fate = lost_commit_fate(place, lost.saveMark(), lost.serverSession(), boundMs, nullptr, heldByLock).value_or(SaveFate::Unknown);
        if (stopped)
            *stopped = db::Wait::currentStopped();
    });
    return fate;
}

void Save::uncertain()
{
    m_keep = true;
    if (!m_noted)
        return;
    State &all = state();
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        record::Own *own = ownOf(all, m_place);
        if (record::Note *n = noteOf(own, m_mark)) {
            n->uncertain = true;
            n->session = m_session;
            own->write();
        }
    }
    wake_settler();
}

void open_set(db::Connection &conn)
{
    if (!conn.isOpen())
        return;
    const QString place = place_of(conn);
    const bool marks = keeping && conn.marksSaves();
    State &all = state();
    {
        std::unique_lock<std::mutex> lock(all.mutex);
        all.open[place] = conn.place();
        // Under its name before any save here can begin, so that whatever
        // moment a save is cut at leaves its note to be read: the making
        // waits for no disk; its flush is the settler's.
        if (marks)
            own_record(all, lock, place);
    }
    wake_settler();
}

void detail::flush_record(const QString &place)
{
    State &all = state();
    record::Own *own = nullptr;
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        own = ownOf(all, place);
    }
    // Ended only once the settler has stopped.
    if (own)
        own->flush();
}

void close()
{
    stop_settling();
    State &all = state();
    std::map<QString, std::unique_ptr<record::Own>> ending;
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        // Asked to end, the program may not have shown an answer it gave.
        const bool shown = !platform::end_requested();
        for (auto &[place, own] : all.own)
            if (shown)
                dropAnswered(*own, all.answers);
        ending.swap(all.own);
        all.open.clear();
        all.pruned.clear();
        all.asking.clear();
        all.unmakeable.clear();
        all.tellings.clear();
    }
    // Flushed outside the lock. A record whose run the set holds nothing of
    // and that carries nothing for a later start goes: a run that saved
    // nothing leaves nothing.
    for (auto &[place, own] : ending)
        if (own->runInSet || !own->body.told.isEmpty())
            own->end();
        else
            own->discard();
}

std::optional<Telling> next_telling(const db::Connection &conn)
{
    if (!conn.isOpen())
        return std::nullopt;
    const QString place = place_of(conn);
    State &all = state();
    const std::lock_guard<std::mutex> lock(all.mutex);
    const auto it = std::find_if(all.tellings.begin(), all.tellings.end(),
                                 [&place](const Pending &p) { return p.place == place; });
    if (it == all.tellings.end())
        return std::nullopt;
    return Telling{it->id, it->outcome};
}


void told(quint64 id)
{
    State &all = state();
    const std::lock_guard<std::mutex> lock(all.mutex);
    const auto it = std::find_if(all.tellings.begin(), all.tellings.end(), [id](const Pending &p) { return p.id == id; });
    if (it == all.tellings.end())
        return;
    if (it->onTold)
        it->onTold();
    all.tellings.erase(it);
}

quint64 answers_given()
{
    State &all = state();
    const std::lock_guard<std::mutex> lock(all.mutex);
    return all.answers;
}

void answers_shown(quint64 upTo)
{
    State &all = state();
    const std::lock_guard<std::mutex> lock(all.mutex);
    for (auto &[place, own] : all.own)
        if (dropAnswered(*own, upTo))
            own->write();
}

} // namespace ledger
