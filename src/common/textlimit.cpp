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

} // namespace common
