#pragma once
// The [server] settings every session of the program is made with
// (src/db/README.md, "Paused or gone" says what each bounds): a desk's
// network or process may pause for up to twelve seconds inside a save and
// the save goes on; a desk that is gone frees what it holds within
// eighteen, told by its connection (keepalives unanswered, bytes
// unacknowledged); the idle limit ends a desk that is alive but stuck.
// Their defaults are the program's own, config/defaults.ini built in.
#include <QtGlobal>

namespace db {

// A [server] setting in whole numbers: the configuration's, else the
// program's default.
int serverSetting(const char *key);
// How long either side's connection takes at most to find the other gone:
// the longer of the user timeout (bytes unacknowledged) and the keepalives'
// total (idle, then keepalives_count probes an interval apart). One rule for
// the wait a paused desk is given (lock_wait_ms) and for the time a lost
// connection's finding takes before its reconnect.
qint64 loss_found_within_ms();
// How long a save waits for what another desk holds (0: no limit): the
// [server] lock_timeout_ms the desk chose, else the program's, never less
// than the longest a desk paused inside a save (its network or its process)
// may hold the row and still save: until either side's connection gives it
// up (keepalives unanswered, bytes unacknowledged), at most the idle limit,
// and the keepalive interval more for its COMMIT to come through.
int lock_wait_ms();
// One connect's limit ([server] connect_timeout_s, at least a second).
qint64 connect_timeout_ms();

} // namespace db
