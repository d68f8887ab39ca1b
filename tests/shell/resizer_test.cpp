#include "kit/Resizer.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using shell::Resizer;

namespace {

// A borderless splitter of 300 x 200 px (4500 x 3000 twips) with two
// controls, as the host forms set it up.
struct Split {
    explicit Split(int controls = 2)
    {
        r.setBorderStyle(0);
        for (int i = 0; i < controls; ++i) {
            auto *w = new QWidget(&r);
            w->setObjectName(i == 0 ? QStringLiteral("tv") : QStringLiteral("M"));
            w->resize(100, 100);
        }
        r.resize(300, 200);
        r.show();
    }
    QWidget *c(int i) { return r.findChild<QWidget *>(i == 0 ? QStringLiteral("tv") : QStringLiteral("M")); }
    Resizer r;
};

TEST(Resizer, NewInstanceSavesNothingAndLaysOutSideBySide)
{
    Split s;
    Resizer fresh;
    EXPECT_TRUE(fresh.saveSettings().isEmpty());
    EXPECT_EQ(s.r.SeparatorSize(), 45);
    EXPECT_EQ(s.r.MinControlSize1(), 90);
    // 100 px = 1500 twips for the left control, the gap, the rest on the right.
    EXPECT_EQ(s.c(0)->geometry(), QRect(0, 0, 100, 200));
    EXPECT_EQ(s.c(1)->geometry(), QRect(103, 0, 197, 200));
    EXPECT_EQ(s.r.Control1Size(), 1500);
    EXPECT_EQ(s.r.ControlName2(), QStringLiteral("M"));
    EXPECT_EQ(s.r.findChild<QLabel *>(QStringLiteral("lblResizer"))->geometry(), QRect(0, 0, 300, 200));
}

TEST(Resizer, FewerThanTwoControlsPlaceNothing)
{
    for (int n : {0, 1}) {
        SCOPED_TRACE(n);
        Split s(n);
        if (n == 1) {
            EXPECT_EQ(s.c(0)->geometry(), QRect(0, 0, 100, 100));
            EXPECT_EQ(s.r.ControlName1(), QStringLiteral("tv"));
        } else {
            EXPECT_EQ(s.r.ControlName1(), QString());
            EXPECT_EQ(s.r.Control1Size(), 0);
        }
        EXPECT_EQ(s.r.Control2Size(), 0);
        EXPECT_EQ(s.r.ControlName2(), QString());
    }
}

TEST(Resizer, LimitsOfSeparatorAndMinimumSizes)
{
    Split s;
    QSignalSpy changes(&s.r, &Resizer::propertyChanged);
    s.r.setSeparatorSize(14);
    EXPECT_EQ(s.r.SeparatorSize(), 45);
    EXPECT_EQ(s.c(1)->x(), 103);
    s.r.setSeparatorSize(150);
    EXPECT_EQ(s.r.SeparatorSize(), 150);
    EXPECT_EQ(s.c(1)->x(), 110);

    s.r.setMinControlSize1(89);
    EXPECT_EQ(s.r.MinControlSize1(), 90);
    s.r.setMinControlSize1(3000);
    EXPECT_EQ(s.r.MinControlSize1(), 3000);
    EXPECT_EQ(s.c(0)->width(), 100); // no layout pass until the next one
    s.r.layoutControls();
    EXPECT_EQ(s.c(0)->width(), 200);
    // Every write is reported, the ignored ones as well.
    EXPECT_EQ(changes.count(), 4);
}

TEST(Resizer, SecondMinimumWinsWhenSpaceIsShort)
{
    Split s;
    s.r.setOrientation(0);
    s.r.setMinControlSize1(1500);
    s.r.setMinControlSize2(2400);
    s.c(0)->resize(300, 150); // 2250 twips: above its minimum
    s.r.layoutControls();
    // 3000 - 45 - 2400 = 555 twips = 37 px for position 1.
    EXPECT_EQ(s.c(0)->height(), 37);
    EXPECT_EQ(s.c(1)->height(), 200 - 37 - 3);

    // Below its own minimum, position 1 is raised to it instead.
    s.c(0)->resize(300, 10);
    s.r.layoutControls();
    EXPECT_EQ(s.c(0)->height(), 100);
}

TEST(Resizer, HidingAndShowingAControl)
{
    Split s;
    QSignalSpy changes(&s.r, &Resizer::propertyChanged);
    s.r.setControl1Visible(false);
    EXPECT_TRUE(s.c(0)->isHidden());
    EXPECT_EQ(s.c(0)->x(), 300);
    EXPECT_EQ(s.c(1)->geometry(), QRect(0, 0, 300, 200));

    // Both hidden is refused: the other comes back first.
    s.r.setControl2Visible(false);
    EXPECT_TRUE(s.r.Control1Visible());
    EXPECT_FALSE(s.r.Control2Visible());
    EXPECT_FALSE(s.c(0)->isHidden());
    EXPECT_TRUE(s.c(1)->isHidden());
    ASSERT_EQ(changes.count(), 3);
    EXPECT_EQ(changes.at(1).at(0).toString(), QStringLiteral("Control1Visible"));
    EXPECT_EQ(changes.at(2).at(0).toString(), QStringLiteral("Control2Visible"));

    // Shown again: each gets half of (outer size - separator).
    s.r.setControl2Visible(true);
    EXPECT_FALSE(s.c(1)->isHidden());
    EXPECT_EQ(s.c(0)->width(), qRound((4500 - 45) / 2 / 15.0));
    EXPECT_EQ(s.c(1)->x(), s.c(0)->width() + 3);
}

TEST(Resizer, ControlSizeIsClampedToTheMinimums)
{
    const struct {
        int position;
        int requested;
        int expected1; // px of the first control after the layout pass re-applies its limits
    } cases[] = {
        {1, 3000, 200}, {1, 30, 6}, {1, 4470, 291}, {2, 1500, 200}, {2, 30, 291},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.requested);
        Split s;
        if (c.position == 1)
            s.r.setControl1Size(c.requested);
        else
            s.r.setControl2Size(c.requested);
        EXPECT_EQ(s.c(0)->width(), c.expected1);
        EXPECT_EQ(s.c(1)->x(), c.expected1 + 3);
    }
}

TEST(Resizer, InversionExchangesPlacesButNotMinimums)
{
    Split s;
    s.r.setMinControlSize1(600);
    s.r.setInvertControls(true);
    EXPECT_EQ(s.r.ControlName1(), QStringLiteral("M"));
    EXPECT_GT(s.c(0)->x(), s.c(1)->x());
    // The minimum stays with the first found control, now at position 2.
    EXPECT_EQ(s.r.MinControlSize2(), 600);
    EXPECT_EQ(s.r.MinControlSize1(), 90);
    const QVariantMap saved = s.r.saveSettings();
    EXPECT_EQ(saved.value(QStringLiteral("MinControlSize1")).toInt(), 600);
    EXPECT_TRUE(saved.value(QStringLiteral("InvertControls")).toBool());
    EXPECT_EQ(saved.value(QStringLiteral("BorderStyle")).toInt(), 0);
    EXPECT_FALSE(saved.contains(QStringLiteral("SeparatorSize")));

    Resizer restored;
    restored.loadSettings(saved);
    EXPECT_TRUE(restored.InvertControls());
    EXPECT_EQ(restored.BorderStyle(), 0);
    EXPECT_EQ(restored.saveSettings(), saved);
}

TEST(Resizer, OversizedFirstControlCannotBeTakenOver)
{
    Split s;
    s.r.resize(2400, 200);
    s.c(0)->resize(2200, 200); // 33000 twips, beyond a 16-bit value
    s.r.layoutControls();
    EXPECT_EQ(s.c(0)->width(), 6); // held at the minimum, not wrapped below it
}

TEST(Resizer, DraggingMovesTheBoundaryWithinTheMinimums)
{
    Split s;
    QWidget *gap = s.r.findChild<QLabel *>(QStringLiteral("lblResizer"));
    QTest::mousePress(gap, Qt::LeftButton, {}, QPoint(101, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(141, 50), QPointF(141, 50), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(gap, &move);
    EXPECT_EQ(s.c(0)->width(), 140);
    EXPECT_EQ(s.c(1)->x(), 143);
    EXPECT_EQ(s.c(1)->width(), 157);

    QMouseEvent far(QEvent::MouseMove, QPointF(400, 50), QPointF(400, 50), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(gap, &far);
    EXPECT_EQ(s.c(1)->width(), 6); // position 2 keeps its minimum
    QTest::mouseRelease(gap, Qt::LeftButton, {}, QPoint(400, 50));
}

} // namespace
