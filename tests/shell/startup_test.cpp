#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/error.h"
#include "platform/datasource.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "shell/accountset.h"
#include "shell/appstate.h"
#include "shell/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>
#include <optional>
#include <unistd.h>

using namespace shell;

namespace {

void write_user_config(const QString &text)
{
    QFile f(platform::config_dir() + QStringLiteral("/trevanta.conf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// A desk whose configuration opens data source vq, with the settings key.
struct StartingDesk {
    StartingDesk()
    {
        app().reset();
        write_user_config(QStringLiteral("[connection]\nmain=\"dsn=vq\"\n"));
        create_settings_key();
    }
    ~StartingDesk() { app().reset(); }
    testsupport::TempHome home;
    ScopedPrompt prompt;
};

// 8 KB that no database begins with.
void write_not_a_database(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
}

// The first start: no data source yet, or one that names the default set
// whose file is not there. The repair writes vq and asks for a restart.
TEST(StartUp, FirstStartRunsTheRepairAndAsksForARestart)
{
    for (bool keyCreated : {true, false}) {
        for (bool recordThere : {false, true}) {
            SCOPED_TRACE(QStringLiteral("key %1, record %2").arg(keyCreated).arg(recordThere).toStdString());
            testsupport::TempHome home;
            ScopedPrompt prompt;
            app().reset();
            write_user_config(QStringLiteral("[connection]\nmain=\"dsn=vq\"\n"));
            if (recordThere)
                platform::write_access_data_source(QStringLiteral("vq"), default_account_set_path(),
                                                   workgroup_file_path(), QStringLiteral("B"));
            if (keyCreated)
                create_settings_key();

            EXPECT_THROW(open_main_connection(), db::Error);
            const FailedStart failed = handle_failed_start();

            EXPECT_FALSE(app().mainConnection().isOpen());
            EXPECT_EQ(failed.status, kRestartAfterRepair);
            EXPECT_EQ(platform::data_source_dbq(QStringLiteral("vq"), QStringLiteral("B")), default_account_set_path());
            EXPECT_EQ(os_family_setting(), keyCreated ? QStringLiteral("B") : QString());
            EXPECT_TRUE(QFile::exists(platform::print_locator_file()));
            ASSERT_EQ(failed.said.size(), 1);
            EXPECT_EQ(failed.said[0].text, QStringLiteral("数据源已经设置好，请重新启动本程序。"));
            EXPECT_TRUE(prompt->shown.isEmpty());
            // The repair never creates the account set itself.
            EXPECT_FALSE(QFile::exists(default_account_set_path()));
            app().reset();
        }
    }
}

// A data source that names an account set chosen in the options is never
// moved to the default set by a failed start: the start names the set and
// why it did not open, and ends with a status of its own (no restart).
// Running as root, no permission bits stop the program, so what cannot be
// opened there is a folder in the file's place and a file that is no
// database; a file without permission is tried where the tests are not root.
TEST(StartUp, AChosenAccountSetThatDoesNotOpenIsNamedAndKept)
{
    const struct {
        const char *what;
        std::function<void(const QString &)> make;
        const char *cause;
        bool needsNonRoot;
    } cases[] = {
        {"missing", [](const QString &) {}, "文件不存在", false},
        {"a folder", [](const QString &path) { QDir().mkpath(path); }, "这不是帐套文件，而是一个文件夹", false},
        {"no database", write_not_a_database, "不是本程序的帐套文件，或者已经损坏", false},
        {"no permission",
         [](const QString &path) {
             create_account_set(path);
             QFile::setPermissions(path, QFileDevice::Permissions{});
         },
         "没有读写这个文件", true},
        {"a set of a newer program",
         [](const QString &path) {
             create_account_set(path);
             db::Connection c;
             c.openFile(path);
             c.execute(QStringLiteral("pragma user_version=100000"));
             c.close();
         },
         "新版本的程序", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && ::geteuid() == 0) {
            std::printf("[ skipped  ] %s: permission bits do not stop root\n", c.what);
            continue;
        }
        StartingDesk desk;
        const QString chosen = platform::program_folder() + QStringLiteral("/work/N20240101.dat");
        QDir().mkpath(QFileInfo(chosen).absolutePath());
        c.make(chosen);
        platform::write_access_data_source(QStringLiteral("vq"), chosen, workgroup_file_path(), QStringLiteral("B"));
        app().osFamily = QStringLiteral("B");

        std::optional<db::Error> error;
        try {
            open_main_connection();
        } catch (const db::Error &e) {
            error = e;
        }
        ASSERT_TRUE(error);
        const FailedStart failed = handle_failed_start(&*error);

        EXPECT_EQ(failed.status, kAccountSetUnavailable);
        EXPECT_NE(failed.status, kRestartAfterRepair);
        EXPECT_EQ(platform::data_source_dbq(QStringLiteral("vq"), QStringLiteral("B")), chosen);
        EXPECT_FALSE(QFile::exists(platform::print_locator_file()));
        ASSERT_EQ(failed.said.size(), 1);
        const db::Outcome &said = failed.said.first();
        EXPECT_EQ(said.kind, db::Outcome::Kind::Failed);
        EXPECT_TRUE(said.text.startsWith(QStringLiteral("帐套文件 %1 无法打开：").arg(chosen))) << said.text.toStdString();
        EXPECT_TRUE(said.text.contains(QString::fromUtf8(c.cause))) << said.text.toStdString();
        EXPECT_TRUE(said.text.contains(QStringLiteral("trevanta-accountset file-dsn vq")));
        EXPECT_TRUE(desk.prompt->shown.isEmpty());
    }
}

// The default set itself, present but not an account set: rewriting vq to
// the same file and asking for a restart would fail the same way again.
TEST(StartUp, ADefaultSetThatDoesNotOpenSaysWhy)
{
    StartingDesk desk;
    write_not_a_database(default_account_set_path());
    repair_data_source();
    app().osFamily = os_family_setting();
    std::optional<db::Error> error;
    try {
        open_main_connection();
    } catch (const db::Error &e) {
        error = e;
    }
    ASSERT_TRUE(error) << "opened a file that is no database";
    const FailedStart failed = handle_failed_start(&*error);
    EXPECT_EQ(failed.status, kAccountSetUnavailable);
    ASSERT_EQ(failed.said.size(), 1);
    EXPECT_TRUE(failed.said.first().text.contains(QStringLiteral("不是本程序的帐套文件")));
    EXPECT_EQ(platform::data_source_dbq(QStringLiteral("vq"), os_family_setting()), default_account_set_path());
}

TEST(StartUp, SecondStartOpensTheRepairedDataSource)
{
    StartingDesk desk;
    EXPECT_THROW(open_main_connection(), db::Error);
    handle_failed_start();

    create_account_set(default_account_set_path());
    app().osFamily = os_family_setting();
    EXPECT_NO_THROW(open_main_connection());
    EXPECT_EQ(app().mainConnection().filePath(), default_account_set_path());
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
    const QList<db::Outcome> said = handle_failed_start().said;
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
