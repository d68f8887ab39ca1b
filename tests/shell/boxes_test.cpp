// Boxes of the form kit at their designed twips: a name longer than the box
// is told whole in its tooltip, and a box of several lines wraps its text.
#include "shell/forms/formkit.h"
#include "shell/forms/wraptext.h"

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

TEST(BoxTips, AreTheWholeTextWhileTheBoxCutsIt)
{
    QWidget window;
    QLineEdit *line = make_text(&window, QStringLiteral("Text(0)"), twips(1080, 1320, 1455, 300));
    QLineEdit *locked = make_text(&window, QStringLiteral("Text(1)"), twips(1080, 1680, 1455, 300), true);
    QComboBox *combo = make_combo(&window, QStringLiteral("Combo1"), twips(1080, 2040, 1455, 300));
    window.show();
    const struct {
        QWidget *box;
        std::function<void(const QString &)> set;
    } boxes[] = {
        {line, [&](const QString &text) { line->setText(text); }},
        {locked, [&](const QString &text) { locked->setText(text); }},
        {combo, [&](const QString &text) { combo->setEditText(text); }},
    };
    for (const auto &b : boxes) {
        SCOPED_TRACE(b.box->objectName().toStdString());
        const QSize designed = b.box->size();
        for (const char *name : kLongNames) {
            b.set(u8(name));
            EXPECT_EQ(b.box->toolTip(), u8(name));
        }
        b.set(u8("华东公司"));
        EXPECT_TRUE(b.box->toolTip().isEmpty());
        b.set(u8(kLongNames[0]));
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
    search->setToolTip(u8("输入检索码后回车"));
    QLineEdit *password = make_text(&window, QStringLiteral("Text2"), twips(0, 300, 900, 300));
    password->setEchoMode(QLineEdit::Password);
    window.show();
    search->setText(u8(kLongNames[0]));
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    box->setText(u8(kClause));
    EXPECT_EQ(box->text(), u8(kClause));
    EXPECT_GT(box->document()->documentLayout()->documentSize().height(), 1) << "one line: it does not wrap";
    EXPECT_EQ(box->horizontalScrollBar()->maximum(), 0);

    // One line of text, as a one-line box holds: Enter adds no break, a
    // break set or pasted becomes a blank, Tab moves on.
    box->setFocus();
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_EQ(box->text(), u8(kClause));
    QApplication::clipboard()->setText(u8("甲\n乙\r\n丙"));
    box->paste();
    EXPECT_EQ(box->text(), u8(kClause) + u8("甲 乙 丙"));
    box->setText(u8("一\n二"));
    EXPECT_EQ(box->text(), u8("一 二"));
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
    ASSERT_GT(box->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(box->toolTip(), longer);
    box->setText(u8("协议解决"));
    EXPECT_EQ(box->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(box->toolTip().isEmpty());
}

} // namespace
