// The print window: the opening from the hand-off, the layout buttons,
// search, preview and print.
#include "output/handoff.h"
#include "db/upgrade/schema.h"
#include "platform/datasource.h"
#include "printprogram/preview.h"
#include "printprogram/reportcontrol.h"
#include "printprogram/session.h"
#include "printprogram/w_main.h"
#include "printprogram_support.h"
#include "purchasing/documentprint.h"
#include "shell/sets/accountset.h"
#include "shell/startup.h"
#include "support/account_set_fixture.h"
#include "support/foreign_files.h"
#include "support/print/printfates.h"
#include "support/print/printserver.h"
#include "printing/printer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace docjet;

namespace {

// Drives the print window from the outside: a test writes the hand-off lines, creates w_main,
// calls open() and then looks at the marked button, the loaded layout, the number box and the
// report. Later steps click the window's own buttons and read back the rows, the preview sheets,
// or the PDF or print job that results. The session is shared by the whole process, so the fixture
// resets it around each test, and loops that open several windows reset it per case. Messages go
// to a scripted prompt, whose list of shown boxes tells whether the window spoke.
const QString kNumber = QStringLiteral("JH0001000000001-0");

// Gives each test an account set holding one purchase line under kNumber, plus short ways to reach
// the window's children. Those helpers look children up by object name and mostly use the result
// unchecked, so renaming a widget crashes the tests instead of failing an expectation.
class WMainTest : public testsupport::AccountSetTest {
protected:
    // The base class goes first because conn() belongs to its account set; the purchase line can
    // only be inserted once that exists.
    void SetUp() override
    {
        AccountSetTest::SetUp();
        session().reset();
        printtest::insert_purchase_line(conn(), kNumber);
    }
    // Undoes SetUp in reverse: the session, which has a connection of its own, is reset before the
    // base class takes the account set down.
    void TearDown() override
    {
        session().reset();
        AccountSetTest::TearDown();
    }

    ScriptedPrompt &dialogs() { return prompt->get(); }
    QRadioButton *radio(w_main &w, const char *name) { return w.findChild<QRadioButton *>(QString::fromLatin1(name)); }
    // Returns the object name of the first checked radio button, or an empty string when none is
    // marked, which several tests expect.
    QString marked(w_main &w)
    {
        for (auto *b : w.findChildren<QRadioButton *>())
            if (b->isChecked())
                return b->objectName();
        return {};
    }
    QString numberBox(w_main &w) { return w.findChild<QLineEdit *>(QStringLiteral("s_tj"))->text(); }
    Report *report(w_main &w) { return w.reportControl()->report(); }
    // Looks for QAbstractButton so that layout radio buttons and push buttons go through the same
    // call. In Qt, click() on a disabled button does nothing.
    void click(w_main &w, const char *name) { w.findChild<QAbstractButton *>(QString::fromLatin1(name))->click(); }

    // The lines of a complete hand-off: the key selects the kind of document, DW is the
    // organisation put before the heading, WW the data source and RY the name on the maker line.
    static platform::IniLines request(const QString &key, const QString &number)
    {
        return {{key, number},
                {QStringLiteral("DW"), QStringLiteral("总公司")},
                {QStringLiteral("WW"), QStringLiteral("vq")},
                {QStringLiteral("RY"), QStringLiteral("张三")}};
    }
};

TEST_F(WMainTest, OpensTheRequestedDocumentWithHeadingAndMakerLine)
{
    // The maker line sits in a different text object in each layout: t_12 in dw_cg, t_7 in dw_rk.
    // With DW and RY left out, the word None appears in their places. A number of only eight
    // characters leaves the default layout without rows and its maker line still at the
    // placeholder text.
    const struct {
        const char *name;
        platform::IniLines lines;
        const char *radio, *layout, *heading, *maker, *makerText;
        int rows;
    } cases[] = {
        {"purchase order", request(QStringLiteral("cgDH"), kNumber), "rb_cg", "dw_cg", "总公司【采购单】", "t_12",
         "制单人：张三", 1},
        {"receipt", request(QStringLiteral("RKDH"), kNumber), "rb_rk", "dw_rk", "总公司【入库单】", "t_7", "制单人：张三", 1},
        {"receipt without DW and RY",
         {{QStringLiteral("RKDH"), kNumber}, {QStringLiteral("WW"), QStringLiteral("vq")}}, "rb_rk", "dw_rk",
         "None【入库单】", "t_7", "制单人：None", 1},
        {"eight characters: as if nothing was asked", request(QStringLiteral("RKDH"), QStringLiteral("JH000001")), "",
         "dw_cg", "本公司【采购单】", "t_12", "text", 0},
    };
    for (const auto &c : cases) {
        // Without the reset, the organisation and connection of the previous case would still be
        // there when the next window opens.
        session().reset();
        printtest::write_handoff(c.lines);
        w_main w;
        w.open();
        // An opening that works shows no box at all; the last message is printed on failure
        // because it usually names the cause.
        EXPECT_TRUE(dialogs().shown.isEmpty()) << c.name << ": " << dialogs().lastMessage().toStdString();
        EXPECT_EQ(marked(w), QString::fromLatin1(c.radio)) << c.name;
        EXPECT_EQ(w.reportControl()->dataObject(), QString::fromLatin1(c.layout)) << c.name;
        ASSERT_NE(report(w), nullptr) << c.name;
        EXPECT_EQ(report(w)->objectText(QStringLiteral("t_1")), QString::fromUtf8(c.heading)) << c.name;
        EXPECT_EQ(report(w)->objectText(QString::fromLatin1(c.maker)), QString::fromUtf8(c.makerText)) << c.name;
        EXPECT_EQ(report(w)->rowCount(), c.rows) << c.name;
        // The case that retrieves nothing is left out here, as its number is not taken into the
        // box.
        if (c.rows) {
            EXPECT_EQ(numberBox(w), kNumber) << c.name;
            EXPECT_EQ(report(w)->layout().object(QStringLiteral("t_1"))->align, Align::Center) << c.name;
        }
    }
}

TEST_F(WMainTest, LastPresentKeyDecidesAndHiddenButtonsAreMarkedOnlyByTheOpening)
{
    // Only kNumber has a row in the account set, so these cases check the button, layout and
    // number, not the row count. In the first one both RKDH and XSDH are present, and the later
    // XSDH wins.
    const struct {
        const char *name;
        platform::IniLines lines;
        const char *radio, *layout, *number;
    } cases[] = {
        {"receipt and delivery note", {{QStringLiteral("RKDH"), kNumber}, {QStringLiteral("XSDH"), QStringLiteral("XS0001000000002")},
          {QStringLiteral("WW"), QStringLiteral("vq")}}, "rb_xs", "dw_xs", "XS0001000000002"},
        {"processing order", {{QStringLiteral("JGDH"), QStringLiteral("JG0001000000003")}, {QStringLiteral("WW"), QStringLiteral("vq")}},
         "rb_jgd", "dw_jg", "JG0001000000003"},
        // A transfer order has no layout: the number goes to the one loaded.
        {"transfer order", {{QStringLiteral("YKDH"), QStringLiteral("YK0001000000004")}, {QStringLiteral("WW"), QStringLiteral("vq")}},
         "rb_ykd", "dw_cg", "YK0001000000004"},
    };
    for (const auto &c : cases) {
        session().reset();
        printtest::write_handoff(c.lines);
        w_main w;
        w.open();
        EXPECT_EQ(marked(w), QString::fromLatin1(c.radio)) << c.name;
        EXPECT_EQ(w.reportControl()->dataObject(), QString::fromLatin1(c.layout)) << c.name;
        EXPECT_EQ(numberBox(w), QString::fromLatin1(c.number)) << c.name;
    }
    // A window that was never opened shows the state as created. isVisibleTo is asked instead of
    // isVisible, because in a window not yet shown isVisible is false for every child.
    w_main w;
    EXPECT_FALSE(radio(w, "rb_ykd")->isVisibleTo(&w));
    EXPECT_FALSE(radio(w, "rb_jgd")->isEnabled());
    EXPECT_EQ(marked(w), QString());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("打印集合"));
}

TEST_F(WMainTest, FailedConnectionSaysSoWithoutSecretsAndLeavesTheWindowAsCreated)
{
    // Puts a password into the configuration, so that the check for Secret in the message below
    // has something that could leak into it.
    QFile conf(platform::config_dir() + QStringLiteral("/trevanta.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[connection]\nmain=\"dsn=vq;uid=ostler;pwd=Secret#123\"\n");
    conf.close();

    // Each case breaks the connection at another point: no locator file, a hand-off without WW, a
    // name that is not configured, and a WW value that brings a semicolon and a dbq part along.
    const struct {
        const char *name;
        bool locator;
        platform::IniLines lines;
    } cases[] = {
        {"no locator file", false, {}},
        {"no WW line", true, {{QStringLiteral("cgDH"), kNumber}, {QStringLiteral("DW"), QStringLiteral("总公司")}}},
        {"unknown data source", true, {{QStringLiteral("cgDH"), kNumber}, {QStringLiteral("WW"), QStringLiteral("vx")}}},
        {"data source with parts of its own", true,
         {{QStringLiteral("cgDH"), kNumber}, {QStringLiteral("WW"), QStringLiteral("vq;dbq=/etc/passwd")}}},
    };
    for (const auto &c : cases) {
        session().reset();
        // The locator file outlives a case, so it is removed each time and written again only
        // where the case wants one.
        QFile::remove(platform::print_locator_file());
        if (c.locator)
            printtest::write_handoff(c.lines);
        // Cleared so that the size of 1 asserted below counts only what this opening said.
        dialogs().shown.clear();
        w_main w;
        w.open();
        ASSERT_EQ(dialogs().shown.size(), 1) << c.name;
        EXPECT_EQ(dialogs().shown.first().title, QStringLiteral("Connect Failed")) << c.name;
        EXPECT_TRUE(dialogs().shown.first().text.startsWith(QStringLiteral("Cannot connect to database "))) << c.name;
        EXPECT_FALSE(dialogs().shown.first().text.contains(QStringLiteral("Secret"))) << c.name;
        EXPECT_EQ(marked(w), QString()) << c.name;
        EXPECT_EQ(numberBox(w), QString()) << c.name;
        // DW is present in three of the four cases, but the organisation must stay empty when the
        // connection fails.
        EXPECT_TRUE(session().ls_dw.isEmpty()) << c.name;
        EXPECT_FALSE(session().sqlca.isOpen()) << c.name;
        EXPECT_EQ(report(w)->rowCount(), 0) << c.name;

        // A layout button writes the empty organisation before its heading.
        click(w, "rb_rk");
        // With an empty organisation the heading is the bracketed title alone, without the None
        // that a working opening writes when DW is missing.
        EXPECT_EQ(report(w)->objectText(QStringLiteral("t_1")), QStringLiteral("【入库单】")) << c.name;
        // Search has no connection: no rows, and the report area says why.
        dialogs().shown.clear();
        click(w, "pb_search");
        EXPECT_EQ(report(w)->rowCount(), 0) << c.name;
        ASSERT_EQ(dialogs().shown.size(), 1) << c.name;
        EXPECT_EQ(dialogs().shown.first().title, QStringLiteral("检索失败")) << c.name;
    }
}

// A data source that names a file which is no account set, or a set of a
// newer program, is refused after the box's own heading in the words the
// start uses for it, and the file is only read: its bytes stay as they were
// and nothing appears beside it.
TEST_F(WMainTest, AFileThatIsNoAccountSetIsRefusedInTheStartsWordsAndLeftUntouched)
{
    const struct {
        const char *what;
        // Builds the file at the given path. A fatal assertion inside such a function leaves only
        // the function itself, so the loop checks the result again by copying the file.
        std::function<void(const QString &)> make;
    } cases[] = {
        {"0 bytes",
         [](const QString &path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         }},
        {"another program's database", [](const QString &path) { testsupport::write_other_programs_database(path); }},
        {"another program's database in WAL mode",
         [](const QString &path) { testsupport::write_other_programs_database(path, QStringLiteral("wal")); }},
        {"a set of a newer program",
         [](const QString &path) {
             // Starts from a real account set and raises its schema number to one above the latest
             // known, so that nothing but the version is wrong. It is closed before the loop
             // copies and hashes the file.
             shell::create_account_set(path);
             db::Connection c;
             c.openFile(path);
             c.execute(QStringLiteral("pragma user_version=%1").arg(db::latest_schema_version() + 1));
             c.close();
         }},
    };
    const QString folder = platform::program_folder() + QStringLiteral("/work/");
    QDir().mkpath(folder);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder + QStringLiteral("N20261215.dat");
        const QString copy = folder + QStringLiteral("copy.dat");
        // The cases reuse the same two names. A leftover -wal or -journal file would be taken by
        // SQLite as belonging to the new database, and would also show up in the check for files
        // beside it.
        for (const QString &f : {path, copy})
            for (const char *suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(f + QLatin1String(suffix));
        c.make(path);
        // The start's opening is tried on a copy, so that whatever it does cannot change the file
        // the window is tested with.
        ASSERT_TRUE(QFile::copy(path, copy));
        // No companion file may exist at this point, even for the WAL database; one found at the
        // end therefore comes from the window's attempt.
        ASSERT_EQ(testsupport::files_beside(path), QStringList());
        const QByteArray before = testsupport::file_hash(path);

        // What the start says of the same file.
        QString startSays;
        try {
            db::Connection start;
            shell::open_account_set_file(start, copy);
        } catch (const db::Error &e) {
            startSays = e.text();
        }
        // If the start accepted the file there would be no wording to compare with, so the case
        // stops here.
        ASSERT_FALSE(startSays.isEmpty());
        // The message names the file that was opened, here the copy; the path is swapped so it can
        // be compared with the window's message.
        startSays.replace(copy, path);

        // Registers the file as data source vz, the name that WW gives in the hand-off written
        // next.
        platform::write_access_data_source(QStringLiteral("vz"), path, shell::workgroup_file_path(),
                                           shell::os_family_setting());
        printtest::write_handoff({{QStringLiteral("cgDH"), kNumber}, {QStringLiteral("WW"), QStringLiteral("vz")}});
        session().reset();
        dialogs().shown.clear();
        w_main w;
        w.open();
        ASSERT_EQ(dialogs().shown.size(), 1);
        EXPECT_EQ(dialogs().shown.first().title, QStringLiteral("Connect Failed"));
        EXPECT_EQ(dialogs().shown.first().text, QStringLiteral("Cannot connect to database ") + startSays);
        EXPECT_FALSE(session().sqlca.isOpen());
        // The hash was taken before the opening, so equal hashes mean that not even a header byte
        // was rewritten.
        EXPECT_EQ(testsupport::file_hash(path), before);
        EXPECT_EQ(testsupport::files_beside(path), QStringList());
    }
}

TEST_F(WMainTest, LayoutButtonsSearchPreviewAndEsc)
{
    printtest::write_handoff(request(QStringLiteral("RKDH"), kNumber));
    w_main w;
    w.show();
    w.activateWindow();
    // Qt matches shortcuts only in an active window, so the Esc steps further down need the window
    // active, however the key is handled.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.open();
    ASSERT_EQ(report(w)->rowCount(), 1);

    // A layout button loads its layout without rows, heading, no maker line.
    click(w, "rb_cg");
    EXPECT_EQ(marked(w), QStringLiteral("rb_cg"));
    EXPECT_EQ(w.reportControl()->dataObject(), QStringLiteral("dw_cg"));
    EXPECT_EQ(report(w)->rowCount(), 0);
    EXPECT_EQ(report(w)->objectText(QStringLiteral("t_1")), QStringLiteral("总公司【采购单】"));
    // The word text is the layout's own placeholder: the button loads the layout afresh and leaves
    // the maker line unfilled, although the session still knows the maker.
    EXPECT_EQ(report(w)->objectText(QStringLiteral("t_12")), QStringLiteral("text"));
    EXPECT_EQ(numberBox(w), kNumber);

    // Search retrieves the number still in the box into the loaded layout.
    click(w, "pb_search");
    EXPECT_EQ(report(w)->rowCount(), 1);
    EXPECT_EQ(report(w)->value(0, QStringLiteral("供应商")).toString(), QStringLiteral("宝山钢铁"));

    // Preview stays on over a second click and a search; a layout button ends it.
    click(w, "pb_next");
    click(w, "pb_next");
    EXPECT_TRUE(w.reportControl()->isPreview());
    // Searching while in preview must refill the rows without leaving it.
    click(w, "pb_search");
    EXPECT_TRUE(w.reportControl()->isPreview());
    EXPECT_EQ(report(w)->rowCount(), 1);
    click(w, "rb_cg"); // the marked button again: its layout afresh
    EXPECT_FALSE(w.reportControl()->isPreview());
    EXPECT_EQ(report(w)->rowCount(), 0);

    // The settlement card buttons write their short headings.
    click(w, "rb_jhhsk");
    EXPECT_EQ(w.reportControl()->dataObject(), QStringLiteral("dw_hsk_jh"));

    // Esc anywhere in the window searches; a typed number is used as typed.
    click(w, "rb_rk");
    auto *box = w.findChild<QLineEdit *>(QStringLiteral("s_tj"));
    // A leading space makes this a different number: nothing is trimmed from what the user types,
    // so the search finds no row. The same number without the space finds one.
    box->setText(QStringLiteral(" ") + kNumber);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(report(w)->rowCount(), 0);
    box->setText(kNumber);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(report(w)->rowCount(), 1);
    // Covers the whole sequence: even the search that found nothing has to pass without a message.
    EXPECT_TRUE(dialogs().shown.isEmpty()) << dialogs().lastMessage().toStdString();
}

TEST_F(WMainTest, PrintWithoutPrinterWritesTheDocumentToPdf)
{
    printtest::write_handoff(request(QStringLiteral("cgDH"), kNumber));
    w_main w;
    w.open();
    click(w, "pb_dy");
    // With no printer the document goes to a PDF in the tmp folder, named after the loaded layout.
    const QString pdf = home->path() + QStringLiteral("/tmp/dw_cg.pdf");
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(printtest::pdf_pages(pdf), 1);
    const QString text = printtest::squeezed(printtest::pdf_text(pdf));
    EXPECT_TRUE(text.contains(QStringLiteral("总公司【采购单】")));
    EXPECT_TRUE(text.contains(QStringLiteral("制单人：张三")));
    EXPECT_TRUE(text.contains(QStringLiteral("供应商:宝山钢铁")));
}

// The print program prints on the printer chosen in the main program's
// printer settings, as the other prints do, or says why it did not: a queue
// refusing jobs, a print server that does not answer (the window goes on).
TEST_F(WMainTest, PrintsOnTheChosenPrinterOrSaysWhy)
{
    testsupport::PrintServer server;
    REQUIRE_PRINT_SERVER(server);
    // Limits how long a print waits for the server, which keeps the case with the frozen server
    // short.
    testsupport::set_print_answer_ms(1500);
    ASSERT_TRUE(server.addQueue(QStringLiteral("Office")));
    ASSERT_TRUE(server.addQueue(QStringLiteral("Bills")));
    // Two queues exist and one is chosen, so a job landing in Office would show that the choice
    // was ignored.
    printing::set_chosen_printer(QStringLiteral("Bills"));
    printtest::write_handoff(request(QStringLiteral("cgDH"), kNumber));
    w_main w;
    w.open();

    // The order matters, since changes are not undone between cases: the queue must take a job
    // before it refuses, and freezing comes last because it affects the whole server. In the third
    // case Bills still refuses, but the message expected is the missing answer.
    const struct {
        const char *name;
        std::function<void()> change;
        const char *said; // empty: printed, nothing said
    } cases[] = {
        {"taken", [] {}, ""},
        {"refusing", [&] { server.reject(QStringLiteral("Bills")); }, "打印机“Bills”现在拒绝接受打印任务"},
        {"not answering", [&] { server.freeze(); }, "没有回答"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        dialogs().shown.clear();
        int turns = 0;
        QTimer ticks;
        // The click returns only when the print is done, so the timer can count only if events are
        // processed during the wait. At one tick per 10 ms, five turns are a low bar for a window
        // that stays alive.
        QObject::connect(&ticks, &QTimer::timeout, [&] { ++turns; });
        ticks.start(10);
        click(w, "pb_dy");
        ticks.stop();
        if (*c.said == 0) {
            EXPECT_TRUE(dialogs().shown.isEmpty()) << dialogs().lastMessage().toStdString();
        } else {
            EXPECT_TRUE(dialogs().lastMessage().contains(QString::fromUtf8(c.said))) << dialogs().lastMessage().toStdString();
        }
        if (QLatin1String(c.name) == QLatin1String("not answering")) {
            EXPECT_GE(turns, 5) << "the window stood still while the print waited";
        }
    }
    // A frozen server could not answer the questions about its jobs that follow.
    server.thaw();
    // With a printer chosen there must be no PDF in its place, not even after the two failed
    // prints.
    EXPECT_FALSE(QFile::exists(home->path() + QStringLiteral("/tmp/dw_cg.pdf")));
    EXPECT_TRUE(server.jobs(QStringLiteral("Office")).isEmpty());
    // Waits for the end of the jobs before their state and output are read, as a job still running
    // would not be completed yet.
    ASSERT_TRUE(server.allEnded(QStringLiteral("Bills")));
    const auto jobs = server.jobs(QStringLiteral("Bills"));
    // Three prints were asked for, but only the first may leave a job; the refused and the
    // unanswered one must not.
    ASSERT_EQ(jobs.size(), 1);
    // Named for the document, as its heading and number name it.
    EXPECT_TRUE(jobs.first().title.startsWith(QStringLiteral("总公司【采购单】 ") + kNumber + QStringLiteral(" #")))
        << jobs.first().title.toStdString();
    EXPECT_EQ(jobs.first().state, QStringLiteral("completed"));
    EXPECT_EQ(printtest::pdf_pages(server.output(jobs.first().id)), 1);
}

// The print program's document tells what became of its job as every
// other print does (tests/support/print/printfates.h).
TEST_F(WMainTest, ThePrintTellsWhatBecameOfItsJob)
{
    testsupport::PrintServer server;
    REQUIRE_PRINT_SERVER(server);
    printtest::write_handoff(request(QStringLiteral("cgDH"), kNumber));
    w_main w;
    w.open();
    // The number of boxes already reported, shared by the two functions below, so that the second
    // returns only what was said since.
    qsizetype seen = 0;
    // The first function prints and reports what was said at once; the second collects messages
    // that arrive later, when the job's fate is known.
    testsupport::run_print_fates(
        server, "print program",
        [&] {
            // Clearing the list makes index 0 the start of this print, which is why messagesFrom
            // is called without a position here.
            dialogs().shown.clear();
            testsupport::PrintTold told;
            // What 打印 (pb_dy) calls, with its answer.
            told.printed = w.findChild<ReportControl *>(QStringLiteral("dw_xs"))->print() > 0;
            told.boxes = dialogs().messagesFrom();
            seen = dialogs().shown.size();
            return told;
        },
        [&] { return dialogs().messagesFrom(std::exchange(seen, dialogs().shown.size())); });
}

// The documents that the main program's print forms hand over, with rows for each.
void insertEveryDocument(db::Connection &conn)
{
    printtest::insert_partner(conn, QStringLiteral("宝山钢铁"), QStringLiteral("上"));
    printtest::insert_partner(conn, QStringLiteral("华东机械厂"), QStringLiteral("外"));
    printtest::insert_row(conn, QStringLiteral("cw_hsk_jh"),
                          {{QStringLiteral("进货核算卡号"), QStringLiteral("J0001000000000")},
                           {QStringLiteral("用户名称"), QStringLiteral("宝山钢铁")}});
    conn.execute(QStringLiteral("update c_jh set 进货结算 = 'J0001000000000'"));
    printtest::insert_row(conn, QStringLiteral("cw_hsk_xs"),
                          {{QStringLiteral("销售核算卡号"), QStringLiteral("XH0001000000000")},
                           {QStringLiteral("用户名称"), QStringLiteral("华东机械厂")}});
    for (int line = 1; line <= 2; ++line)
        printtest::insert_sales_line(conn, QStringLiteral("X0001000000001"), line,
                                     {{QStringLiteral("销售结算"), QStringLiteral("XH0001000000000")}});
    printtest::insert_row(conn, QStringLiteral("qm_jg"),
                          {{QStringLiteral("jgdh"), QStringLiteral("JG0001000000003")}, {QStringLiteral("sl"), 2.5}});
}

// The files the main program's print forms write open that document here:
// both sides agree on paths, keys and encoding.
TEST_F(WMainTest, OpensWhatTheMainProgramsPrintFormsHandOver)
{
    insertEveryDocument(conn());
    // A null maker means that no maker line is checked. The first two keys are asked from the
    // purchasing code itself, so a renamed key would be noticed here.
    const struct {
        QString key, number;
        const char *radio, *layout, *heading, *maker;
        int rows;
    } cases[] = {
        {purchasing::print_document_key(purchasing::PrintDocument::Order), kNumber, "rb_cg", "dw_cg", "总公司【采购单】",
         "t_12", 1},
        {purchasing::print_document_key(purchasing::PrintDocument::Receipt), kNumber, "rb_rk", "dw_rk",
         "总公司【入库单】", "t_7", 1},
        {QStringLiteral("XSDH"), QStringLiteral("X0001000000001"), "rb_xs", "dw_xs", "总公司【提货单】", "t_8", 2},
        {QStringLiteral("JHHSKH"), QStringLiteral("J0001000000000"), "rb_jhhsk", "dw_hsk_jh", "总公司【结算卡-采购】",
         "t_25", 1},
        {QStringLiteral("XSHSKH"), QStringLiteral("XH0001000000000"), "rb_xshsk", "dw_hsk_xs", "总公司【结算卡-销售】",
         "t_23", 2},
        // The processing form writes jgDH, its acceptance JGDH: one key. The
        // layout keeps its own title and has no maker line.
        {QStringLiteral("jgDH"), QStringLiteral("JG0001000000003"), "rb_jgd", "dw_jg", "Qm_jg Report", nullptr, 1},
        {QStringLiteral("JGDH"), QStringLiteral("JG0001000000003"), "rb_jgd", "dw_jg", "Qm_jg Report", nullptr, 1},
        // A transfer order has no layout: its number waits in the box for a layout button.
        {QStringLiteral("YKDH"), QStringLiteral("YK0001000000004"), "rb_ykd", "dw_cg", "本公司【采购单】", nullptr, 0},
    };
    for (const auto &c : cases) {
        const std::string name = c.key.toStdString();
        session().reset();
        dialogs().shown.clear();
        QString error;
        // The number is handed over with a leading space, yet the box must show it without one.
        // That differs from a number typed into the box, which is used as it stands. Organisation
        // and maker are not arguments here, though both are expected in the window.
        ASSERT_TRUE(output::write_print_handoff(c.key, QStringLiteral(" ") + c.number, &error)) << error.toStdString();
        w_main w;
        w.open();
        EXPECT_TRUE(dialogs().shown.isEmpty()) << name << ": " << dialogs().lastMessage().toStdString();
        EXPECT_EQ(marked(w), QString::fromLatin1(c.radio)) << name;
        EXPECT_EQ(w.reportControl()->dataObject(), QString::fromLatin1(c.layout)) << name;
        ASSERT_NE(report(w), nullptr) << name;
        EXPECT_EQ(report(w)->objectText(QStringLiteral("t_1")), QString::fromUtf8(c.heading)) << name;
        if (c.maker) {
            EXPECT_EQ(report(w)->objectText(QString::fromLatin1(c.maker)), QStringLiteral("制单人：张三")) << name;
        }
        EXPECT_EQ(report(w)->rowCount(), c.rows) << name;
        EXPECT_EQ(numberBox(w), c.number) << name;
    }
}

TEST_F(WMainTest, SettlementCardButtonsWriteTheirShortHeadingsAndLeaveThePlaceholder)
{
    insertEveryDocument(conn());
    // The opening and the button write different headings for the same layout, for example 结算卡-采购
    // on opening and 结算卡-采 after a click.
    const struct {
        const char *key, *number, *button, *opened, *clicked, *maker;
    } cases[] = {
        {"JHHSKH", "J0001000000000", "rb_jhhsk", "总公司【结算卡-采购】", "总公司【结算卡-采】", "t_25"},
        {"XSHSKH", "XH0001000000000", "rb_xshsk", "总公司【结算卡-销售】", "总公司【结算卡-销】", "t_23"},
    };
    for (const auto &c : cases) {
        session().reset();
        printtest::write_handoff(request(QString::fromLatin1(c.key), QString::fromLatin1(c.number)));
        w_main w;
        w.open();
        EXPECT_EQ(report(w)->objectText(QStringLiteral("t_1")), QString::fromUtf8(c.opened)) << c.key;
        EXPECT_EQ(report(w)->objectText(QString::fromLatin1(c.maker)), QStringLiteral("制单人：张三")) << c.key;
        // Remembered from the opening, since the search after the click must bring back as many
        // rows, 1 for the purchase card and 2 for the sales card.
        const int rows = report(w)->rowCount();
        EXPECT_GT(rows, 0) << c.key;
        click(w, c.button);
        EXPECT_EQ(report(w)->rowCount(), 0) << c.key;
        click(w, "pb_search");
        EXPECT_EQ(report(w)->rowCount(), rows) << c.key;
        // Checked after the search on purpose: retrieving rows must not restore the longer heading
        // or fill in the maker line.
        EXPECT_EQ(report(w)->objectText(QStringLiteral("t_1")), QString::fromUtf8(c.clicked)) << c.key;
        EXPECT_EQ(report(w)->objectText(QString::fromLatin1(c.maker)), QStringLiteral("text")) << c.key;
        EXPECT_EQ(report(w)->layout().object(QStringLiteral("t_1"))->align, Align::Center) << c.key;
    }
}

TEST_F(WMainTest, PreviewShowsThePrintedSheetsWithRulers)
{
    // Enough lines for a second sheet.
    for (int line = 1; line <= 80; ++line)
        printtest::insert_sales_line(conn(), QStringLiteral("X0001000000001"), line);
    printtest::write_handoff(request(QStringLiteral("XSDH"), QStringLiteral("X0001000000001")));
    w_main w;
    w.resize(1000, 700);
    // The window has to be shown, because isVisible on the rulers is false while their window is
    // hidden.
    w.show();
    w.open();
    ReportControl *dw = w.reportControl();
    ASSERT_EQ(report(w)->rowCount(), 80);
    auto *rulerTop = dw->findChild<QWidget *>(QStringLiteral("ruler_top"));
    auto *rulerLeft = dw->findChild<QWidget *>(QStringLiteral("ruler_left"));
    ASSERT_TRUE(rulerTop && rulerLeft);
    EXPECT_FALSE(dw->isPreview());

    click(w, "pb_next");
    EXPECT_TRUE(dw->isPreview());
    EXPECT_TRUE(dw->hasRulers());
    EXPECT_TRUE(rulerTop->isVisible());
    EXPECT_TRUE(rulerLeft->isVisible());
    EXPECT_GT(rulerTop->height(), 0);
    EXPECT_GT(rulerLeft->width(), 0);
    // The sheets of the preview are those the printer gets.
    click(w, "pb_dy");
    const int printed = printtest::pdf_pages(home->path() + QStringLiteral("/tmp/dw_xs.pdf"));
    EXPECT_EQ(printed, 2);
    EXPECT_EQ(dw->previewPane()->pageCount(), printed);
    // A4 upright, at its real size on the screen.
    const QRectF sheet = dw->previewPane()->pageRect(0);
    // 210 mm divided by 25.4 gives about 8.27 inches; at 96 dots per inch that is some 794 pixels.
    // The tolerance of 2 allows for rounding.
    EXPECT_NEAR(sheet.width(), 210 / 25.4 * dw->previewPane()->logicalDpiX(), 2);
    EXPECT_LT(sheet.width(), sheet.height());

    // A setting the report area does not know changes nothing.
    EXPECT_FALSE(dw->modify(QStringLiteral("datawindow.print.preview=no datawindow.zoom=50")).isEmpty());
    EXPECT_TRUE(dw->isPreview());
    EXPECT_FALSE(dw->modify(QStringLiteral("datawindow.print.preview=maybe")).isEmpty());
    EXPECT_TRUE(dw->isPreview());

    // Search in preview shows the new rows on sheets; a layout button loads
    // its layout with its own settings: no preview, no rulers.
    auto *box = w.findChild<QLineEdit *>(QStringLiteral("s_tj"));
    // No line has this number, so the preview shrinks from two sheets to the single one an empty
    // report still has.
    box->setText(QStringLiteral("X0001000000009"));
    click(w, "pb_search");
    EXPECT_TRUE(dw->isPreview());
    EXPECT_EQ(dw->previewPane()->pageCount(), 1);
    click(w, "rb_xs");
    EXPECT_FALSE(dw->isPreview());
    EXPECT_FALSE(dw->hasRulers());
    EXPECT_FALSE(rulerTop->isVisible());

    // Rulers can go while the preview stays.
    click(w, "pb_next");
    // Only the rulers are switched off; they are a setting of their own below the preview.
    EXPECT_EQ(dw->modify(QStringLiteral("datawindow.print.preview.rulers=no")), QString());
    EXPECT_TRUE(dw->isPreview());
    EXPECT_FALSE(dw->hasRulers());
}

TEST_F(WMainTest, ProcessingOrderPreviewsAndPrintsAcrossTheSheet)
{
    insertEveryDocument(conn());
    printtest::write_handoff(request(QStringLiteral("JGDH"), QStringLiteral("JG0001000000003")));
    w_main w;
    w.resize(1000, 700);
    w.show();
    w.open();
    ASSERT_EQ(report(w)->rowCount(), 1);
    click(w, "pb_next");
    // The sheet is wider than high here, unlike the upright one of the delivery note, so the
    // orientation comes with the layout. The printed PDF is measured as well, since preview and
    // print must agree.
    const QRectF sheet = w.reportControl()->previewPane()->pageRect(0);
    EXPECT_GT(sheet.width(), sheet.height());
    click(w, "pb_dy");
    const QSizeF paper = printtest::pdf_page_size(home->path() + QStringLiteral("/tmp/dw_jg.pdf"));
    EXPECT_GT(paper.width(), paper.height());
    EXPECT_TRUE(printtest::squeezed(printtest::pdf_text(home->path() + QStringLiteral("/tmp/dw_jg.pdf")))
                    .contains(QStringLiteral("JG0001000000003")));
}

} // namespace

namespace {

// The search and print pictures come from files drawn for the screen's
// scale: on a scaled desktop the @2x pictures beside FIND.BMP and PRINT.BMP
// (twice the size, the same design), so neither is enlarged. The run at
// 200 % is registered in tests/CMakeLists.txt.
TEST_F(WMainTest, PicturesAreDrawnForTheScreensScale)
{
    // The pictures are put in place before the window is created, so that they are there when its
    // buttons load their icons.
    const QString tmp = platform::program_folder() + QStringLiteral("/tmp/");
    ASSERT_TRUE(QDir().mkpath(tmp));
    for (const char *name : {"FIND", "PRINT"}) {
        for (const QString &file : {QStringLiteral("%1.BMP"), QStringLiteral("%1@2x.BMP")}) {
            const QString picture = file.arg(QString::fromLatin1(name));
            // QFile::copy does not overwrite, so a picture left from before would make the copy
            // fail.
            QFile::remove(tmp + picture);
            ASSERT_TRUE(QFile::copy(QStringLiteral(TREVANTA_SOURCE_DIR "/config/pictures/") + picture, tmp + picture));
        }
        const QImage plain(tmp + QString::fromLatin1(name) + QStringLiteral(".BMP"));
        const QImage twice(tmp + QString::fromLatin1(name) + QStringLiteral("@2x.BMP"));
        // Compares the files themselves, so a wrongly sized picture is reported as such and not as
        // a fault of the buttons.
        EXPECT_EQ(twice.size(), plain.size() * 2) << name;
    }
    printtest::write_handoff(request(QStringLiteral("cgDH"), kNumber));
    w_main w;
    w.open();
    const qreal screen = qApp->devicePixelRatio();
    // On an unscaled screen only its own ratio is tried. On a scaled one the steps up to 2.0 are
    // added, which the @2x pictures have enough pixels for.
    QList<qreal> ratios{screen};
    if (screen > 1)
        ratios << 1.25 << 1.5 << 2.0;
    for (const char *name : {"pb_search", "pb_dy"}) {
        const auto *button = w.findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        ASSERT_FALSE(button->icon().isNull()) << name;
        for (const qreal ratio : ratios) {
            // Qt does not enlarge a picture for an icon; it returns a pixmap with a lower ratio.
            // An icon 24 wide asked for at 2.0 needs 48 pixels, and with only the plain picture of
            // 24 it would report 1.0 and fail.
            const QPixmap drawn = button->icon().pixmap(button->iconSize(), ratio);
            EXPECT_GE(drawn.devicePixelRatio(), ratio - 0.01)
                << name << " at " << ratio << ": " << drawn.width() << " px for " << button->iconSize().width();
        }
    }
}

} // namespace
