// What the ledger tells, in the program's own box (the real prompt), over
// a clerk who keeps typing: no key typed ahead answers it, a box closed
// unread comes back, and a box answered counts as read at that moment.
#include "ledger_edges.h"

#include "kit/background.h"
#include "platform/gui/qt_prompt.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

using namespace ledgertest;

class TellingBox : public LedgerEdges {
protected:
    void SetUp() override
    {
        LedgerEdges::SetUp();
        // A save whose answer the clerk never read: the next start tells it.
        save(QStringLiteral("T1"));
        stop(disk());
        startAgain();
        m_scripted = platform::setPrompt(std::make_unique<platform::QtPrompt>());
    }
    void TearDown() override
    {
        platform::setPrompt(std::move(m_scripted));
        LedgerEdges::TearDown();
    }

    // The box that must be read, when it is up.
    static QWidget *box()
    {
        QWidget *modal = QApplication::activeModalWidget();
        return modal && modal->isVisible() && modal->property("mustRead").toBool() ? modal : nullptr;
    }
    static QPushButton *buttonOf(QWidget *box) { return box->findChild<QPushButton *>(); }

    // Runs the window's events, `step` every 10 ms inside whatever loop
    // turns (the box's own among them), until it says it is done; false
    // when a wide guard ran out first.
    static bool drive(const std::function<bool()> &step)
    {
        QEventLoop loop;
        bool done = false;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (!done && step()) {
                done = true;
                loop.quit();
            }
        });
        tick.start(10);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        return done;
    }

private:
    std::unique_ptr<platform::Prompt> m_scripted;
};

// A clerk keys quantities with Enter every 150 ms into whatever has the
// focus while the telling comes up: the keys go nowhere, neither into the
// entry behind nor as an answer, and the box stays until its button is
// pressed once the typing stopped; Enter never answers it.
TEST_F(TellingBox, KeysTypedAheadNeverAnswerIt)
{
    QWidget entry;
    auto *quantity = new QLineEdit(&entry);
    (new QVBoxLayout(&entry))->addWidget(quantity);
    entry.show();
    quantity->setFocus();
    shell::SaveFateTeller teller(nullptr, 10, 20);

    constexpr int kTypedWhileUp = 20;
    int typedBefore = 0;
    int typedWhileUp = 0;
    bool upAfterTyping = false;
    bool toldWhileTyped = true;
    bool upAfterEnter = false;
    QTimer typing;
    QObject::connect(&typing, &QTimer::timeout, [&] {
        QWidget *up = box();
        QWidget *target = up ? (up->focusWidget() ? up->focusWidget() : up) : quantity;
        QTest::keyClick(target, Qt::Key_1);
        QTest::keyClick(target, Qt::Key_Return);
        ++(up ? typedWhileUp : typedBefore);
        if (typedWhileUp == kTypedWhileUp) {
            typing.stop();
            upAfterTyping = box() != nullptr;
            toldWhileTyped = !ledger::next_telling().has_value();
        }
    });
    typing.start(150);
    bool pressed = false;
    const bool done = drive([&] {
        if (typing.isActive())
            return false;
        QWidget *up = box();
        if (pressed)
            return up == nullptr;
        if (!up || !buttonOf(up)->isEnabled())
            return false;
        QTest::keyClick(up, Qt::Key_Return);
        upAfterEnter = box() == up;
        QTest::mouseClick(buttonOf(up), Qt::LeftButton);
        pressed = true;
        return false;
    });
    ASSERT_TRUE(done);
    EXPECT_EQ(typedWhileUp, kTypedWhileUp);
    EXPECT_TRUE(upAfterTyping);
    EXPECT_FALSE(toldWhileTyped);
    EXPECT_TRUE(upAfterEnter);
    EXPECT_FALSE(ledger::next_telling().has_value());
    EXPECT_EQ(quantity->text(), QString(typedBefore, QLatin1Char('1')));
}

// A box closed without its button (its window's close) was not read: it is
// shown again, until its button is pressed; then it is told once.
TEST_F(TellingBox, ABoxClosedUnreadIsShownAgain)
{
    shell::SaveFateTeller teller(nullptr, 10, 20);
    int shown = 0;
    bool pendingWhenShownAgain = false;
    QPointer<QWidget> last;
    const bool done = drive([&] {
        QWidget *up = box();
        if (!up)
            return shown == 2;
        if (up != last) {
            last = up;
            ++shown;
            if (shown == 1) {
                up->close();
                return false;
            }
            pendingWhenShownAgain = ledger::next_telling().has_value();
        }
        if (shown == 2 && buttonOf(up)->isEnabled())
            QTest::mouseClick(buttonOf(up), Qt::LeftButton);
        return false;
    });
    ASSERT_TRUE(done);
    EXPECT_TRUE(pendingWhenShownAgain);
    EXPECT_FALSE(ledger::next_telling().has_value());
}

// The clerk presses the box's button, and a window opens over the box
// before its loop returns; the program is then asked to end. The telling
// was read: the next start does not tell it again.
TEST_F(TellingBox, ABoxAnsweredAsAWindowOpensOverItIsNotToldAgain)
{
    {
        shell::SaveFateTeller teller(nullptr, 10, 20);
        bool pressed = false;
        const bool done = drive([&] {
            QWidget *up = box();
            if (pressed)
                return up == nullptr;
            if (!up || !buttonOf(up)->isEnabled())
                return false;
            QObject::connect(buttonOf(up), &QPushButton::clicked, up, [up] {
                QDialog over(up);
                QTimer::singleShot(0, &over, [&over] {
                    platform::note_end_request();
                    over.reject();
                });
                over.exec();
            });
            pressed = true;
            QTest::mouseClick(buttonOf(up), Qt::LeftButton);
            return false;
        });
        ASSERT_TRUE(done);
        EXPECT_TRUE(platform::end_requested());
        ledger::close();
    }
    platform::forget_end_request();
    startAgain();
    EXPECT_TRUE(tellings().isEmpty());
}

} // namespace
