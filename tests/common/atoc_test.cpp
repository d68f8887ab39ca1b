/*
 * Checks the Chinese capital-character wording that AtoC gives a Money amount, and the two
 * messages it refuses with. Both tests use a fixture holding a scripted prompt and end by
 * requiring its shown list to be empty, so a refusal reaches the caller only through the return
 * value and the optional out-parameter.
 */
#include "common/atoc.h"

#include "platform/prompt.h"
#include "scripted_prompt.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using common::Money;

namespace {

class AtoC : public ::testing::Test {
protected:
    // Must stay declared before shown: members initialise in declaration order, and shown binds to
    // a list reached through prompt.
    ScopedPrompt prompt;
    QList<ScriptedPrompt::Shown> &shown = prompt->shown;
};

const char *const kTooManyDecimals = common::kAtoCTooManyDecimals;
const char *const kTooLarge = common::kAtoCTooLarge;

TEST_F(AtoC, ConvertsAmounts)
{
    // 整 closes a text that has no 分, so 1.5 ends in 整 and 1.55 does not. A run of skipped places
    // gives a single 零: 30.07 reads 叁拾元零柒分.
    const struct {
        const char *amount;
        const char *text;
    } cases[] = {
        {"0.05", "伍分"},
        {"0.2", "贰角整"},
        {"0.5", "伍角整"},
        {"1", "壹元整"},
        {"1.05", "壹元零伍分"},
        {"1.5", "壹元伍角整"},
        {"1.55", "壹元伍角伍分"},
        {"10.5", "壹拾元伍角整"},
        {"30.07", "叁拾元零柒分"},
        {"100", "壹佰元整"},
        {"110", "壹佰壹拾元整"},
        {"1001", "壹仟零壹元整"},
        {"1010", "壹仟零壹拾元整"},
        {"10010", "壹万零壹拾元整"},
        {"100000", "壹拾万元整"},
        {"100001", "壹拾万零壹元整"},
        {"101010.1", "壹拾万壹仟零壹拾元壹角整"},
        {"2000000.02", "贰佰万元零贰分"},
        {"10001000", "壹仟万壹仟元整"},
        {"12345678.9", "壹仟贰佰叁拾肆万伍仟陆佰柒拾捌元玖角整"},
        {"100010000", "壹亿零壹万元整"},
        {"1000100000", "壹拾亿零壹拾万元整"},
        {"1234567890123.45", "壹万贰仟叁佰肆拾伍亿陆仟柒佰捌拾玖万零壹佰贰拾叁元肆角伍分"},
        {"9223372036854.77", "玖万贰仟贰佰叁拾叁亿柒仟贰佰零叁万陆仟捌佰伍拾肆元柒角柒分"},
        // The conversion's own readings of zero, a sign and whole 亿 amounts.
        {"0", "整"},
        {"-123.45", "零仟壹佰贰拾叁元肆角伍分"},
        {"100000000", "壹亿万元整"},
        {"1000000000", "壹拾亿万元整"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(common::AtoC(Money::fromText(QString::fromLatin1(c.amount))), QString::fromUtf8(c.text)) << c.amount;
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(AtoC, RefusesAndSaysWhyWithoutABox)
{
    // The decimals check wins when both faults apply: the largest unit count,
    // 922337203685477.5807, is too big as well but reports its decimals. The upper bound lies
    // between 9223372036854.77, converted above, and .78.
    const struct {
        Money amount;
        const char *message;
    } cases[] = {
        {Money::fromText(u"123.456"), kTooManyDecimals},
        {Money::fromText(u"0.001"), kTooManyDecimals},
        {Money::fromUnits(1), kTooManyDecimals},
        {Money::fromUnits(std::numeric_limits<qint64>::max()), kTooManyDecimals},
        {Money::fromText(u"9223372036854.78"), kTooLarge},
        {Money::fromText(u"-9223372036854.78"), kTooLarge},
        {Money::fromText(u"-9223372036854.77"), kTooLarge},  // the sign makes it 16 places
        {Money::fromText(u"100000000000000"), kTooLarge},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.amount.toPlainText().toStdString());
        QString refusal;
        EXPECT_EQ(common::AtoC(c.amount, &refusal), QString());
        EXPECT_EQ(refusal, QString::fromUtf8(c.message));
        // The out-parameter may be left out; the result is still empty.
        EXPECT_EQ(common::AtoC(c.amount), QString());
    }
    EXPECT_TRUE(shown.isEmpty());
}

} // namespace
