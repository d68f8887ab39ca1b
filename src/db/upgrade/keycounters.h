#pragma once
// The counters that number the keys of a server set's rows (the sequences of
// its identity columns) under the names a freshly made table gives them, with
// the rights a second login holds on the counters' table.
namespace db {

class Connection;

// On a server: each sequence of an identity column takes the name
// "<table>_<column>_seq" where it has another (a table made under a
// working name and renamed keeps its sequence's first name), and every login
// granted on `xh` gets usage, select and update on it, as on the other
// counters. Nothing on a file.
void name_key_counters(Connection &conn);

} // namespace db
