#include "db/textprefix.h"

#include "common/textlimit.h"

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

// The least stored text above every text that begins with s, in code point
// order (which is UTF-8 byte order). Every bound text is stored as
// common::storable_text, so the bound skips what no stored text holds: were
// it a character the binding mends, it would be bound as U+FFFD and cut the
// range short or widen it.
QString next_after_prefix(const QString &s)
{
    QList<uint> points = s.toUcs4();
    while (!points.isEmpty()) {
        uint &last = points.last();
        do
            ++last;
        while (last <= 0x10FFFF && common::is_unstorable(last));
        if (last <= 0x10FFFF) {
            // Built by hand: the decoders would turn noncharacters into U+FFFD.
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

PrefixRange prefix_range(const QString &typed, bool foldAsciiCase)
{
    // The prefix as the column holds it.
    const QString prefix = common::storable_text(typed);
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
