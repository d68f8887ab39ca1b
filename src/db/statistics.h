#pragma once
// The planner's statistics of an account-set file. Without them SQLite takes
// any index over a scan, so a list of most of a table's rows walks an index
// row by row at many times the cost of reading the table (a server keeps its
// own through autovacuum).
#include <functional>

namespace db {

class Connection;

// Gathers them for every table that holds rows and has none yet (a set
// copied in, or filled since it was made): under a second at 200,000 cards.
// `progress` hears the tables done of all as it goes.
void gather_missing_statistics(Connection &conn, const std::function<void(int done, int total)> &progress = {});
// Before a close: refreshes those of tables that have grown many times over.
void refresh_statistics(Connection &conn);

} // namespace db
