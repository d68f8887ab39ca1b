#include "common/textlimit.h"

namespace common {

qsizetype stored_length(QStringView text)
{
    qsizetype n = 0;
    const QStringView trimmed = text.trimmed();
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        if (trimmed.at(i).isHighSurrogate() && i + 1 < trimmed.size() && trimmed.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

QString too_long_text(std::initializer_list<NamedText> texts)
{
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
    each_character(text, [&](char32_t c, qsizetype, int) { found = found || is_unstorable(c); });
    return found;
}

QString storable_text(const QString &text)
{
    if (!has_unstorable(text))
        return text;
    QString out;
    out.reserve(text.size());
    each_character(text, [&](char32_t c, qsizetype at, int units) {
        if (is_unstorable(c))
            out += QChar(QChar::ReplacementCharacter);
        else
            out += QStringView(text).mid(at, units);
    });
    return out;
}

} // namespace common
