#include "atoc.h"

#include <limits>

namespace common {

// The conversion is exactly what the printed forms show, quirks
// included: zero reads "整", a minus sign reads as a 零 digit on the first
// place (-123.45 -> "零仟壹佰贰拾叁元肆角伍分"), and an all-zero 万 group above
// one 亿 still writes its "万" (100 000 000 -> "壹亿万元整").
QString AtoC(const Money &amount, QString *refusal)
{
    const auto refuse = [refusal](const char *text) {
        if (refusal)
            *refusal = QString::fromUtf8(text);
        return QString();
    };
    static const QString digitTable = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QString placeTable = QStringLiteral("万仟佰拾亿仟佰拾万仟佰拾元角分");

    const qint64 units = amount.units();
    if (units % 100 != 0)
        return refuse(kAtoCTooManyDecimals);

    // The hundredfold must itself fit the money type, as a count of ten-thousandths.
    constexpr qint64 maxUnits = std::numeric_limits<qint64>::max() / 100;
    constexpr qint64 minUnits = std::numeric_limits<qint64>::min() / 100;
    const QString digits = QString::number(units / 100);
    const qsizetype len = digits.size();
    if (units > maxUnits || units < minUnits || len > placeTable.size())
        return refuse(kAtoCTooLarge);

    const QStringView places = QStringView(placeTable).right(len);
    int zeroRun = 0;
    QString text;
    for (qsizetype i = 1; i <= len; ++i) {
        const QChar c = digits.at(i - 1);
        QString numeral;
        QString unit;
        if (c != u'0') {
            const int value = c == u'-' ? 0 : c.digitValue();
            numeral = digitTable.at(value);
            unit = places.at(i - 1);
            zeroRun = 0;
        } else {
            if (zeroRun == 0 || i == len - 9 || i == len - 5 || i == len - 1)
                numeral = digitTable.at(0);
            ++zeroRun;
            if (i == len - 10) {
                unit = QStringLiteral("亿");
                zeroRun = 0;
            } else if (i == len - 6) {
                unit = QStringLiteral("万");
                zeroRun = 0;
            } else if (i == len - 2) {
                unit = QStringLiteral("元");
                zeroRun = 0;
            } else if (i == len) {
                unit = QStringLiteral("整");
            }
        }
        text += numeral + unit;
    }

    text.replace(QStringLiteral("零元"), QStringLiteral("元"));
    text.replace(QStringLiteral("零万"), QStringLiteral("万"));
    text.replace(QStringLiteral("零亿"), QStringLiteral("亿"));
    text.replace(QStringLiteral("零整"), QStringLiteral("整"));
    return text;
}

} // namespace common
