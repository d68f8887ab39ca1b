#pragma once
// A save whose answer the clerk never got is told once, by what its save mark
// says (db/savemarks.h): a save the program could not answer (it stopped,
// was killed or lost its power) at the next start; a save answered "无法确定"
// once the server answers again, while the program runs, or at the next
// start; a save told as saved that a failover lost, when the desk meets the
// promoted standby.
//
// Each running program keeps one record per account set, a file of its own
// in the configuration folder's saves/ (two programs of one user never
// share one). Its head, written and flushed with its folder before the
// program's first save on the set, names the program's series of marks, so
// every mark the program will write is known on the disk before any
// transaction takes a lock. Each save then notes itself in the record's
// body as it begins (before its BEGIN), and goes once its answer is shown:
// a few bytes written in place, never flushed, never inside a transaction.
// A body lost with the power leaves the head: the start then tells what the
// database holds of that series.
//
// A record is read within bounds whatever its size or content, and only
// what the database confirms is told; a record that cannot be read names no
// save and goes. A record another running program holds (its lock) is left
// alone; one of another account set waits for that set.
#include "db/outcome.h"

#include <QDateTime>
#include <QString>

namespace db {
class Connection;
}

namespace shell {

// One save under way, from its first attempt to its answer. `kind` is the
// document as the window names it ("进货单"); a write of no document kind
// (empty), or inside a caller's transaction, records nothing.
class UnansweredSave {
public:
    explicit UnansweredSave(QString kind);
    // The answer is about to be shown: the note goes, unless the answer was
    // "无法确定" or the program is asked to end (no answer is shown then).
    ~UnansweredSave();
    UnansweredSave(const UnansweredSave &) = delete;
    UnansweredSave &operator=(const UnansweredSave &) = delete;

    // Before the save's first attempt, on conn outside any transaction:
    // takes the save's mark and notes the save in the record.
    void starting(db::Connection &conn);
    // Each attempt, before its outermost transaction begins: it takes the mark.
    void attempt(db::Connection &conn);
    // On a server, once the attempt's BEGIN is held (no lock taken yet):
    // the session that runs it, should a reconnect have changed it.
    void begun(const db::Connection &conn);
    // The answer: saved (remembered for a failover), or unknown (kept to be
    // looked up again).
    void saved(const db::Connection &conn, const QString &document);
    void uncertain();

private:
    QString m_kind;
    QString m_place;
    QString m_mark;
    QString m_session;
    QDateTime m_started;
    bool m_recorded = false;
    bool m_keep = false;
};

// Whether saves note themselves in the records (on unless turned off). The
// benchmark turns it off for its baseline: a save that keeps no record.
void keep_save_records(bool keep);

// The kind of document a write's failure text names ("进货单没有能够保存…"
// names 进货单); empty when it names none.
QString document_kind(const QString &failureText);

// Where the records are kept.
QString save_records_folder();
// The record this program keeps for conn's account set; empty before its
// first save there.
QString own_save_record(const db::Connection &conn);

// The program ends: its records go, or stay (unlocked) with what the next
// start must tell. Also done as the process exits.
void close_save_records();

// At start, on the account set just opened: the fates of the saves that
// past runs left to tell, said once (their records then go). Nothing (an
// empty text) when there are none; a save whose fate the server could not
// tell within its bound stays for the next start.
db::Outcome last_save_fate(db::Connection &conn);

// While the program runs: whether saves answered "无法确定" wait to be looked up.
bool uncertain_saves_waiting();
// Looks them up (on a session of its own, any thread), each at most
// `boundMs`; the fates found, said once, in the program's words; empty when
// the server still cannot tell.
QString settle_uncertain_saves(const db::Connection &conn, int boundMs);

// Saves told as saved within the last ten minutes, on a server whose
// timeline has changed since (a promoted standby): looked up on conn, and
// those missing said once ("…在服务器切换时丢失，请重做。"). Empty when
// the timeline is the one written to, or nothing is missing.
QString saves_lost_in_failover(db::Connection &conn);
inline constexpr int kFailoverLookBackSeconds = 600;

} // namespace shell
