#include "platform/paths.h"
#include "platform/settings.h"
#include "support/account_set_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A private config dir and program folder holding the desk's settings file
// as the build makes it: every setting commented out with its default.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(TREVANTA_BUILD_DIR "/defaults.ini"), deskFile()));
        QFile::setPermissions(deskFile(), QFile::ReadOwner | QFile::WriteOwner);
    }

    QString deskFile() const { return home_.path() + QStringLiteral("/defaults.ini"); }

    QString readDesk() const
    {
        QFile f(deskFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void writeUserConf(const QByteArray &text)
    {
        QFile f(platform::config_dir() + QStringLiteral("/trevanta.conf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    testsupport::TempHome home_;
};

} // namespace

TEST_F(SettingsTest, UserSettingsRoundTripAwkwardText)
{
    const QString awkward = QStringLiteral("a;b#c,d=e \"q\" %20 \\n 中文 ");
    EXPECT_EQ(platform::get_setting(QStringLiteral("Settings"), QStringLiteral("Server"), QStringLiteral("none")),
              QStringLiteral("none"));
    platform::save_setting(QStringLiteral("Settings"), QStringLiteral("Server"), awkward);
    platform::save_setting(QStringLiteral("Settings"), QStringLiteral("上次用户"), QStringLiteral("张三"));
    platform::save_setting(QStringLiteral("Other"), QStringLiteral("Server"), QStringLiteral("elsewhere"));

    EXPECT_EQ(platform::get_setting(QStringLiteral("Settings"), QStringLiteral("Server")), awkward);
    EXPECT_EQ(platform::get_setting(QStringLiteral("Settings"), QStringLiteral("上次用户")), QStringLiteral("张三"));
    EXPECT_EQ(platform::get_setting(QStringLiteral("Other"), QStringLiteral("Server")), QStringLiteral("elsewhere"));
    EXPECT_TRUE(QFile::exists(platform::config_dir() + QStringLiteral("/orbane.ini")));
}

// The desk's file chooses nothing, and there is none at all: the program's
// own defaults, as config/defaults.ini gives them.
TEST_F(SettingsTest, TheProgramsDefaultsHoldWhereNothingIsChosen)
{
    const struct {
        const char *key;
        const char *value;
    } cases[] = {
        {"connection/main", "dsn=vq;uid=ostler"},
        {"central/uid", ""}, // no default: each branch has a login of its own
        {"central/pwd", ""}, // no default: only the user's own file holds it
        {"central/database", "orbane"},
        {"central/port", "5432"},
        {"central/nothing", ""},
        {"main", ""}, // a group's key is not found without its group
    };
    for (const bool withFile : {true, false}) {
        if (!withFile) {
            ASSERT_TRUE(QFile::remove(deskFile()));
        }
        for (const auto &c : cases) {
            EXPECT_EQ(platform::config_value(QString::fromLatin1(c.key)), QString::fromLatin1(c.value))
                << c.key << (withFile ? " with" : " without") << " the desk's file";
        }
    }
}

// The build's desk file shows every default with its comment and holds
// none in force, so a newer program's default reaches the desk.
TEST_F(SettingsTest, TheDesksFileShowsEveryDefaultCommentedOut)
{
    QFile source(QStringLiteral(TREVANTA_SOURCE_DIR "/config/defaults.ini"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QStringList sourceLines = QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'));
    const QStringList deskLines = readDesk().split(QLatin1Char('\n'));
    const QStringList keys = platform::program_setting_keys();
    ASSERT_TRUE(keys.contains(QStringLiteral("server/lock_timeout_ms")));
    ASSERT_TRUE(keys.contains(QStringLiteral("access/rights_save_code")));
    for (const QString &line : sourceLines) {
        if (line.startsWith(QLatin1String(";;"))) {
            EXPECT_FALSE(deskLines.contains(line)) << line.toStdString();
        } else if (QRegularExpression(QStringLiteral("^[A-Za-z_]\\w*=")).match(line).hasMatch()) {
            EXPECT_TRUE(deskLines.contains(QLatin1Char(';') + line)) << line.toStdString();
        } else {
            EXPECT_TRUE(deskLines.contains(line)) << line.toStdString();
        }
    }
    for (const QString &line : deskLines) {
        EXPECT_FALSE(QRegularExpression(QStringLiteral("^\\s*[A-Za-z_]\\w*\\s*=")).match(line).hasMatch()) << line.toStdString();
    }
}

// A value chosen on the desk wins over the program's default, a user's own
// over both; the desk's value alone is never the user's.
TEST_F(SettingsTest, TheDesksChoiceWinsOverTheDefaultAndTheUsersOverBoth)
{
    ASSERT_TRUE(platform::set_desk_value(QStringLiteral("central/database"), QStringLiteral("branch")));
    ASSERT_TRUE(platform::set_desk_value(QStringLiteral("server/lock_timeout_ms"), QStringLiteral("abc")));
    writeUserConf("[central]\nport=6543\n[server]\nconnect_timeout_s=x\n");
    EXPECT_EQ(platform::config_value(QStringLiteral("central/database")), QStringLiteral("branch"));
    EXPECT_EQ(platform::config_value(QStringLiteral("central/port")), QStringLiteral("6543"));
    EXPECT_EQ(platform::desk_value(QStringLiteral("central/port")), QStringLiteral("5432"));
    // A chosen value that is no number gives way to the program's default.
    EXPECT_EQ(platform::config_number(QStringLiteral("server/lock_timeout_ms"), 0, -1),
              platform::program_default(QStringLiteral("server/lock_timeout_ms")).toInt());
    EXPECT_EQ(platform::config_number(QStringLiteral("server/connect_timeout_s"), 0, -1),
              platform::program_default(QStringLiteral("server/connect_timeout_s")).toInt());
    EXPECT_EQ(platform::config_number(QStringLiteral("server/nothing"), 0, -1), -1);
}

// A choice takes the place of its default's commented-out line; the rest of
// the file, comments included, stays line for line.
TEST_F(SettingsTest, AChoiceTakesThePlaceOfItsDefaultsLine)
{
    const QStringList before = readDesk().split(QLatin1Char('\n'));
    const qsizetype at = before.indexOf(QRegularExpression(QStringLiteral(";host=.*")));
    ASSERT_GE(at, 0);
    for (const char *value : {"central.example", "other.example"}) {
        ASSERT_TRUE(platform::set_desk_value(QStringLiteral("central/host"), QString::fromLatin1(value)));
        QStringList expected = before;
        expected[at] = QStringLiteral("host=\"%1\"").arg(QLatin1String(value));
        EXPECT_EQ(readDesk().split(QLatin1Char('\n')), expected);
        EXPECT_EQ(platform::config_value(QStringLiteral("central/host")), QLatin1String(value));
    }
    // A setting the file does not show goes into its group, or a new one.
    ASSERT_TRUE(platform::set_desk_value(QStringLiteral("passwords/vq"), QStringLiteral("p")));
    ASSERT_TRUE(platform::set_desk_value(QStringLiteral("own/thing"), QStringLiteral("t")));
    EXPECT_EQ(platform::desk_value(QStringLiteral("passwords/vq")), QStringLiteral("p"));
    EXPECT_EQ(platform::desk_value(QStringLiteral("own/thing")), QStringLiteral("t"));
    EXPECT_EQ(platform::desk_value(QStringLiteral("passwords/hash_limits")), QStringLiteral("interactive"));
}

TEST_F(SettingsTest, UserOverridesWinKeyByKey)
{
    writeUserConf("; my own server\n"
                  "[central]\n"
                  "pwd = p;w#d,1\n"
                  "database=\n"
                  "[connection]\n"
                  "main=\"dsn=vq;uid=me;pwd=x\"\n");
    const struct {
        const char *key;
        const char *value;
    } cases[] = {
        {"central/pwd", "p;w#d,1"},            // unquoted, still whole
        {"central/database", ""},              // present but empty: still the user's word
        {"central/port", "5432"},              // not overridden: shipped default
        {"connection/main", "dsn=vq;uid=me;pwd=x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::config_value(QString::fromLatin1(c.key)), QString::fromLatin1(c.value)) << c.key;
}
