#include "platform/paths.h"
#include "platform/settings.h"
#include "support/account_set_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A private config dir and program folder holding the shipped defaults.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(TREVANTA_SOURCE_DIR "/config/defaults.ini"),
                                home_.path() + QStringLiteral("/defaults.ini")));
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

TEST_F(SettingsTest, ShippedDefaultsReadBackExactly)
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
    for (const auto &c : cases)
        EXPECT_EQ(platform::config_value(QString::fromLatin1(c.key)), QString::fromLatin1(c.value)) << c.key;
}

TEST_F(SettingsTest, TheBuildShipsTheSameDefaults)
{
    QFile source(QStringLiteral(TREVANTA_SOURCE_DIR "/config/defaults.ini"));
    QFile shipped(QStringLiteral(TREVANTA_BUILD_DIR "/defaults.ini"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    EXPECT_EQ(shipped.readAll(), source.readAll());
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

TEST_F(SettingsTest, NoFilesGiveEmptyValues)
{
    ASSERT_TRUE(QFile::remove(home_.path() + QStringLiteral("/defaults.ini")));
    EXPECT_TRUE(platform::config_value(QStringLiteral("connection/main")).isEmpty());
}
