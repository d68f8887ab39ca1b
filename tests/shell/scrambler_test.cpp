#include "shell/scrambler.h"

#include <gtest/gtest.h>

using namespace shell;

namespace {

TEST(Scrambler, KeySeedWorkedExamples)
{
    EXPECT_EQ(key_seed(QStringLiteral("abc")), 1356312);
    EXPECT_EQ(key_seed(QString()), 0);
    EXPECT_EQ(key_seed(QStringLiteral("x")), 0); // one character cancels itself
    // The first character never counts; nor does the 21st.
    EXPECT_EQ(key_seed(QStringLiteral("Abc")), key_seed(QStringLiteral("zbc")));
    const QString k20 = QStringLiteral("abcdefghijklmnopqrst");
    EXPECT_EQ(key_seed(k20 + QLatin1Char('u')), key_seed(k20 + QLatin1Char('~')));
    // Keys are three-digit numbers, different from each other.
    EXPECT_EQ(K_pwd().size(), 3);
    EXPECT_EQ(K_rights().size(), 3);
    EXPECT_NE(K_pwd(), K_rights());
}

TEST(Scrambler, EveryPrintableCharacterSurvivesAtEveryPosition)
{
    QString all;
    for (int c = 32; c <= 126; ++c)
        all += QChar(c);
    // Rotate so each character meets many positions (and so many draws).
    for (int shift = 0; shift < 95; shift += 7) {
        const QString text = all.mid(shift) + all.left(shift);
        for (const QString &key : {K_pwd(), K_rights(), QStringLiteral("abc")}) {
            const QString s = scramble_text(key, text);
            ASSERT_EQ(s.size(), text.size());
            for (QChar ch : s)
                ASSERT_TRUE(ch.unicode() >= 32 && ch.unicode() <= 126);
            ASSERT_EQ(unscramble_text(key, s), text);
        }
    }
}

TEST(Scrambler, DeterministicAndKeyed)
{
    const QString text = QStringLiteral("1000B/.2001/.2610/");
    EXPECT_EQ(scramble_text(K_rights(), text), scramble_text(K_rights(), text));
    EXPECT_NE(scramble_text(K_rights(), text), scramble_text(K_pwd(), text));
    EXPECT_NE(scramble_text(K_rights(), text), text);
    // Keys that differ only in their first character scramble alike.
    EXPECT_EQ(scramble_text(QStringLiteral("529"), text), scramble_text(QStringLiteral("929"), text));
    EXPECT_EQ(scramble_text(QStringLiteral("7"), text), scramble_text(QString(), text));
}

TEST(Scrambler, CharactersOutsideTheRangeAreDroppedWithoutADraw)
{
    struct Case {
        QString text;
        QString plain; // what comes back
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("中文"), QString()},
        {QStringLiteral("中文ab"), QStringLiteral("ab")},
        {QStringLiteral("a\tb\n"), QStringLiteral("ab")},
    };
    for (const Case &c : cases) {
        const QString s = scramble_text(K_pwd(), c.text);
        EXPECT_EQ(s.size(), c.plain.size());
        EXPECT_EQ(unscramble_text(K_pwd(), s), c.plain);
        // No draw for a dropped character: same result as scrambling the kept ones.
        EXPECT_EQ(s, scramble_text(K_pwd(), c.plain));
    }
}

TEST(Scrambler, LeadingAndTrailingSpacesMatter)
{
    // Exactly one first character scrambles to a space; trimming that text would corrupt it.
    int found = 0;
    for (int c = 32; c <= 126; ++c) {
        const QString text = QString(QChar(c)) + QStringLiteral("pw") + QString(QChar(c));
        const QString s = scramble_text(K_pwd(), text);
        if (s.startsWith(QLatin1Char(' '))) {
            ++found;
            EXPECT_EQ(unscramble_text(K_pwd(), s), text);
            EXPECT_NE(unscramble_text(K_pwd(), s.trimmed()), text);
        }
        if (s.endsWith(QLatin1Char(' '))) {
            EXPECT_EQ(unscramble_text(K_pwd(), s), text);
        }
    }
    EXPECT_EQ(found, 1);
}

} // namespace
