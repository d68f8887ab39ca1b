/*
 * Exercises user prompts from three sides: the process-wide prompt with its silent default, the
 * scripted prompt that tests install, and the real Qt dialogs. A QtPrompt call blocks until its
 * dialog closes, so each dialog test first arms onModalDialog, whose timer then fires inside the
 * dialog's event loop, reads the widgets and closes it. What was read is kept in locals captured
 * by reference and compared after the call returns. Tests that replace the process-wide prompt use
 * the PromptTest fixture, which puts the earlier one back.
 */
#include "platform/gui/qt_prompt.h"
#include "platform/prompt.h"
#include "support/scripted_prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTest>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

// Runs `act` on the modal dialog once it is up, from inside its own event loop.
void onModalDialog(std::function<void(QWidget *)> act)
{
    // The timer is on the heap because this function returns before the dialog opens. One call
    // serves one dialog, so it has to be repeated before each blocking prompt.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            // Stopping comes before act, so that act runs once even if it handles events itself.
            // deleteLater is used because the timer is still emitting the signal that runs this
            // lambda.
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

// Leaves the process-wide prompt as it found it.
class PromptTest : public ::testing::Test {
protected:
    // Installing null selects the silent default and returns the earlier prompt, which saved_ owns
    // until TearDown moves it back.
    void SetUp() override { saved_ = platform::setPrompt(nullptr); }
    void TearDown() override { platform::setPrompt(std::move(saved_)); }

private:
    std::unique_ptr<platform::Prompt> saved_;
};

} // namespace

TEST_F(PromptTest, SilentDefaultNeverBlocksAndNeverRetries)
{
    // With nobody to ask, each set of buttons has a fixed answer. RetryCancel gives Cancel, so a
    // caller that loops on Retry comes to an end, and YesNoDefaultNo gives No where the other
    // yes/no sets give Yes.
    const struct {
        Buttons buttons;
        Answer expected;
    } cases[] = {
        {Buttons::Ok, Answer::Ok},          {Buttons::OkCancel, Answer::Ok},
        {Buttons::YesNo, Answer::Yes},      {Buttons::YesNoCancel, Answer::Yes},
        {Buttons::RetryCancel, Answer::Cancel}, {Buttons::AbortRetryIgnore, Answer::Abort},
        {Buttons::YesNoDefaultNo, Answer::No},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::msgbox(QStringLiteral("?"), {}, Icon::Question, c.buttons), c.expected);

    auto &p = platform::prompt();
    // The other requests act as if cancelled: the offered text "x" is not taken as an answer, and
    // file names come back empty.
    EXPECT_FALSE(p.input(QStringLiteral("name"), {}, QStringLiteral("x")).has_value());
    EXPECT_TRUE(p.openFile({}).isEmpty());
    EXPECT_TRUE(p.saveFile({}).isEmpty());
    EXPECT_FALSE(p.chooseColor(Qt::red).has_value());
    EXPECT_FALSE(p.choosePrinter({QStringLiteral("报表打印机")}, {}).has_value());
}

TEST_F(PromptTest, ScopedPromptsNestAndRestore)
{
    {
        ScopedPrompt outer;
        platform::msgbox(QStringLiteral("one"));
        {
            ScopedPrompt inner;
            platform::msgbox(QStringLiteral("two"));
            EXPECT_EQ(inner->shown.size(), 1);
            EXPECT_EQ(inner->lastMessage(), QStringLiteral("two"));
        }
        platform::msgbox(QStringLiteral("three"));
        ASSERT_EQ(outer->shown.size(), 2);
        EXPECT_EQ(outer->shown[0].text, QStringLiteral("one"));
        EXPECT_EQ(outer->shown[1].text, QStringLiteral("three"));
    }
    // Back to the silent default: nothing installed any more.
    EXPECT_EQ(platform::setPrompt(nullptr), nullptr);
}

TEST_F(PromptTest, ScriptedPromptRecordsAndAnswersInOrder)
{
    // All these replies are queued before the first request. Message answers do not share a queue
    // with the inputs: the third message below falls back to Yes while two inputs are still
    // waiting.
    ScopedPrompt script;
    script->expectAnswer(Answer::No);
    script->expectAnswer(Answer::Cancel);
    script->expectInput(QStringLiteral("0001"));
    script->expectInput(std::nullopt);
    script->expectFile(QStringLiteral("/tmp/out.xls"));
    script->expectColor(QColor(Qt::blue));
    script->expectPrinter(QStringLiteral("报表打印机"));

    auto &p = platform::prompt();
    EXPECT_EQ(p.message(QStringLiteral("确定删除吗？"), QStringLiteral("系统提示！"), Icon::Question, Buttons::YesNo),
              Answer::No);
    EXPECT_EQ(p.message(QStringLiteral("b"), {}, Icon::None, Buttons::OkCancel), Answer::Cancel);
    // Queue used up: Yes for yes/no boxes, Ok otherwise.
    EXPECT_EQ(p.message(QStringLiteral("c"), {}, Icon::None, Buttons::YesNoCancel), Answer::Yes);
    EXPECT_EQ(p.message(QStringLiteral("没有数据！")), Answer::Ok);

    EXPECT_EQ(p.input(QStringLiteral("编号"), {}, QStringLiteral("9")), QStringLiteral("0001"));
    EXPECT_EQ(p.input(QStringLiteral("编号")), std::nullopt);
    EXPECT_EQ(p.input(QStringLiteral("编号")), std::nullopt);

    const platform::FileDialogRequest save{QStringLiteral("导出"), QStringLiteral("MS Excel Spreadsheet (*.xls)|*.xls"),
                                           {}, QStringLiteral("a.xls")};
    EXPECT_EQ(p.saveFile(save), QStringLiteral("/tmp/out.xls"));
    EXPECT_EQ(p.openFile(save), QString());
    EXPECT_EQ(p.chooseColor(Qt::white), QColor(Qt::blue));
    EXPECT_EQ(p.chooseColor(Qt::white), std::nullopt);
    EXPECT_EQ(p.choosePrinter({QStringLiteral("报表打印机")}, {}), QStringLiteral("报表打印机"));

    // Each request is recorded, scripted reply or not: messages at 0 to 3, inputs at 4 to 6, save
    // at 7, open at 8, colours at 9 and 10, the printer at 11.
    ASSERT_EQ(script->shown.size(), 12);
    const auto &first = script->shown[0];
    EXPECT_EQ(first.kind, ScriptedPrompt::Shown::Message);
    EXPECT_EQ(first.title, QStringLiteral("系统提示！"));
    EXPECT_EQ(first.icon, Icon::Question);
    EXPECT_EQ(first.buttons, Buttons::YesNo);
    EXPECT_TRUE(script->shown[3].title.isEmpty()); // untitled stays distinguishable
    EXPECT_EQ(script->shown[4].kind, ScriptedPrompt::Shown::Input);
    // value holds the text offered to the user, not the scripted reply "0001".
    EXPECT_EQ(script->shown[4].value, QStringLiteral("9"));
    EXPECT_EQ(script->shown[7].kind, ScriptedPrompt::Shown::SaveFile);
    EXPECT_EQ(script->shown[7].text, save.filter);
    EXPECT_EQ(script->shown[8].kind, ScriptedPrompt::Shown::OpenFile);
    EXPECT_EQ(script->shown[11].kind, ScriptedPrompt::Shown::Printer);

    EXPECT_TRUE(script->sawMessage(QStringLiteral("没有数据！")));
    EXPECT_FALSE(script->sawMessage(QStringLiteral("编号"))); // an input box is no message
    // Eight requests came after this message, and lastMessage passes over them because they are of
    // other kinds.
    EXPECT_EQ(script->lastMessage(), QStringLiteral("没有数据！"));

    // A question whose default is No answers No unless the test says Yes.
    EXPECT_EQ(p.message(QStringLiteral("d"), {}, Icon::Question, Buttons::YesNoDefaultNo), Answer::No);
    script->expectAnswer(Answer::Yes);
    EXPECT_EQ(p.message(QStringLiteral("e"), {}, Icon::Question, Buttons::YesNoDefaultNo), Answer::Yes);
    EXPECT_EQ(script->shown.last().buttons, Buttons::YesNoDefaultNo);
}

TEST(QtFileFilter, PipePairsBecomeQtFilters)
{
    // The input is a list of label|pattern pairs. A label that already ends in its own pattern
    // gets no second one, else the pattern is added in brackets, as in "Text files (*.txt)".
    // Semicolons between patterns become the spaces Qt expects, pairs are joined with ";;", and
    // the blank after "*.XLS " is dropped.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"MS Excel Spreadsheet (*.xls)|*.xls", "MS Excel Spreadsheet (*.xls)"},
        {"EXCEL表格(*.XLS)|*.XLS ", "EXCEL表格(*.XLS)"},
        {"Desc (*.x)|*.x|Desc2 (*.y)|*.y", "Desc (*.x);;Desc2 (*.y)"},
        {"Text files|*.txt", "Text files (*.txt)"},
        {"Pictures (*.bmp;*.jpg)|*.bmp;*.jpg", "Pictures (*.bmp *.jpg)"},
        // The pattern part decides, not what the label claims.
        {"All (*.*)|*.xls", "All (*.*) (*.xls)"},
        {"|*.mdb", "(*.mdb)"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::qt_file_filter(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(QtPromptDialogs, MessageBoxShowsTitleIconButtonsAndMapsTheClick)
{
    // Several rows click a button other than the first listed, so the answer has to come from the
    // click. YesNoDefaultNo shows the same two buttons as YesNo and must still let Yes be chosen.
    const struct {
        Buttons buttons;
        Icon icon;
        QMessageBox::StandardButtons shown;
        QMessageBox::StandardButton click;
        Answer expected;
    } cases[] = {
        {Buttons::Ok, Icon::Information, QMessageBox::Ok, QMessageBox::Ok, Answer::Ok},
        {Buttons::OkCancel, Icon::Warning, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, Answer::Cancel},
        {Buttons::YesNo, Icon::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, Answer::No},
        {Buttons::YesNoCancel, Icon::Critical, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Yes, Answer::Yes},
        {Buttons::RetryCancel, Icon::None, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry, Answer::Retry},
        {Buttons::AbortRetryIgnore, Icon::Warning, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
         QMessageBox::Ignore, Answer::Ignore},
        {Buttons::YesNoDefaultNo, Icon::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, Answer::Yes},
    };
    const std::pair<Icon, QMessageBox::Icon> icons[] = {
        {Icon::None, QMessageBox::NoIcon},       {Icon::Information, QMessageBox::Information},
        {Icon::Question, QMessageBox::Question}, {Icon::Warning, QMessageBox::Warning},
        {Icon::Critical, QMessageBox::Critical},
    };
    platform::QtPrompt prompt;
    for (const auto &c : cases) {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        onModalDialog([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            // A wrong kind of dialog is recorded as a failure and still closed, since otherwise
            // prompt.message would not return and the test would hang.
            if (!box) {
                ADD_FAILURE() << "not a message box";
                static_cast<QDialog *>(w)->reject();
                return;
            }
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            box->button(c.click)->click();
        });
        EXPECT_EQ(prompt.message(QStringLiteral("数据已成功导出！"), {}, c.icon, c.buttons), c.expected);
        // The call passes an empty title, for which the box shows this one.
        EXPECT_EQ(title, QStringLiteral("orbane"));
        EXPECT_EQ(text, QStringLiteral("数据已成功导出！"));
        EXPECT_EQ(buttons, c.shown);
        for (const auto &[ours, qts] : icons) {
            if (ours == c.icon) {
                EXPECT_EQ(icon, qts);
            }
        }
    }

    QString title;
    onModalDialog([&](QWidget *w) {
        title = w->windowTitle();
        static_cast<QMessageBox *>(w)->button(QMessageBox::Ok)->click();
    });
    prompt.message(QStringLiteral("x"), QStringLiteral("系统提示"));
    EXPECT_EQ(title, QStringLiteral("系统提示"));
}

TEST(QtPromptDialogs, EnterAndEscapeAnswerNoWhereNoIsTheDefault)
{
    platform::QtPrompt prompt;
    // Enter takes the default button, while Escape takes the one Qt treats as the way out; both
    // have to lead to No.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        onModalDialog([key](QWidget *w) { QTest::keyClick(w, key); });
        EXPECT_EQ(prompt.message(QStringLiteral("确定要初始化吗？"), {}, Icon::Question, Buttons::YesNoDefaultNo),
                  Answer::No)
            << key;
    }
    // A plain question keeps Yes as its Enter answer.
    onModalDialog([](QWidget *w) { QTest::keyClick(w, Qt::Key_Return); });
    EXPECT_EQ(prompt.message(QStringLiteral("?"), {}, Icon::Question, Buttons::YesNo), Answer::Yes);
}

// A message of hundreds of lines (the renames of an upgrade) is shown whole in
// a field that scrolls, in a box that fits the screen, each line on one line;
// Enter and Escape answer as in any box.
TEST(QtPromptDialogs, ALongMessageScrollsInABoxThatFitsTheScreen)
{
    QStringList lines{QStringLiteral("帐套升级到新版本时，下面这些记录改了名字：")};
    // arg fills both %1 places: for i = 7 the line renames clerk7 to clerk7~2. Three hundred such
    // lines are far more than a box can show at once, so the field has to scroll.
    for (int i = 1; i <= 300; ++i)
        lines << QStringLiteral("登录名“clerk%1<U+0002>”改为“clerk%1~2”").arg(i);
    // Names break between any two ideographs: each such line is still read on one line.
    lines << QStringLiteral("客户名称“华东钢铁贸易公司第三部<U+FFFF>”改为“华东钢铁贸易公司第三部\uFFFD~2”");
    const QString text = lines.join(QLatin1Char('\n'));
    platform::QtPrompt prompt;
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QString shown;
        int height = 0, screen = 0;
        bool scrolls = false;
        int split = 0;
        onModalDialog([&](QWidget *w) {
            const auto *field = w->findChild<QPlainTextEdit *>();
            // Without a text field, shown stays empty and scrolls stays false, so the checks after
            // the call fail, yet the key below is still sent to close the box.
            if (field) {
                shown = field->toPlainText();
                scrolls = field->verticalScrollBar()->maximum() > 0;
                auto *layout = qobject_cast<QPlainTextDocumentLayout *>(field->document()->documentLayout());
                for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
                    // QPlainTextDocumentLayout lays blocks out lazily; without this call a block
                    // not yet drawn could report no lines, and a wrapped one would go unnoticed.
                    layout->ensureBlockLayout(block);
                    // Block 0 is the introduction, which may wrap; each later block counts in
                    // split if it takes more than one line.
                    if (block.blockNumber() > 0)
                        split += block.layout()->lineCount() > 1 ? 1 : 0;
                }
            }
            // The window frame is included and compared with the screen area left free by task
            // bars, so the whole window has to fit.
            height = w->frameGeometry().height();
            screen = w->screen()->availableGeometry().height();
            QTest::keyClick(w, key);
        });
        EXPECT_EQ(prompt.message(text, QStringLiteral("系统提示"), Icon::Information), Answer::Ok) << key;
        EXPECT_EQ(shown, text);
        EXPECT_TRUE(scrolls);
        EXPECT_EQ(split, 0);
        // Zero would mean the box was never measured, which the upper limit alone would let
        // through.
        EXPECT_GT(height, 0);
        EXPECT_LE(height, screen);
    }
}

TEST(QtPromptDialogs, InputBoxGivesTheTextOrNothingOnCancel)
{
    platform::QtPrompt prompt;
    QString offered;
    onModalDialog([&](QWidget *w) {
        auto *dialog = qobject_cast<QInputDialog *>(w);
        if (!dialog) {
            ADD_FAILURE() << "not an input dialog";
            static_cast<QDialog *>(w)->reject();
            return;
        }
        // The offered text is read before it is overwritten. The new text differs from it, so the
        // result shows that the edited text is what comes back.
        offered = dialog->textValue();
        dialog->setTextValue(QStringLiteral("钢板"));
        dialog->accept();
    });
    EXPECT_EQ(prompt.input(QStringLiteral("品名"), {}, QStringLiteral("default")), QStringLiteral("钢板"));
    EXPECT_EQ(offered, QStringLiteral("default"));

    onModalDialog([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    EXPECT_EQ(prompt.input(QStringLiteral("品名")), std::nullopt);
}
