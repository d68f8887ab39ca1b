/*
 * Checks typed search text, escapes it and adds the % signs that make it a LIKE pattern.
 */
#include "db/like.h"

#include "db/error.h"

namespace db {

QString like_escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar ch : text) {
        // The backslash is escaped too, or a typed one would act on the character after it: 5%_
        // becomes 5\%\_.
        if (ch == u'\\' || ch == u'%' || ch == u'_')
            out.append(u'\\');
        out.append(ch);
    }
    return out;
}

QString search_text(const QString &typed)
{
    if (typed.contains(QChar(u'\0')))
        throw Error(QString::fromUtf8(kSearchHasNul));
    if (typed.size() > kSearchMaxLength)
        throw Error(QString::fromUtf8(kSearchTooLong).arg(kSearchMaxLength));
    return typed;
}

QString like_prefix(const QString &typed)
{
    return like_escaped(search_text(typed)) + u'%';
}

QString like_containing(const QString &typed)
{
    return u'%' + like_escaped(search_text(typed)) + u'%';
}

} // namespace db
