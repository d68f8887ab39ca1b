// What the ledger tells, in the program's own box (the real prompt), over
// a clerk who keeps typing: no key typed ahead answers it, a box closed
// unread comes back, and a box answered counts as read at that moment.
#include "ledger_edges.h"

#include "db/error.h"
#include "kit/background.h"
#include "kit/formkit.h"
#include "platform/gui/qt_prompt.h"
#include "shell/options.h"
#include "shell/sets/accountset.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLabel>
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

// What a clerk types while writing: none of it answers a box that must be read.
struct TypedKey {
    Qt::Key key;
    const char *name;
};
constexpr TypedKey kWriting[] = {
    {Qt::Key_Space, "Space"}, {Qt::Key_A, "a"},       {Qt::Key_N, "n"},
    {Qt::Key_7, "7"},         {Qt::Key_Return, "Return"}, {Qt::Key_Enter, "Enter"},
    {Qt::Key_Escape, "Esc"},
};

// The box that must be read, when it is up.
QWidget *boxUp()
{
    QWidget *modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() && modal->property("mustRead").toBool() ? modal : nullptr;
}
QPushButton *buttonOf(QWidget *box)
{
    return box->findChild<QPushButton *>();
}

// Each key as a clerk types it, to whatever has the box's focus and to its
// button itself: the names of those after which the box was gone.
QStringList typeWhileUp(QWidget *box)
{
    QStringList closedBy;
    for (const TypedKey &k : kWriting) {
        const QPointer<QWidget> up(box);
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, k.key);
        if (up)
            QTest::keyClick(buttonOf(box), k.key);
        QApplication::processEvents();
        if (!up || boxUp() != box)
            closedBy << QString::fromLatin1(k.name);
        if (!up)
            break;
    }
    return closedBy;
}

// Runs the window's events, `step` every 10 ms inside whatever loop turns
// (the box's own among them), until it says it is done; false when a wide
// guard ran out first.
bool drive(const std::function<bool()> &step)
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

// The two deliberate answers.
enum class Answering { Click, AltO };
void answer(QWidget *box, Answering way)
{
    if (way == Answering::Click)
        QTest::mouseClick(buttonOf(box), Qt::LeftButton);
    else
        QTest::keyClick(box, Qt::Key_O, Qt::AltModifier);
}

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

    static QWidget *box() { return boxUp(); }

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
            toldWhileTyped = !ledger::next_telling(conn()).has_value();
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
    EXPECT_FALSE(ledger::next_telling(conn()).has_value());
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
            pendingWhenShownAgain = ledger::next_telling(conn()).has_value();
        }
        if (shown == 2 && buttonOf(up)->isEnabled())
            QTest::mouseClick(buttonOf(up), Qt::LeftButton);
        return false;
    });
    ASSERT_TRUE(done);
    EXPECT_TRUE(pendingWhenShownAgain);
    EXPECT_FALSE(ledger::next_telling(conn()).has_value());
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

// Once the box has been up a quiet second, each key a clerk types while
// writing (pinyin ends its words with Space) goes nowhere, to the button
// itself too; only a click or Alt+O answers it, and then it is told.
class TellingAnswer : public TellingBox, public ::testing::WithParamInterface<Answering> {};

TEST_P(TellingAnswer, OnlyAClickOrAltOAnswersItWhateverThePause)
{
    shell::SaveFateTeller teller(nullptr, 10, 20);
    QStringList closedBy;
    bool toldBeforeAnswer = true;
    QWidget *answered = nullptr;
    const bool done = drive([&] {
        QWidget *up = box();
        if (answered)
            return up != answered;
        if (!up || !buttonOf(up)->isEnabled())
            return false;
        closedBy = typeWhileUp(up);
        if (!closedBy.isEmpty())
            return true;
        toldBeforeAnswer = !ledger::next_telling(conn()).has_value();
        answered = up;
        answer(up, GetParam());
        return false;
    });
    ASSERT_TRUE(done);
    EXPECT_TRUE(closedBy.isEmpty()) << closedBy.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(toldBeforeAnswer);
    EXPECT_FALSE(ledger::next_telling(conn()).has_value());
}
INSTANTIATE_TEST_SUITE_P(Ways, TellingAnswer, ::testing::Values(Answering::Click, Answering::AltO),
                         [](const auto &info) { return info.param == Answering::Click ? "Click" : "AltO"; });

// A telling of the set the window leaves by 选项 is not shown over the next
// set's windows; it waits, and is shown, titled with its own set, once the
// window works in that set again.
TEST_F(TellingBox, ATellingWaitsForItsOwnSet)
{
    const QString a = conn().place().file;
    const QString b = QFileInfo(a).absolutePath() + QStringLiteral("/B.dat");
    testsupport::empty_account_set(b);
    {
        // Queued by a round of the settler, not yet shown.
        db::Connection own;
        own.openAt(conn().place());
        ledger::settle_once(own);
        own.close();
    }
    ASSERT_TRUE(ledger::next_telling(conn()).has_value());

    shell::switch_account_set(b);
    ASSERT_EQ(QFileInfo(conn().place().file).fileName(), QStringLiteral("B.dat"));
    EXPECT_FALSE(ledger::next_telling(conn()).has_value());
    {
        shell::SaveFateTeller teller(nullptr, 10, 20);
        const quint64 from = ledger::settler_rounds();
        bool shownOverB = false;
        ASSERT_TRUE(drive([&] {
            shownOverB = shownOverB || box() != nullptr;
            if (QWidget *up = box())
                up->close();
            return ledger::settler_rounds() >= from + 5;
        }));
        EXPECT_FALSE(shownOverB);
    }

    shell::switch_account_set(a);
    shell::SaveFateTeller teller(nullptr, 10, 20);
    QString title, text;
    QWidget *answered = nullptr;
    ASSERT_TRUE(drive([&] {
        QWidget *up = box();
        if (answered)
            return up != answered;
        if (!up || !buttonOf(up)->isEnabled())
            return false;
        title = up->windowTitle();
        text = up->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text();
        answered = up;
        QTest::mouseClick(buttonOf(up), Qt::LeftButton);
        return false;
    }));
    EXPECT_TRUE(title.contains(a)) << title.toStdString();
    EXPECT_TRUE(text.contains(u8("上次退出时正在保存"))) << text.toStdString();
    EXPECT_FALSE(ledger::next_telling(conn()).has_value());
}

// A save's refusal over a clerk keying ahead: the keys (Enter among them)
// never close it, neither while they come nor once the box has been up a
// quiet second; it goes when answered deliberately.
class SaveRefusal : public LedgerEdges {
protected:
    void SetUp() override
    {
        LedgerEdges::SetUp();
        m_scripted = platform::setPrompt(std::make_unique<platform::QtPrompt>());
    }
    void TearDown() override
    {
        platform::setPrompt(std::move(m_scripted));
        allow(QStringLiteral("pc_fk"));
        LedgerEdges::TearDown();
    }

private:
    std::unique_ptr<platform::Prompt> m_scripted;
};

TEST_F(SaveRefusal, KeysTypedAheadNeverCloseIt)
{
    const struct {
        const char *name;
        std::function<db::Outcome()> refusal;
    } cases[] = {
        {"the server only reads", [] { return db::Outcome::failed(db::cause_text(db::Cause::ReadOnly), {}); }},
        {"the database refused the save",
         [this] {
             refuse(QStringLiteral("before insert"), QStringLiteral("pc_fk"), QStringLiteral("refused"));
             return save(QStringLiteral("R1"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const db::Outcome refused = c.refusal();
        ASSERT_EQ(refused.kind, db::Outcome::Kind::Failed);
        QWidget entry;
        auto *quantity = new QLineEdit(&entry);
        (new QVBoxLayout(&entry))->addWidget(quantity);
        entry.show();
        quantity->setFocus();
        bool shown = false;
        QTimer::singleShot(0, &entry, [&] { shown = !shell::kit::show_outcome(refused); });

        int typedWhileUp = 0;
        QStringList closedBy;
        QString text;
        QWidget *answered = nullptr;
        const bool done = drive([&] {
            QWidget *up = boxUp();
            if (answered)
                return up != answered;
            if (!up)
                return shown; // closed before it was answered
            text = up->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text();
            // Keyed ahead while it comes up: each key starts its quiet again.
            if (typedWhileUp < 10) {
                ++typedWhileUp;
                QTest::keyClick(up->focusWidget() ? up->focusWidget() : up, Qt::Key_Return);
                QTest::keyClick(up->focusWidget() ? up->focusWidget() : up, Qt::Key_1);
                return false;
            }
            if (!buttonOf(up)->isEnabled())
                return false;
            closedBy = typeWhileUp(up);
            if (!closedBy.isEmpty())
                return true;
            answered = up;
            answer(up, Answering::AltO);
            return false;
        });
        ASSERT_TRUE(done);
        EXPECT_NE(answered, nullptr) << "closed by keys typed ahead";
        EXPECT_TRUE(closedBy.isEmpty()) << closedBy.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(text.contains(refused.text.left(10))) << text.toStdString();
        EXPECT_TRUE(quantity->text().isEmpty()) << quantity->text().toStdString();
    }
}

} // namespace
