#pragma once
// A save the desk could not answer (the program stopped, was killed or lost
// its power before the answer was shown) is told at the next start. As a
// save begins the desk records the kind of document and when it began, and
// before its COMMIT the save mark, in a small file of the user's
// configuration folder, written atomically (the second time also flushed to
// the disk, so that a power cut at COMMIT leaves it); the record goes once
// the answer is shown. A record without a mark is a save that never
// reached its COMMIT: not saved.
// At the next start a record left behind is looked up by its mark in the
// account set, whose table 保存标记 holds the mark exactly when the save's
// rows are there.
#include "db/outcome.h"

#include <QString>

namespace db {
class Connection;
}

namespace shell {

// One save under way, from its first attempt to its answer. `kind` is the
// document as the window names it ("进货单"); a write of no document kind
// (empty) records nothing.
class UnansweredSave {
public:
    explicit UnansweredSave(QString kind);
    // The answer is about to be shown: the record goes. Asked to end, the
    // program shows no answer, so the record stays for the next start.
    ~UnansweredSave();
    UnansweredSave(const UnansweredSave &) = delete;
    UnansweredSave &operator=(const UnansweredSave &) = delete;

    // Before the save's first attempt, on conn outside any transaction: the
    // save is under way (a record without a mark: nothing of it stored).
    void starting(const db::Connection &conn);
    // Each attempt, once its outermost transaction has begun on conn.
    void begun(const db::Connection &conn);
    // Just before the attempt's COMMIT: its mark, and the document number it
    // stores, go into the record.
    void committing(const QString &document);

private:
    void write(bool withMark);

    QString m_kind;
    QString m_mark;
    QString m_place;
    QString m_session;
    QString m_started;
    QString m_document;
    bool m_recorded = false;
};

// The kind of document a write's failure text names ("进货单没有能够保存…"
// names 进货单); empty when it names none.
QString document_kind(const QString &failureText);

// Where the record is kept.
QString unanswered_save_file();

// At start, on the account set just opened: the fate of a save a past run
// left unanswered, said once (the record then goes). Nothing (an empty text)
// when there is no record, it belongs to another account set, or the server
// could not tell within its bound (the record then stays for the next start).
db::Outcome last_save_fate(db::Connection &conn);

} // namespace shell
