#pragma once
// "Begins with" as a range on the column itself, so that the column's index
// serves: low <= column < high in binary text order (the order of SQLite's
// text and of the C collation on the server). A typed % or _ is text here.
#include <QString>
#include <QVariantList>

namespace db {

struct PrefixRange {
    QString low;
    QString high; // null when no text is above every text with the prefix
};

// The prefix is taken as it is stored (common::storable_text), as every bound
// text is. With foldAsciiCase the range also holds every ASCII case variant of
// the prefix (and more): a wider net under a LIKE that ignores that case.
PrefixRange prefix_range(const QString &typed, bool foldAsciiCase = false);

// "column >= ? and column < ?" with its bounds appended to params; empty for
// an empty prefix. The column is the caller's own text, never input.
QString prefix_condition(const QString &column, const QString &prefix, QVariantList &params,
                         bool foldAsciiCase = false);

} // namespace db
