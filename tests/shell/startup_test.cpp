#include "account_set_fixture.h"
#include "foreign_files.h"
#include "fuse_mount.h"
#include "permission_bits.h"
#include "start_failure.h"

#include "db/connection.h"
#include "db/error.h"
#include "platform/datasource.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "shell/sets/accountset.h"
#include "shell/appstate.h"
#include "shell/passwords.h"
#include "shell/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextLayout>

#include <cstdio>
#include <functional>
#include <optional>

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

QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The first start: no data source yet. The repair writes vq and asks for a
// restart.
TEST(StartUp, FirstStartRunsTheRepairAndAsksForARestart)
{
    for (bool keyCreated : {true, false}) {
        {
            SCOPED_TRACE(QStringLiteral("key %1").arg(keyCreated).toStdString());
            testsupport::TempHome home;
            ScopedPrompt prompt;
            app().reset();
            write_user_config(QStringLiteral("[connection]\nmain=\"dsn=vq\"\n"));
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

// A new desk whose tree ships the template (the installed program started
// from the menu): the first start makes the default set, shows the
// administrator's password once, writes the data source and asks for a
// restart; the shown password signs in. When the set cannot be made, the
// data source stays unwritten, so the next start tries again.
TEST(StartUp, FirstStartOnANewDeskMakesTheDefaultSetAndShowsThePasswordOnce)
{
    const QString shipped = QStringLiteral(TREVANTA_BUILD_DIR) + QStringLiteral("/Template/vq_data.dat");
    {
        StartingDesk desk;
        QDir(desk.home.path()).mkpath(QStringLiteral("Template"));
        ASSERT_TRUE(QFile::copy(shipped, template_account_set_path()));
        EXPECT_THROW(open_main_connection(), db::Error);
        const FailedStart failed = handle_failed_start();
        EXPECT_EQ(failed.status, kRestartAfterRepair);
        ASSERT_EQ(failed.said.size(), 2);
        const QString box = failed.said.first().text;
        EXPECT_TRUE(box.contains(QStringLiteral("系统管理员的用户名：sys"))) << box.toStdString();
        EXPECT_TRUE(box.contains(QStringLiteral("这个密码只显示这一次"))) << box.toStdString();
        const qsizetype at = box.indexOf(QStringLiteral("系统管理员的密码："));
        ASSERT_GE(at, 0);
        const QString password = box.mid(at + 9).section(QLatin1Char('\n'), 0, 0);
        EXPECT_EQ(password.size(), 12);
        EXPECT_EQ(failed.said.last().text, QStringLiteral("数据源已经设置好，请重新启动本程序。"));
        EXPECT_EQ(platform::data_source_dbq(QStringLiteral("vq"), QStringLiteral("B")), default_account_set_path());
        EXPECT_EQ(QFile::permissions(default_account_set_path()),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

        // The next start opens it, and the shown password is the administrator's.
        app().osFamily = os_family_setting();
        ASSERT_NO_THROW(open_main_connection());
        const QString stored = app().mainConnection()
                                   .scalar(QStringLiteral("select 人员暗码 from t_rybm where 人员名称='sys'"))
                                   .toString();
        EXPECT_FALSE(stored.contains(password));
        EXPECT_EQ(match_password(stored, password), PasswordMatch::Yes);
    }
    {
        // work/ is a file: the set cannot be made.
        StartingDesk desk;
        QDir(desk.home.path()).mkpath(QStringLiteral("Template"));
        ASSERT_TRUE(QFile::copy(shipped, template_account_set_path()));
        ASSERT_TRUE(QDir(desk.home.path()).rmdir(QStringLiteral("work")));
        QFile blocker(desk.home.path() + QStringLiteral("/work"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        EXPECT_THROW(open_main_connection(), db::Error);
        const FailedStart failed = handle_failed_start();
        EXPECT_EQ(failed.status, kAccountSetUnavailable);
        ASSERT_EQ(failed.said.size(), 1);
        EXPECT_TRUE(failed.said.first().text.contains(QStringLiteral("默认帐套没有建立"))) << failed.said.first().text.toStdString();
        EXPECT_FALSE(platform::read_data_source(QStringLiteral("vq"), QStringLiteral("B")));
    }
}

// A desk whose home lies on a network or user-space file system (a bindfs
// mount stands for it) is never handed books it cannot open: its first
// start says why and the ways (a folder on the computer's own disk, the
// server, naming the folder its own) before anything is made, and writes
// neither a set nor a data source; init-default refuses the same way.
TEST(StartUp, AFirstStartOnANetworkHomeMakesNoBooksThereAndSaysTheWay)
{
    const QString shipped = QStringLiteral(TREVANTA_BUILD_DIR) + QStringLiteral("/Template/vq_data.dat");
    StartingDesk desk;
    QDir(desk.home.path()).mkpath(QStringLiteral("Template"));
    ASSERT_TRUE(QFile::copy(shipped, desk.home.path() + QStringLiteral("/Template/vq_data.dat")));
    QTemporaryDir mounts;
    testsupport::FuseMount fuse(desk.home.path(), mounts.path() + QStringLiteral("/home"));
    SKIP_WITHOUT_FUSE(fuse);
    const QByteArray home = qgetenv("TREVANTA_HOME");
    qputenv("TREVANTA_HOME", fuse.path().toUtf8());
    const QStringList before = testsupport::files_beside(default_account_set_path());
    const QString target = default_account_set_path();
    ASSERT_TRUE(target.startsWith(fuse.path()));
    const auto saysTheWay = [&](const QString &text) {
        for (const QString &part : {QStringLiteral("默认帐套不能建立在 %1：它在").arg(target), db::cause_text(db::Cause::SharedFolder),
                                    QStringLiteral("本程序没有建立帐套，也没有写入数据源"),
                                    QStringLiteral("trevanta-accountset file-dsn vq 本机文件夹/帐套.dat"),
                                    QStringLiteral("trevanta-accountset server-dsn vq"), QStringLiteral("[files] own_folders")})
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    };

    EXPECT_THROW(open_main_connection(), db::Error);
    const FailedStart failed = handle_failed_start();
    EXPECT_EQ(failed.status, kAccountSetUnavailable);
    ASSERT_EQ(failed.said.size(), 1);
    saysTheWay(failed.said.first().text);
    EXPECT_FALSE(failed.said.first().text.contains(QStringLiteral("只显示这一次")));
    EXPECT_FALSE(platform::read_data_source(QStringLiteral("vq"), QStringLiteral("B")));

    QProcess tool;
    tool.start(QStringLiteral(TREVANTA_BUILD_DIR "/trevanta-accountset"), {QStringLiteral("init-default")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 1);
    saysTheWay(QString::fromUtf8(tool.readAllStandardError()));
    EXPECT_FALSE(QString::fromUtf8(tool.readAllStandardOutput()).contains(QStringLiteral("只显示这一次")));

    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(testsupport::files_beside(target), before);
    qputenv("TREVANTA_HOME", home);
}

// Whether a message box showing `text` lays `command` on one line, so it
// is read and copied whole: the line of the shown box that starts it also
// ends it. Empty when it does; else the box's width and text.
std::string split_command(const QString &title, const QString &text, const QString &command)
{
    QMessageBox shown(QMessageBox::Information, title, text);
    shown.show();
    const auto *label = shown.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return "no label";
    QString laid = label->text();
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const qsizetype at = laid.indexOf(command);
    if (at < 0)
        return "no command";
    QTextLayout layout(laid, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    bool whole = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->contentsRect().width());
        if (line.textStart() <= at && at < line.textStart() + line.textLength())
            whole = at + command.size() <= line.textStart() + line.textLength();
    }
    layout.endLayout();
    return whole ? std::string() : std::to_string(label->contentsRect().width()) + " px: " + text.toStdString();
}

// Every user of a desk has a data source and account sets of their own, so
// a second user's first start is as much a first start as the first
// user's: the box speaks of this user's first start on this computer, never
// of the computer's, and says how a lost password is given anew, with the
// command on a line of its own.
TEST(StartUp, EachUserOfTheDeskIsToldOfTheirOwnFirstStart)
{
    const QString shipped = QStringLiteral(TREVANTA_BUILD_DIR) + QStringLiteral("/Template/vq_data.dat");
    for (const char *user : {"the first user", "a second user"}) {
        SCOPED_TRACE(user);
        StartingDesk desk;
        QDir(desk.home.path()).mkpath(QStringLiteral("Template"));
        ASSERT_TRUE(QFile::copy(shipped, template_account_set_path()));
        EXPECT_THROW(open_main_connection(), db::Error);
        const FailedStart failed = handle_failed_start();
        ASSERT_EQ(failed.said.size(), 2);
        const QString box = failed.said.first().text;
        EXPECT_TRUE(box.startsWith(QString::fromUtf8("这是您在这台电脑上第一次启动本程序"))) << box.toStdString();
        EXPECT_FALSE(box.contains(QString::fromUtf8("这是这台电脑第一次"))) << box.toStdString();
        EXPECT_TRUE(box.contains(QDir::toNativeSeparators(default_account_set_path()))) << box.toStdString();
        EXPECT_TRUE(box.contains(QStringLiteral("trevanta-accountset admin-password"))) << box.toStdString();
        // The command for a lost password on one line of the shown box.
        EXPECT_EQ(split_command(failed.said.first().title, box, QStringLiteral("trevanta-accountset admin-password")), "");
    }
}

// A data source that names an account set chosen in the options is never
// moved to the default set by a failed start: the start names the set and
// why it did not open, and ends with a status of its own (no restart). A
// file without permission is tried held to the permission bits, which root
// otherwise passes.
TEST(StartUp, AChosenAccountSetThatDoesNotOpenIsNamedAndKept)
{
    const struct {
        const char *what;
        std::function<void(const QString &)> make;
        const char *cause;
        bool needsBits;
    } cases[] = {
        {"missing", [](const QString &) {}, "文件不存在", false},
        {"a folder", [](const QString &path) { QDir().mkpath(path); }, "这不是帐套文件，而是一个文件夹", false},
        {"no database", write_not_a_database, "已经损坏，或者不是本程序的帐套文件", false},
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
        std::optional<testsupport::PermissionBits> bits;
        if (c.needsBits) {
            bits.emplace();
            if (!bits->holdFor(c.what))
                continue;
        }
        StartingDesk desk;
        const QString chosen = platform::program_folder() + QStringLiteral("/work/N20240101.dat");
        QDir().mkpath(QFileInfo(chosen).absolutePath());
        c.make(chosen);
        platform::write_access_data_source(QStringLiteral("vq"), chosen, workgroup_file_path(), QStringLiteral("B"));
        app().osFamily = QStringLiteral("B");

        const std::optional<db::Error> error = testsupport::main_connection_failure();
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

// A file that is no account set (a set truncated to nothing by a crash or a
// bad copy, another program's database) is never made into one by opening
// it: the start names it and why, ends with status 5, and leaves the file,
// the files beside it and the data source byte for byte as they were, as
// the default set and as a set chosen in the options alike.
TEST(StartUp, AFileThatIsNoAccountSetIsRefusedUntouched)
{
    const struct {
        const char *what;
        std::function<void(const QString &)> make;
        const char *cause;
    } files[] = {
        {"0 bytes",
         [](const QString &path) {
             QDir().mkpath(QFileInfo(path).absolutePath());
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         "它是空的（0 字节）"},
        {"another program's database",
         [](const QString &path) { testsupport::write_other_programs_database(path, QStringLiteral("delete")); },
         "没有本程序的表"},
        {"another program's database in WAL mode",
         [](const QString &path) { testsupport::write_other_programs_database(path, QStringLiteral("wal")); },
         "没有本程序的表"},
    };
    for (const auto &file : files) {
        for (bool asDefault : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(QString::fromUtf8(file.what), asDefault ? "default" : "chosen")
                             .toStdString());
            StartingDesk desk;
            const QString path = asDefault ? default_account_set_path()
                                           : platform::program_folder() + QStringLiteral("/work/N20241214.dat");
            file.make(path);
            ASSERT_TRUE(testsupport::files_beside(path).isEmpty());
            platform::write_access_data_source(QStringLiteral("vq"), path, workgroup_file_path(), QStringLiteral("B"));
            app().osFamily = QStringLiteral("B");
            const QByteArray before = file_bytes(path);
            const QByteArray registryBefore = file_bytes(platform::registry_file());

            const std::optional<db::Error> error = testsupport::main_connection_failure();
            ASSERT_TRUE(error) << "opened a file that is no account set";
            const FailedStart failed = handle_failed_start(&*error);

            EXPECT_EQ(failed.status, kAccountSetUnavailable);
            ASSERT_EQ(failed.said.size(), 1);
            const QString said = failed.said.first().text;
            EXPECT_TRUE(said.startsWith(QStringLiteral("帐套文件 %1 无法打开：这个文件不是帐套文件").arg(path)))
                << said.toStdString();
            EXPECT_TRUE(said.contains(QString::fromUtf8(file.cause))) << said.toStdString();
            // The desk cannot start: nothing that needs a sign-in is offered.
            EXPECT_FALSE(said.contains(QStringLiteral("选项"))) << said.toStdString();
            EXPECT_EQ(file_bytes(path), before);
            EXPECT_EQ(testsupport::files_beside(path), QStringList());
            EXPECT_EQ(file_bytes(platform::registry_file()), registryBefore);
            EXPECT_EQ(platform::data_source_dbq(QStringLiteral("vq"), QStringLiteral("B")), path);
            EXPECT_FALSE(QFile::exists(platform::print_locator_file()));
        }
    }
}

// A desk that has used its default set (vq names it) and finds the file gone
// is told so plainly, with what to do; no empty set takes its place.
TEST(StartUp, AMissingDefaultSetIsSaidAndNotMadeAgain)
{
    StartingDesk desk;
    repair_data_source();
    app().osFamily = os_family_setting();
    const QByteArray registryBefore = file_bytes(platform::registry_file());
    const std::optional<db::Error> error = testsupport::main_connection_failure();
    ASSERT_TRUE(error);
    const FailedStart failed = handle_failed_start(&*error);

    EXPECT_EQ(failed.status, kAccountSetUnavailable);
    ASSERT_EQ(failed.said.size(), 1);
    const QString said = failed.said.first().text;
    EXPECT_TRUE(said.startsWith(QStringLiteral("默认帐套文件 %1 不存在。").arg(default_account_set_path())))
        << said.toStdString();
    for (const char *step : {"备份", "trevanta-accountset file-dsn vq", "trevanta-accountset init-default --new"})
        EXPECT_TRUE(said.contains(QString::fromUtf8(step))) << step;
    EXPECT_FALSE(said.contains(QStringLiteral("选项")));
    EXPECT_FALSE(QFile::exists(default_account_set_path()));
    EXPECT_EQ(file_bytes(platform::registry_file()), registryBefore);
    EXPECT_TRUE(desk.prompt->shown.isEmpty());
}

// The default set itself, present but not an account set: rewriting vq to
// the same file and asking for a restart would fail the same way again.
TEST(StartUp, ADefaultSetThatDoesNotOpenSaysWhy)
{
    StartingDesk desk;
    write_not_a_database(default_account_set_path());
    repair_data_source();
    app().osFamily = os_family_setting();
    const std::optional<db::Error> error = testsupport::main_connection_failure();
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
