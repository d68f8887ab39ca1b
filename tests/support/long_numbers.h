#pragma once
// Number texts typed into number boxes to break them: more digits than any
// column or amount holds, a text the C library reads as a number but the
// leading-number rule does not, full-width digits and a negative zero.
#include "db/outcome.h"

#include <QList>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace testsupport {

struct LongNumber {
    const char *what;
    QString text;
    // The value a box stores, by the leading-number rule; nothing: refused as too big.
    std::optional<double> value;
};

inline QList<LongNumber> long_numbers()
{
    return {
        {"15 digits", QStringLiteral("999999999999999"), std::nullopt},
        {"17 digits", QStringLiteral("99999999999999999"), std::nullopt},
        {"310 digits", QString(310, u'9'), std::nullopt},
        {"negative 310 digits", QStringLiteral("-") + QString(310, u'9'), std::nullopt},
        {"1e308", QStringLiteral("1e308"), 1},
        {"NaN", QStringLiteral("NaN"), 0},
        {"full-width digits", QStringLiteral("１２"), 0},
        {"minus zero", QStringLiteral("-0"), 0},
    };
}

// A box that takes a typed number: the engine call with the text in the box
// under test, and what the box wrote (read back when the call was done).
struct NumberEntry {
    const char *what;
    std::function<db::Outcome(const QString &typed)> store;
    std::function<double()> stored;
};

// Every long number into every entry: a number too big is refused with a
// text the window shows ("数值过大", or the box's own rule, such as a
// quantity beyond the stock); any other is never a failure, and when the
// write was done it stored the documented value. An exception escaping the
// engine fails the test.
inline void expect_long_numbers_handled(const QList<NumberEntry> &entries)
{
    for (const NumberEntry &entry : entries) {
        for (const LongNumber &n : long_numbers()) {
            SCOPED_TRACE(std::string(entry.what) + ", " + n.what);
            db::Outcome r;
            try {
                r = entry.store(n.text);
            } catch (const std::exception &ex) {
                ADD_FAILURE() << "the engine let an exception through: " << ex.what();
                continue;
            }
            if (!n.value) {
                EXPECT_EQ(r.kind, db::Outcome::Kind::Refused) << r.text.toStdString();
                EXPECT_FALSE(r.text.isEmpty());
                continue;
            }
            EXPECT_NE(r.kind, db::Outcome::Kind::Failed) << r.text.toStdString() << r.dbWords.toStdString();
            if (r.ok() && entry.stored) {
                EXPECT_DOUBLE_EQ(entry.stored(), *n.value);
            }
        }
    }
}

} // namespace testsupport
