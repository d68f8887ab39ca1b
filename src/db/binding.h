#pragma once
// A parameter as it is bound on the backend, so that a text arrives as typed.
// SQLite takes bound text as UTF-16 and reads a leading U+FEFF or U+FFFE as a
// byte-order mark, which it drops (a lone one became the empty text, so a
// search with it found everything): one more U+FEFF goes in front, for SQLite
// to drop. The server's text cannot hold a NUL (the statement would fail): in
// its place a character no stored key holds, so it matches nothing.
#include <QVariant>

namespace db {

// A statement that stores what it binds (an insert or an update) stores each
// text as common::storable_text: a character neither database can store and
// read back exactly never reaches an account set, and both store the same.
bool stores_values(const QString &sql);
QVariant bound_value(const QVariant &v, bool server, bool stored = false);

} // namespace db
