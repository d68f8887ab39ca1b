#pragma once
// An account-set file is one computer's own. Every program that opens a set
// holds it: it names its computer in the record beside the file
// (holderrecord.h) and renews it while the set is open; a set whose record
// names another computer is refused, in words that name that computer. The
// locks SQLite takes are no proof across computers: on a shared folder one
// computer may not see another's locks, and the write-ahead log's index is
// memory of one computer.
#include "db/fileguard/holderrecord.h"

#include <QString>

struct sqlite3;

namespace db {

class Connection;

// Taken by a connection that opens the set to work in or to read, after
// the same look; the connections of one program share one hold, renewed by
// a thread of its own, and the last one's close gives it back and ends that
// thread (the record goes when no other program of this computer holds it;
// one that took the set over from a computer that stopped leaves a record
// given back, which frees the set and names the computer that took it to
// the one taken over, should it wake). A hold another computer has taken
// over is joined by no connection more (Cause::OtherComputer). Throws as look_at_holder does, and
// Cause::NoHolderRecord when the record cannot be written (a link, a
// folder, another user's file stands at its name; the folder takes no new
// file): a set this program does not name would not refuse a second
// computer. Only a set read (`toWrite` false) from a folder that takes no
// new file is read without a record. The record is never followed through
// a link, and is made only where nothing lies at its name.
// A set taken over from another computer that stopped has its log's index
// rebuilt from the log by the first read on `handle` (conn's SQLite
// connection): that computer's last saves are read before anything is
// written. One that stopped part-way through a save is not taken over
// (Cause::OtherComputer, the words naming it).
void take_hold(const Connection &conn, const QString &file, bool toWrite = true, sqlite3 *handle = nullptr);
void give_hold_back(const Connection &conn);
// Before `handle` first reads `file`: a set left by another computer that
// stopped part-way through a save is refused naming it (Cause::OtherComputer)
// rather than read, which would wait for that save's end; a program of this
// computer holding the log's locks is named instead (holder::held_in_a_save).
void refuse_if_asleep_in_a_save(const QString &file, sqlite3 *handle);
// The set held without a connection while a tool replaces the file whole
// (a restore onto it): taken as a connection's hold is, after the same
// look, so that a computer that stopped with the set open finds it taken
// over should it wake; given back when it goes. Throws as take_hold does.
class WholeFileHold {
public:
    explicit WholeFileHold(const QString &file);
    ~WholeFileHold();
    WholeFileHold(const WholeFileHold &) = delete;
    WholeFileHold &operator=(const WholeFileHold &) = delete;
};
// Before a connection's close: a set another computer has taken over is
// left as it lies, its log neither written into the file nor removed; true
// then.
bool keep_files_if_taken_over(const Connection &conn, sqlite3 *handle);
// Before a write: throws Cause::OtherComputer when another computer has
// taken the set over since (this program was paused past the believed time).
void check_hold(const Connection &conn);
// Whether another computer has taken conn's set over since; nothing of this
// program writes into it then, on any connection (every read-write handle's
// COMMIT is turned into a rollback).
bool taken_over(const Connection &conn);
// Why this program may no longer save in `file` when another computer has
// taken it over (the words naming that computer); empty while its hold
// stands, or it holds none. A hold overdue is renewed first, so a program
// woken from a sleep learns it at once.
QString hold_lost(const QString &file);
// Whether a connection of this program holds the set now.
bool held_by_this_program(const QString &file);

// Who has the set open now, in the user's words: a live program of this
// computer (by its record or the file's write lock) or another computer
// whose record is fresh; empty when no one does (this program aside).
QString in_use_by(const QString &file);

} // namespace db
