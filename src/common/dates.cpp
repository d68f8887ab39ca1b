#include "dates.h"

#include <QRegularExpression>

namespace common {

QString iso_date(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString iso_datetime(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString today_iso()
{
    return iso_date(QDate::currentDate());
}

QDate parse_date(QStringView text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^([0-9]{4})([-/.])([0-9]{1,2})\2([0-9]{1,2})(?: +[0-9]{1,2}:[0-9]{2}(?::[0-9]{2})?)?$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    return QDate(m.capturedView(1).toInt(), m.capturedView(3).toInt(), m.capturedView(4).toInt());
}

} // namespace common
