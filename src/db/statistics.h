#pragma once
// The planner's statistics of an account-set file, and of a server's partial
// indexes' expressions. Without them SQLite takes any index over a scan, so a
// list of most of a table's rows walks an index row by row at many times the
// cost of reading the table (a server keeps its own through autovacuum, but
// not those).
#include <functional>

namespace db {

class Connection;

// Gathers them for every table that holds rows and has none yet (a set
// copied in, or filled since it was made): under a second at 200,000 cards.
// `progress` hears the tables done of all as it goes.
void gather_missing_statistics(Connection &conn, const std::function<void(int done, int total)> &progress = {});
// Before a close: refreshes those of tables that have grown many times over.
void refresh_statistics(Connection &conn);
// On a server (from 14), statistics of each expression of a partial index,
// made where missing and gathered: the planner takes an index's expression
// statistics only from a whole index, so a list's order on a partial one
// (company stock's) read on after a position is guessed at a third of its
// rows and sorted whole instead of read along the index. The upgrade calls it
// in every step, so an index a step adds has them from that step on.
void keep_expression_statistics(Connection &conn);

} // namespace db
