#include "numbers.h"
#include "decimal.h"

#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace common::decimal {

void normalise(Digits &d)
{
    // An all-zero coefficient resets the whole value, sign included, so other functions can test
    // for zero by an empty coefficient and no "-0" is written. Otherwise each trailing zero cut
    // raises the exponent: "00120" with exponent -1 becomes "12" with exponent 0.
    const auto first = d.coefficient.find_first_not_of('0');
    if (first == std::string::npos) {
        d = Digits{};
        return;
    }
    d.coefficient.erase(0, first);
    const auto last = d.coefficient.find_last_not_of('0');
    d.exponent += int(d.coefficient.size() - 1 - last);
    d.coefficient.erase(last + 1);
}

Digits fromDouble(double v)
{
    // to_chars, unlike printf, ignores the C locale's decimal point. Fifteen
    // significant digits, as many as a double holds whatever its value; from
    // 10^11 to 10^13, where fifteen would lose the fourth decimal of an amount
    // a file holds (600000000000.0007), the shortest digits that give the
    // double back.
    char buf[64];
    // The precision counts the digits after the point, so 14 gives fifteen in all.
    int precision = 14;
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision);
    std::string text(buf, res.ptr);
    if (const int magnitude = std::stoi(text.substr(text.find('e') + 1)); magnitude >= 11 && magnitude < 13) {
        res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        text.assign(buf, res.ptr);
        const auto point = text.find('.');
        // The shortest form has its own number of decimals, or no point at all as in "6e+11", and
        // the exponent below is worked out from that number.
        precision = point == std::string::npos ? 0 : int(text.find('e') - point - 1);
    }

    Digits d;
    std::size_t i = 0;
    if (text[i] == '-') {
        d.negative = true;
        ++i;
    }
    const auto e = text.find('e', i);
    for (; i < e; ++i) {
        if (text[i] != '.')
            d.coefficient += text[i];
    }
    // The coefficient is read as a whole number, so the digits after the point come off the
    // exponent: 1250.5 is "1.25050000000000e+03", exponent 3 - 14 = -11, which normalise turns
    // into 12505 with exponent -1.
    d.exponent = std::stoi(text.substr(e + 1)) - precision;
    normalise(d);
    return d;
}

// Takes digits until the first character that cannot continue the number, a second point included;
// "-12.50kg" gives -125 with exponent -1. Text without digits ends as zero through normalise.
Digits leadingDigits(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    Digits d;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        d.negative = text[i] == u'-';
        ++i;
    }
    bool point = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            d.coefficient += char(c);
            if (point)
                --d.exponent;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    normalise(d);
    return d;
}

Digits roundAt(Digits d, int decimals, Rounding mode)
{
    if (d.coefficient.empty() || d.exponent >= -decimals)
        return d;

    // The number of digits to cut from the end: 2.675 at two decimals is 2675 with exponent -3, so
    // one digit goes, leaving "267" and "5".
    const auto drop = std::size_t(-decimals - d.exponent);
    const std::size_t len = d.coefficient.size();
    std::string kept;
    std::string dropped;
    if (drop > len) {
        // The cut begins above the first digit, so zeros go in front to keep the places right:
        // 0.0004 at two decimals drops "04". Without them the 4 would be compared with the half
        // one place too high.
        dropped = std::string(drop - len, '0') + d.coefficient;
    } else {
        kept = d.coefficient.substr(0, len - drop);
        dropped = d.coefficient.substr(len - drop);
    }

    const char first = dropped.front();
    // Tells an exact half from more than a half: "5" and "500" are ties, "5001" rounds up in
    // either mode.
    const bool beyondHalf = dropped.find_first_not_of('0', 1) != std::string::npos;
    bool up = false;
    if (first > '5' || (first == '5' && beyondHalf)) {
        up = true;
    } else if (first == '5') {
        // An empty kept part counts as an even 0, so 0.5 at no decimals gives 0 under HalfEven and
        // 1 under HalfAwayFromZero.
        const bool lastOdd = !kept.empty() && (kept.back() - '0') % 2 == 1;
        up = mode == Rounding::HalfAwayFromZero || lastOdd;
    }

    if (up) {
        int pos = int(kept.size()) - 1;
        // The carry runs left through nines: 9.995 at two decimals keeps "999", which becomes
        // "000" and then "1000", or 10. An empty kept part simply becomes "1".
        while (pos >= 0 && kept[pos] == '9')
            kept[pos--] = '0';
        if (pos >= 0)
            ++kept[pos];
        else
            kept.insert(kept.begin(), '1');
    }
    d.coefficient = kept;
    d.exponent = -decimals;
    normalise(d);
    return d;
}

Parts toParts(const Digits &d, int minFracDigits)
{
    Parts p;
    p.negative = d.negative;
    const std::string &c = d.coefficient;
    if (c.empty()) {
        p.intPart = QStringLiteral("0");
    } else if (d.exponent >= 0) {
        p.intPart = QString::fromLatin1(c) + QString(d.exponent, u'0');
    } else {
        const auto frac = std::size_t(-d.exponent);
        if (c.size() > frac) {
            p.intPart = QString::fromLatin1(c.substr(0, c.size() - frac));
            p.fracPart = QString::fromLatin1(c.substr(c.size() - frac));
        } else {
            // The value is below one, so zeros fill the gap after the point: 5 with exponent -3
            // gives "0" and "005".
            p.intPart = QStringLiteral("0");
            p.fracPart = QString(qsizetype(frac - c.size()), u'0') + QString::fromLatin1(c);
        }
    }
    // Only pads; a longer fraction is left whole, so a caller who wants fewer decimals rounds
    // first.
    if (p.fracPart.size() < minFracDigits)
        p.fracPart += QString(minFracDigits - p.fracPart.size(), u'0');
    return p;
}

QString toPlainText(const Digits &d)
{
    const Parts p = toParts(d);
    QString text = p.negative ? QStringLiteral("-") : QString();
    text += p.intPart;
    if (!p.fracPart.isEmpty())
        text += u'.' + p.fracPart;
    return text;
}

double toDouble(const Digits &d)
{
    if (d.coefficient.empty())
        return 0.0;
    // Coefficient and exponent only: no decimal point, so no locale question.
    const std::string text = d.coefficient + 'e' + std::to_string(d.exponent);
    double v = 0.0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec == std::errc::result_out_of_range)
        v = d.exponent < 0 ? 0.0 : std::numeric_limits<double>::infinity();
    return d.negative ? -v : v;
}

} // namespace common::decimal

namespace common {

double leading_number(QStringView text)
{
    return decimal::toDouble(decimal::leadingDigits(text));
}

// Lets a caller tell a typed 0 from text with no number, for which leading_number also gives 0.
// "-.5" passes, a lone "." or "-" does not.
bool has_leading_number(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    if (i < text.size() && text[i] == u'.')
        ++i;
    return i < text.size() && text[i] >= u'0' && text[i] <= u'9';
}

QString plain_number(double v)
{
    if (!std::isfinite(v))
        return QString::number(v);
    return decimal::toPlainText(decimal::fromDouble(v));
}

double typed_quantity(QStringView text)
{
    return round_to(leading_number(text), 4, Rounding::HalfAwayFromZero);
}

double round_to(double v, int decimals, Rounding mode)
{
    if (!std::isfinite(v))
        return v;
    return decimal::toDouble(decimal::roundAt(decimal::fromDouble(v), decimals, mode));
}

// Supported patterns: '#' and '0' digit places, ',' anywhere in the integer
// part for thousands grouping, one '.'. The '0's before the point give the
// minimum integer digits (none: a value below one shows no integer digit at
// all, as ".50"); every character after the point is one decimal. Other
// characters are not interpreted. Decimals round half away from zero.
QString format_number(double v, QStringView pattern)
{
    if (!std::isfinite(v))
        return QString::number(v);

    // With "#,##0.00" this gives two decimals, grouping and at least one integer digit, so
    // 1234.565 shows as "1,234.57".
    const qsizetype point = pattern.indexOf(u'.');
    const QStringView intPattern = point < 0 ? pattern : pattern.left(point);
    const int decimals = point < 0 ? 0 : int(pattern.size() - point - 1);
    const bool grouping = intPattern.contains(u',');
    const int minInt = int(intPattern.count(u'0'));

    const decimal::Digits rounded =
        decimal::roundAt(decimal::fromDouble(v), decimals, Rounding::HalfAwayFromZero);
    const decimal::Parts parts = decimal::toParts(rounded, decimals);

    QString intDigits = parts.intPart;
    if (intDigits == u"0" && minInt == 0)
        intDigits.clear();
    if (intDigits.size() < minInt)
        intDigits.prepend(QString(minInt - intDigits.size(), u'0'));
    if (grouping) {
        // Works from the right, so an inserted comma does not shift the places still to come:
        // 1234567 gets one at 4, then at 1. Stopping above 0 keeps a comma from the front of
        // "123".
        for (qsizetype at = intDigits.size() - 3; at > 0; at -= 3)
            intDigits.insert(at, u',');
    }

    // The sign is read after rounding, so -0.001 at two decimals shows "0.00" without a minus.
    QString text = parts.negative ? QStringLiteral("-") : QString();
    text += intDigits;
    if (point >= 0)
        text += u'.' + parts.fracPart;
    return text;
}

// Goes by the stored type, not the content: text made of digits is no number here, and
// Money::fromValue then reads it by the leading-number rule.
bool is_number(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace common

namespace common {

bool storable(double v)
{
    return std::isfinite(v) && std::fabs(v) < kStorableBound;
}

QString out_of_range_text(std::initializer_list<NamedNumber> values)
{
    for (const NamedNumber &n : values) {
        // NaN is tested first because storable refuses it too, and it would otherwise be reported
        // as too large. An infinity does get the too-large text.
        if (std::isnan(n.value))
            return n.what + QStringLiteral("不是有效的数值，没有保存！");
        if (!storable(n.value))
            return n.what + QStringLiteral("数值过大，没有保存！");
    }
    return {};
}

std::optional<qint32> integer_key(double v)
{
    // The range test is written as a negation so that NaN, which fails every comparison, is
    // refused as well. It must come before the cast, which is undefined for a double outside the
    // 32-bit range. A fraction such as 12.5 is refused, not cut.
    if (!(v >= double(std::numeric_limits<qint32>::min()) && v <= double(std::numeric_limits<qint32>::max()))
        || v != std::trunc(v))
        return std::nullopt;
    return qint32(v);
}

std::optional<qint32> integer_key(QStringView text)
{
    return integer_key(leading_number(text));
}

} // namespace common
