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

// Characters a text cannot be stored with and read back exactly on both
// databases, nor written in a workbook: the noncharacters U+FFFE and U+FFFF
// (a SQLite file reads them back as U+FFFD), lone surrogates (the server
// refuses them), and control characters other than tab and the line breaks.
// The other noncharacters are stored and read back as they are.
bool is_unstorable(char32_t c);
bool has_unstorable(QStringView text);
// The blanks a typed text's trim drops (QString::trimmed's, QChar::isSpace).
bool is_blank(char32_t c);
// The control characters a typed text's trim takes for blanks (U+000B,
// U+000C, U+0085).
bool is_blank_control(char32_t c);
// The text with each such character (a lone surrogate too) as U+FFFD, which
// both databases store and read back as it is. The blanks at either end are
// first dropped where they hold a blank control, as a typed text's trim drops
// them, so that a text stores alike whether it was typed, brought in or
// stored by an older program.
QString storable_text(const QString &text);
// The same for UTF-8 bytes as a file may hold them: each such character, each
// encoded surrogate and each byte that is no part of a well-formed character
// becomes U+FFFD. False, with `out` untouched, when the bytes are storable.
bool storable_utf8(const char *bytes, qsizetype size, QByteArray &out);
// Whether the bytes are stored as they are (storable_utf8 would change
// nothing), in one pass that makes nothing: a whole table is tested so.
bool utf8_storable_as_is(const char *bytes, qsizetype size);
// Each character a text cannot be stored with written as <U+XXXX>, and each
// byte that is no part of a character as <XX>, so that texts which are
// stored alike can be told apart on the screen.
QString shown_unstorable(const QByteArray &utf8);
// What a clerk can type of a stored text (UTF-8 bytes as a file or a server
// holds them): the blanks at either end dropped as storable_utf8 drops them,
// each character no set stores (and each byte that is no part of a
// character) left out rather than put as U+FFFD, which no keyboard types (a
// U+FFFD already stored is left out too), and the blanks then at either end
// trimmed. What a login, a code or a
// number that held such a character becomes when an older set is mended.
QString typeable_text(const QByteArray &utf8);

} // namespace common
