#pragma once
// The ledger of saves: what became of every save the clerk made is told
// to the clerk truly and once, whatever the power, the clocks, a failover
// or an open window do (README.md). The rest of the program calls it before
// a save and after its answer (`Save`, from shell::run_write), when a set is
// open (`open_set`) and at its end (`close`); a window shows what it has to
// tell (`next_telling`, `told`) and the clerk's reading of an answer
// (`answers_shown`).
#include "db/connection.h"
#include "db/outcome.h"
#include "ledger/marks.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace db {
class Error;
} // namespace db

namespace ledger {

// The one rule of which saves are noted: a write whose failure text names
// a document ("进货单没有能够保存…" names 进货单) is one; any other is not.
QString document_kind(const QString &failureText);

// One save on one connection, from before its first attempt until its
// answer is given; it keeps where the save goes for every later step, the
// look-up of a lost COMMIT included.
class Save {
public:
    // Before the save's first attempt, on conn outside any transaction: the
    // save is noted (a write inside a caller's transaction is part of the
    // caller's save, and is not).
    Save(db::Connection &conn, const QString &failureText);
    // The answer is given: the note waits until the clerk was told
    // (answers_shown), or stays for the next start when the program ends
    // first. An uncertain answer stays to be looked up again.
    ~Save();
    Save(const Save &) = delete;
    Save &operator=(const Save &) = delete;

    // Each attempt, before its outermost transaction begins: the mark.
    void attempt();
    // On a server, once the attempt's BEGIN is held: the session running it.
    void begun();
    // Saved: kept for a failover's check.
    void saved(const QString &document);
    // The COMMIT met a lost connection: its fate, looked up on a session of
    // its own within `boundMs` (under db::run_waiting); `stopped` says
    // whether the clerk stopped waiting for the look-up (Esc), `heldByLock`
    // whether a lock on the server held it to the end.
    SaveFate lostCommit(const db::Error &lost, int boundMs, bool *stopped = nullptr, bool *heldByLock = nullptr);
    // Not known: looked up again in the background, and at the next start.
    void uncertain();

private:
    db::Connection &m_conn;
    QString m_kind;
    db::Connection::Place m_where;
    QString m_place;
    QString m_mark;
    QString m_runRow;
    QString m_session;
    bool m_noted = false;
    bool m_keep = false;
};

// A set was opened on conn: the ledger learns where it is, and makes this
// program's record of it where its saves are marked, under its name before
// any save there begins (flushed later, off the window's thread). Nothing
// waits for the disk.
void open_set(db::Connection &conn);
// The window leaves conn's set (before conn closes): the settler's
// connection to it closes, so its hold goes back and its log can end with
// the set's last close, before another set opens. What the ledger has still
// to tell of the set stays in the records and is settled when the set opens
// again. Waits behind the wait window for a round under way to stop.
void leave_set(const db::Connection &conn);
// The program ends, whichever way it leaves (退出, the lock screen's 退出,
// a request from outside, the end of the account-set tool): the settler
// stops, and each record is flushed ended, with what the next start must
// tell; one whose run saved nothing goes. A process that ends without it (a kill, a power cut) leaves its
// records as they were, which the next start reads as an abnormal end.
void close();

// Whether saves are noted (on unless turned off; the benchmark's baseline).
void keep_records(bool keep);
// Where the records are kept.
QString records_folder();
// This program's record of conn's set; empty where none was made.
QString own_record(const db::Connection &conn);

// What the ledger has to tell the clerk, in order: each shown once, in a
// box above whatever window is up, then `told` (never before: a telling
// the program ends before showing is told at the next start). Each belongs
// to its set and is titled with it: one of a set the window left waits
// until the window works in that set again.
struct Telling {
    quint64 id = 0;
    db::Outcome outcome;
};
// The next telling of conn's set; none while conn is closed.
std::optional<Telling> next_telling(const db::Connection &conn);
void told(quint64 id);

// Answers given so far; the notes of answers given up to `upTo` go once
// the clerk has read them.
quint64 answers_given();
void answers_shown(quint64 upTo);

// The settler: a thread with a connection of its own to each open set. It
// prunes the marks (off the start), tells what past runs left, looks up
// saves answered "无法确定" and checks the saves told saved after a
// failover, at once and then every `everyMs`.
void start_settling(int everyMs = 1000);
// Waits for the round under way, behind the wait window (db::run_waiting).
void stop_settling();
// Rounds the settler has ended: after the first, what past runs left is
// queued to be told.
quint64 settler_rounds();
// One round of it on `own`, on the caller's thread (tests).
void settle_once(db::Connection &own);
// Saves told saved are checked after a failover for this long before the
// last moment their server was seen taking writes.
inline constexpr qint64 kFailoverLookBackMs = 600000;

} // namespace ledger
