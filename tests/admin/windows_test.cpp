/*
 * Clicks through the initialisation and backup windows and checks what they leave behind: rows in
 * the account set, files on disk and the prompts shown. Prompts are recorded instead of waiting
 * for a person, so an answer or a file choice has to be queued before the click that asks for it.
 * Rights sit in the application state shared with the windows, which lets a test be refused first
 * and then, after a grant, succeed on the same window. One test opens both windows through the
 * form registry; the others build them directly.
 */
#include "admin_fixture.h"

#include "admin/backup.h"
#include "admin/forms/b_backup.h"
#include "admin/forms/c_ini.h"
#include "admin/forms/register.h"
#include "admin/initialisation.h"
#include "platform/datasource.h"
#include "shell/appstate.h"
#include "shell/forms/b_dh.h"
#include "shell/forms/commandtable.h"
#include "kit/formregistry.h"
#include "test_clock.h"
#include "widget_lookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QTimer>

using namespace admintest;
using testsupport::child;
using testsupport::click;

namespace {

class AdminWindows : public AdminTest {
protected:
    // The registry is a singleton and outlives a test, so its windows are closed and its forms
    // dropped here, or the next test would find them. This comes before the base tear-down, while
    // what the base fixture set up is still there.
    void TearDown() override
    {
        shell::FormRegistry::instance().closeAll();
        shell::FormRegistry::instance().clear();
        AdminTest::TearDown();
    }
    // Replaces the whole rights list rather than adding to it. Each code ends with a slash, as in
    // "1028S/1028T/".
    void grant(const QString &rights) { shell::app().login.rightsList = rights; }
};

TEST_F(AdminWindows, TheMenuItemsAndTheTreeOpenBothWindows)
{
    shell::register_admin_forms();
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    const struct {
        const char *item;
        const char *form;
        const char *caption;
        shell::OpenMode mode;
        const char *right;
    } cases[] = {
        {"xini", "c_ini", "系统初始化", shell::OpenMode::Modal, "2612"},
        {"ysjbf", "b_backup", "数据备份/恢复", shell::OpenMode::Modeless, "2611"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        const shell::MenuItem *item = shell::find_menu_item(QString::fromLatin1(c.item));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(QString::fromUtf8(item->form), QString::fromLatin1(c.form));
        EXPECT_EQ(item->mode, c.mode);
        EXPECT_TRUE(shell::menu_item_enabled(*item, QString::fromLatin1(c.right) + QStringLiteral("/"), forms));
        const shell::FunctionTarget *node = shell::b_dh::targetOf(QString::fromLatin1(c.right));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(QString::fromUtf8(node->form), QString::fromLatin1(c.form));

        QString title;
        // A modal open blocks in its own event loop until the window closes, so the check has to
        // be queued first. The zero timer fires inside that loop, keeps the caption and closes the
        // window, which lets forms.open return. Without the close the test would hang.
        QTimer::singleShot(0, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                title = modal->windowTitle();
                modal->close();
            }
        });
        QWidget *w = forms.open(QString::fromUtf8(item->form), item->mode);
        if (c.mode == shell::OpenMode::Modeless) {
            ASSERT_NE(w, nullptr);
            title = w->windowTitle();
        }
        EXPECT_EQ(title, u8(c.caption));
    }
}

TEST_F(AdminWindows, InitialisationAsksOnceAndEnterAnswersNo)
{
    // One row to lose: the count of c_xs tells after a click whether the initialisation ran.
    put_row(conn(), QStringLiteral("c_xs"), u8("X1"));
    admin::c_ini w;
    child<QCheckBox>(w, "Check1")->setChecked(true);

    click(w, "Command(0)");
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));

    grant(QStringLiteral("1049/"));
    click(w, "Command(0)"); // the scripted prompt presses Enter
    ASSERT_EQ(shown().shown.last().buttons, platform::Buttons::YesNoDefaultNo);
    EXPECT_EQ(shown().lastMessage(), u8(admin::kInitQuestion));
    EXPECT_EQ(rows_of(conn(), QStringLiteral("c_xs")), 1);

    // The queued answer takes the place of Enter for the next question. The two runs differ in the
    // answer alone, and now the c_xs row goes.
    shown().expectAnswer(platform::Answer::Yes);
    click(w, "Command(0)");
    EXPECT_EQ(shown().lastMessage(), u8("初始化结束！"));
    EXPECT_EQ(shown().shown.last().title, QStringLiteral("sys"));
    EXPECT_EQ(rows_of(conn(), QStringLiteral("c_xs")), 0);
    EXPECT_TRUE(child<QCheckBox>(w, "Check1")->isChecked()); // the ticks stay
}

TEST_F(AdminWindows, SelectAllTicksTheImportOptionsAndTheImportRunsFromTheWindow)
{
    {
        BackupSet backup(backupPath());
        put_row(backup.conn(), QStringLiteral("t_yhda"), u8("K1"));
        put_row(backup.conn(), QStringLiteral("pc_cd"), u8("鞍山"));
        backup.close();
    }
    admin::c_ini w;
    EXPECT_EQ(child(w, "Text")->text(), admin::default_backup_file());
    auto *all = child<QCheckBox>(w, "Check19");
    EXPECT_EQ(all->text(), u8("全选"));
    all->click();
    int ticked = 0;
    // Check19 itself is left out of the count. Check1 and Check2 are outside its reach, and Check1
    // is the box the initialisation test ticks before it clears c_xs.
    for (QCheckBox *box : w.findChildren<QCheckBox *>())
        ticked += box->isChecked() && box != all;
    EXPECT_EQ(ticked, 18);
    EXPECT_FALSE(child<QCheckBox>(w, "Check1")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w, "Check2")->isChecked());
    // The second click takes the ticks away again, so Check3 is the one option left. That is why
    // t_yhda arrives below and the pc_cd row of the same backup does not.
    all->click();
    child<QCheckBox>(w, "Check3")->setChecked(true);

    shown().expectFile(backupPath());
    click(w, "Command4");
    EXPECT_EQ(child(w, "Text")->text(), backupPath());
    grant(QStringLiteral("1049/"));
    click(w, "Command2");

    const QStringList messages = [&] {
        QStringList texts;
        for (const auto &s : shown().shown)
            if (s.kind == ScriptedPrompt::Shown::Message)
                texts << s.text;
        return texts;
    }();
    EXPECT_EQ(messages, QStringList({QStringLiteral("ok"), u8("数据导入结束！")}));
    EXPECT_EQ(platform::data_source_dbq(QStringLiteral("orbanex"), QStringLiteral("B")), backupPath());
    EXPECT_EQ(rows_of(conn(), QStringLiteral("t_yhda")), 1);
    EXPECT_EQ(rows_of(conn(), QStringLiteral("pc_cd")), 0);
}

// The file copies of the backup window run on a file account set.
class BackupWindow : public AdminWindows {};

TEST_F(BackupWindow, BackupAndRestoreFromTheWindowAskBeforeReplacingAFile)
{
    admin::b_backup w;
    EXPECT_EQ(child(w, "Text3")->text(), conn().filePath());
    EXPECT_EQ(child(w, "Text2")->text(), admin::default_backup_file());
    // isVisibleTo asks whether the button would show if the window did. The window is not shown
    // here, so isVisible would be false even for a button that is not hidden.
    EXPECT_FALSE(child<QPushButton>(w, "Command1")->isVisibleTo(&w));

    click(w, "Command3");
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    EXPECT_FALSE(QFile::exists(admin::default_backup_file()));

    grant(QStringLiteral("1028S/1028T/"));
    click(w, "Command3");
    EXPECT_EQ(shown().lastMessage(), u8("备份完成！"));
    ASSERT_TRUE(QFile::exists(admin::default_backup_file()));

    click(w, "Command4");
    EXPECT_EQ(shown().lastMessage(), u8("请选这恢复路径上的文件！！"));
    child(w, "Text1")->setText(admin::default_backup_file());
    const QString target = admin::restored_account_set_path(testsupport::test_today());
    click(w, "Command4");
    EXPECT_TRUE(shown().lastMessage().startsWith(u8("恢复完成！恢复为") + target));

    // The file is there now: Enter on the question keeps it.
    QFile::resize(target, 0);
    click(w, "Command4");
    EXPECT_EQ(shown().shown.last().buttons, platform::Buttons::YesNoDefaultNo);
    EXPECT_EQ(QFileInfo(target).size(), 0);
    shown().expectAnswer(platform::Answer::Yes);
    click(w, "Command4");
    EXPECT_TRUE(shown().lastMessage().startsWith(u8("恢复完成！")));
    EXPECT_GT(QFileInfo(target).size(), 0);
    EXPECT_TRUE(conn().isOpen());

    // A chosen file that is no backup is refused as the wrong file before
    // the question, and the set at the target's name stays as it was.
    const QString letter = home->path() + QStringLiteral("/letter.txt");
    {
        QFile f(letter);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a backup\n");
    }
    QFile set(target);
    ASSERT_TRUE(set.open(QIODevice::ReadOnly));
    const QByteArray before = set.readAll();
    set.close();
    child(w, "Text1")->setText(letter);
    // The count before the click proves that a single prompt came up, the refusal; a question
    // asked first would make it two.
    const qsizetype asked = shown().shown.size();
    click(w, "Command4");
    ASSERT_EQ(shown().shown.size(), asked + 1);
    EXPECT_NE(shown().shown.last().buttons, platform::Buttons::YesNoDefaultNo);
    EXPECT_TRUE(shown().lastMessage().startsWith(u8("所选的文件 %1 不是帐套的备份").arg(letter))) << shown().lastMessage().toStdString();
    ASSERT_TRUE(set.open(QIODevice::ReadOnly));
    EXPECT_EQ(set.readAll(), before);
}

} // namespace
