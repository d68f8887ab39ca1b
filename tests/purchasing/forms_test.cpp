/*
 * Drives the purchasing windows as a clerk would, by keys, clicks and prepared answers, and checks
 * what they show against what reached the database, the print request file or a print queue. A
 * test puts its cards in first, signs in with the right codes it needs, queues the answers to
 * coming questions, and then clicks; messages are read from the scripted prompt afterwards.
 * Windows pass a card number on through the shared shell::app().currentDocKey, and find one
 * another through the FormRegistry singleton, so both outlive a single window. The last test runs
 * a waiting print program to check that windows closed and opened meanwhile do not disturb one
 * another.
 */
#include "support/print/printing.h"
#include "support/print/printserver.h"
#include "account_set_fixture.h"
#include "lot_rows.h"
#include "widget_lookup.h"

#include "db/connection.h"
#include "output/handoff.h"
#include "platform/gui/flexgrid.h"
#include "printing/printer.h"
#include "platform/registry.h"
#include "purchasing/forms/b_ht_jh.h"
#include "purchasing/forms/c_cgd_dy.h"
#include "purchasing/forms/c_rkd.h"
#include "purchasing/forms/c_rkd_dy.h"
#include "purchasing/forms/qm_rkd.h"
#include "purchasing/forms/qm_rkd_jg.h"
#include "purchasing/forms/register.h"
#include "shell/appstate.h"
#include "kit/formregistry.h"
#include "shell/forms/frmmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include "shell/startup.h"
#include "output/printrun.h"
#include "kit/wraptext.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

using namespace purchasing;
using lottest::u8;
using testsupport::child;
using testsupport::click;
using testsupport::clickRow;

namespace {

// The number lottest::Lot has by default, so a card added without further settings is this one.
const QString kLot = QStringLiteral("K0001000000001-0");

class PurchasingFormsTest : public testsupport::AccountSetTest {
protected:
    // The registry is one object for the whole process, and registerPieceWeights leaves a lambda
    // in it that holds this fixture. It is emptied here, or a later test could call into a fixture
    // that is gone.
    void TearDown() override
    {
        shell::FormRegistry::instance().clear();
        AccountSetTest::TearDown();
    }
    ScriptedPrompt &shown() { return prompt->get(); }
    // Reads one column of a card straight from the table. A column name cannot be bound as a
    // parameter, so it is joined into the SQL; the card number is bound.
    QVariant lotCol(const char *name, const QString &n = kLot)
    {
        return conn().scalar(QStringLiteral("select ") + u8(name) + QStringLiteral(" from c_jh where 进货号=?"), {n});
    }
    // A received lot, and a clerk with the hidden 打印's right to print it.
    void receivedLotToPrint()
    {
        lottest::Lot lot;
        lot.received = 8.0;
        lottest::addLot(conn(), lot);
        signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8("1003/"));
    }
    // A stand-in piece-weight window that records the key it was opened with.
    QStringList piecesOpenedWith;
    void registerPieceWeights()
    {
        shell::FormRegistry::instance().add(
            QStringLiteral("rkd_jz"),
            [this](QWidget *) -> QWidget * {
                // Read as the window is being made, which shows whether the caller set the key
                // before opening it.
                piecesOpenedWith << shell::app().currentDocKey;
                auto *d = new QDialog;
                // Fires on the first turn of the dialog's own modal loop, so the dialog ends by
                // itself and the click that opened it returns. The key is cleared before that, so
                // a second opening records a number only if the caller sets it again.
                QTimer::singleShot(0, d, [d] {
                    shell::app().currentDocKey.clear();
                    d->accept();
                });
                return d;
            },
            shell::OpenMode::Modal);
    }
    // An unreadable or absent file gives empty bytes, which fail the comparison with the expected
    // request.
    QByteArray requestFile()
    {
        QFile f(output::print_request_file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(PurchasingFormsTest, RegisteredUnderTheirNamesAndModes)
{
    register_purchasing_forms();
    const struct {
        const char *name;
        shell::OpenMode mode;
    } forms[] = {{"c_rkd", shell::OpenMode::Modeless},   {"c_rkd_dy", shell::OpenMode::Modeless},
                 {"c_cgd_dy", shell::OpenMode::Modal},    {"qm_rkd_jg", shell::OpenMode::Modal},
                 {"qm_rkd", shell::OpenMode::Modeless},   {"b_ht_jh", shell::OpenMode::Modeless}};
    for (const auto &f : forms) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(shell::FormRegistry::instance().has(QString::fromLatin1(f.name)));
        EXPECT_EQ(shell::FormRegistry::instance().defaultMode(QString::fromLatin1(f.name)), f.mode);
    }
}

// The receipt by keys alone, sent to the focused widget: Tab to the pending
// lines, Enter picks one, Enter walks the receipt's boxes to 确认 and Enter
// there receives it.
TEST_F(PurchasingFormsTest, ReceiptIsKeyedInAndConfirmedByKeysAlone)
{
    // With 1002A/ the user may receive a card and open its piece weights; without it both buttons
    // refuse.
    signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8("1002A/"));
    registerPieceWeights();
    lottest::addLot(conn(), {});
    c_rkd w;
    w.show();
    QApplication::setActiveWindow(&w);
    // Qt reports a focus widget only while one of its windows is active, and the keys below are
    // sent to that widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto key = [&](int k) { QTest::keyClick(focused(), Qt::Key(k)); };
    auto *pending = child<platform::FlexGrid>(w, "M");
    ASSERT_EQ(focused(), child(w, "Text(3)"));
    // The limit turns a broken Tab order into a failed assertion instead of an endless loop.
    for (int i = 0; i < 20 && focused() != pending; ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(focused(), pending);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(child(w, "Text(4)")->text(), kLot);
    ASSERT_EQ(focused(), child(w, "Text(3)"));
    // What is typed into the current box, and the box Enter must lead to. The first text goes into
    // Text(3), where picking the line has put the focus; K1 goes into Combo(0), and Enter there
    // reaches the button.
    const struct {
        const char *typed;
        const char *next;
    } steps[] = {{"19.5", "Text(7)"}, {"4", "Text(6)"}, {"A-02", "Combo(1)"}, {"W", "Combo(0)"}, {"K1", "Command(0)"}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.next);
        for (const char *c = step.typed; *c; ++c)
            QTest::keyClick(focused(), *c);
        key(Qt::Key_Return);
        QWidget *next = w.findChild<QWidget *>(QString::fromLatin1(step.next));
        // An editable combo box gives the focus to the line edit inside it, so a focused
        // descendant counts as well.
        ASSERT_TRUE(focused() == next || next->isAncestorOf(focused()));
    }
    // The Enter that reached the button has written nothing yet; the next one, on the button,
    // receives the card.
    EXPECT_TRUE(lotCol("入库数量").isNull());
    key(Qt::Key_Return);
    EXPECT_EQ(shown().lastMessage(), u8("入库卡号 K0001000000001-0 已入库！"));
    EXPECT_DOUBLE_EQ(lotCol("入库数量").toDouble(), 19.5);
    EXPECT_DOUBLE_EQ(lotCol("入库件数").toDouble(), 4);
    EXPECT_EQ(lotCol("库位编号").toString(), u8("A-02"));
    EXPECT_EQ(lotCol("入库员").toString(), u8("W"));
    EXPECT_EQ(lotCol("仓库").toString(), u8("K1"));
    EXPECT_EQ(piecesOpenedWith, QStringList{kLot});
}

TEST_F(PurchasingFormsTest, ReceiptWindowReceivesAPickedLineAndWeighsIt)
{
    signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8("1002A/"));
    registerPieceWeights();
    lottest::addLot(conn(), {});
    conn().execute(QStringLiteral("insert into pc_fk (分库名称) values ('一号库')"));
    c_rkd w;
    EXPECT_EQ(w.windowTitle(), u8("入库单"));
    // Picking the row fills the boxes from the card; the boxes below are what the clerk adds.
    clickRow(w, 1);
    EXPECT_EQ(child(w, "Text(4)")->text(), kLot);
    EXPECT_EQ(child(w, "Text(5)")->text(), u8("华东钢厂"));
    EXPECT_EQ(child(w, "Text(2)")->text(), u8("20"));
    EXPECT_EQ(child(w, "Text(8)")->text(), u8("Φ20"));

    child(w, "Text(3)")->setText(QStringLiteral("19.5"));
    child<QComboBox>(w, "Combo(0)")->setCurrentText(u8("一号库"));
    child<QComboBox>(w, "Combo(1)")->setCurrentText(u8("王五"));
    click(w, "Command(0)");
    EXPECT_EQ(shown().lastMessage(), u8("入库卡号 K0001000000001-0 已入库！"));
    // Receiving sets the stock on hand too, not just the received quantity.
    EXPECT_DOUBLE_EQ(lotCol("当前库存").toDouble(), 19.5);
    EXPECT_EQ(piecesOpenedWith, QStringList{kLot});
    // The received line has left the pending list.
    EXPECT_EQ(child<platform::FlexGrid>(w, "M")->cols(), 2);

    // The card is received by now, but the window still holds its number, so the piece weights can
    // be opened for it again.
    click(w, "Command2");
    EXPECT_EQ(piecesOpenedWith, (QStringList{kLot, kLot}));
}

TEST_F(PurchasingFormsTest, ReceiptWindowGreetsTheUserAndEnterWalksTheBoxes)
{
    c_rkd w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(child<QLabel>(w, "Label2")->text(), u8("@ 当前用户是:  总公司的  张三"));
    EXPECT_EQ(QApplication::focusWidget(), child(w, "Text(3)"));
    // No text is entered on the way: Enter moves on from empty boxes as well, in the same order as
    // in the receipt keyed in above.
    const char *chain[] = {"Text(7)", "Text(6)", "Combo(1)", "Combo(0)", "Command(0)"};
    for (const char *next : chain) {
        SCOPED_TRACE(next);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QWidget *expected = w.findChild<QWidget *>(QString::fromLatin1(next));
        QWidget *focus = QApplication::focusWidget();
        // For the two combo boxes the focus sits on their inner line edit, whose parent is the
        // combo.
        EXPECT_TRUE(focus == expected || (focus && focus->parentWidget() == expected));
    }
    // Enter must not act as the window's own confirm or close key while it walks the boxes.
    EXPECT_TRUE(w.isVisible());
}

TEST_F(PurchasingFormsTest, ReceiptWindowRightsAndEmptyList)
{
    lottest::addLot(conn(), {});
    // The fixture's user is still signed in, without the rights these buttons ask for.
    c_rkd w;
    for (const char *button : {"Command(0)", "Command2", "Command1", "Command3", "Command4"}) {
        SCOPED_TRACE(button);
        // Cleared for each button, so the count below proves a single refusal, with no question
        // asked before it.
        shown().shown.clear();
        click(w, button);
        ASSERT_EQ(shown().shown.size(), 1);
        EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
        EXPECT_EQ(shown().shown.last().title, u8("系统提示！"));
    }

    signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8("1002A/1002B/1002D/"));
    // Command4 first asks yes or no and then for a search text, so both replies are queued before
    // the click. The text matches no card and empties the list.
    shown().expectAnswer(platform::Answer::Yes);
    shown().expectInput(QStringLiteral("nothing"));
    click(w, "Command4");
    EXPECT_EQ(child<platform::FlexGrid>(w, "M")->cols(), 2);
    // A click into the empty grid must not pick anything, which leaves no card to delete.
    clickRow(w, 1);
    EXPECT_TRUE(child(w, "Text(4)")->text().isEmpty());
    click(w, "Command3");
    EXPECT_EQ(shown().lastMessage(), u8("请先选择库单！"));
    // Quantity, store and keeper are filled in, so what stops the receipt is the missing card.
    child(w, "Text(3)")->setText(QStringLiteral("1"));
    child<QComboBox>(w, "Combo(0)")->setCurrentText(u8("一号库"));
    child<QComboBox>(w, "Combo(1)")->setCurrentText(u8("王五"));
    click(w, "Command(0)");
    EXPECT_EQ(shown().lastMessage(), u8("没有此进货卡！"));
}

TEST_F(PurchasingFormsTest, ReceiptWindowDeletesOnlyAfterYes)
{
    signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8("1002B/"));
    lottest::addLot(conn(), {});
    c_rkd w;
    // Making the row current is enough for the deletion; the boxes need not be filled by a click.
    child<platform::FlexGrid>(w, "M")->setCurrentCell(1, 1);
    shown().expectAnswer(platform::Answer::No);
    click(w, "Command3");
    // After No, the question is still the last message: nothing is said and the card stays.
    EXPECT_EQ(shown().lastMessage(), u8("系统将删除K0001000000001-0,如果此库单已发生销售请不要删除！是否要继续?"));
    EXPECT_EQ(count(QStringLiteral("select * from c_jh")), 1);
    // No answer is queued for this second question, and the prompt's default lets the deletion go
    // on.
    click(w, "Command3");
    EXPECT_EQ(shown().lastMessage(), u8("删除完成"));
    EXPECT_EQ(count(QStringLiteral("select * from c_jh")), 0);
}

TEST_F(PurchasingFormsTest, ReceiptPrintFormHandsOffMarksAndWeighs)
{
    lottest::Lot lot;
    lot.received = 8.0;
    lottest::addLot(conn(), lot);
    // Two pieces for the weight text that Command4 writes further down.
    conn().execute(QStringLiteral("insert into jzb (入库单号, 件号, 件重) values (?, 'a', 2.5), (?, 'b', 2.48)"),
                   {kLot, kLot});
    c_rkd_dy w;
    EXPECT_EQ(w.windowTitle(), u8("入库单打印"));
    auto *list = child<QListWidget>(w, "rkd");
    ASSERT_EQ(list->count(), 1);
    // Asked relative to the window, because the window itself is not shown in this test and a
    // plain isVisible() would be false for both buttons.
    EXPECT_TRUE(child<QPushButton>(w, "Command2")->isVisibleTo(&w));
    EXPECT_FALSE(child<QPushButton>(w, "Command1")->isVisibleTo(&w));

    click(w, "Command3");
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    // The right is checked before the selection: the same click was refused above and now gets as
    // far as asking for a number.
    signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8("1003A/"));
    click(w, "Command3");
    EXPECT_EQ(shown().lastMessage(), u8("请选择单号！"));

    list->setCurrentRow(0);
    EXPECT_EQ(child(w, "Text")->text(), kLot);
    click(w, "Command3");  // no print program here: the files are written, then the failure is told
    // The whole file is compared, CRLF line ends included. The key is the one print_document_key
    // gives for a receipt, and the department and clerk come from the sign-in.
    EXPECT_EQ(requestFile(), QByteArray("[jfn]\r\nRKDH=K0001000000001-0\r\nDW=总公司\r\nWW=vq\r\nRY=张三\r\n"));
    EXPECT_EQ(shown().lastMessage(), u8("请和系统管理员联系！"));

    // Command4 writes the joined weights into the card, "/2.5/2.48" for its two pieces.
    click(w, "Command4");
    EXPECT_EQ(lotCol("件重").toString(), QStringLiteral("/2.5/2.48"));

    // Command2 sends nothing to print: it sets the flag the clerk confirms, and the card leaves
    // the list.
    click(w, "Command2");
    EXPECT_EQ(shown().lastMessage(), u8("你的入库单已打印完成，请确认！"));
    EXPECT_EQ(lotCol("打印").toInt(), 1);
    EXPECT_EQ(list->count(), 0);
}

TEST_F(PurchasingFormsTest, TheHiddenPrintButtonMarksOnlyWhatItPrinted)
{
    // The click further down really prints, so on a machine with a printer of its own the test is
    // skipped.
    if (!testsupport::prints_to_stand_in())
        GTEST_SKIP() << "a printer is installed";
    lottest::Lot lot;
    lot.received = 8.0;
    lottest::addLot(conn(), lot);
    c_rkd_dy w;
    click(w, "Command1");
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8("1003/"));
    // A number that belongs to no card is answered like an empty selection.
    child(w, "Text")->setText(QStringLiteral("K9"));
    click(w, "Command1");
    EXPECT_EQ(shown().lastMessage(), u8("请选择调单！"));

    child(w, "Text")->setText(kLot);
    shown().expectInput(QStringLiteral("3")); // no such layout: nothing printed, nothing marked
    click(w, "Command1");
    EXPECT_EQ(lotCol("打印").toInt(), 0);
    // The prompt asks for the number of a layout. 1 exists, so this time the job goes out and the
    // card is marked and leaves the list.
    shown().expectInput(QStringLiteral("1"));
    click(w, "Command1");
    EXPECT_EQ(shown().lastMessage(), u8("你的入库单一打印完成，请确认！"));
    EXPECT_EQ(lotCol("打印").toInt(), 1);
    EXPECT_EQ(child<QListWidget>(w, "rkd")->count(), 0);
}

// On a print queue: the card is marked once its job has printed, and only
// then; a job its queue holds, or its printer is still printing, is told
// so, the card left unmarked.
TEST_F(PurchasingFormsTest, TheHiddenPrintButtonMarksTheCardOnlyOnceItsJobPrinted)
{
    testsupport::PrintServer server;
    REQUIRE_PRINT_SERVER(server);
    // Wide enough for the print server of a busy machine to end the job that prints.
    testsupport::set_print_answer_ms(4000);
    // The next test leaves this setting alone, because it is about a job that prints after the
    // clerk has had his answer.
    testsupport::set_print_setting("late_follow_ms", 0);
    // One queue for each way a job can end; the cases below go through them by name.
    ASSERT_TRUE(server.addQueuesOfEachEnd());
    receivedLotToPrint();
    c_rkd_dy w;
    child(w, "Text")->setText(kLot);
    // All four cases print the same card. Office comes last because it marks the card and takes it
    // off the list, while the three before it expect to find it there still.
    const struct {
        const char *queue;
        bool marked;
        QStringList said;
    } cases[] = {
        {"Held", false, {u8("任务在队列中等待，还没有打印"), u8("这张入库单没有标记为已打印。")}},
        {"Closed", false, {u8("打印机“Closed”现在拒绝接受打印任务")}},
        {"Busy", false, {u8("打印机还在打印，没有等到打印完"), u8("这张入库单没有标记为已打印。")}},
        {"Office", true, {u8("你的入库单一打印完成，请确认！")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.queue);
        printing::set_chosen_printer(QString::fromLatin1(c.queue));
        testsupport::follow_to_its_end(c.marked);
        // Cleared so that the messages read below belong to this queue alone.
        shown().shown.clear();
        shown().expectInput(QStringLiteral("1"));
        click(w, "Command1");
        const QStringList told = shown().messagesFrom();
        for (const QString &words : c.said)
            EXPECT_TRUE(told.join(QLatin1Char('|')).contains(words)) << told.join(QLatin1Char('|')).toStdString();
        // The success message and the mark must agree: a case that leaves the card unmarked must
        // not announce a finished print either.
        EXPECT_EQ(told.contains(u8("你的入库单一打印完成，请确认！")), c.marked);
        EXPECT_EQ(lotCol("打印").toInt(), c.marked ? 1 : 0);
        EXPECT_EQ(child<QListWidget>(w, "rkd")->count(), c.marked ? 0 : 1);
    }
    // Held and Busy did take a job although the card stayed unmarked, while the queue that refuses
    // jobs has none. An unmarked card therefore does not prove that nothing was sent.
    EXPECT_EQ(server.jobs(QStringLiteral("Held")).size(), 1);
    EXPECT_EQ(server.jobs(QStringLiteral("Busy")).size(), 1);
    EXPECT_TRUE(server.jobs(QStringLiteral("Closed")).isEmpty());
    ASSERT_TRUE(server.allEnded(QStringLiteral("Office")));
    EXPECT_EQ(server.jobs(QStringLiteral("Office")).value(0).state, QStringLiteral("completed"));
}

// A card whose job its queue holds is told so and left unmarked; the job
// released after the clerk moved on prints, and the card is marked then,
// told once.
TEST_F(PurchasingFormsTest, TheHiddenPrintButtonMarksTheCardWhenItsHeldJobPrintsLater)
{
    testsupport::PrintServer server;
    REQUIRE_PRINT_SERVER(server);
    // The held job cannot finish by itself, so the clerk's answer need not wait long for it.
    testsupport::set_print_answer_ms(1500);
    ASSERT_TRUE(server.addQueue(QStringLiteral("Held"), testsupport::PrintServer::Trouble::Holding));
    receivedLotToPrint();
    c_rkd_dy w;
    child(w, "Text")->setText(kLot);
    // Chosen before the click, because the click is what sends the job to this queue.
    printing::set_chosen_printer(QStringLiteral("Held"));
    shown().shown.clear();
    shown().expectInput(QStringLiteral("1"));
    click(w, "Command1");
    const QString told = shown().messagesFrom().join(QLatin1Char('|'));
    EXPECT_TRUE(told.contains(u8("任务在队列中等待，还没有打印")) && told.contains(u8("这张入库单没有标记为已打印。")))
        << told.toStdString();
    // First half of the rule: held means unmarked. The second half starts with the release below.
    EXPECT_EQ(lotCol("打印").toInt(), 0);
    const auto jobs = server.jobs(QStringLiteral("Held"));
    ASSERT_EQ(jobs.size(), 1);
    // The messages up to here are about the held job; whatever follows this position was caused by
    // the release.
    const qsizetype seen = shown().shown.size();
    ASSERT_TRUE(server.release(jobs.first().id));
    QElapsedTimer waited;
    waited.start();
    // The late news arrives through the event loop, so the test has to keep it turning. It goes on
    // as soon as one message comes, and after a minute without one it gives up and fails below.
    while (shown().shown.size() == seen && waited.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // Nothing more comes of it.
    const qint64 toldAfter = waited.elapsed();
    // Another second and a half of turning, so that a second message would show up and break the
    // count of one.
    while (waited.elapsed() < toldAfter + 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const QStringList later = shown().messagesFrom(seen);
    ASSERT_EQ(later.size(), 1) << later.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(later.first().contains(u8("刚才的打印“进货单 %1”").arg(kLot))) << later.first().toStdString();
    EXPECT_TRUE(later.first().contains(u8("这次已经在打印机“Held”上打印出来了"))) << later.first().toStdString();
    // The earlier answer said the card was not marked. Repeating that now would contradict the
    // flag checked next.
    EXPECT_FALSE(later.first().contains(u8("没有标记为已打印"))) << later.first().toStdString();
    EXPECT_EQ(lotCol("打印").toInt(), 1);
    EXPECT_EQ(server.stateOf(jobs.first().id), QStringLiteral("completed"));
}

TEST_F(PurchasingFormsTest, OrderPrintFormNeedsNoRight)
{
    lottest::addLot(conn(), {});
    // There is no sign-in here: the fixture's user, whom the receipt print form refuses, may print
    // an order.
    c_cgd_dy w;
    EXPECT_EQ(w.windowTitle(), u8("采购单打印"));
    // The order form does not offer the button that marks a receipt as printed.
    EXPECT_FALSE(child<QPushButton>(w, "Command2")->isVisibleTo(&w));
    child<QListWidget>(w, "rkd")->setCurrentRow(0);
    click(w, "Command3");
    // The same request as for a receipt, apart from the key, which is spelled cgDH.
    EXPECT_EQ(requestFile(), QByteArray("[jfn]\r\ncgDH=K0001000000001-0\r\nDW=总公司\r\nWW=vq\r\nRY=张三\r\n"));
}

TEST_F(PurchasingFormsTest, PriceWindowSearchesPicksAndVerifies)
{
    lottest::Lot lot;
    lot.received = 20.0;
    lottest::addLot(conn(), lot);
    lottest::addSale(conn(), kLot, 1, 5.0);
    qm_rkd_jg w;
    EXPECT_EQ(w.windowTitle(), u8("入库价格核实"));
    click(w, "x_save");
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));

    signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8("1003A/"));
    // With the right in place the next check speaks: no card has been picked yet.
    click(w, "x_save");
    EXPECT_EQ(shown().lastMessage(), u8("没有卡可以做价格！"));
    click(w, "x_cx");
    auto *grid = child<platform::FlexGrid>(w, "M");
    ASSERT_EQ(grid->rows(), 2);
    // Row 0 holds the headings; Enter on row 1 takes the card into the boxes.
    grid->setCurrentCell(1, 1);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(child(w, "Text(0)")->text(), kLot);
    EXPECT_EQ(child(w, "Text(10)")->text(), u8("10"));
    // The price to verify starts out as the card's present price, 10.
    EXPECT_EQ(child(w, "Text(2)")->text(), u8("10"));
    // The new price goes through to the receipt and to what has been sold: 20 received at 12 make
    // 240, and the 5 sold cost 60.
    child(w, "Text(2)")->setText(QStringLiteral("12"));
    click(w, "x_save");
    EXPECT_EQ(shown().lastMessage(), u8("核实价格已完成!"));
    EXPECT_DOUBLE_EQ(lotCol("入库金额").toDouble(), 240.0);
    EXPECT_DOUBLE_EQ(conn().scalar(QStringLiteral("select 成本金额 from c_xs")).toDouble(), 60.0);
    EXPECT_TRUE(child(w, "Text(0)")->text().isEmpty());
    // The boxes are cleared, but the card is back in the grid, because the window repeats the
    // search after saving.
    EXPECT_EQ(grid->rows(), 2);  // searched again
}

// The long part of these windows runs on a worker with a connection of its
// own; what it did is shown afterwards on the window's thread.
TEST_F(PurchasingFormsTest, AFailedPriceVerificationKeepsThePriceAndSaysSoAfterwards)
{
    lottest::Lot lot;
    lot.received = 20.0;
    lottest::addLot(conn(), lot);
    // A cost of 1.0 that differs from both the old price 10 and the new 50, so a re-costing that
    // was left half done would be visible in this sale.
    lottest::addSale(conn(), kLot, 1, 5.0, QVariant(), 1.0);
    lottest::addSale(conn(), kLot, 2, QVariant(), QVariant(), 1.0); // no quantity: the re-costing fails
    signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8("1003A/"));
    qm_rkd_jg w;
    child(w, "Text(0)")->setText(kLot);
    child(w, "Text(2)")->setText(QStringLiteral("50"));
    shown().shown.clear();
    click(w, "x_save");

    // The second sale stops the work, and then neither the card's price nor the first sale may
    // keep a new value: they change together or not at all.
    EXPECT_DOUBLE_EQ(lotCol("估计进价").toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(conn().scalar(QStringLiteral("select 成本价 from c_xs where 分录id=1")).toDouble(), 1.0);
    // One message, and not the success text; its wording is left open.
    ASSERT_EQ(shown().shown.size(), 1);
    EXPECT_FALSE(shown().lastMessage().isEmpty());
    EXPECT_NE(shown().lastMessage(), u8("核实价格已完成!"));
    EXPECT_EQ(child(w, "Text(0)")->text(), kLot); // a failure clears nothing
    // A transaction left open would hold back the changes of whatever uses this connection next.
    EXPECT_FALSE(conn().inTransaction());
    // The load_ts window must not stay on the screen after the failure. It is looked for by object
    // name among the top-level windows, since the price window offers no pointer to it here.
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->objectName() == QStringLiteral("load_ts") && top->isVisible());
}

TEST_F(PurchasingFormsTest, PieceWeightsStopAtAFailedCardAndSayWhichAfterwards)
{
    const QString second = QStringLiteral("K0001000000002-0");
    for (const QString &n : {kLot, second}) {
        lottest::Lot lot;
        lot.number = n;
        lot.received = 8.0;
        lottest::addLot(conn(), lot);
        conn().execute(QStringLiteral("insert into jzb (入库单号, 件号, 件重) values (?, 'a', 2.5)"), {n});
    }
    c_rkd_dy w;
    auto *list = child<QListWidget>(w, "rkd");
    ASSERT_EQ(list->count(), 2);
    // The numbers are taken from the list, so the refused card is the second one worked on,
    // whatever order the list has.
    const QString first = list->item(0)->text(), failing = list->item(1)->text();
    // The database refuses updates of this one card and lets the others through, so the run fails
    // in the middle.
    refuse(QStringLiteral("before update"), QStringLiteral("c_jh"), QStringLiteral("磁盘已满"),
           QStringLiteral("new.进货号 = '") + failing + QStringLiteral("'"));
    shown().shown.clear();
    click(w, "Command4");

    // Each card is its own write: the one before stays, the failing one is as it was.
    EXPECT_EQ(lotCol("件重", first).toString(), QStringLiteral("/2.5"));
    EXPECT_TRUE(lotCol("件重", failing).toString().isEmpty());
    ASSERT_EQ(shown().shown.size(), 1);
    // The server's words go to the log; the box holds the program's.
    EXPECT_FALSE(shown().lastMessage().contains(u8("磁盘已满"))) << shown().lastMessage().toStdString();
    EXPECT_FALSE(shown().lastMessage().isEmpty());
    // The number box names the card the run stopped at, which tells the clerk where to look.
    EXPECT_EQ(child(w, "Text")->text(), failing);
    EXPECT_TRUE(list->isVisibleTo(&w));
    EXPECT_FALSE(conn().inTransaction());

    // With the refusal lifted, the same button runs over the list again; the card stored before
    // keeps the same text, and no further message appears.
    allow(QStringLiteral("c_jh"));
    click(w, "Command4");
    EXPECT_EQ(lotCol("件重", failing).toString(), QStringLiteral("/2.5"));
    EXPECT_EQ(child(w, "Text")->text(), list->item(1)->text()); // the last listed number
    EXPECT_EQ(shown().shown.size(), 1);
}

TEST_F(PurchasingFormsTest, StockCardViewShowsTheNoteAndTotals)
{
    lottest::Lot lot;
    lot.received = 19.5;
    lottest::addLot(conn(), lot);
    lottest::addSale(conn(), kLot, 1, 5.0);
    lottest::addSale(conn(), kLot, 2, 4.0, 3.5, 10.0);
    // The blank behind the number is deliberate: the window must show and look up the card without
    // it.
    shell::app().currentDocKey = kLot + QStringLiteral(" ");
    {
        qm_rkd w;
        EXPECT_EQ(child(w, "Text1(9)")->text(), kLot);
        EXPECT_EQ(child(w, "Text1(0)")->text(), u8("华东钢厂"));
        EXPECT_EQ(child(w, "Text1(7)")->text(), u8("理换、折斤、抄码、实点"));
        auto *card = child<platform::FlexGrid>(w, "M");
        // A heading row, the card's single line and the totals row.
        ASSERT_EQ(card->rows(), 3);
        EXPECT_EQ(card->textMatrix(2, 1), u8("合计:"));
        EXPECT_EQ(card->textMatrix(2, 4), u8("19.5"));
        EXPECT_EQ(card->textMatrix(2, 5), u8("10"));
        auto *sales = child<platform::FlexGrid>(w, "M1");
        // A heading row, the two sales and the totals row. The totals are 5 + 4 = 9 allotted and
        // 3.5 delivered, the first sale having no delivered quantity and adding nothing.
        ASSERT_EQ(sales->rows(), 4);
        EXPECT_EQ(sales->textMatrix(3, 4), u8("9"));
        EXPECT_EQ(sales->textMatrix(3, 5), u8("3.5"));
        EXPECT_EQ(sales->textMatrix(3, 6), u8("20"));
    }
    // The shared key must be empty once the window is done with it, or the next window would open
    // on this card.
    EXPECT_TRUE(shell::app().currentDocKey.isEmpty());

    shell::app().currentDocKey = QStringLiteral("K0001999999999-0");
    // For a number without a card the window still opens, with empty boxes and no totals row in
    // either grid.
    qm_rkd empty;
    EXPECT_TRUE(child(empty, "Text1(0)")->text().isEmpty());
    EXPECT_EQ(child<platform::FlexGrid>(empty, "M")->rows(), 2);
    EXPECT_EQ(child<platform::FlexGrid>(empty, "M1")->cols(), 2);
    EXPECT_EQ(child<platform::FlexGrid>(empty, "M1")->rows(), 1);
}

TEST_F(PurchasingFormsTest, ContractSheetComputesLinesAndTotals)
{
    b_ht_jh w;
    w.show();
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(w.windowTitle(), u8("进货合同"));
    EXPECT_EQ(child(w, "Text(4)")->text(), u8("符合国家标准或生产厂家企业标准。"));
    EXPECT_EQ(child(w, "pz(2)")->text(), u8("张三"));
    auto *totals = child<QTableWidget>(w, "M1");
    // The unformatted zero of a fresh sheet; a computed total carries three decimals.
    EXPECT_EQ(totals->item(0, 2)->text(), u8("￥ 0"));

    auto *grid = child<platform::FlexGrid>(w, "M");
    auto *editor = child(w, "Text1");
    // Goes the clerk's way into a cell: Enter on the grid brings up the editor for the current
    // cell, and Enter in the editor writes the text back and triggers the sums.
    const auto enterCell = [&](int row, int col, const QString &text) {
        grid->setCurrentCell(row, col);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
    };
    enterCell(4, 6, QStringLiteral("2.5"));
    enterCell(4, 8, QStringLiteral("402.12"));
    // Quantity times price fills the amount, 2.5 × 402.12 = 1005.3, as soon as the price is
    // entered.
    EXPECT_EQ(grid->textMatrix(4, 9), u8("1005.3"));
    // The capitals are not there yet; they come when the amount cell itself is entered.
    EXPECT_EQ(totals->item(0, 1)->text(), u8("合计"));
    // Confirms the computed amount unchanged. That completes the line: the totals are spelled out,
    // and a new row numbered 5 is added below.
    enterCell(4, 9, grid->textMatrix(4, 9));
    EXPECT_EQ(grid->rows(), 6);
    EXPECT_EQ(grid->textMatrix(5, 0), u8("5"));
    EXPECT_EQ(totals->item(0, 1)->text(), u8("合计 : ￥ 壹仟零伍元叁角整"));
    EXPECT_EQ(totals->item(0, 2)->text(), u8("￥ 2.500"));
    EXPECT_EQ(totals->item(0, 3)->text(), u8("￥ 1,005.300"));
    // Row 2 is not the last one, so completing it must not add another row.
    enterCell(2, 9, QStringLiteral("1"));
    EXPECT_EQ(grid->rows(), 6);
}

// The clause boxes the sheet gives several lines wrap their clause and show
// it whole at their designed size, and take it again when the sheet is
// active again; Enter adds no line break.
TEST_F(PurchasingFormsTest, ContractSheetWrapsTheClausesItGivesSeveralLines)
{
    b_ht_jh w;
    // Exists only to take the activation away from the sheet, so that the sheet can be activated a
    // second time.
    QWidget other;
    const auto activate = [](QWidget &window) {
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    };
    activate(w);
    const struct {
        const char *box, *clause;
    } clauses[] = {
        {"Text(9)", "协议解决,协商不成，任何方可以向合同签订地法院提出诉讼。"},
        {"Text(10)", "本合同一时式两份，双方签字（盖章）后生效，传真件有效。"},
    };
    for (const auto &c : clauses) {
        SCOPED_TRACE(c.box);
        // A lookup by this type also pins down that the box is a wrapping one rather than a plain
        // line edit.
        auto *box = child<shell::kit::WrapText>(w, c.box);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), u8(c.clause));
        EXPECT_GT(box->document()->documentLayout()->documentSize().height(), 1) << "one line: it does not wrap";
        // Nothing to scroll sideways, so long words and punctuation are broken within the width of
        // the box as well.
        EXPECT_EQ(box->horizontalScrollBar()->maximum(), 0);
        // The whole clause at the sheet's size: no line a scroll away, no tooltip needed.
        EXPECT_EQ(box->verticalScrollBar()->maximum(), 0);
        EXPECT_TRUE(box->toolTip().isEmpty()) << box->toolTip().toStdString();
        box->setFocus();
        // Different text, so that the clause found after the next activation was put there again
        // and is not just left over.
        box->setText(u8("另行约定"));
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(box->text(), u8("另行约定"));
        EXPECT_TRUE(w.isVisible());
    }
    // The second activation replaces the typed text with the clause, so an entry here does not
    // survive leaving the sheet and coming back.
    activate(other);
    activate(w);
    for (const auto &c : clauses)
        EXPECT_EQ(child<shell::kit::WrapText>(w, c.box)->text(), u8(c.clause)) << c.box;
}

} // namespace

namespace {

// A stand-in print program: it marks "started", runs until "stop" appears
// (a minute at most, so a broken test cannot hang) and marks "ended".
const char *const kWaitingPrintProgram = R"sh(#!/bin/sh
d="$(dirname "$0")"
touch "$d/started"
i=0
while [ ! -e "$d/stop" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done
touch "$d/ended"
)sh";

} // namespace

// The windows outlive the print program: with the order's print program
// open (保存 → 打印 → 显示打印), the clerk closes the print form and the
// order, opens a new order with F2 and types into it; when the print
// program ends the new order stays with what was typed, and the closed
// order is never shown again for the new use.
TEST_F(PurchasingFormsTest, AnOrderOpenedWhileThePrintProgramRunsOutlivesIt)
{
    register_purchasing_forms();
    signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8("2001/"));
    const QString printDir = QFileInfo(output::print_program_path()).path();
    ASSERT_TRUE(QDir().mkpath(printDir));
    {
        // The script is closed before it is made executable and run, since a file still open for
        // writing may be refused execution.
        QFile program(output::print_program_path());
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write(kWaitingPrintProgram);
        program.close();
        ASSERT_TRUE(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // Files in the print directory are the signals between the test and the program: started and
    // ended come from it, stop goes to it.
    const auto mark = [&](const char *name) { return QFile::exists(printDir + QLatin1Char('/') + QLatin1String(name)); };
    shell::FormRegistry &forms = shell::FormRegistry::instance();

    shell::create_settings_key();
    platform::reg_save_setting(platform::HKEY_CURRENT_USER, shell::settings_subkey(), QStringLiteral("xver"),
                               QStringLiteral("B"), platform::REG_SZ);
    shell::frmmain main;
    main.load();
    main.show();
    main.activate();

    // The steps advance in this order, one look at a time. The menu action, Command4 and Command3
    // each wait inside their own call, so the later steps run nested within those waits, and the
    // calls return after the windows and the program have ended.
    enum Step { OpenPrintForm, StartPrint, CloseBoth, OpenNewOrder, TypeIntoIt, EndPrintProgram, Look, Done };
    Step step = OpenPrintForm;
    // The windows may be deleted when they close; these pointers then turn null instead of
    // dangling, which the checks below rely on.
    QPointer<QWidget> first, printForm, second;
    bool firstShownAgain = false, secondStayed = false;
    QString kept;
    int waited = 0;
    // Each step runs from the loop that is turning at that moment: the
    // windows' own dialog loops and the wait for the print program. The next
    // look is set before a step that runs a loop of its own.
    std::function<void()> look;
    int looks = 0;
    look = [&] {
        if (step == Done)
            return;
        QTimer::singleShot(20, &main, look);
        // 1500 looks at 20 ms apart are at least half a minute.
        if (++looks > 1500) { // a broken run ends rather than hangs
            ADD_FAILURE() << "stuck at step " << step;
            step = Done;
            // Creating the stop file ends the print program too. Without it the wait inside
            // Command3 would go on although the windows are closed.
            QFile(printDir + QStringLiteral("/stop")).open(QIODevice::WriteOnly);
            for (QWidget *w : {second.data(), printForm.data(), first.data()})
                if (w)
                    w->close();
            return;
        }
        switch (step) {
        case OpenPrintForm:
            // Null until the order window has opened; the step is then simply tried again at the
            // next look.
            first = forms.openInstance(QStringLiteral("c_cgd"));
            if (!first)
                return;
            // Advanced before the click, because the click does not return while the print form is
            // open. A look from inside that loop would otherwise press the button once more.
            step = StartPrint;
            click(*first, "Command4"); // 打印: the order print form, modal
            return;
        case StartPrint:
            printForm = forms.openInstance(QStringLiteral("c_cgd_dy"));
            if (!printForm)
                return;
            step = CloseBoth;
            child(*printForm, "Text")->setText(kLot);
            click(*printForm, "Command3"); // 显示打印: waits for the print program
            return;
        case CloseBoth:
            // The windows may be closed only once the program is really running, or the test would
            // not cover the case it is about.
            if (!mark("started"))
                return;
            // The print form goes first, as it is modal above the order.
            printForm->close();
            first->close();
            step = OpenNewOrder;
            return;
        case OpenNewOrder:
            // Set before F2 is pressed, for the new order runs a loop of its own inside that key
            // press.
            step = TypeIntoIt;
            // The main window is the active one again, the others closed.
            QApplication::setActiveWindow(&main);
            QTest::keyClick(&main, Qt::Key_F2);
            return;
        case TypeIntoIt:
            second = forms.openInstance(QStringLiteral("c_cgd"));
            if (!second)
                return;
            // Remembers both ways the old window could come back: as the very same object handed
            // out for the new order, or as a visible window beside it.
            firstShownAgain = second == first || (first && first->isVisible());
            QTest::keyClicks(child(*second, "Text(21)"), QStringLiteral("rush 20t"));
            step = EndPrintProgram;
            return;
        case EndPrintProgram: {
            // Opening the file for writing creates it, and the script watches for nothing more
            // than its existence.
            QFile stop(printDir + QStringLiteral("/stop"));
            stop.open(QIODevice::WriteOnly);
            step = Look;
            return;
        }
        case Look:
            // Some turns after the print program has ended.
            if (!mark("ended") || ++waited < 20)
                return;
            secondStayed = second && second->isVisible();
            // Read before the window is closed below, as its boxes may be gone afterwards.
            kept = second ? child(*second, "Text(21)")->text() : QString();
            // Done comes before the close, so that looks still waiting do nothing while the nested
            // loops unwind back to the menu action.
            step = Done;
            if (second)
                second->close();
            return;
        case Done:
            return;
        }
    };
    // Queued before the menu action, which returns only when the modal order has closed; a look
    // started after it would come too late.
    QTimer::singleShot(20, &main, look);
    main.menuAction(QStringLiteral("xcgd"))->trigger(); // F2's item: the first order, modal

    // Anything but Done means that the loops ended before the steps were through, and the results
    // below would say nothing.
    EXPECT_EQ(step, Done);
    EXPECT_FALSE(firstShownAgain) << "the closed order was shown again for the new one";
    EXPECT_TRUE(secondStayed) << "the new order went when the print program ended";
    EXPECT_EQ(kept, QStringLiteral("rush 20t"));
    // Neither form may stay registered as open, including the two whose calls were still running
    // when they were closed.
    EXPECT_EQ(forms.openInstance(QStringLiteral("c_cgd")), nullptr);
    EXPECT_EQ(forms.openInstance(QStringLiteral("c_cgd_dy")), nullptr);
    // The print program ended normally, so nobody is told anything, even though its form had gone.
    EXPECT_TRUE(shown().shown.isEmpty()) << shown().lastMessage().toStdString();
}
