// The print window: the opening from the hand-off, the layout buttons,
// search, preview and print.
#include "printprogram/reportcontrol.h"
#include "printprogram/session.h"
#include "printprogram/w_main.h"
#include "printprogram_support.h"
#include "support/account_set_fixture.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace docjet;

namespace {

const QString kNumber = QStringLiteral("JH0001000000001-0");

class WMainTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        session().reset();
        printtest::insert_purchase_line(conn(), kNumber);
    }
    void TearDown() override
    {
        session().reset();
        AccountSetTest::TearDown();
    }

    ScriptedPrompt &dialogs() { return prompt->get(); }
    QRadioButton *radio(w_main &w, const char *name) { return w.findChild<QRadioButton *>(QString::fromLatin1(name)); }
    QString marked(w_main &w)
    {
        for (auto *b : w.findChildren<QRadioButton *>())
            if (b->isChecked())
                return b->objectName();
        return {};
    }
    QString numberBox(w_main &w) { return w.findChild<QLineEdit *>(QStringLiteral("s_tj"))->text(); }
    Report *report(w_main &w) { return w.reportControl()->report(); }
    void click(w_main &w, const char *name) { w.findChild<QAbstractButton *>(QString::fromLatin1(name))->click(); }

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
        session().reset();
        printtest::write_handoff(c.lines);
        w_main w;
        w.open();
        EXPECT_TRUE(dialogs().shown.isEmpty()) << c.name << ": " << dialogs().lastMessage().toStdString();
        EXPECT_EQ(marked(w), QString::fromLatin1(c.radio)) << c.name;
        EXPECT_EQ(w.reportControl()->dataObject(), QString::fromLatin1(c.layout)) << c.name;
        ASSERT_NE(report(w), nullptr) << c.name;
        EXPECT_EQ(report(w)->objectText(QStringLiteral("t_1")), QString::fromUtf8(c.heading)) << c.name;
        EXPECT_EQ(report(w)->objectText(QString::fromLatin1(c.maker)), QString::fromUtf8(c.makerText)) << c.name;
        EXPECT_EQ(report(w)->rowCount(), c.rows) << c.name;
        if (c.rows) {
            EXPECT_EQ(numberBox(w), kNumber) << c.name;
            EXPECT_EQ(report(w)->layout().object(QStringLiteral("t_1"))->align, Align::Center) << c.name;
        }
    }
}

TEST_F(WMainTest, LastPresentKeyDecidesAndHiddenButtonsAreMarkedOnlyByTheOpening)
{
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
    w_main w;
    EXPECT_FALSE(radio(w, "rb_ykd")->isVisibleTo(&w));
    EXPECT_FALSE(radio(w, "rb_jgd")->isEnabled());
    EXPECT_EQ(marked(w), QString());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("打印集合"));
}

TEST_F(WMainTest, FailedConnectionSaysSoWithoutSecretsAndLeavesTheWindowAsCreated)
{
    QFile conf(platform::config_dir() + QStringLiteral("/trevanta.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[connection]\nmain=\"dsn=vq;uid=ostler;pwd=Secret#123\"\n");
    conf.close();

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
        QFile::remove(platform::print_locator_file());
        if (c.locator)
            printtest::write_handoff(c.lines);
        dialogs().shown.clear();
        w_main w;
        w.open();
        ASSERT_EQ(dialogs().shown.size(), 1) << c.name;
        EXPECT_EQ(dialogs().shown.first().title, QStringLiteral("Connect Failed")) << c.name;
        EXPECT_TRUE(dialogs().shown.first().text.startsWith(QStringLiteral("Cannot connect to database "))) << c.name;
        EXPECT_FALSE(dialogs().shown.first().text.contains(QStringLiteral("Secret"))) << c.name;
        EXPECT_EQ(marked(w), QString()) << c.name;
        EXPECT_EQ(numberBox(w), QString()) << c.name;
        EXPECT_TRUE(session().ls_dw.isEmpty()) << c.name;
        EXPECT_FALSE(session().sqlca.isOpen()) << c.name;
        EXPECT_EQ(report(w)->rowCount(), 0) << c.name;

        // A layout button writes the empty organisation before its heading.
        click(w, "rb_rk");
        EXPECT_EQ(report(w)->objectText(QStringLiteral("t_1")), QStringLiteral("【入库单】")) << c.name;
        // Search has no connection: no rows, and the report area says why.
        dialogs().shown.clear();
        click(w, "pb_search");
        EXPECT_EQ(report(w)->rowCount(), 0) << c.name;
        ASSERT_EQ(dialogs().shown.size(), 1) << c.name;
        EXPECT_EQ(dialogs().shown.first().title, QStringLiteral("检索失败")) << c.name;
    }
}

TEST_F(WMainTest, LayoutButtonsSearchPreviewAndEsc)
{
    printtest::write_handoff(request(QStringLiteral("RKDH"), kNumber));
    w_main w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.open();
    ASSERT_EQ(report(w)->rowCount(), 1);

    // A layout button loads its layout without rows, heading, no maker line.
    click(w, "rb_cg");
    EXPECT_EQ(marked(w), QStringLiteral("rb_cg"));
    EXPECT_EQ(w.reportControl()->dataObject(), QStringLiteral("dw_cg"));
    EXPECT_EQ(report(w)->rowCount(), 0);
    EXPECT_EQ(report(w)->objectText(QStringLiteral("t_1")), QStringLiteral("总公司【采购单】"));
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
    box->setText(QStringLiteral(" ") + kNumber);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(report(w)->rowCount(), 0);
    box->setText(kNumber);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(report(w)->rowCount(), 1);
    EXPECT_TRUE(dialogs().shown.isEmpty()) << dialogs().lastMessage().toStdString();
}

TEST_F(WMainTest, PrintWithoutPrinterWritesTheDocumentToPdf)
{
    printtest::write_handoff(request(QStringLiteral("cgDH"), kNumber));
    w_main w;
    w.open();
    click(w, "pb_dy");
    const QString pdf = home->path() + QStringLiteral("/tmp/dw_cg.pdf");
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(printtest::pdf_pages(pdf), 1);
    const QString text = printtest::squeezed(printtest::pdf_text(pdf));
    EXPECT_TRUE(text.contains(QStringLiteral("总公司【采购单】")));
    EXPECT_TRUE(text.contains(QStringLiteral("制单人：张三")));
    EXPECT_TRUE(text.contains(QStringLiteral("供应商:宝山钢铁")));
}

} // namespace
