// Boxes of the form kit at their designed twips: a name longer than the box
// is told whole in its tooltip, and a box of several lines wraps its text.
#include "kit/formkit.h"
#include "kit/wraptext.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <functional>
#include <gtest/gtest.h>

using namespace shell::kit;

namespace {

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// Two customers whose names begin alike: the eight characters a 1455-twip
// box shows are the same for both.
const char *const kLongNames[] = {"江苏省无锡市新吴区宏达金属材料贸易有限公司", "江苏省无锡市新吴区宏远金属材料贸易有限公司"};

// Tries each kind of box with text that is too long, short and empty, and with a changed width,
// since the tip has to follow both the text and the size.
TEST(BoxTips, AreTheWholeTextWhileTheBoxCutsIt)
{
    QWidget window;
    QLineEdit *line = make_text(&window, QStringLiteral("Text(0)"), twips(1080, 1320, 1455, 300));
    QLineEdit *locked = make_text(&window, QStringLiteral("Text(1)"), twips(1080, 1680, 1455, 300), true);
    QComboBox *combo = make_combo(&window, QStringLiteral("Combo1"), twips(1080, 2040, 1455, 300));
    window.show();
    const struct {
        QWidget *box;
        // A line edit and a combo box take their text through different calls, so each row brings
        // its own setter.
        std::function<void(const QString &)> set;
    } boxes[] = {
        {line, [&](const QString &text) { line->setText(text); }},
        {locked, [&](const QString &text) { locked->setText(text); }},
        {combo, [&](const QString &text) { combo->setEditText(text); }},
    };
    for (const auto &b : boxes) {
        SCOPED_TRACE(b.box->objectName().toStdString());
        // Kept so that the box can return to its narrow width after being widened; 1455 twips is
        // about 97 pixels at 96 dots per inch, against the 600 set below.
        const QSize designed = b.box->size();
        for (const char *name : kLongNames) {
            // The second name replaces the first while a tip is already there. They differ only at
            // the eleventh character, so a tip left over from the first would be caught.
            b.set(u8(name));
            EXPECT_EQ(b.box->toolTip(), u8(name));
        }
        b.set(u8("华东公司"));
        EXPECT_TRUE(b.box->toolTip().isEmpty());
        b.set(u8(kLongNames[0]));
        // The text stays the same here; the change of size alone must remove the tip, and the
        // return to the designed size must bring it back.
        b.box->resize(600, designed.height());
        EXPECT_TRUE(b.box->toolTip().isEmpty()) << "wide enough";
        b.box->resize(designed);
        EXPECT_EQ(b.box->toolTip(), u8(kLongNames[0]));
        b.set(QString());
        EXPECT_TRUE(b.box->toolTip().isEmpty());
    }
}

TEST(BoxTips, LeaveAWindowsOwnTipAndShowNoHiddenText)
{
    QWidget window;
    QLineEdit *search = make_text(&window, QStringLiteral("Text1"), twips(0, 0, 900, 300));
    // Set before any text arrives, so the long name that follows would overwrite it if the box did
    // not respect a tip it had not made itself.
    search->setToolTip(u8("输入检索码后回车"));
    QLineEdit *password = make_text(&window, QStringLiteral("Text2"), twips(0, 300, 900, 300));
    password->setEchoMode(QLineEdit::Password);
    window.show();
    search->setText(u8(kLongNames[0]));
    // Too long for the box, so only the password echo mode keeps it from being told in plain text
    // by the tip.
    password->setText(QStringLiteral("a-password-longer-than-its-box"));
    EXPECT_EQ(search->toolTip(), u8("输入检索码后回车"));
    EXPECT_TRUE(password->toolTip().isEmpty());
}

// The contract sheet's clause of 2055 x 855 twips.
const char *const kClause = "本合同一时式两份，双方签字（盖章）后生效，传真件有效。";

TEST(WrapText, WrapsItsLineWithinTheBox)
{
    QWidget window;
    WrapText *box = make_wrap_text(&window, QStringLiteral("Text(10)"), twips(8280, 2280, 2055, 855));
    QLineEdit *next = make_text(&window, QStringLiteral("Text(11)"), twips(8280, 3240, 2055, 300));
    window.show();
    QApplication::setActiveWindow(&window);
    // Key presses and the focus check below depend on the window being active, so the test stops
    // here if it does not become so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    box->setText(u8(kClause));
    EXPECT_EQ(box->text(), u8(kClause));
    // The height is counted in lines here, so anything above 1 means the clause was wrapped.
    EXPECT_GT(box->document()->documentLayout()->documentSize().height(), 1) << "one line: it does not wrap";
    EXPECT_EQ(box->horizontalScrollBar()->maximum(), 0);

    // One line of text, as a one-line box holds: Enter adds no break, a
    // break set or pasted becomes a blank, Tab moves on.
    box->setFocus();
    // The paste further down goes in at the cursor, and the expected text has it after the clause.
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_EQ(box->text(), u8(kClause));
    // Holds both kinds of line break. The pair \r\n must give one blank, not two, so the result is
    // 甲 乙 丙.
    QApplication::clipboard()->setText(u8("甲\n乙\r\n丙"));
    box->paste();
    EXPECT_EQ(box->text(), u8(kClause) + u8("甲 乙 丙"));
    box->setText(u8("一\n二"));
    EXPECT_EQ(box->text(), u8("一 二"));
    // The box made right after this one is next in the tab order. The text is checked again
    // because a Tab taken as input would have added a character.
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
    EXPECT_EQ(box->text(), u8("一 二"));
}

TEST(WrapText, TellsTheWholeTextInItsTipWhileItScrolls)
{
    QWidget window;
    WrapText *box = make_wrap_text(&window, QStringLiteral("Text(9)"), twips(8280, 1320, 2055, 735));
    window.show();
    const QString longer = QString(u8(kClause)).repeated(3);
    box->setText(longer);
    // The tip is only due while the text overflows the box, so the test first makes sure that
    // three clauses do.
    ASSERT_GT(box->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(box->toolTip(), longer);
    box->setText(u8("协议解决"));
    EXPECT_EQ(box->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(box->toolTip().isEmpty());
}

// A box that limits what the clerk types (人员管理's login box takes 10
// characters): a value the program puts there is never cut, typing makes the
// text longer than neither the limit nor that value, and an emptied box
// takes the limit again.
TEST(TypingLimit, CutsNothingTheProgramPutsThereAndLimitsWhatIsTyped)
{
    // Twelve characters, two over the limit of 10 used below; its first ten are clerk00001.
    const QString twelve = u8("clerk00001~2");
    // One character that takes two UTF-16 units in a QString, which tells a limit counted in
    // characters from one counted in units.
    const QString wide = QString::fromUcs4(U"\U00020000");
    using Clerk = std::function<void(QLineEdit *)>;
    // These helpers return actions that run later, in the loop over the cases, so they capture
    // their arguments by value.
    const auto type = [](const QString &text) { return Clerk([text](QLineEdit *box) { QTest::keyClicks(box, text); }); };
    const auto key = [](Qt::Key k, int times = 1) {
        return Clerk([k, times](QLineEdit *box) {
            for (int i = 0; i < times; ++i)
                QTest::keyClick(box, k);
        });
    };
    const auto then = [](Clerk first, Clerk second) {
        return Clerk([first, second](QLineEdit *box) {
            first(box);
            second(box);
        });
    };
    // What may be typed is bounded by the larger of 10 and the length of the value set. With
    // twelve set, one Backspace leaves 11 and a typed 3 makes 12 again, which is allowed; an x
    // typed at the full twelve is dropped. Once the box is empty the bound is back at 10, so the
    // eleventh key of clerk000012 is lost.
    const struct {
        const char *what;
        QString set; // the program's text
        Clerk clerk;
        QString expected;
    } cases[] = {
        {"typed beyond the limit", {}, type(u8("clerk000012")), u8("clerk00001")},
        {"a longer stored value", twelve, [](QLineEdit *) {}, twelve},
        {"a longer stored value lengthened", twelve, then(key(Qt::Key_End), type(u8("x"))), twelve},
        {"corrected at its end", twelve, then(key(Qt::Key_Backspace), type(u8("3"))), u8("clerk00001~3")},
        {"shortened", twelve, key(Qt::Key_Backspace, 2), u8("clerk00001")},
        {"emptied, then typed", twelve, then(key(Qt::Key_Backspace, 12), type(u8("clerk000012"))), u8("clerk00001")},
        {"emptied by the program, then typed", twelve,
         then([](QLineEdit *box) { box->clear(); }, type(u8("clerk000012"))), u8("clerk00001")},
        {"pasted beyond the limit", {},
         [](QLineEdit *box) {
             QApplication::clipboard()->setText(QStringLiteral("clerk000012"));
             box->paste();
         },
         u8("clerk00001")},
        {"pasted into a longer stored value", twelve,
         [](QLineEdit *box) {
             QApplication::clipboard()->setText(QStringLiteral("xyz"));
             // Selects the 00 after clerk. Replacing it leaves 10 of the 12 characters, so there
             // is room for two more: xy goes in and z is dropped.
             box->setSelection(5, 2);
             box->paste();
         },
         u8("clerkxy001~2")},
        {"characters beyond the basic plane, each once", {},
         [wide](QLineEdit *box) {
             // Eleven are sent and ten stay, which is 20 UTF-16 units. Each is sent as one key
             // event carrying the whole character, as no key code stands for it.
             for (int i = 0; i < 11; ++i)
                 QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, wide, Qt::NoModifier);
         },
         wide.repeated(10)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new window and box for each case, so that a bound raised by one stored value cannot
        // carry over to the next.
        QWidget window;
        QLineEdit *box = make_text(&window, QStringLiteral("Text(4)"), twips(0, 0, 2400, 300));
        // Set before the program's text, so the longer value arrives at a box that is already
        // limited and must still be kept whole.
        limit_typing(box, 10);
        window.show();
        box->setFocus();
        box->setText(c.set);
        EXPECT_EQ(box->text(), c.set);
        c.clerk(box);
        EXPECT_EQ(box->text(), c.expected);
        // The limit reported stays 10 even while the box holds a longer value.
        EXPECT_EQ(typing_limit(box), 10);
    }

    // An editable drop-down: its entry and a text set are whole too.
    QWidget window;
    QComboBox *combo = make_combo(&window, QStringLiteral("Combo1"));
    // The limit goes on the combo's inner line edit, which receives both the chosen entry and the
    // text set by the program.
    limit_typing(combo->lineEdit(), 10);
    combo->addItem(twelve);
    combo->setCurrentIndex(0);
    EXPECT_EQ(combo->currentText(), twelve);
    // Twenty-four characters, longer than the limit and than the entry shown before it, and still
    // not cut.
    combo->setEditText(twelve + twelve);
    EXPECT_EQ(combo->currentText(), twelve + twelve);
}

} // namespace
