// Reading the print hand-off: lookups, the length rule and the precedence of
// document keys.
#include "output/handoff.h"
#include "printprogram/handoff.h"
#include "printprogram_support.h"
#include "shell/appstate.h"
#include "support/account_set_fixture.h"

#include <QFile>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace docjet;

namespace {

// Checks how the print program finds and reads its hand-off: a locator file names a folder,
// request_file() glues "tmp.ini" to it, and ini_value() and requested_documents() read the result.
// GoogleTest builds a new fixture for each test, so a test starts with its own TempHome. Some
// tests put exact bytes on disk through writeRaw(); others go through a writer first and then read
// back what request_file() names.
class HandoffTest : public ::testing::Test {
protected:
    testsupport::TempHome home;

    // The file is opened without text mode, so the CR LF and the encoding reach the disk as the
    // test spells them. Successive calls truncate and refill the same raw.ini, so a path returned
    // earlier shows the newest text. The file closes as f goes out of scope, before the caller
    // reads it.
    QString writeRaw(const QByteArray &text)
    {
        const QString path = home.path() + QStringLiteral("/tmp/raw.ini");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
};

TEST_F(HandoffTest, LookupsIgnoreLetterCaseAndGiveNoneForWhatIsMissing)
{
    const QString path = writeRaw("[JFN]\r\ncgDH=JH0001000000001-0\r\nDW=总公司\r\nWW=vq\r\nRY=\r\n"
                                  "[other]\r\nXSDH=XS0001000000002\r\n");
    // An existing key without a value (RY=) gives an empty string, while a missing key or section
    // gives the text "None". XSDH stands under [other] only, so a lookup that ignored sections
    // would find it.
    const struct {
        const char *section, *key, *expected;
    } cases[] = {
        {"jfn", "cgdh", "JH0001000000001-0"}, {"Jfn", "CGDH", "JH0001000000001-0"},
        {"jfn", "dw", "总公司"},               {"jfn", "RY", ""},
        {"jfn", "XSDH", "None"}, // only in another section
        {"kqm", "xpath", "None"},              {"jfn", "RKDH", "None"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ini_value(path, QString::fromUtf8(c.section), QString::fromUtf8(c.key)), QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
    // A missing file gives the same "None" as a missing key; the caller can't tell the two apart.
    EXPECT_EQ(ini_value(home.path() + QStringLiteral("/tmp/absent.ini"), QStringLiteral("jfn"), QStringLiteral("WW")),
              QStringLiteral("None"));
}

TEST_F(HandoffTest, ChineseNamesReadInUtf8AndInTheChineseCodePage)
{
    // Whether Qt offers this encoder by name depends on its build, hence the check before use.
    QStringEncoder gbk("GB18030");
    ASSERT_TRUE(gbk.isValid());
    const QString text = QStringLiteral("[jfn]\r\nDW=华东分公司\r\nRY=张三\r\n");
    // Neither form starts with a byte order mark, so the reader has only the bytes themselves to
    // tell the encodings apart.
    for (const QByteArray &bytes : {text.toUtf8(), QByteArray(gbk(text))}) {
        const QString path = writeRaw(bytes);
        EXPECT_EQ(ini_value(path, QStringLiteral("jfn"), QStringLiteral("DW")), QStringLiteral("华东分公司"));
        EXPECT_EQ(ini_value(path, QStringLiteral("jfn"), QStringLiteral("RY")), QStringLiteral("张三"));
    }
}

TEST_F(HandoffTest, RequestFileFollowsTheLocatorExactlyAsWritten)
{
    // No locator: "None" glued to "tmp.ini", a name nothing answers to.
    EXPECT_EQ(request_file(), QStringLiteral("Nonetmp.ini"));

    // The locator's xpath ends in a slash, which is why plain gluing gives a proper path here. The
    // check for the missing locator has to come before this call.
    ASSERT_TRUE(platform::write_print_locator());
    EXPECT_EQ(request_file(), platform::program_folder() + QStringLiteral("/tmp/tmp.ini"));

    // Without the closing slash the name is glued to the folder's last part.
    ASSERT_TRUE(platform::write_ini_file(locator_file(), QStringLiteral("kqm"),
                                         {{QStringLiteral("xpath"), home.path() + QStringLiteral("/tmp")}}));
    EXPECT_EQ(request_file(), home.path() + QStringLiteral("/tmptmp.ini"));
}

TEST_F(HandoffTest, PresentKeysApplyInTestOrderAndTheLastDecides)
{
    // The two lengths on either side of the rule: a number counts from nine characters on.
    const QString nine = QStringLiteral("JH0000001");
    const QString eight = QStringLiteral("JH000001");
    const struct {
        const char *name;
        platform::IniLines lines;
        // The key is reported in the spelling the reader looks up, not the one in the file: JGDH
        // in the file comes back as jgDH.
        QStringList expectedKeys; // as looked up, in the order applied
        QString lastNumber;
    } cases[] = {
        {"purchase order written cgDH", {{QStringLiteral("cgDH"), QStringLiteral("JH0001000000001-0")}},
         {QStringLiteral("cgdh")}, QStringLiteral("JH0001000000001-0")},
        {"processing order written JGDH", {{QStringLiteral("JGDH"), QStringLiteral("JG0001000000004")}},
         {QStringLiteral("jgDH")}, QStringLiteral("JG0001000000004")},
        {"settlement card written JHHSKH", {{QStringLiteral("JHHSKH"), QStringLiteral("HK0001000000007")}},
         {QStringLiteral("jhhskh")}, QStringLiteral("HK0001000000007")},
        {"receipt and delivery note: the note is tested later",
         {{QStringLiteral("XSDH"), QStringLiteral("XS0001000000002")}, {QStringLiteral("RKDH"), QStringLiteral("JH0001000000001-0")}},
         {QStringLiteral("RKDH"), QStringLiteral("XSDH")}, QStringLiteral("XS0001000000002")},
        {"nine characters count", {{QStringLiteral("RKDH"), nine}}, {QStringLiteral("RKDH")}, nine},
        {"eight characters do not", {{QStringLiteral("RKDH"), eight}}, {}, {}},
        {"empty value does not", {{QStringLiteral("RKDH"), QString()}}, {}, {}},
        {"no key at all", {{QStringLiteral("DW"), QStringLiteral("总公司")}}, {}, {}},
    };
    for (const auto &c : cases) {
        // Later cases expect no document at all, so this write must leave nothing of the previous
        // case's keys behind.
        printtest::write_handoff(c.lines);
        const auto found = requested_documents(request_file());
        QStringList keys;
        for (const auto &doc : found)
            keys << doc.kind.key;
        EXPECT_EQ(keys, c.expectedKeys) << c.name;
        // last() must not be called on an empty list, so that case compares an empty string
        // instead.
        EXPECT_EQ(found.isEmpty() ? QString() : found.last().number, c.lastNumber) << c.name;
    }
}

TEST_F(HandoffTest, WhatTheMainProgramWritesIsReadBack)
{
    // Five lines in the writer's order, CR LF, UTF-8 Chinese names.
    printtest::write_handoff({{QStringLiteral("RKDH"), QStringLiteral("JH0001000000001-0")},
                              {QStringLiteral("DW"), QStringLiteral("华东分公司")},
                              {QStringLiteral("WW"), QStringLiteral("vq")},
                              {QStringLiteral("RY"), QStringLiteral("张三")}});
    const QString file = request_file();
    EXPECT_EQ(ini_value(file, QStringLiteral("jfn"), QStringLiteral("WW")), QStringLiteral("vq"));
    EXPECT_EQ(ini_value(file, QStringLiteral("jfn"), QStringLiteral("DW")), QStringLiteral("华东分公司"));
    EXPECT_EQ(ini_value(file, QStringLiteral("jfn"), QStringLiteral("RY")), QStringLiteral("张三"));
    EXPECT_EQ(handoff_folder(), platform::program_folder() + QStringLiteral("/tmp/"));
}

TEST_F(HandoffTest, ANameWithALineBreakCannotPointElsewhere)
{
    // Written unchanged, these names would add a second WW, another [jfn] section and another RKDH
    // to the file.
    shell::app().login.orgName = QStringLiteral("华东分公司\r\nWW=vx\r\n[jfn]\r\nRKDH=JH0009999999999-0");
    shell::app().login.userName = QStringLiteral("张三\r\nWW=vx");
    ASSERT_TRUE(output::write_print_handoff(QStringLiteral("RKDH"), QStringLiteral("JH0001000000001-0")));
    const QString file = request_file();
    EXPECT_EQ(ini_value(file, QStringLiteral("jfn"), QStringLiteral("WW")), QStringLiteral("vq"));
    EXPECT_EQ(ini_value(file, QStringLiteral("jfn"), QStringLiteral("RKDH")), QStringLiteral("JH0001000000001-0"));
    // Only the line breaks are dropped. What followed them stays as part of the one value, "=" and
    // brackets included.
    EXPECT_EQ(ini_value(file, QStringLiteral("jfn"), QStringLiteral("DW")),
              QStringLiteral("华东分公司WW=vx[jfn]RKDH=JH0009999999999-0"));
    EXPECT_EQ(ini_value(file, QStringLiteral("jfn"), QStringLiteral("RY")), QStringLiteral("张三WW=vx"));
    // The login lives in shell::app(), outside the fixture, so it is cleared for the tests that
    // run afterwards.
    shell::app().reset();
}

} // namespace
