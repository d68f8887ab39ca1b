#pragma once
// The record a running program keeps per account set, a file of its own in
// the configuration folder's saves/ (README.md, "The record"): a head that
// names the set and the program's series of marks, written and flushed
// with its folder before the program's first save there, and a body that
// notes each save under way, the saves told saved that a failover could
// still lose, and how the program ended.
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace ledger::record {

// One save noted: from before its BEGIN until the clerk was told its answer.
struct Note {
    QString mark;
    QString kind;
    QString started; // "yyyy-MM-dd hh:mm:ss", the desk's: only ever shown
    QString session; // on a server: the session that ran it
    bool uncertain = false; // answered "无法确定": looked up again
    bool answered = false;  // its answer given, the clerk not yet told
    quint64 answerSeq = 0;  // in memory: the order its answer was given in
};

// A save told saved on a server, checked after a failover.
struct Told {
    QString mark;
    QString kind;
    QString document;
    qint64 atMs = 0; // the desk's clock: compared only with seenMs below
    int timeline = 0;
    bool lost = false; // found missing, the clerk not yet told
};

struct Body {
    QList<Note> notes;
    QList<Told> told;
    // The highest save number whose answer the clerk was told.
    quint32 toldThrough = 0;
    // The program ended as a program ends (its notes say all there is).
    bool ended = false;
    // The last moment the desk saw `seenTimeline` taking writes.
    int seenTimeline = 0;
    qint64 seenMs = 0;
};

inline constexpr qint64 kHeadBytes = 4096;
inline constexpr qint64 kMostBodyBytes = 1 << 20;
inline constexpr int kMostNotes = 64;
inline constexpr int kMostTold = 4096;

QByteArray encode(const Body &body);
// Null for a body that fails its digest (torn, foreign); only marks of
// `series` are read.
std::optional<Body> decode(const QByteArray &bytes, const QString &series);

struct Head {
    QString place;
    QString series;
};
std::optional<Head> decode_head(const QByteArray &bytes);

// Records of one set share the start of their names ("<key>-<series>-<8 hex>.rec").
QString key_of(const QString &place);
bool is_record_name(const QString &name, const QString &key);

QByteArray read_at(int fd, qint64 at, qint64 most);
bool write_at(int fd, const QByteArray &bytes, qint64 at);

// A body that says its run ended and has nothing more to tell: what a
// record says once its telling was read, until a later round takes its
// run's row away and the record goes.
QByteArray told_body();

// The records folder held against a start's sweep of half-made records: a
// maker holds it shared from before its .part is made until the .part is
// locked; a sweep judges a .part only holding it alone. A folder that takes
// no lock is held as far as it can be.
class FolderHold {
public:
    FolderHold(const QString &folder, bool alone);
    ~FolderHold();
    FolderHold(const FolderHold &) = delete;
    FolderHold &operator=(const FolderHold &) = delete;
    // False while a maker holds it (asked alone).
    bool held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = true;
};

// The steps of a record's making, each reached by a gate the tests set.
enum class MakingStep {
    Opened,   // the file exists, unlocked: unnamed, or under its .part name
    Written,  // locked, head and body written, not yet under its name
    Named,    // under its name, not yet flushed
    Flushing, // its head on the way to the disk, with its folder
};
void set_making_gate_for_tests(std::function<void(MakingStep)> gate);

// This program's record of one set, locked while the program runs.
class Own {
public:
    Own() = default;
    ~Own();
    Own(const Own &) = delete;
    Own &operator=(const Own &) = delete;
    // Makes the record under its name, locked and whole, not yet flushed;
    // false with why (the Chinese words) when it cannot.
    bool make(const QString &folder, const QString &place, const QString &series, QString *why);
    // Its head on the disk with its folder's entry, once: before a save's
    // COMMIT can store a mark of its series.
    void flush();
    bool flushed() const { return m_flushed; }
    // The body as it is now: written in place, not flushed.
    void write();
    // The program ends: the body is flushed with `ended` set, and a later
    // start tells what it holds, takes its run's row away and removes it.
    void end();
    // Made in vain (another made the set's record meanwhile), or its run
    // noted nothing the set or a later start needs: it goes.
    void discard();
    QString path() const { return m_path; }
    Body body;
    // A save of its run was given its run's row: the set may hold it, and
    // only a later start that read this record takes it away.
    bool runInSet = false;

private:
    int m_fd = -1;
    QString m_path;
    QString m_folder;
    qint64 m_written = 0;
    std::mutex m_flushing;
    std::atomic<bool> m_flushed{false};
};

} // namespace ledger::record
