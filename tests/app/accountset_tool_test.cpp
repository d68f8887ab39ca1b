// trevanta-accountset refused: each command that cannot do its work says
// why in Chinese first (a library's words only after that, once) and
// writes nothing, not even the folders of a desk it has never seen.
#include "tool_desk.h"

#include "db/connection.h"
#include "platform/datasource.h"
#include "support/foreign_files.h"
#include "support/permission_bits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using apptest::kBuild;

// The literals in this file are UTF-8 bytes. Decoding them as tool() decodes the tool's output
// lets contains() compare characters with characters.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// One character from U+4E00 to U+9FFF is enough. Full-width punctuation lies outside that range,
// so a Latin line with only a ： in it does not count, and empty text gives false.
bool holdsChinese(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

// Every file and folder under `root`, with each file's hash.
QStringList snapshot(const QString &root)
{
    QStringList seen;
    // Hidden and System bring in dot files and special files too, so a settings folder such as
    // .config cannot appear unnoticed.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A file's entry carries its hash and a folder's ends in a slash. New contents under an
        // old name and a new empty folder therefore both change the list, while a changed time or
        // mode does not.
        seen << path + (it.fileInfo().isFile() ? QStringLiteral(" ") + testsupport::file_hash(path) : QStringLiteral("/"));
    }
    // The iterator promises no order, so two lists of the same tree compare equal only once
    // sorted.
    seen.sort();
    return seen;
}

// A desk the tool has never seen: its program folder, settings, data and
// home are folders under one temporary root, not made yet.
class RefusedTool : public ::testing::Test {
protected:
    // This only forms the path and creates nothing. A test that needs the file or folder there has
    // to make it first.
    QString at(const char *name) const { return root.path() + QLatin1Char('/') + QLatin1String(name); }

    struct Run {
        int code = -1;
        QString out, err;
    };
    // `bits`: the tool held to the permission bits, as a clerk's run is.
    Run tool(const QStringList &args, const QByteArray &input = {}, bool bits = false)
    {
        QProcess p;
        if (bits) {
            // The hold has to be on the process before start(). An empty answer counts as success
            // here, and anything else fails the test.
            EXPECT_TRUE(testsupport::hold_to_permission_bits(p).isEmpty());
        }
        // The run inherits the surrounding environment, then has its program, settings, data and
        // home folders moved under root. What the tool writes to those places shows up in
        // snapshot() and stays out of the real home of whoever runs the tests.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TREVANTA_HOME"), at("program"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), at("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), at("data"));
        env.insert(QStringLiteral("HOME"), at("home"));
        // A password set in the shell that runs the tests would otherwise reach the tool and could
        // change how a command ends.
        env.remove(QStringLiteral("PGPASSWORD"));
        env.remove(QStringLiteral("TREVANTA_ADMIN_PASSWORD"));
        p.setProcessEnvironment(env);
        p.start(kBuild + QStringLiteral("/trevanta-accountset"), args);
        EXPECT_TRUE(p.waitForStarted(10000));
        p.write(input);
        // Closing the channel gives the tool end of file. A command that reads its standard input
        // would otherwise wait until the 60-second limit.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    // Each test gets its own fixture object and so its own root, which is removed with its
    // contents when the object goes.
    QTemporaryDir root;
};

// A server no one listens on.
const QString kNoServer = QStringLiteral("server=127.0.0.1;port=1;database=books;uid=clerk");

TEST_F(RefusedTool, EachRefusedCommandSaysWhyInChineseAndWritesNothing)
{
    const QString existing = at("existing.dat");
    const QString empty = at("empty.dat");
    {
        // The inner block closes both files before the tool runs, so the text is on disk by then.
        // The second file is opened and never written, which leaves it at zero bytes.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a set");
        QFile e(empty);
        ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    }
    const struct {
        const char *what;
        QStringList args;
        // Goes to the tool's standard input. Every row leaves it empty, so the tool meets end of
        // file at once.
        QByteArray input;
        // Tells the causes apart: port 54x is no number and must bring up 端口, while 70000 and 0
        // are numbers out of range and must bring up 1 到 65535.
        const char *says; // a part of the first line
    } cases[] = {
        {"no command", {}, {}, "用法"},
        {"an unknown command", {QStringLiteral("frobnicate")}, {}, "用法"},
        {"template onto a file that is there", {QStringLiteral("template"), existing}, {}, "已存在"},
        {"server-create with a password", {QStringLiteral("server-create"), kNoServer + QStringLiteral(";pwd=x")}, {}, "口令"},
        {"server-create on no server", {QStringLiteral("server-create"), kNoServer}, {}, "服务器"},
        {"server-upgrade on no server", {QStringLiteral("server-upgrade"), kNoServer}, {}, "服务器"},
        {"server-dsn with a wrong port",
         {QStringLiteral("server-dsn"), QStringLiteral("vz"), QStringLiteral("db.example"), QStringLiteral("54x"),
          QStringLiteral("books"), QStringLiteral("clerk")},
         {},
         "端口"},
        {"file-dsn on an empty file", {QStringLiteral("file-dsn"), QStringLiteral("vz"), empty}, {}, "不是帐套文件"},
        {"file-dsn with an empty name", {QStringLiteral("file-dsn"), QString(), existing}, {}, "名称不能为空"},
        {"server-dsn with a blank name",
         {QStringLiteral("server-dsn"), QStringLiteral(" "), QStringLiteral("db.example"), QStringLiteral("5432"),
          QStringLiteral("books"), QStringLiteral("clerk")},
         {},
         "名称不能为空"},
        {"server-dsn with a port above 65535",
         {QStringLiteral("server-dsn"), QStringLiteral("vz"), QStringLiteral("db.example"), QStringLiteral("70000"),
          QStringLiteral("books"), QStringLiteral("clerk")},
         {},
         "1 到 65535"},
        {"server-dsn with port 0",
         {QStringLiteral("server-dsn"), QStringLiteral("vz"), QStringLiteral("db.example"), QStringLiteral("0"),
          QStringLiteral("books"), QStringLiteral("clerk")},
         {},
         "1 到 65535"},
        {"accounting into a folder that is not there", {QStringLiteral("accounting"), at("nowhere/acc.dat")}, {}, "不存在"},
        {"central-create on no server",
         {QStringLiteral("central-create"), kNoServer, QStringLiteral("branch"), QStringLiteral("0001")},
         {},
         "服务器"},
        {"central-release on no server", {QStringLiteral("central-release"), kNoServer, QStringLiteral("0001")}, {}, "服务器"},
        {"accounting onto a file that is there", {QStringLiteral("accounting"), existing}, {}, "已经存在"},
        {"accounting on no server", {QStringLiteral("accounting"), kNoServer}, {}, "服务器"},
        {"access-code of no kind", {QStringLiteral("access-code"), QStringLiteral("discount")}, {}, "用法"},
        {"access-code without a code", {QStringLiteral("access-code"), QStringLiteral("rights")}, {}, "访问码"},
        {"admin-password on a desk without a set", {QStringLiteral("admin-password")}, {}, "帐套文件"},
        {"admin-password on an empty file", {QStringLiteral("admin-password"), empty}, {}, "不是帐套文件"},
        {"admin-password on a data source that is not there", {QStringLiteral("admin-password"), QStringLiteral("vz")}, {},
         "数据源"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, so a file left by one command is not blamed on the next.
        const QStringList before = snapshot(root.path());
        const Run r = tool(c.args, c.input);
        EXPECT_NE(r.code, 0);
        EXPECT_EQ(snapshot(root.path()), before);
        const QString said = r.err.trimmed();
        // A silent refusal ends the whole test here, with standard output shown in case the reason
        // went there.
        ASSERT_FALSE(said.isEmpty()) << r.out.toStdString();
        // Section 0 is the text before the first line break, or all of it when there is none.
        const QString first = said.section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(holdsChinese(first)) << said.toStdString();
        // A library's words only follow the program's.
        EXPECT_TRUE(first.contains(u8(c.says))) << said.toStdString();
    }
}

// A new file in a folder this user may not write in, or under one where its
// folder cannot be made: the folder and the want of the right are named,
// and nothing is made.
TEST_F(RefusedTool, ANewFileWhereNoRightAllowsItNamesTheFolderAndTheCause)
{
    const QString locked = at("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    // Mode 0555: the folder can be listed and entered, which snapshot() needs, but nothing can be
    // created in it.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                                  | QFile::ReadOther | QFile::ExeOther));
    const struct {
        const char *what;
        QStringList args;
    } cases[] = {
        {"template into the folder", {QStringLiteral("template"), locked + QStringLiteral("/new.dat")}},
        {"template into a folder under it", {QStringLiteral("template"), locked + QStringLiteral("/sets/new.dat")}},
        {"accounting into the folder", {QStringLiteral("accounting"), locked + QStringLiteral("/acc.dat")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = snapshot(root.path());
        // The last argument holds the tool to the permission bits. Root passes over them, so a
        // test run as root would otherwise see the files made.
        const Run r = tool(c.args, {}, true);
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_EQ(snapshot(root.path()), before);
        const QString first = r.err.trimmed().section(QLatin1Char('\n'), 0, 0);
        // Both must stand in the first line. For locked/sets/new.dat, a message naming either
        // locked or a path below it satisfies the second check.
        EXPECT_TRUE(first.contains(u8("权限")) && first.contains(locked)) << r.err.toStdString();
    }
}

// A damaged set is refused with the cause first and the driver's findings
// after it, once.
TEST_F(RefusedTool, ADamagedSetIsToldWithTheDriversWordsOnce)
{
    const QString set = at("damaged.dat");
    ASSERT_TRUE(QFile::copy(kBuild + QStringLiteral("/Template/vq_data.dat"), set));
    // A copy takes the modes of its source, so a read-only template would give a set that cannot
    // be opened for the damage below.
    QFile::setPermissions(set, QFile::ReadOwner | QFile::WriteOwner);
    {
        QFile f(set);
        // ReadWrite keeps the contents, where WriteOnly alone would cut the file to nothing.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The damage covers bytes 4096 to 8191. A file longer than 8192 holds that whole range, so
        // its size stays the same and its first 4096 bytes stay intact.
        ASSERT_GT(f.size(), 8192);
        f.seek(4096);
        f.write(QByteArray(4096, '\xA5'));
    }
    for (const QStringList &args : {QStringList{QStringLiteral("file-dsn"), QStringLiteral("vz"), set},
                                    QStringList{QStringLiteral("admin-password"), set}}) {
        SCOPED_TRACE(args.first().toStdString());
        const QByteArray before = testsupport::file_hash(set);
        const Run r = tool(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(testsupport::file_hash(set), before);
        const QStringList lines = r.err.trimmed().split(QLatin1Char('\n'));
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().contains(u8("无法打开"))) << r.err.toStdString();
        for (const QString &line : lines) {
            if (!line.trimmed().isEmpty()) {
                // Whole lines are compared, so a finding printed twice has a count of 2 and fails.
                // Blank lines are left out because they may repeat as spacing.
                EXPECT_EQ(lines.count(line), 1) << r.err.toStdString();
            }
        }
    }
}

// Said in Chinese when they work too: the usage and folders of --help.
TEST_F(RefusedTool, HelpSpeaksChinese)
{
    const Run r = tool({QStringLiteral("--help")});
    EXPECT_EQ(r.code, 0);
    for (const QString &line : r.out.trimmed().split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            // The check is made line by line, so a line of --help that shows only a path or a
            // command name fails.
            EXPECT_TRUE(holdsChinese(line)) << line.toStdString();
        }
    }
}

} // namespace
