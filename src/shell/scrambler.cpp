#include "shell/scrambler.h"

#include <cstring>

namespace shell {

namespace {

constexpr int kPwdNumber = 738;
constexpr int kRightsNumber = 529;
// Starting state of the generator before seeding; only its low byte survives
// the seeding, the rest is replaced by the key's hash.
constexpr quint32 kStartState = 0x50000;

constexpr quint32 kMask24 = 0xFFFFFF;

struct Generator {
    quint32 state;

    explicit Generator(const QString &key)
    {
        const double h = double(key_seed(key));
        quint64 bits;
        std::memcpy(&bits, &h, sizeof bits);
        const quint32 w = quint32(bits >> 32);
        const quint32 f = (w ^ (w >> 16)) & 0xFFFF;
        state = (kStartState & 0xFF) | (f << 8);
    }

    int nextOffset()
    {
        state = quint32((quint64(state) * 1140671485u + 12820163u) & kMask24);
        return int((96u * state) >> 24);
    }
};

} // namespace

qint32 key_seed(const QString &key)
{
    quint32 value = 0;
    int shift1 = 0;
    int shift2 = 0;
    for (QChar ch : key) {
        const quint32 c = ch.unicode();
        value ^= c << shift1;
        value ^= c << shift2;
        shift1 = (shift1 + 7) % 19;
        shift2 = (shift2 + 13) % 23;
    }
    return qint32(value);
}

namespace {

// Shifts every in-range character by the next draw, forwards or backwards;
// characters outside 32..126 are dropped and take no draw.
QString shiftText(const QString &key, const QString &text, int direction)
{
    Generator g(key);
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const int c = ch.unicode();
        if (c < 32 || c > 126)
            continue;
        int d = (c - 32 + direction * g.nextOffset()) % 95;
        if (d < 0)
            d += 95;
        out.append(QChar(32 + d));
    }
    return out;
}

} // namespace

QString scramble_text(const QString &key, const QString &text)
{
    return shiftText(key, text, +1);
}

QString unscramble_text(const QString &key, const QString &text)
{
    return shiftText(key, text, -1);
}

QString K_pwd()
{
    return QString::number(kPwdNumber);
}

QString K_rights()
{
    return QString::number(kRightsNumber);
}

} // namespace shell
