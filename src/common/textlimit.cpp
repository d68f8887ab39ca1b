/*
 * Measures typed texts against the length limit and turns texts that hold unstorable characters
 * into storable, typeable or displayable ones. UTF-16 text is walked by each_character and UTF-8
 * bytes by utf8_character, and both walks feed the same end-trimming in
 * kept_between_blank_controls. That trimming has to come before any replacement: a blank control
 * is itself unstorable, and once it had become U+FFFD it would no longer count as a blank. The
 * rule in is_unstorable is written out a second time as byte ranges in utf8_storable_as_is, so a
 * change to one must be made in the other. No state is kept between calls.
 */
#include "common/textlimit.h"

#include <utility>

namespace common {

qsizetype stored_length(QStringView text)
{
    qsizetype n = 0;
    const QStringView trimmed = text.trimmed();
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        // The bound on i + 1 comes before the read, so a high surrogate at the very end counts as
        // one character by itself. "a" followed by one pair has size 3 and gives 2.
        if (trimmed.at(i).isHighSurrogate() && i + 1 < trimmed.size() && trimmed.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

QString too_long_text(std::initializer_list<NamedText> texts)
{
    // Texts are tested in the order given and the first one over the limit is reported, so the
    // caller's order decides which name is shown. Exactly 100 characters still pass.
    for (const NamedText &t : texts)
        if (stored_length(t.text) > kIndexedTextMax)
            return t.what + QStringLiteral("太长，最多%1个字，没有保存！").arg(kIndexedTextMax);
    return {};
}

bool is_unstorable(char32_t c)
{
    if (c < 0x20)
        return c != u'\t' && c != u'\n' && c != u'\r';
    if (c >= 0x7F && c <= 0x9F)
        return true;
    if (c >= 0xD800 && c <= 0xDFFF)
        return true; // only ever alone: a pair is one character beyond the basic plane
    return c == 0xFFFE || c == 0xFFFF;
}

namespace {

// Each character of the text with its first code unit and length; a lone surrogate is one of its own.
template <typename F> void each_character(QStringView text, F &&f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar u = text.at(i);
        if (u.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            f(QChar::surrogateToUcs4(u, text.at(i + 1)), i, 2);
            ++i;
        } else {
            f(char32_t(u.unicode()), i, 1);
        }
    }
}

} // namespace

bool has_unstorable(QStringView text)
{
    bool found = false;
    // The walk cannot be stopped early; once one is found, the short circuit only spares the
    // remaining tests.
    each_character(text, [&](char32_t c, qsizetype, int) { found = found || is_unstorable(c); });
    return found;
}

bool is_blank(char32_t c)
{
    return QChar::isSpace(c);
}

bool is_blank_control(char32_t c)
{
    return c == 0x0B || c == 0x0C || c == 0x85;
}

namespace {

// What a text keeps once the blanks at either end that hold a blank control
// are dropped: [from, to) of its code units or bytes. `next` yields each
// character with its start and length, as each_character does.
struct Kept {
    qsizetype from = 0, to = 0;
};

// Tracks the leading blank run and the latest blank run after it, each with a flag for a blank
// control; a run without one is kept whole. For space, 0B, a, b, space, 0B (size 6), leadEnd stops
// at 2 and runStart at 4, giving [2, 4).
template <typename Each> Kept kept_between_blank_controls(qsizetype size, Each &&each)
{
    qsizetype leadEnd = 0, runStart = 0;
    bool leading = true, leadControl = false, runControl = false;
    each([&](char32_t c, qsizetype at, int length) {
        const bool blank = length > 0 && is_blank(c);
        if (leading) {
            if (blank) {
                leadControl = leadControl || is_blank_control(c);
                leadEnd = at + length;
                return;
            }
            leading = false;
        }
        if (!blank) {
            // A length of 0 marks a malformed byte: it counts as a non-blank one byte long, so it
            // ends a run and is kept for the caller to deal with.
            runStart = at + (length > 0 ? length : 1);
            runControl = false;
        } else {
            runControl = runControl || is_blank_control(c);
        }
    });
    // Nothing but blanks: one blank control empties the whole text, while plain spaces stay as
    // they are. An empty text gives [0, 0).
    if (leading)
        return leadControl ? Kept{size, size} : Kept{0, size};
    return {leadControl ? leadEnd : 0, runControl ? runStart : size};
}

} // namespace

QString storable_text(const QString &text)
{
    // This early return skips no trimming, since each blank control is also unstorable and a text
    // holding one gets past it.
    if (!has_unstorable(text))
        return text;
    const Kept kept = kept_between_blank_controls(text.size(), [&](auto &&f) { each_character(text, f); });
    const QStringView middle = QStringView(text).mid(kept.from, kept.to - kept.from);
    QString out;
    out.reserve(middle.size());
    // Positions here count from the start of middle, not of text, so the copy must be taken from
    // middle.
    each_character(middle, [&](char32_t c, qsizetype at, int units) {
        if (is_unstorable(c))
            out += QChar(QChar::ReplacementCharacter);
        else
            out += middle.mid(at, units);
    });
    return out;
}

namespace {

// The code point of the well-formed character at `at` and its length in
// bytes; length 0 for a byte that starts none (an encoded surrogate starts none).
std::pair<char32_t, int> utf8_character(const unsigned char *p, qsizetype size, qsizetype at)
{
    const unsigned char b = p[at];
    if (b < 0x80)
        return {b, 1};
    int length = 0;
    char32_t c = 0, least = 0;
    // C0 and C1 could only begin overlong forms, F5 and above only values past U+10FFFF, and 80 to
    // BF are continuation bytes, so none of them starts a character.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        c = b & 0x1F;
        least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        c = b & 0x0F;
        least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        c = b & 0x07;
        least = 0x10000;
    } else {
        return {0, 0};
    }
    if (at + length > size)
        return {0, 0};
    for (int k = 1; k < length; ++k) {
        if ((p[at + k] & 0xC0) != 0x80)
            return {0, 0};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (p[at + k] & 0x3F);
    }
    // Refuses a value that a shorter form could hold, such as E0 80 80, which decodes to 0, below
    // the least of 0x800.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {0, 0};
    return {c, length};
}

} // namespace

bool storable_utf8(const char *bytes, qsizetype size, QByteArray &out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    static const QByteArray replacement("\xEF\xBF\xBD");
    // A blank control is 0B, 0C or C2 85 in UTF-8: most texts hold none and need no second pass.
    bool blankControl = false;
    for (qsizetype i = 0; i < size && !blankControl; ++i)
        blankControl = p[i] == 0x0B || p[i] == 0x0C || (p[i] == 0xC2 && i + 1 < size && p[i + 1] == 0x85);
    const Kept kept = !blankControl ? Kept{0, size} : kept_between_blank_controls(size, [&](auto &&f) {
        for (qsizetype at = 0; at < size;) {
            const auto [c, length] = utf8_character(p, size, at);
            f(c, at, length);
            at += length > 0 ? length : 1;
        }
    });
    QByteArray mended;
    // Trimming alone counts as a change, even if no character in the kept part needs mending.
    bool changed = kept.from > 0 || kept.to < size;
    if (changed)
        mended.reserve(size + 2);
    qsizetype at = kept.from;
    // From here size is the end of the kept part; the trimming walk above, which needs the full
    // size, has already run.
    size = kept.to;
    while (at < size) {
        const auto [c, length] = utf8_character(p, size, at);
        if (length == 0 || is_unstorable(c)) {
            // The copy starts only at the first character to mend, taking over the good bytes
            // before it, so storable bytes cost no allocation.
            if (!changed) {
                mended.reserve(size + 2);
                mended.append(bytes + kept.from, at - kept.from);
                changed = true;
            }
            mended += replacement;
            // An encoded surrogate is one character to mend, as a lone one is in a text.
            at += length > 0 ? length
                  : (p[at] == 0xED && at + 2 < size && (p[at + 1] & 0xE0) == 0xA0 && (p[at + 2] & 0xC0) == 0x80) ? 3
                                                                                                                 : 1;
            continue;
        }
        if (changed)
            mended.append(bytes + at, length);
        at += length;
    }
    if (changed)
        out = std::move(mended);
    return changed;
}

bool utf8_storable_as_is(const char *bytes, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    // False past the end, so in the conditions below p[i + 1] and p[i + 2] are read only after
    // follows has shown that they exist.
    const auto follows = [&](qsizetype at) { return at < size && (p[at] & 0xC0) == 0x80; };
    for (qsizetype i = 0; i < size;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            // A control character other than tab and the line breaks, or U+007F.
            if (b < 0x20 ? b != u'\t' && b != u'\n' && b != u'\r' : b == 0x7F)
                return false;
            ++i;
        } else if (b >= 0xC2 && b <= 0xDF) {
            // U+0080 to U+009F are control characters.
            if (!follows(i + 1) || (b == 0xC2 && p[i + 1] < 0xA0))
                return false;
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (!follows(i + 1) || !follows(i + 2) || (b == 0xE0 && p[i + 1] < 0xA0) // overlong
                || (b == 0xED && p[i + 1] >= 0xA0)                                     // a surrogate
                || (b == 0xEF && p[i + 1] == 0xBF && p[i + 2] >= 0xBE))                // U+FFFE, U+FFFF
                return false;
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            // F0 90 begins at U+10000 and F4 8F ends at U+10FFFF; the second-byte limits shut out
            // overlong forms below and values beyond.
            if (!follows(i + 1) || !follows(i + 2) || !follows(i + 3) || (b == 0xF0 && p[i + 1] < 0x90)
                || (b == 0xF4 && p[i + 1] >= 0x90))
                return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

QString typeable_text(const QByteArray &utf8)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.constData());
    const qsizetype size = utf8.size();
    const Kept kept = kept_between_blank_controls(size, [&](auto &&f) {
        for (qsizetype at = 0; at < size;) {
            const auto [c, length] = utf8_character(p, size, at);
            f(c, at, length);
            at += length > 0 ? length : 1;
        }
    });
    QString out;
    out.reserve(kept.to - kept.from);
    for (qsizetype at = kept.from; at < kept.to;) {
        const auto [c, length] = utf8_character(p, kept.to, at);
        // An encoded surrogate has length 0 at each of its three bytes, so it vanishes byte by
        // byte.
        if (length > 0 && !is_unstorable(c) && c != QChar::ReplacementCharacter)
            out += QString::fromUcs4(&c, 1);
        at += length > 0 ? length : 1;
    }
    // Leaving characters out can bring blanks to an end: 01 20 61 becomes " a" and then "a".
    return out.trimmed();
}

QString shown_unstorable(const QByteArray &utf8)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.constData());
    QString out;
    qsizetype at = 0;
    while (at < utf8.size()) {
        const auto [c, length] = utf8_character(p, utf8.size(), at);
        if (length == 0) {
            // Only this piece is upper-cased, not the text around it. Byte FF shows as <FF>, and
            // an encoded surrogate ED A0 80 as <ED><A0><80>.
            out += QStringLiteral("<%1>").arg(p[at], 2, 16, QLatin1Char('0')).toUpper();
            ++at;
            continue;
        }
        // The decoder yields no surrogates, so what lands here is a control character or one of
        // the two noncharacters, padded to four digits: 01 shows as <U+0001>.
        if (is_unstorable(c))
            out += QStringLiteral("<U+%1>").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        else
            out += QString::fromUcs4(&c, 1);
        at += length;
    }
    return out;
}

} // namespace common
