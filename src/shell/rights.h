#pragma once
// Right lists: entries (the last five characters of a ticked node's text)
// each followed by "/"; a right is held when its code occurs anywhere in the
// list, as a plain case-sensitive substring.
#include "db/outcome.h"

#include <QString>
#include <QStringList>

namespace shell {

// The substring test, with the empty-code rule of the function tree: an
// empty code occurs in every list except the empty one.
bool rights_contains(const QString &rightsList, const QString &code);

// The signed-in user's right test.
bool has_right(const QString &code);

inline constexpr const char *kNoRight = "你没有权限做此操作！";
inline constexpr const char *kNoRightTitle = "系统提示！";

// The guard of an operation: Done when the signed-in user holds the right,
// otherwise Refused with kNoRight (title kNoRightTitle). A window shows it
// with check_right of the form kit.
db::Outcome require_right(const QString &code);

// The entry a ticked node contributes: its text's last five characters.
QString right_list_entry(const QString &nodeText);
// Builds a list from the ticked nodes' texts given in tree order; the
// entries stand in reverse tree order.
QString build_right_list(const QStringList &tickedNodeTextsInTreeOrder);

// Stored (scrambled) and readable forms, read and written exactly.
QString store_right_list(const QString &list);
QString read_right_list(const QString &stored);

} // namespace shell
