#pragma once
// How long a typed text that goes into an indexed column may be. One limit on
// both databases: the server's btree takes at most 2704 bytes per index row,
// and its widest index of typed texts (c_jh_可用顺序) holds five of them, at
// up to 4 bytes a character in UTF-8; a file takes any length.
#include <QString>
#include <QStringView>

#include <initializer_list>

namespace common {

inline constexpr int kIndexedTextMax = 100;

// A text a box would store, with the name its window gives it.
struct NamedText {
    QString what; // "产品名称", "规格", …
    QString text;
};

// Characters of the text as stored (trimmed); a character beyond the basic
// plane counts once.
qsizetype stored_length(QStringView text);

// The refusal of the first text longer than kIndexedTextMax, in the shape
// "<what>太长，最多100个字，没有保存！"; empty when every text fits.
QString too_long_text(std::initializer_list<NamedText> texts);

} // namespace common
