#pragma once
// Whether a server save whose COMMIT met a lost connection (or whose
// program ended before its answer) was stored: asked by its mark on a plain
// session of its own (any thread may ask), once the session that ran it has
// certainly ended.
#include "db/connection.h"
#include "ledger/marks.h"

#include <optional>

namespace ledger {

// The session, if named, is ended and waited for; then the mark is looked
// up (marks.h). A server still away is asked again until `boundMs` are
// over; then there is no answer (nullopt), and `heldByLock` says whether
// the server answered that a lock held the look-up to the end (another
// session holding 保存标记). Asked of a server that takes writes only: a
// standby may not have the save yet.
std::optional<SaveFate> lost_commit_fate(const db::Connection::Place &place, const QString &mark, const QString &session, int boundMs,
                                         QString *document = nullptr, bool *heldByLock = nullptr);

// How long a COMMIT whose answer was lost is looked up while the server
// comes back ([server] commit_lookup_ms).
inline constexpr int kCommitLookupMs = 30000;
int commit_lookup_ms();

} // namespace ledger
