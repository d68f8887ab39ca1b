#pragma once
// A parameter as it is bound on the backend, so that a text arrives as typed.
// SQLite takes bound text as UTF-16 and reads a leading U+FEFF or U+FFFE as a
// byte-order mark, which it drops (a lone one became the empty text, so a
// search with it found everything): one more U+FEFF goes in front, for SQLite
// to drop.
#include <QVariant>

namespace db {

// Every text goes in as common::storable_text, whatever the statement does
// with it: a character neither database can store and read back exactly never
// reaches an account set, both store the same, and a text looked up, compared
// or deleted by is the text as it is stored.
QVariant bound_value(const QVariant &v, bool server);

} // namespace db
