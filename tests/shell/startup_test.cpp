#include "account_set_fixture.h"

#include "db/error.h"
#include "platform/datasource.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "shell/accountset.h"
#include "shell/appstate.h"
#include "shell/startup.h"

#include <QDir>
#include <QFile>

using namespace shell;

namespace {

void write_user_config(const QString &text)
{
    QFile f(platform::config_dir() + QStringLiteral("/trevanta.conf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// A start whose account-set file is gone: vq still names a file chosen
// earlier, which no longer exists.
TEST(StartUp, MissingAccountSetRunsTheRepairAndAsksForARestart)
{
    for (bool keyCreated : {true, false}) {
        SCOPED_TRACE(keyCreated);
        testsupport::TempHome home;
        ScopedPrompt prompt;
        app().reset();
        write_user_config(QStringLiteral("[connection]\nmain=\"dsn=vq\"\n"));
        const QString chosen = platform::program_folder() + QStringLiteral("/work/N20240101.dat");
        platform::write_access_data_source(QStringLiteral("vq"), chosen, workgroup_file_path(), QStringLiteral("B"));
        if (keyCreated)
            create_settings_key();

        EXPECT_THROW(open_main_connection(), db::Error);
        const QList<db::Outcome> said = repair_after_failed_start();

        EXPECT_FALSE(app().mainConnection().isOpen());
        EXPECT_EQ(platform::data_source_dbq(QStringLiteral("vq"), QStringLiteral("B")), default_account_set_path());
        EXPECT_EQ(os_family_setting(), keyCreated ? QStringLiteral("B") : QString());
        EXPECT_TRUE(QFile::exists(platform::print_locator_file()));
        ASSERT_EQ(said.size(), 1);
        EXPECT_EQ(said[0].text, QStringLiteral("数据源已经设置好，请重新启动本程序。"));
        EXPECT_TRUE(prompt->shown.isEmpty());
        // The repair never creates the account set itself.
        EXPECT_FALSE(QFile::exists(default_account_set_path()));
        app().reset();
    }
}

TEST(StartUp, SecondStartOpensTheRepairedDataSource)
{
    testsupport::TempHome home;
    ScopedPrompt prompt;
    app().reset();
    write_user_config(QStringLiteral("[connection]\nmain=\"dsn=vq\"\n"));
    create_settings_key();
    EXPECT_THROW(open_main_connection(), db::Error);
    repair_after_failed_start();

    create_account_set(default_account_set_path());
    app().osFamily = os_family_setting();
    EXPECT_NO_THROW(open_main_connection());
    EXPECT_EQ(app().mainConnection().filePath(), default_account_set_path());
    app().reset();
}

// A server that cannot be reached is no broken data source: rewriting vq
// would send the next start to a local file and split the books.
TEST(StartUp, UnreachableServerIsReportedAndItsRecordKept)
{
    testsupport::TempHome home;
    ScopedPrompt prompt;
    app().reset();
    write_user_config(QStringLiteral("[connection]\nmain=\"dsn=vq\"\n[passwords]\nvq=\"s3cret!\"\n"));
    create_settings_key();
    platform::write_server_data_source(QStringLiteral("vq"), QStringLiteral("127.0.0.1"), 1, QStringLiteral("books"),
                                       QStringLiteral("clerk"), QStringLiteral("B"));
    app().osFamily = QStringLiteral("B");
    try {
        open_main_connection();
        FAIL() << "opened a server that is not there";
    } catch (const db::Error &e) {
        EXPECT_FALSE(e.text().contains(QStringLiteral("s3cret!"))); // the password is never shown
    }
    const QList<db::Outcome> said = repair_after_failed_start();
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.first().kind, db::Outcome::Kind::Failed);
    const auto record = platform::read_data_source(QStringLiteral("vq"), QStringLiteral("B"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->isServer());
    EXPECT_EQ(record->database, QStringLiteral("books"));
    EXPECT_TRUE(said.first().text.contains(QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(QFile::exists(platform::print_locator_file()));
    app().reset();
}

} // namespace
