#pragma once
// A parameter as it is bound on the backend, so that a text arrives as typed.
// SQLite takes bound text as UTF-16 and reads a leading U+FEFF or U+FFFE as a
// byte-order mark, which it drops (a lone one became the empty text, so a
// search with it found everything): one more U+FEFF goes in front, for SQLite
// to drop. The server's text cannot hold a NUL (the statement would fail): in
// its place a character no stored key holds, so it matches nothing.
#include <QVariant>

namespace db {

QVariant bound_value(const QVariant &v, bool server);

} // namespace db
