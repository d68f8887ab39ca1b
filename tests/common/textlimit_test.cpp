// The quick test of a stored text (a whole table is tested with it) says
// what the mending would do, for every character and for broken bytes; and
// what a clerk can type of a stored text.
#include "common/textlimit.h"

#include <gtest/gtest.h>

namespace {

bool mends(const QByteArray &bytes)
{
    QByteArray out;
    return common::storable_utf8(bytes.constData(), bytes.size(), out);
}

QByteArray utf8_of(char32_t c)
{
    // Written by hand: a surrogate or a noncharacter must reach the test as its bytes.
    QByteArray b;
    if (c < 0x80) {
        b += char(c);
    } else if (c < 0x800) {
        b += char(0xC0 | (c >> 6));
        b += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        b += char(0xE0 | (c >> 12));
        b += char(0x80 | ((c >> 6) & 0x3F));
        b += char(0x80 | (c & 0x3F));
    } else {
        b += char(0xF0 | (c >> 18));
        b += char(0x80 | ((c >> 12) & 0x3F));
        b += char(0x80 | ((c >> 6) & 0x3F));
        b += char(0x80 | (c & 0x3F));
    }
    return b;
}

TEST(StoredTexts, TheQuickTestAgreesWithTheMendingForEveryCharacter)
{
    for (char32_t c = 0; c < 0x110000; ++c) {
        // Inside a text, so that a blank at an end is not what is tested.
        const QByteArray text = "a" + utf8_of(c) + "b";
        ASSERT_EQ(common::utf8_storable_as_is(text.constData(), text.size()), !mends(text)) << std::hex << uint(c);
    }
}

TEST(StoredTexts, TheQuickTestAgreesWithTheMendingForBrokenBytes)
{
    const QByteArray cases[] = {
        QByteArray("\x80"),         QByteArray("a\xC2"),        QByteArray("\xC0\xAF"),     QByteArray("\xC1\xBF"),
        QByteArray("\xE0\x80\xAF"), QByteArray("\xE2\x82"),     QByteArray("\xED\xA0\x80"), QByteArray("\xF0\x80\x80\xAF"),
        QByteArray("\xF4\x90\x80\x80"), QByteArray("\xF5\x80\x80\x80"), QByteArray("\xFF"), QByteArray("\xE4\xB8\xADx\xBF"),
        QByteArray("\x0B" "ab"),    QByteArray("ab\xC2\x85"),   QByteArray(" \t"),          QByteArray("中文\r\n"),
        QByteArray("a\0b", 3),      QByteArray(),
    };
    for (const QByteArray &c : cases)
        EXPECT_EQ(common::utf8_storable_as_is(c.constData(), c.size()), !mends(c)) << c.toHex().toStdString();
}

TEST(StoredTexts, WhatAClerkCanTypeOfAStoredText)
{
    const struct {
        QByteArray stored;
        const char *typed;
    } cases[] = {
        {"clerk\x01", "clerk"},
        {"X0001\x02" "000000001", "X0001000000001"},
        {"\xC2\x85" "华南", "华南"},              // a blank control at an end goes with its blanks
        {"ab \x01", "ab"},                        // the blank left at the end is trimmed
        {"a\xEF\xBF\xBE" "b", "ab"},              // U+FFFE
        {"a\xED\xA0\x80" "b", "ab"},              // an encoded surrogate
        {"a\xFF" "b", "ab"},                      // a byte that is no character
        {"00012345\xEF\xBF\xBD", "00012345"},     // a U+FFFD an older mending stored
        {"\x01\x02", ""},
        {"中文", "中文"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(common::typeable_text(c.stored), QString::fromUtf8(c.typed)) << c.stored.toHex().toStdString();
}

} // namespace
