/*
 * Tests the exchange window from the user's side: how it opens, what it shows, and which messages
 * reach the prompt. configure() writes the central server settings into the user's configuration,
 * then a test opens the window through the menu and form registry or builds it directly, and
 * starts a run by the button or exchangeAll(). The results are read from the window's child
 * widgets, from the messages recorded in `prompt`, and from rows at the branch and at the centre.
 * The cases cover a full run, missing settings, a step that fails midway, and a refusal before any
 * step.
 */
#include "exchange_fixture.h"

#include "exchange/forms/b_datachange.h"
#include "exchange/forms/register.h"
#include "platform/paths.h"
#include "shell/appstate.h"
#include "shell/forms/commandtable.h"
#include "kit/formregistry.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace exchangetest;

namespace {

class ExchangeFormsTest : public ExchangeTest {
protected:
    void TearDown() override
    {
        // The registry is shared by the whole process, so windows and registrations would carry
        // over into the next test. Windows are closed before the base class closes and drops the
        // databases.
        shell::FormRegistry::instance().closeAll();
        shell::FormRegistry::instance().clear();
        ExchangeTest::TearDown();
    }
    // Points the user's configuration at the central database as the role.
    void configure(bool withPassword, bool withLogin = true)
    {
        const QUrl url(centralUrl);
        // Append keeps settings already in the file, but a second call would add a second
        // [central] section, so a test that configures twice removes the file in between.
        QFile conf(platform::config_dir() + QStringLiteral("/trevanta.conf"));
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(conf.open(QIODevice::Append));
        QString text = QStringLiteral("\n[central]\nhost=\"%1\"\nport=\"%2\"\ndatabase=\"%3\"\n")
                           .arg(url.host())
                           .arg(url.port(5432))
                           .arg(centralName);
        if (withLogin)
            text += QStringLiteral("uid=\"%1\"\n").arg(role);
        if (withPassword)
            text += QStringLiteral("pwd=\"exchange-test\"\n");
        conf.write(text.toUtf8());
    }
};

exchange::b_datachange *openFromMenu()
{
    // Takes the form name and mode from the menu entry, as a menu choice would, so the forms must
    // be registered first. The result is null if the entry is missing or the registry opens some
    // other type of form.
    const shell::MenuItem *item = shell::find_menu_item(QStringLiteral("ysjjh"));
    if (!item)
        return nullptr;
    return qobject_cast<exchange::b_datachange *>(
        shell::FormRegistry::instance().open(QString::fromUtf8(item->form), item->mode));
}

TEST_F(ExchangeFormsTest, TheHiddenMenuItemOpensTheWindowAndItsButtonRunsTheExchange)
{
    configure(true);
    shell::FormRegistry::instance().add(exchange::exchange_forms());
    const shell::MenuItem *item = shell::find_menu_item(QStringLiteral("ysjjh"));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->shown);
    EXPECT_EQ(item->mode, shell::OpenMode::Modeless);
    addLot(conn(), u8("K0001"), 10);
    // One row waits at each end, a lot at the branch and a product at the centre, so a single run
    // has to move data both ways.
    owner.execute(u8("insert into pc_cp (编码, 名称, 传送标记) values (?, ?, 0)"), {u8("02"), u8("卷材")});

    exchange::b_datachange *w = openFromMenu();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), u8("数据交换"));
    EXPECT_EQ(w->findChild<QCheckBox *>(QStringLiteral("Check1"))->text(), u8("业务数据"));
    EXPECT_EQ(w->findChild<QCheckBox *>(QStringLiteral("Check2"))->text(), u8("基础数据"));
    auto *run = w->findChild<QPushButton *>(QStringLiteral("Command1"));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->text(), u8("交换"));
    run->click();

    // The text box is left with the product download's line, whose 1 is the single product waiting
    // at the centre.
    EXPECT_EQ(w->findChild<QLineEdit *>(QStringLiteral("Text"))->text(), u8("产品数据要下传ok<---1"));
    auto *bar = w->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
    EXPECT_EQ(bar->value(), bar->maximum());
    // A run that succeeds shows no message box.
    EXPECT_EQ(prompt->get().shown.size(), 0);
    EXPECT_EQ(centralCount(u8("select count(*) from c_jh")), 1);
    EXPECT_EQ(countOn(conn(), u8("select count(*) from pc_cp where 编码=?"), {u8("02")}), 1);
    // The central connection stays open for the next run.
    ASSERT_TRUE(shell::app().hasSecondConnection());
    EXPECT_TRUE(shell::app().secondConnection().isOpen());
    // The second run writes nothing at home and still counts the central product.
    run->click();
    EXPECT_EQ(w->findChild<QLineEdit *>(QStringLiteral("Text"))->text(), u8("产品数据要下传ok<---1"));
}

TEST_F(ExchangeFormsTest, WithoutAPasswordOrALoginNothingIsTriedAndTheSettingIsNamed)
{
    // The shipped defaults name no login: each branch has its own.
    const QString shipped = platform::program_folder() + QStringLiteral("/defaults.ini");
    // QFile::copy does not overwrite, so an existing file has to go first; the removal may fail
    // harmlessly when there is none.
    QFile::remove(shipped);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TREVANTA_SOURCE_DIR "/config/defaults.ini"), shipped));
    addLot(conn(), u8("K0001"), 10);
    const struct {
        bool password, login;
        const char *says;
    } cases[] = {
        {false, true, "[central] pwd"},
        {true, false, "[central] uid"},
    };
    for (const auto &c : cases) {
        // configure() appends, so the previous case's section must be removed or its login or
        // password would still be in the file.
        QFile::remove(platform::config_dir() + QStringLiteral("/trevanta.conf"));
        configure(c.password, c.login);
        // Messages pile up across the loop; clearing them lets each case expect exactly one.
        prompt->get().shown.clear();
        exchange::b_datachange w;
        w.exchangeAll();
        ASSERT_EQ(prompt->get().shown.size(), 1) << c.says;
        // For the first case the text ends in 的 [central] pwd）。, naming the one key that was left
        // out.
        EXPECT_EQ(prompt->get().lastMessage(), u8("没有设置中心服务器（trevanta.conf 的 %1）。").arg(QString::fromLatin1(c.says)));
        // The lot was added once before the loop and must keep its flag 0 in both cases, which
        // shows that no run touched it.
        EXPECT_EQ(countOn(conn(), u8("select count(*) from c_jh where 传送标记=0")), 1);
        EXPECT_FALSE(shell::app().secondConnection().isOpen());
    }
}

TEST_F(ExchangeFormsTest, AFailedStepIsToldWithItsNumberAndTheRowsDoubledAreListed)
{
    configure(true);
    // Two partners share one name under codes 0201 and 0202, which is what brings up the list of
    // doubles.
    addPartner(conn(), u8("重名单位"), u8("0201"));
    addPartner(conn(), u8("重名单位"), u8("0202"));
    owner.execute(QStringLiteral("create function xc_refuse() returns trigger language plpgsql as "
                                 "$$ begin raise exception 'disk full'; end $$"));
    // The trigger fires on update only, so the insert below still succeeds and the error comes
    // when the exchange updates that product. Without a row to update, a row trigger would not
    // fire at all.
    owner.execute(QStringLiteral("create trigger xc_refuse before update on pc_cp for each row execute function xc_refuse()"));
    owner.execute(u8("insert into pc_cp (编码, 名称, 传送标记) values (?, ?, 0)"), {u8("02"), u8("卷材")});
    exchange::b_datachange w;
    w.exchangeAll();
    const auto &shown = prompt->get().shown;
    // Order matters here: the list of doubles is shown first, the failure second.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("double"))) << shown[0].text.toStdString();
    EXPECT_TRUE(shown[1].text.contains(u8("第12步（产品下传）失败"))) << shown[1].text.toStdString();
    // The server's words go to the log: the clerk reads the program's own.
    EXPECT_FALSE(shown[1].text.contains(QStringLiteral("disk full"))) << shown[1].text.toStdString();
    // The failing step leaves no line of its own, so the box still holds the last one reported
    // before it, with 0 rows sent.
    EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("Text"))->text(), u8("初始资金上传ok--->0"));
}

// The central server refuses the run before its first step (the login
// belongs to another branch): no step is named as failed.
TEST_F(ExchangeFormsTest, ARefusalBeforeTheFirstStepNamesNoStep)
{
    configure(true);
    addLot(conn(), u8("K0001"), 10);
    // The configuration logs in with the role made for 0001 while the program now claims to be
    // 0002, and that mismatch is what the centre refuses.
    shell::app().login.orgCode = QStringLiteral("0002");
    exchange::b_datachange w;
    w.exchangeAll();
    const auto &shown = prompt->get().shown;
    ASSERT_EQ(shown.size(), 1);
    // The message must name the organisation code that was refused.
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("0002"))) << shown[0].text.toStdString();
    EXPECT_FALSE(shown[0].text.contains(u8("步"))) << shown[0].text.toStdString();
    auto *bar = w.findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
    // The bar's caption is checked as well as the message, since either could name a step; its
    // value of 0 shows that no progress was counted.
    EXPECT_FALSE(bar->format().contains(u8("步"))) << bar->format().toStdString();
    EXPECT_EQ(bar->value(), 0);
    // The lot keeps its flag 0, so a later run with the right login can still pick it up.
    EXPECT_EQ(countOn(conn(), u8("select count(*) from c_jh where 传送标记=0")), 1);
}

} // namespace
