#include "platform/gui/growingframes.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(GrowingFrames, EachFrameIsItsShareOfTheWindowCentredInIt)
{
    const QRect window(100, 50, 400, 201);
    const struct {
        int i;
        QRect frame;
    } cases[] = {
        {1000, window},
        {500, QRect(200, 100, 200, 101)},  // 100.5 rounds away from zero to 101
        {1, QRect(300, 150, 0, 0)},        // 0.4 and 0.201 pixels round to nothing
        {3, QRect(299, 150, 1, 1)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::growing_frame(window, c.i, 1000), c.frame) << c.i;
}

TEST(GrowingFrames, DrawsEveryFrameThenGoes)
{
    QWidget owner;
    auto *effect = new platform::GrowingFrames(QRect(10, 20, 300, 100), &owner);
    EXPECT_EQ(effect->geometry(), QRect(10, 20, 300, 100));
    EXPECT_TRUE(effect->isVisible());
    QSignalSpy gone(effect, &QObject::destroyed);
    ASSERT_TRUE(gone.wait(60000)); // only a guard: the effect itself lasts about a third of a second
    EXPECT_EQ(owner.findChild<platform::GrowingFrames *>(), nullptr);
}

} // namespace
