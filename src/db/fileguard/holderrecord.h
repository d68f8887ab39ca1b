#pragma once
// The record beside an account-set file (FILE.inuse) that names the computer
// holding it, and what it says of the set: free, refused naming the
// computer, or watched for a sign of life (the holder stopped renewing it).
// The hold that writes and renews it is filehold.h's.
#include "db/error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace db {

// How often an open set's record is renewed, and how long a record that is
// not renewed is believed: past that, a set left by a computer that stopped
// is watched that long again for a sign of life, and then taken over.
inline constexpr int kHoldBeatMs = 5000;
inline constexpr int kHoldBelievedMs = 20000;
// Tests only: other times (0: the ones above).
void set_hold_times_for_tests(int beatMs, int believedMs);

// The record beside the file.
QString holder_record_path(const QString &file);

// Refuses a set that another computer has open (Cause::OtherComputer, the
// words naming it), or that this computer has open through another way to
// its folder (another mount of it). Reads the record, and the log's index's
// locks where the record has not been renewed for a while: a program of
// this computer holding them is waited for behind the wait window as a
// save waits for another's lock (Cause::FileInUse, naming it, should the
// wait run out); held by none of this computer, they say at once that the
// computer of the record stopped part-way through a save (held_in_a_save).
// Otherwise the record is watched behind the wait window until it is
// renewed (refused) or the time it is believed has passed (the computer
// stopped: the set may be taken over).
void look_at_holder(const QString &file);

namespace holder {

// The times in force.
int beat_ms();
int believed_ms();

struct Record {
    QString computer, machine, boot, program, user, path;
    qint64 pid = 0, started = 0, beat = 0;
    quint64 device = 0;
    QDateTime time;
    // The kernel id of a computer whose stopped hold this one took over; a
    // record given back names the computer that took the set until the one
    // taken over has read it (or another opens the set).
    QString took;
    bool given = false;
    bool valid() const { return !boot.isEmpty() && pid > 0; }
};

Record parse(const QByteArray &bytes);
// This program's record of `file` reached through `device`, its renewal
// `beat`; `took` and `given` as in Record.
QByteArray record_bytes(const QString &file, quint64 device, qint64 beat, const QString &took, bool given);
// The record as it lies now; empty when there is none, or when what lies
// there is no record of the program's (a link, a folder: said by
// unusable_record).
QByteArray read_record(const QString &file);
// Why what lies at the record's name is not the program's own record to
// write: a link (followed, it would write another file), a folder or a
// special file, a file of several names, one this user may not write.
// Empty when nothing lies there or the program may use it.
QString unusable_record(const QString &record);
// Why a new record cannot be made in the set's folder.
QString unmade_record(const QString &record, int error);
// The device a file is reached through; 0 when it is not there.
quint64 device_of(const QString &file);

enum class Verdict { Free, Refused, Watch };
struct Judgement {
    Verdict verdict = Verdict::Free;
    QString words;
};
// What a record says of the set, seen from this program reaching it through `device`.
Judgement judge(const Record &r, quint64 device);
// Why the set `file` left by the computer of record `r` is not taken over
// while another holds the locks of its log's index that a save, a
// checkpoint or the index's rebuild holds: a program of this computer
// holding them (the kernel's list of locks names it) is named as this
// computer's (Cause::FileInUse), never as a computer asleep; otherwise that
// computer stopped part-way through a save (asleep holding them), and what
// it saved would be lost (Cause::OtherComputer; "another computer" when `r`
// names none).
Error held_in_a_save(const Record &r, const QString &file);
// Why a set whose record's lock the computer of record `r` holds past the
// wait is not taken: that computer stopped part-way through renewing it.
QString asleep_renewing(const Record &r);
// The record `content` of `file` was watched to its end without a change:
// its holder stopped.
bool known_dead(const QString &file, const QByteArray &content);

} // namespace holder

} // namespace db
