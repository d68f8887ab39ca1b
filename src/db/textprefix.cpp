#include "db/textprefix.h"

namespace db {

namespace {

QString upper_ascii(QString s, bool upper)
{
    for (QChar &c : s) {
        const char16_t u = c.unicode();
        if (upper && u >= u'a' && u <= u'z')
            c = QChar(u - 32);
        else if (!upper && u >= u'A' && u <= u'Z')
            c = QChar(u + 32);
    }
    return s;
}

// The least text above every text that begins with s, in code point order
// (which is UTF-8 byte order).
QString next_after_prefix(const QString &s)
{
    QList<uint> points = s.toUcs4();
    while (!points.isEmpty()) {
        uint &last = points.last();
        if (last < 0x10FFFF) {
            last = last + 1 == 0xD800 ? 0xE000 : last + 1;
            // Bound text that begins with U+FEFF or U+FFFE loses it as a byte-order
            // mark, so no stored text begins with one: step over it.
            if (points.size() == 1 && (last == 0xFEFF || last == 0xFFFE))
                ++last;
            // Built by hand: the decoders would turn noncharacters such as U+FFFE into U+FFFD.
            QString out;
            for (const uint p : std::as_const(points)) {
                if (QChar::requiresSurrogates(p))
                    out += QChar(QChar::highSurrogate(p)) + QChar(QChar::lowSurrogate(p));
                else
                    out += QChar(char16_t(p));
            }
            return out;
        }
        points.removeLast();
    }
    return {};
}

} // namespace

PrefixRange prefix_range(const QString &prefix, bool foldAsciiCase)
{
    if (!foldAsciiCase)
        return {prefix, next_after_prefix(prefix)};
    // Upper case sorts before lower case: the range runs from the one to the other.
    return {upper_ascii(prefix, true), next_after_prefix(upper_ascii(prefix, false))};
}

QString prefix_condition(const QString &column, const QString &prefix, QVariantList &params, bool foldAsciiCase)
{
    if (prefix.isEmpty())
        return {};
    const PrefixRange r = prefix_range(prefix, foldAsciiCase);
    params << r.low;
    if (r.high.isNull())
        return column + QStringLiteral(" >= ?");
    params << r.high;
    return column + QStringLiteral(" >= ? and ") + column + QStringLiteral(" < ?");
}

} // namespace db
