#pragma once
// Typed search text in a LIKE condition. The one rule of the program: a typed
// % or _ is a character like any other, so the text matches only itself
// (from the start, or anywhere); a search that wants them as wildcards says
// so by binding the text unescaped. A delete never matches by LIKE.
//
//   "where 用户检索码 like ?" + db::kLikeEscape   with   db::like_prefix(typed)
//
// The escape clause reads the same on SQLite and PostgreSQL.
#include <QString>

namespace db {

// The clause that goes right after "like ?".
inline constexpr const char kLikeEscape[] = " escape '\\'";

// The longest text a search box takes; boxes are limited to it, and the
// engine refuses longer text, which would also exceed what LIKE can match.
inline constexpr int kSearchMaxLength = 50;

inline constexpr const char *kSearchTooLong = "查询内容太长，最多%1个字符！";
inline constexpr const char *kSearchHasNul = "查询内容含有无效字符！";

// The text with \, % and _ escaped by "\".
QString like_escaped(const QString &text);

// The typed text as the engine may search with it; throws db::Error with a
// message for the user when it is longer than kSearchMaxLength or holds a
// NUL (which the database would read as the end of the pattern).
QString search_text(const QString &typed);

// Patterns of a checked, escaped text: beginning with it, or containing it.
QString like_prefix(const QString &typed);
QString like_containing(const QString &typed);

} // namespace db
