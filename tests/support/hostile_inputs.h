#pragma once
// Texts typed into search boxes to break them: characters that mean
// something to SQL or to LIKE, a NUL, and far more text than any box holds.
#include <QList>
#include <QString>

namespace testsupport {

enum class Hostile { Quote, Percent, Underscore, Nul, TooLong };

struct HostileInput {
    Hostile kind;
    const char *what;
    QString text;
};

inline QList<HostileInput> hostile_inputs()
{
    return {
        {Hostile::Quote, "quote", QStringLiteral("'")},
        {Hostile::Percent, "percent", QStringLiteral("%")},
        {Hostile::Underscore, "underscore", QStringLiteral("_")},
        {Hostile::Nul, "NUL", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")},
        {Hostile::TooLong, "20,000 characters", QString(20000, u'好')},
    };
}

} // namespace testsupport
