#pragma once
// Reversible scrambling of printable ASCII text under a key text. The
// scrambled form is stored (passwords of old account sets, right lists), so
// the algorithm, the two keys and the generator's starting state never change.
#include <QString>

namespace shell {

qint32 key_seed(const QString &key);
QString scramble_text(const QString &key, const QString &text);
QString unscramble_text(const QString &key, const QString &text);

// The two keys, made from their numbers at the moment of use.
QString K_pwd();
QString K_rights();

} // namespace shell
