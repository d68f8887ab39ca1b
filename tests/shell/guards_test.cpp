// The last guards between an exception and the end of the program, and the
// access codes that stand in the configuration only as hashes.
#include "account_set_fixture.h"

#include "db/connection.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "shell/forms/guardedapp.h"
#include "shell/passwords.h"
#include "shell/writes.h"

#include <QFile>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using shell::deliver_guarded;

// Gives these tests a suite name of their own; the connection and the recording prompt they use
// come with the account-set fixture.
class GuardTest : public testsupport::AccountSetTest {};

// Covers both ways an exception can reach deliver_guarded: one derived from std::exception, whose
// what() text is recorded, and anything else, which has no text and is recorded under fixed words.
TEST_F(GuardTest, AnExceptionAWindowLetsThroughIsToldAndRecordedAndTheRunGoesOn)
{
    // `what` only labels a failing case; `words` is the tail expected in the log row's 号码.
    const struct {
        const char *what;
        std::function<bool()> deliver;
        const char *words;
    } cases[] = {
        {"a standard exception", [] () -> bool { throw std::overflow_error("Money::fromText: out of range"); },
         "Money::fromText: out of range"},
        {"anything else", [] () -> bool { throw 42; }, "unknown exception"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        (*prompt)->shown.clear();
        // Emptied for each case, so the single row counted below can only come from this delivery.
        conn().execute(QStringLiteral("delete from rz"));
        // Starts false, so only the guard itself can have set it to true; the delivery throws
        // before it has a result to give.
        bool handled = false;
        EXPECT_FALSE(deliver_guarded(c.deliver, handled));
        EXPECT_TRUE(handled) << "the event counts as dealt with";
        const QString words = QString::fromLatin1(c.words);
        // An assertion that ends the test, because first() below must not be called on an empty
        // list.
        ASSERT_EQ((*prompt)->shown.size(), 1);
        // The clerk reads Chinese; the exception's words are recorded.
        EXPECT_EQ((*prompt)->shown.first().text,
                  QString::fromUtf8(shell::kUnexpectedText).arg(QString::fromUtf8(db::kProgramFault)));
        // The row carries 标记=1, and its 号码 is the user's name, a slash and the recorded words: the
        // thrown 42 gives "张三/unknown exception".
        EXPECT_EQ(count(QStringLiteral("select * from rz where 功能=? and 号码=? and 标记=1"),
                        {QString::fromUtf8(shell::kUnexpectedEvent), QString(QStringLiteral("张三/") + words)}),
                  1);
    }
    // An ordinary delivery passes its result on and says nothing.
    bool handled = true;
    // The return value tells whether the delivery ended without throwing, and `handled` receives
    // the delivery's own result. It starts true here, so finding it false proves the result was
    // passed on.
    EXPECT_TRUE(deliver_guarded([] { return false; }, handled));
    EXPECT_FALSE(handled);
}

TEST_F(GuardTest, AWriteThatThrowsWhatIsNoStandardExceptionRollsBackAndFails)
{
    conn().execute(QStringLiteral("delete from rz"));
    // The first field is the text the failed outcome must carry, the last the 功能 under which the
    // failure is logged; both are checked below.
    const shell::WriteFailure failure{QStringLiteral("没有完成！"), {}, platform::Icon::Critical, QStringLiteral("测试写入")};
    // The insert comes before the throw, so finding no row afterwards proves a rollback and not
    // merely a write that never happened. The return type is spelled out because the body never
    // returns a value to deduce it from.
    const db::Outcome r = shell::run_write(conn(), failure, [&]() -> db::Outcome {
        conn().execute(QStringLiteral("insert into pc_cd (产地) values ('鞍山')"));
        throw 7;
    });
    EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(r.text, QStringLiteral("没有完成！"));
    EXPECT_EQ(count(QStringLiteral("select * from pc_cd where 产地='鞍山'")), 0);
    // This row is still there after the rollback, so the failure has to be logged outside the
    // transaction that was undone.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='测试写入' and 标记=1")), 1);
}

// The program folder of a temporary home with the defaults the build ships.
void ship_defaults()
{
    // QFile::copy does not overwrite, so an existing file has to go first. The owner is then given
    // write permission, since set_access_code changes this copy and the source may be read-only.
    const QString shipped = platform::program_folder() + QStringLiteral("/defaults.ini");
    QFile::remove(shipped);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TREVANTA_SOURCE_DIR "/config/defaults.ini"), shipped));
    QFile::setPermissions(shipped, QFile::ReadOwner | QFile::WriteOwner);
}

TEST(Passwords, TheShippedFilesHoldTheCodesOnlyAsHashes)
{
    // Must stand before ship_defaults(), which writes into the program folder that belongs to this
    // temporary home.
    const testsupport::TempHome home;
    ship_defaults();
    const struct {
        const char *key, *code;
    } cases[] = {{shell::kRightsSaveCode, "8261"}, {shell::kPriceOverrideCode, "794"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        // Checking the stored form as well as the match rules out a code kept in clear. The
        // comparison is exact: a trailing space is not trimmed away, and a null string matches
        // nothing.
        EXPECT_TRUE(shell::is_password_hash(platform::desk_value(key)));
        EXPECT_TRUE(shell::access_code_matches(key, QString::fromLatin1(c.code)));
        EXPECT_FALSE(shell::access_code_matches(key, QString::fromLatin1(c.code) + QLatin1Char(' ')));
        EXPECT_FALSE(shell::access_code_matches(key, QString()));
    }
    // No code and no password in clear in anything shipped beside the program.
    for (const char *file : {"/config/defaults.ini", "/README.md"}) {
        // Read from the source tree and not from the copy made above.
        QFile f(QStringLiteral(TREVANTA_SOURCE_DIR) + QString::fromLatin1(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        const QString text = QString::fromUtf8(f.readAll());
        // The codes are searched for with their quotation marks, so the same digits inside a hash
        // or a longer number do not count as a find.
        for (const char *secret : {"\"8261\"", "\"794\"", "pwd=K", "Kt4#"})
            EXPECT_FALSE(text.contains(QString::fromLatin1(secret))) << file << " holds " << secret;
    }
}

TEST(Passwords, ANewAccessCodeReplacesTheOldOneAndNoUserFileCanChooseIt)
{
    const testsupport::TempHome home;
    ship_defaults();
    const QString key = QString::fromLatin1(shell::kPriceOverrideCode);
    // A setting from another group, kept to show that storing a new code leaves the rest of the
    // file as it was.
    const QString before = platform::desk_value(QStringLiteral("central/database"));
    ASSERT_TRUE(shell::set_access_code(key, QStringLiteral("2718")));
    EXPECT_TRUE(shell::access_code_matches(key, QStringLiteral("2718")));
    EXPECT_FALSE(shell::access_code_matches(key, QStringLiteral("794")));
    // The other code and the other settings stay as shipped.
    EXPECT_TRUE(shell::access_code_matches(QString::fromLatin1(shell::kRightsSaveCode), QStringLiteral("8261")));
    EXPECT_EQ(platform::desk_value(QStringLiteral("central/database")), before);

    // A user's own file, with a code in clear or a hash of one of his own.
    QFile conf(platform::config_dir() + QStringLiteral("/trevanta.conf"));
    // Append keeps whatever the user's file already holds, and creates the file if there is none.
    ASSERT_TRUE(conf.open(QIODevice::Append));
    // One key gets a well-formed hash and the other plain text, so neither form may be taken from
    // this place.
    conf.write(("[access]\nprice_override_code=\"" + shell::hash_password(QStringLiteral("1")) + "\"\n"
                "rights_save_code=\"1\"\n")
                   .toUtf8());
    // Closing writes out the buffered text; the checks below would otherwise read the file without
    // it.
    conf.close();
    EXPECT_FALSE(shell::access_code_matches(key, QStringLiteral("1")));
    EXPECT_FALSE(shell::access_code_matches(QString::fromLatin1(shell::kRightsSaveCode), QStringLiteral("1")));
    EXPECT_TRUE(shell::access_code_matches(key, QStringLiteral("2718")));

    // A file that holds no [access] group gets one.
    ASSERT_TRUE(QFile::remove(platform::program_folder() + QStringLiteral("/defaults.ini")));
    // The code accepted a moment ago fails once the file is gone, so its hash is read from there
    // and not remembered. The next call then has to create the file as well as the group.
    EXPECT_FALSE(shell::access_code_matches(key, QStringLiteral("2718")));
    ASSERT_TRUE(shell::set_access_code(key, QStringLiteral("31")));
    EXPECT_TRUE(shell::access_code_matches(key, QStringLiteral("31")));
}

} // namespace
