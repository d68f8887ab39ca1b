// A box the clerk must have read, by the keys alone: a long telling is read
// to its end and copied, an impatient Alt+O is answered once the box may
// answer, a screen reader finds the text and the key, and the focus goes
// back where the clerk was.
#include "platform/gui/qt_prompt.h"
#include "platform/gui/readguard.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <gtest/gtest.h>

namespace {

QWidget *boxUp()
{
    QWidget *modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() && modal->property("mustRead").toBool() ? modal : nullptr;
}

// Shows the box over an entry the clerk types in, and runs `step` every
// 50 ms inside the box's loop until the box is gone or a wide guard ran
// out; the entry is the focus's place before and after.
struct Reading {
    QWidget window;
    QLineEdit *entry = new QLineEdit(&window);
    bool read = false;
    bool guardRanOut = false;

    Reading()
    {
        (new QVBoxLayout(&window))->addWidget(entry);
        window.show();
        QApplication::setActiveWindow(&window);
        entry->setFocus();
        QApplication::processEvents();
    }
    void show(const QString &text, const std::function<void(QWidget *box)> &step)
    {
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (QWidget *box = boxUp())
                step(box);
        });
        tick.start(50);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            guardRanOut = true;
            if (QWidget *box = boxUp())
                box->close();
        });
        guard.start(60000);
        platform::QtPrompt().mustRead(text, QStringLiteral("系统提示"), platform::Icon::Warning, [this] { read = true; });
    }
};

QString longTelling(int lines)
{
    QStringList all{QStringLiteral("上次程序没有正常结束。下面这些单据请查找核对：")};
    for (int i = 1; i < lines; ++i)
        all << QStringLiteral("进货单 K%1-0（2026-12-17 09:%2:00 保存）").arg(1000000000000 + i).arg(i % 60, 2, 10, QLatin1Char('0'));
    return all.join(QLatin1Char('\n'));
}

void altO(QWidget *box)
{
    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_O, Qt::AltModifier);
}

// The text's last line is in the field's view.
bool endInView(QPlainTextEdit *field)
{
    const QTextCursor bottom = field->cursorForPosition(QPoint(1, field->viewport()->height() - 2));
    return bottom.block() == field->document()->lastBlock();
}

QString saidUnder(QWidget *box)
{
    auto *said = box->findChild<QLabel *>(QStringLiteral("ReadFirst"));
    if (!said)
        said = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    return said ? said->text() : QString();
}

} // namespace

// A 61-line telling shows its first lines; each reading key moves through
// it where the clerk expects, Alt+O before its end has been shown is not
// taken as read and says so, Ctrl+A and Ctrl+C copy it whole, and once its
// end was shown Alt+O answers it.
TEST(MustRead, ALongTellingIsReadToItsEndAndCopiedByKeysAlone)
{
    const QString text = longTelling(61);
    Reading r;
    QGuiApplication::clipboard()->clear();
    enum Stage { EarlyAltO, Moving, ToTheEnd, Answer, Answered } stage = EarlyAltO;
    QStringList wrong;
    QString toldEarly, stillToldAtTheEnd;
    bool upAfterEarly = false, enabledBeforeEnd = true;
    int pagesDown = 0;
    QElapsedTimer waited;
    r.show(text, [&](QWidget *box) {
        auto *field = box->findChild<QPlainTextEdit *>();
        QScrollBar *bar = field->verticalScrollBar();
        auto *button = box->findChild<QPushButton *>();
        switch (stage) {
        case EarlyAltO:
            // Past the quiet, its end not yet shown.
            if (!waited.isValid())
                waited.start();
            if (waited.elapsed() < 1500)
                return;
            if (QApplication::focusWidget() != field)
                wrong << QStringLiteral("focus not on the text");
            enabledBeforeEnd = button->isEnabled();
            altO(box);
            upAfterEarly = boxUp() == box;
            toldEarly = saidUnder(box);
            stage = Moving;
            return;
        case Moving: {
            // From the top: where each key leaves the view.
            const struct {
                Qt::Key key;
                Qt::KeyboardModifiers modifiers;
                const char *name;
                std::function<bool(int value, int before)> expected;
            } keys[] = {
                {Qt::Key_PageDown, Qt::NoModifier, "PgDn", [](int v, int b) { return v > b; }},
                {Qt::Key_PageUp, Qt::NoModifier, "PgUp", [](int v, int) { return v == 0; }},
                {Qt::Key_End, Qt::ControlModifier, "Ctrl+End", [field](int, int) { return endInView(field); }},
                {Qt::Key_Home, Qt::ControlModifier, "Ctrl+Home", [](int v, int) { return v == 0; }},
            };
            for (const auto &k : keys) {
                const int before = bar->value();
                QTest::keyClick(field, k.key, k.modifiers);
                if (!k.expected(bar->value(), before))
                    wrong << QString::fromLatin1(k.name);
            }
            for (int i = 0; i < 30; ++i) {
                const int before = bar->value();
                QTest::keyClick(field, Qt::Key_Down);
                if (bar->value() > before)
                    break;
                if (i == 29)
                    wrong << QStringLiteral("Down");
            }
            QTest::keyClick(field, Qt::Key_Home, Qt::ControlModifier);
            stage = ToTheEnd;
            return;
        }
        case ToTheEnd:
            if (!endInView(field)) {
                QTest::keyClick(field, Qt::Key_PageDown);
                ++pagesDown;
                return;
            }
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
            stage = Answer;
            return;
        case Answer:
            if (!button->isEnabled())
                return;
            stillToldAtTheEnd = saidUnder(box);
            stage = Answered;
            altO(box);
            return;
        case Answered: return;
        }
    });
    EXPECT_FALSE(r.guardRanOut);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(enabledBeforeEnd);
    EXPECT_TRUE(upAfterEarly);
    EXPECT_EQ(toldEarly, platform::read_first_text(true));
    EXPECT_GT(pagesDown, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    EXPECT_TRUE(stillToldAtTheEnd.isEmpty()) << stillToldAtTheEnd.toStdString();
    EXPECT_EQ(stage, Answered);
    EXPECT_TRUE(r.read);
    EXPECT_TRUE(QTest::qWaitFor([&r] { return QApplication::focusWidget() == r.entry; }));
}

// A clerk who presses Alt+O every half second from the moment the short box
// is up: the presses in its quiet are told to read first and start nothing
// again; a press once it may answers it. Its text and its key are there for
// a screen reader on the control that has the focus, and the focus goes back
// to the entry.
TEST(MustRead, AnImpatientAltOIsAnsweredOnceTheBoxMayAnswer)
{
    Reading r;
    int presses = 0;
    QString toldEarly, focusName, focusDescription, buttonKey;
    QPointer<QWidget> shown;
    QElapsedTimer sincePress;
    r.show(QStringLiteral("进货单 K0001000000004-0 没有保存！"), [&](QWidget *box) {
        if (!shown)
            shown = box;
        // Read once the focus is in the box: a loaded machine may show the
        // box a tick before it takes the focus.
        if (buttonKey.isEmpty() && box->isAncestorOf(QApplication::focusWidget())) {
            if (QAccessibleInterface *focus = QAccessible::queryAccessibleInterface(QApplication::focusWidget())) {
                focusName = focus->text(QAccessible::Name);
                focusDescription = focus->text(QAccessible::Description);
            }
            QAccessibleInterface *button = QAccessible::queryAccessibleInterface(box->findChild<QPushButton *>());
            if (QAccessibleActionInterface *actions = button ? button->actionInterface() : nullptr)
                buttonKey = actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()).join(QLatin1Char(' '));
        }
        if (sincePress.isValid() && sincePress.elapsed() < 500)
            return;
        sincePress.start();
        ++presses;
        altO(box);
        if (presses == 1 && boxUp() == box)
            toldEarly = saidUnder(box);
    });
    EXPECT_FALSE(r.guardRanOut) << presses;
    EXPECT_TRUE(r.read);
    EXPECT_GT(presses, 1);
    EXPECT_EQ(toldEarly, platform::read_first_text(false));
    EXPECT_TRUE(focusName.contains(QStringLiteral("K0001000000004-0"))) << focusName.toStdString();
    EXPECT_EQ(focusDescription, platform::read_key_text());
    EXPECT_TRUE(buttonKey.contains(QStringLiteral("Alt+O"))) << buttonKey.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&r] { return QApplication::focusWidget() == r.entry; }));
}
