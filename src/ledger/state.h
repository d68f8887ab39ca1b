#pragma once
// What the ledger's pieces share inside the room: the program's records,
// the open sets, and the tellings still to show. One mutex guards it all;
// no network or disk wait happens while it is held: a record's body is
// rewritten in place under it (never flushed), and a record is made and
// ended outside it.
#include "db/connection.h"
#include "db/outcome.h"
#include "ledger/record.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace ledger::detail {

struct Pending {
    quint64 id = 0;
    QString place; // told only while the window works in this set
    db::Outcome outcome;
    std::function<void()> onTold; // run with the mutex held
};

struct State {
    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false;
    std::map<QString, std::unique_ptr<record::Own>> own; // by place
    std::map<QString, db::Connection::Place> open;        // sets opened, by place
    std::set<QString> unmakeable;                         // places told their record cannot be made
    std::set<QString> pruned;                             // places whose marks were pruned
    std::set<QString> asking;                             // marks and records whose telling is queued
    std::deque<Pending> tellings;
    quint64 nextTelling = 1;
    quint64 answers = 0;
    quint64 rounds = 0; // settler rounds over every open set
};

State &state();

// The account set a connection works in, without its login's password.
QString place_of(const db::Connection &conn);
QString place_of(const db::Connection::Place &place);
QString session_of(const db::Connection &conn);

// The record of `place`, made at its first use; null where none can be
// made, which is told once. Called with `lock` held, which it lets go
// while it makes the record (its head is flushed with its folder).
record::Own *own_record(State &all, std::unique_lock<std::mutex> &lock, const QString &place);
// Flushes the record of `place` made at its open, off the window's thread.
void flush_record(const QString &place);
// Saves told saved that a failover can no longer lose: told long enough
// before the last moment their server was seen taking writes.
bool failover_cannot_lose(const record::Told &told, const record::Body &body);
// Queues what there is to tell of `place`'s set, titled with the set.
void queue(State &all, const QString &place, db::Outcome outcome, std::function<void()> onTold = {});
void wake_settler();

QString moment(qint64 ms);

} // namespace ledger::detail
