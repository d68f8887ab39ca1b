#pragma once
// A file set that is being moved to a server is the move's alone from its
// first look to its end: whatever a program saved in the file meanwhile
// would not reach the server. The move names itself in a record beside the
// set (FILE.moving) and holds it locked while it runs; every program that
// would open the set meanwhile is refused, in words that say a move holds
// it, by whom and to where. A record whose lock nobody holds (its move was
// killed) refuses nothing, and the next move takes it over.
#include <QString>

namespace db {

// The record beside the file.
QString move_record_path(const QString &file);

// Held by the move for as long as it lives; gone with it (the record is
// removed). Throws Cause::BeingMoved, in the words move_under_way gives,
// when another move holds the set, and Error with what to do when the
// record cannot be made or what lies at its name is no record of the
// program's (a link, a folder, another user's file): it is never followed
// through a link, and made only where nothing lies at its name.
// `destination` says where the set goes, as the words show it.
class MoveHold {
public:
    MoveHold(const QString &file, const QString &destination);
    ~MoveHold();
    MoveHold(const MoveHold &) = delete;
    MoveHold &operator=(const MoveHold &) = delete;

private:
    QString m_record;
    int m_fd = -1;
};

// Another program's move of the set, in the user's words: who moves it, to
// where and since when; empty when no move holds it (or this program's own
// does).
QString move_under_way(const QString &file);
// Throws Cause::BeingMoved with those words when a move holds the set.
void look_at_move(const QString &file);

} // namespace db
