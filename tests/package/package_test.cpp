// The Debian package of this build, as a desk gets it. ctest makes it first
// (test package.Make runs scripts/package); the tests unpack it into a folder of
// their own and run the packaged programs from there with a new HOME and
// no TREVANTA_HOME, working their windows through the deskhand plugin.
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "build_version.h"
#include "package_files.h"

namespace {

using namespace packagetest;

class Package : public ::testing::Test {
protected:
    void SetUp() override
    {
        deb = package_file();
        if (deb.isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << "no package of this build: ctest makes it first with scripts/package (package.Make)";
            GTEST_SKIP() << "no package of this build (scripts/package " << kBuild.toStdString() << " " << kBuild.toStdString()
                         << "/package-made)";
        }
    }

    // The package unpacked as dpkg-deb -x does it.
    QString unpack()
    {
        const QString root = rootDir.path() + QStringLiteral("/root");
        const Ran r = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return root;
    }

    QString field(const QString &name)
    {
        return run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, name}).out.trimmed();
    }

    QString deb;
    QTemporaryDir rootDir;
};

TEST_F(Package, HoldsTheProgramsTheirFilesAndTheirDependencies)
{
    const QString root = unpack();
    for (const char *path : {"usr/bin/trevanta", "usr/bin/trevanta-accountset", "usr/lib/trevanta/print/print",
                             "usr/lib/trevanta/print/libdocjet.so", "usr/share/trevanta/Template/vq_data.dat",
                             "usr/share/trevanta/tmp/index.htm", "usr/share/trevanta/tmp/FIND.BMP",
                             "usr/share/trevanta/tmp/PRINT.BMP", "usr/share/trevanta/tmp/FIND@2x.BMP",
                             "usr/share/trevanta/tmp/PRINT@2x.BMP", "usr/share/trevanta/defaults.ini",
                             "usr/share/trevanta/earlier-defaults", "usr/lib/trevanta/desk-settings",
                             "usr/share/applications/trevanta.desktop",
                             "usr/share/metainfo/org.trevanta.trevanta.metainfo.xml",
                             "usr/share/man/man1/trevanta.1.gz", "usr/share/man/man1/trevanta-accountset.1.gz",
                             "usr/share/doc/trevanta/copyright", "usr/share/doc/trevanta/changelog.gz"})
        EXPECT_TRUE(QFileInfo(root + QLatin1Char('/') + QLatin1String(path)).isFile()) << path;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/trevanta.png").arg(size)))
            << size;
    // No account set, user folder or build output travels with the package.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/usr/share/trevanta/work")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/usr/bin/defaults.ini")));

    // Stripped: no symbol table and no debugging sections.
    for (const char *program : {"usr/bin/trevanta", "usr/bin/trevanta-accountset", "usr/lib/trevanta/print/print",
                                "usr/lib/trevanta/print/libdocjet.so"}) {
        const Ran sections = run(QStringLiteral("readelf"), {QStringLiteral("-S"), root + QLatin1Char('/') + QLatin1String(program)});
        ASSERT_EQ(sections.status, 0) << sections.err.toStdString();
        EXPECT_FALSE(sections.out.contains(QStringLiteral(".debug_info"))) << program;
        EXPECT_FALSE(sections.out.contains(QStringLiteral(".symtab"))) << program;
    }

    const QString depends = field(QStringLiteral("Depends"));
    for (const char *needed : {"libc6", "libqt6widgets6", "libsqlite3-0", "libpq5", "libsodium23", "libqt6sql6-sqlite",
                               "libqt6sql6-psql", "fonts-arphic-uming", "fonts-arphic-ukai", "fonts-wqy-zenhei"})
        EXPECT_TRUE(depends.contains(QLatin1String(needed))) << needed << " in " << depends.toStdString();
    EXPECT_EQ(field(QStringLiteral("Recommends")), QStringLiteral("postgresql-client"));

    // The desk's settings are the maintainer scripts', never a conffile
    // that dpkg would ask about: /etc/trevanta comes empty.
    QTemporaryDir control;
    ASSERT_EQ(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), deb, control.path() + QStringLiteral("/c")}).status, 0);
    EXPECT_FALSE(QFileInfo::exists(control.path() + QStringLiteral("/c/conffiles")));
    for (const char *script : {"postinst", "postrm"})
        EXPECT_TRUE(QFileInfo(control.path() + QStringLiteral("/c/") + QLatin1String(script)).isExecutable()) << script;
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/etc/trevanta")).isDir());
    EXPECT_TRUE(QDir(root + QStringLiteral("/etc/trevanta")).isEmpty());
}

TEST_F(Package, TheDesktopEntryAndTheMetainfoValidate)
{
    const QString root = unpack();
    const Ran desktop = run(QStringLiteral("desktop-file-validate"),
                            {root + QStringLiteral("/usr/share/applications/trevanta.desktop")});
    EXPECT_EQ(desktop.status, 0) << desktop.out.toStdString() << desktop.err.toStdString();
    EXPECT_TRUE(desktop.out.trimmed().isEmpty()) << desktop.out.toStdString();
    const Ran meta = run(QStringLiteral("appstreamcli"),
                         {QStringLiteral("validate"), QStringLiteral("--no-net"),
                          root + QStringLiteral("/usr/share/metainfo/org.trevanta.trevanta.metainfo.xml")});
    EXPECT_EQ(meta.status, 0) << meta.out.toStdString() << meta.err.toStdString();

    // The entry is named as the main window names the program.
    QFile entry(root + QStringLiteral("/usr/share/applications/trevanta.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=VQ Delmora企业经营管理软件〖商贸版〗\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nCategories=Office;")));
}

// Every tag down to the pedantic ones is asked for, of the package and of its
// debug symbols (each a test of its own, so the two run side by side): no
// error, no warning, and no hardening tag of any level (stack protector,
// fortify, relro, bindnow, PIE), which the program's flags owe every binary of
// the package; an override the package carried would have to match a tag still.
class PackageLint : public Package, public ::testing::WithParamInterface<const char *> {};

TEST_P(PackageLint, LintianFindsNoErrorWarningOrHardeningTag)
{
    const QString checked = QString::fromLatin1(GetParam()) == QLatin1String("trevanta")
                                ? deb
                                : QFileInfo(deb).absolutePath() + QStringLiteral("/trevanta-dbgsym_%1_amd64.deb")
                                                                       .arg(QLatin1String(trevanta::kBuildVersion));
    ASSERT_TRUE(QFileInfo::exists(checked)) << checked.toStdString();
    const Ran lint = run(QStringLiteral("lintian"),
                         {QStringLiteral("-I"), QStringLiteral("-E"), QStringLiteral("--pedantic"),
                          QStringLiteral("--fail-on"), QStringLiteral("error,warning"), checked},
                         QProcessEnvironment::systemEnvironment(), 600000);
    EXPECT_EQ(lint.status, 0) << lint.out.toStdString() << lint.err.toStdString();
    EXPECT_FALSE(lint.out.contains(QRegularExpression(QStringLiteral("^[EW]: "), QRegularExpression::MultilineOption)))
        << lint.out.toStdString();
    EXPECT_FALSE(lint.out.contains(QRegularExpression(QStringLiteral("^\\w: \\S+: (hardening-|unused-override|mismatched-override)"),
                                                      QRegularExpression::MultilineOption)))
        << lint.out.toStdString();
    // The other tags are shown in the test's output, to be read.
    std::fputs(lint.out.toUtf8().constData(), stdout);
}

INSTANTIATE_TEST_SUITE_P(Each, PackageLint, ::testing::Values("trevanta", "trevanta_dbgsym"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

// Every file of a tree with its size, mode and time.
QStringList tree_state(const QString &root)
{
    QStringList state;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        state << QStringLiteral("%1 %2 %3 %4")
                     .arg(info.filePath().mid(root.size()))
                     .arg(info.size())
                     .arg(int(info.permissions()))
                     .arg(info.lastModified().toMSecsSinceEpoch());
    }
    state.sort();
    return state;
}

QStringList lines_starting(const QString &text, const QString &prefix)
{
    QStringList found;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            found << line.mid(prefix.size());
    return found;
}

// A user who never ran the program: a new HOME, none of the program's or the
// deskhand's variables, and the deskhand plugin loaded.
QProcessEnvironment new_user(const QString &home, const QString &platform = QStringLiteral("offscreen"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"TREVANTA_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TREVANTA_ADMIN_PASSWORD",
                             "DESKHAND_USER", "DESKHAND_PASSWORD"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), kBuild + QStringLiteral("/tests/plugins"));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("deskhand"));
    return env;
}

// From the unpacked tree, with a new HOME: the tool's --help writes nothing;
// the first start makes the default set in the user's data folder and shows
// the administrator's password once; the second start reaches the sign-in,
// where that password signs in. The tool and a print hand-off find the print
// program in the same tree, and nothing is written inside it.
TEST_F(Package, TheUnpackedTreeRunsForANewUserAndWritesOnlyInTheirFolders)
{
    const QString root = unpack();
    const QStringList before = tree_state(root);
    QTemporaryDir home;
    const QString data = home.path() + QStringLiteral("/.local/share/trevanta");

    QProcessEnvironment env = new_user(home.path());
    const QString trevanta = root + QStringLiteral("/usr/bin/trevanta");

    // Asked where things are, the tool only tells: nothing of the user's is made.
    const Ran where = run(root + QStringLiteral("/usr/bin/trevanta-accountset"), {QStringLiteral("--help")}, env);
    EXPECT_EQ(where.status, 0) << where.err.toStdString();
    EXPECT_TRUE(where.out.contains(QStringLiteral("帐套和打印交接文件：") + data + QLatin1Char('\n')))
        << where.out.toStdString();
    EXPECT_EQ(tree_state(home.path()), QStringList());
    // Refused for want of a set, it makes nothing of the user's either.
    const Ran refused = run(root + QStringLiteral("/usr/bin/trevanta-accountset"), {QStringLiteral("admin-password")}, env);
    EXPECT_EQ(refused.status, 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.startsWith(QStringLiteral("帐套文件 ") + data)) << refused.err.toStdString();
    EXPECT_EQ(tree_state(home.path()), QStringList());

    const Ran first = run(trevanta, {}, env);
    EXPECT_EQ(first.status, 3) << first.err.toStdString();
    const QStringList boxes = lines_starting(first.err, QStringLiteral("box: "));
    ASSERT_EQ(boxes.size(), 2) << first.err.toStdString();
    EXPECT_TRUE(boxes.at(0).contains(QStringLiteral("系统管理员的用户名：sys"))) << boxes.at(0).toStdString();
    EXPECT_TRUE(boxes.at(0).contains(data + QStringLiteral("/work/vq_datax.dat"))) << boxes.at(0).toStdString();
    const QRegularExpressionMatch shown =
        QRegularExpression(QStringLiteral("系统管理员的密码：([A-Za-z0-9]+)")).match(boxes.at(0));
    ASSERT_TRUE(shown.hasMatch()) << boxes.at(0).toStdString();
    const QString password = shown.captured(1);
    EXPECT_EQ(boxes.at(1), QStringLiteral("数据源已经设置好，请重新启动本程序。"));
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/work/vq_datax.dat")).isFile());
    EXPECT_TRUE(QFileInfo(home.path() + QStringLiteral("/.config/trevanta/registry.ini")).isFile());

    // The second start: the sign-in, no box, and the shown password signs in.
    const Ran unsigned_ = run(trevanta, {}, env);
    EXPECT_EQ(unsigned_.status, 0) << unsigned_.err.toStdString();
    EXPECT_TRUE(unsigned_.err.contains(QStringLiteral("sign-in: shown"))) << unsigned_.err.toStdString();
    EXPECT_TRUE(lines_starting(unsigned_.err, QStringLiteral("box: ")).isEmpty()) << unsigned_.err.toStdString();
    env.insert(QStringLiteral("DESKHAND_USER"), QStringLiteral("sys"));
    env.insert(QStringLiteral("DESKHAND_PASSWORD"), password);
    const Ran signedIn = run(trevanta, {}, env);
    EXPECT_EQ(signedIn.status, 0) << signedIn.err.toStdString();
    EXPECT_TRUE(signedIn.err.contains(QStringLiteral("main window: VQ Delmora企业经营管理软件"))) << signedIn.err.toStdString();
    EXPECT_TRUE(lines_starting(signedIn.err, QStringLiteral("box: ")).isEmpty()) << signedIn.err.toStdString();
    env.remove(QStringLiteral("DESKHAND_USER"));
    env.remove(QStringLiteral("DESKHAND_PASSWORD"));

    // The tool names the folders of this tree.
    const Ran help = run(root + QStringLiteral("/usr/bin/trevanta-accountset"), {QStringLiteral("--help")}, env);
    EXPECT_EQ(help.status, 0) << help.err.toStdString();
    const QString printProgram = root + QStringLiteral("/usr/lib/trevanta/print/print");
    EXPECT_TRUE(help.out.contains(QStringLiteral("打印程序：") + printProgram + QLatin1Char('\n')))
        << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("本机设置和访问码（defaults.ini）：") + root
                                  + QStringLiteral("/etc/trevanta/defaults.ini\n")))
        << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("帐套和打印交接文件：") + data + QLatin1Char('\n')))
        << help.out.toStdString();

    // A print hand-off as the program writes it, into the user's tmp/, which
    // the first start named in the print locator; the print program of the
    // tree finds it, the data source and its pictures.
    QFile request(data + QStringLiteral("/tmp/tmp.ini"));
    ASSERT_TRUE(request.open(QIODevice::WriteOnly));
    request.write("[jfn]\r\nRKDH=RK000120261214\r\nDW=总公司\r\nWW=vq\r\nRY=sys\r\n");
    request.close();
    const Ran print = run(printProgram, {}, env);
    EXPECT_EQ(print.status, 0) << print.err.toStdString();
    EXPECT_TRUE(print.err.contains(QStringLiteral("print window: number=RK000120261214 picture=") + data
                                   + QStringLiteral("/tmp/FIND.BMP shown=yes")))
        << print.err.toStdString();
    EXPECT_TRUE(lines_starting(print.err, QStringLiteral("box: ")).isEmpty()) << print.err.toStdString();

    EXPECT_EQ(tree_state(root), before);
}

// md5sums as Debian's tools write it: every regular file of the package by
// its hash (it has no conffile).
TEST_F(Package, Md5sumsListsEveryFile)
{
    const QString root = unpack();
    QTemporaryDir control;
    ASSERT_EQ(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), deb, control.path() + QStringLiteral("/c")}).status, 0);
    QFile sums(control.path() + QStringLiteral("/c/md5sums"));
    ASSERT_TRUE(sums.open(QIODevice::ReadOnly));
    QStringList listed;
    for (const QString &line : QString::fromUtf8(sums.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString hash = line.left(32);
        const QString path = line.mid(34);
        listed << path;
        QFile file(root + QLatin1Char('/') + path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex().toStdString(), hash.toStdString())
            << path.toStdString();
    }
    listed.sort();

    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next().mid(root.size() + 1);
    }
    files.sort();
    EXPECT_EQ(listed.join(QLatin1Char('\n')).toStdString(), files.join(QLatin1Char('\n')).toStdString());
    EXPECT_TRUE(files.contains(QStringLiteral("usr/bin/trevanta")));
}

// The debug symbols as Debian's tools give them: trevanta-dbgsym beside the
// package, of its version and tied to it, holding each binary's debug
// sections under the binary's build id, which its Build-Ids field lists;
// each stripped binary names its debug file.
TEST_F(Package, TheDebugSymbolsComeInAPackageOfTheirOwn)
{
    const QString version = QLatin1String(trevanta::kBuildVersion);
    const QString dbgsym = QFileInfo(deb).absolutePath() + QStringLiteral("/trevanta-dbgsym_%1_amd64.deb").arg(version);
    ASSERT_TRUE(QFileInfo::exists(dbgsym)) << dbgsym.toStdString();
    auto fieldOf = [&](const char *name) {
        return run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), dbgsym, QLatin1String(name)}).out.trimmed();
    };
    const struct {
        const char *field;
        QString value;
    } fields[] = {
        {"Package", QStringLiteral("trevanta-dbgsym")},      {"Source", QStringLiteral("trevanta")},
        {"Version", version},                                {"Architecture", QStringLiteral("amd64")},
        {"Auto-Built-Package", QStringLiteral("debug-symbols")}, {"Section", QStringLiteral("debug")},
        {"Priority", QStringLiteral("optional")},            {"Depends", QStringLiteral("trevanta (= %1)").arg(version)},
    };
    for (const auto &f : fields)
        EXPECT_EQ(fieldOf(f.field).toStdString(), f.value.toStdString()) << f.field;

    const QString root = unpack();
    const QString symbols = rootDir.path() + QStringLiteral("/dbgsym");
    ASSERT_EQ(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), dbgsym, symbols}).status, 0);
    QStringList ids;
    for (const char *program : {"usr/bin/trevanta", "usr/bin/trevanta-accountset", "usr/lib/trevanta/print/print",
                                "usr/lib/trevanta/print/libdocjet.so"}) {
        SCOPED_TRACE(program);
        const QString binary = root + QLatin1Char('/') + QLatin1String(program);
        const QRegularExpressionMatch id = QRegularExpression(QStringLiteral("Build ID: ([0-9a-f]{2})([0-9a-f]+)"))
                                               .match(run(QStringLiteral("readelf"), {QStringLiteral("-n"), binary}).out);
        ASSERT_TRUE(id.hasMatch());
        ids << id.captured(1) + id.captured(2);
        const QString debug = symbols + QStringLiteral("/usr/lib/debug/.build-id/%1/%2.debug").arg(id.captured(1), id.captured(2));
        const Ran sections = run(QStringLiteral("readelf"), {QStringLiteral("-S"), debug});
        EXPECT_EQ(sections.status, 0) << sections.err.toStdString();
        EXPECT_TRUE(sections.out.contains(QStringLiteral(".debug_info"))) << debug.toStdString();
        const Ran link = run(QStringLiteral("readelf"), {QStringLiteral("--string-dump=.gnu_debuglink"), binary});
        EXPECT_TRUE(link.out.contains(id.captured(2) + QStringLiteral(".debug"))) << link.out.toStdString();
    }
    ids.sort();
    EXPECT_EQ(fieldOf("Build-Ids").toStdString(), ids.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(QFileInfo(symbols + QStringLiteral("/usr/share/doc/trevanta-dbgsym")).symLinkTarget(),
              QFileInfo(symbols + QStringLiteral("/usr/share/doc/trevanta")).absoluteFilePath());
}

// The same build packaged again by a clock a day on gives the same bytes:
// the package and its debug symbols. ctest makes that one while it makes
// the first (package.MakeAgain: scripts/package under faketime, into
// package-again/ of the build folder, what it printed kept in its file
// "made"), so neither waits for the other and a time or date that reached a
// package cannot meet its double.
TEST_F(Package, PackagedAgainItIsTheSameByteForByte)
{
    const QString againFolder = kBuild + QStringLiteral("/package-again");
    if (package_file(againFolder).isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "no package made again: ctest makes it with faketime and scripts/package (package.MakeAgain)";
        GTEST_SKIP() << "no package made again (faketime -f +1d scripts/package " << kBuild.toStdString() << " "
                     << againFolder.toStdString() << " >" << againFolder.toStdString() << "/made)";
    }
    QFile made(againFolder + QStringLiteral("/made"));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    const QString said = QString::fromUtf8(made.readAll());
    const QStringList paths = said.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(paths.size(), 2) << said.toStdString();
    EXPECT_TRUE(QFileInfo(paths.first()).fileName().startsWith(QStringLiteral("trevanta-dbgsym_"))) << said.toStdString();
    EXPECT_EQ(QFileInfo(paths.last()).fileName().toStdString(), QFileInfo(deb).fileName().toStdString());
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        QFile first(QFileInfo(deb).absolutePath() + QLatin1Char('/') + QFileInfo(path).fileName());
        QFile second(path);
        ASSERT_TRUE(first.open(QIODevice::ReadOnly));
        ASSERT_TRUE(second.open(QIODevice::ReadOnly));
        EXPECT_TRUE(first.readAll() == second.readAll());
    }
}

// An X server of the test's own, on a display it chooses itself; none when
// Xvfb is missing or does not start.
class XServer {
public:
    XServer()
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1280x1024x24")});
        if (!m_server.waitForStarted(10000))
            return;
        QByteArray said;
        while (!said.contains('\n') && m_server.waitForReadyRead(30000))
            said += m_server.readAllStandardOutput();
        if (said.trimmed().isEmpty())
            return;
        m_display = QLatin1Char(':') + QString::fromLatin1(said.trimmed());
    }
    ~XServer()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

// Started from its menu entry on an X desktop, the program's windows carry
// the class the entry names as StartupWMClass, and the program names the
// entry as its desktop file (a Wayland desktop's application id), so the
// desktop shows them under the entry and its icon.
TEST_F(Package, TheWindowsCarryTheClassOfTheDesktopEntry)
{
    const QString root = unpack();
    QFile entry(root + QStringLiteral("/usr/share/applications/trevanta.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QStringList named = lines_starting(QString::fromUtf8(entry.readAll()), QStringLiteral("StartupWMClass="));
    ASSERT_EQ(named.size(), 1);

    XServer x;
    if (x.display().isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "Xvfb did not start (scripts/setup installs it)";
        GTEST_SKIP() << "no Xvfb";
    }
    QTemporaryDir home;
    QProcessEnvironment env = new_user(home.path(), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const Ran first = run(root + QStringLiteral("/usr/bin/trevanta"), {}, env);
    const QStringList classes = lines_starting(first.err, QStringLiteral("window class: "));
    ASSERT_EQ(classes.size(), 1) << first.err.toStdString();
    const QRegularExpressionMatch wmClass =
        QRegularExpression(QStringLiteral("^WM_CLASS\\(STRING\\) = \"([^\"]*)\", \"([^\"]*)\"$")).match(classes.at(0));
    ASSERT_TRUE(wmClass.hasMatch()) << classes.at(0).toStdString();
    EXPECT_EQ(wmClass.captured(1).toStdString(), "trevanta");
    EXPECT_EQ(wmClass.captured(2).toStdString(), named.at(0).toStdString());
    EXPECT_EQ(lines_starting(first.err, QStringLiteral("desktop file: ")).join(QLatin1Char('|')).toStdString(), "trevanta")
        << first.err.toStdString();
}

// The version the build works out for a revision of a tree, by the same
// script the configuration runs.
QString build_version(const QString &tree, const QString &revision)
{
    const Ran r = run(QStringLiteral("cmake"), {QStringLiteral("-DSOURCE_DIR=") + tree, QStringLiteral("-DREVISION=") + revision,
                                                QStringLiteral("-DBASE=") + QLatin1String(trevanta::kProjectVersion),
                                                QStringLiteral("-P"), kSource + QStringLiteral("/packaging/version.cmake")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    return r.out.trimmed();
}

// dpkg's own order of two versions: -1, 0 or 1.
int dpkg_order(const QString &a, const QString &b)
{
    auto holds = [&](const char *op) {
        return run(QStringLiteral("dpkg"), {QStringLiteral("--compare-versions"), a, QLatin1String(op), b}).status == 0;
    };
    return holds("lt") ? -1 : holds("eq") ? 0 : 1;
}

Ran git(const QString &tree, QStringList args)
{
    args.prepend(tree);
    args.prepend(QStringLiteral("-C"));
    for (const char *setting : {"user.name=t", "user.email=t@trevanta.org", "init.defaultBranch=main", "commit.gpgsign=false"}) {
        args.prepend(QLatin1String(setting));
        args.prepend(QStringLiteral("-c"));
    }
    const Ran r = run(QStringLiteral("git"), args);
    EXPECT_EQ(r.status, 0) << args.join(QLatin1Char(' ')).toStdString() << ": " << r.err.toStdString();
    return r;
}

// Every commit makes a package that dpkg takes for newer than its parent's,
// a merge one newer than both of its parents, and a tree without its
// history (no git, or a shallow clone) one older than any counted build.
TEST(BuildVersion, RisesWithEveryCommitAsDpkgOrdersIt)
{
    if (run(QStringLiteral("git"), {QStringLiteral("--version")}).status != 0)
        GTEST_SKIP() << "no git";
    QTemporaryDir dir;
    const QString repo = dir.path() + QStringLiteral("/repo");
    ASSERT_TRUE(QDir().mkpath(repo));
    git(repo, {QStringLiteral("init"), QStringLiteral("-q")});
    auto commit = [&](const QString &message) {
        git(repo, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"), message});
    };
    commit(QStringLiteral("root"));
    commit(QStringLiteral("second"));
    // A side line longer than the main line's step, merged back.
    git(repo, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("side")});
    for (int i = 0; i < 3; ++i)
        commit(QStringLiteral("side %1").arg(i));
    git(repo, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    commit(QStringLiteral("third"));
    git(repo, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-edit"), QStringLiteral("side")});

    const QString base = QLatin1String(trevanta::kProjectVersion);
    const QString plain = dir.path() + QStringLiteral("/plain");
    ASSERT_TRUE(QDir().mkpath(plain));
    const QString shallow = dir.path() + QStringLiteral("/shallow");
    git(dir.path(), {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--depth"), QStringLiteral("2"),
                     QStringLiteral("file://") + repo, shallow});

    const struct {
        const char *what;
        QString older;
        QString newer;
    } pairs[] = {
        {"a commit after its parent", build_version(repo, QStringLiteral("main~2")), build_version(repo, QStringLiteral("main~1"))},
        {"a merge after its first parent", build_version(repo, QStringLiteral("main^1")), build_version(repo, QStringLiteral("main"))},
        {"a merge after the line it merges", build_version(repo, QStringLiteral("side")), build_version(repo, QStringLiteral("main"))},
        {"a tree without history before the root", build_version(plain, QStringLiteral("HEAD")),
         build_version(repo, QStringLiteral("main~2"))},
        {"a shallow clone before the root", build_version(shallow, QStringLiteral("HEAD")),
         build_version(repo, QStringLiteral("main~2"))},
        {"the project's own version before any build", base, build_version(repo, QStringLiteral("main~2"))},
    };
    for (const auto &p : pairs) {
        EXPECT_TRUE(p.newer.startsWith(base + QLatin1Char('.'))) << p.what << ": " << p.newer.toStdString();
        EXPECT_EQ(dpkg_order(p.older, p.newer), -1) << p.what << ": " << p.older.toStdString() << " vs " << p.newer.toStdString();
    }
    EXPECT_EQ(build_version(repo, QStringLiteral("main")), base + QStringLiteral(".7"));
    EXPECT_EQ(build_version(plain, QStringLiteral("HEAD")), base + QStringLiteral(".0"));

    // This project's own last two commits, where the tree holds its history.
    const Ran shallowHere = run(QStringLiteral("git"), {QStringLiteral("-C"), kSource, QStringLiteral("rev-parse"),
                                                        QStringLiteral("--is-shallow-repository"), QStringLiteral("HEAD~1")});
    if (shallowHere.status == 0 && shallowHere.out.startsWith(QLatin1String("false"))) {
        EXPECT_EQ(dpkg_order(build_version(kSource, QStringLiteral("HEAD~1")), build_version(kSource, QStringLiteral("HEAD"))), -1);
    }
}

// The package, both programs' --version, the changelog's first entry and the
// metainfo's release name one version: this build's. Both programs answer
// --version and --help without a display, and every program an option or
// argument it does not take.
TEST_F(Package, EveryPlaceNamesTheBuildsVersion)
{
    const QString version = QLatin1String(trevanta::kBuildVersion);
    EXPECT_EQ(field(QStringLiteral("Version")), version);
    EXPECT_TRUE(QFileInfo(deb).fileName().startsWith(QStringLiteral("trevanta_") + version + QLatin1Char('_'))) << deb.toStdString();

    const QString root = unpack();
    QTemporaryDir home;
    // No display at all: a terminal on a server, a script over ssh.
    QProcessEnvironment env = new_user(home.path());
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    for (const char *program : {"trevanta", "trevanta-accountset"}) {
        const Ran said = run(root + QStringLiteral("/usr/bin/") + QLatin1String(program), {QStringLiteral("--version")}, env);
        EXPECT_EQ(said.status, 0) << program << said.err.toStdString();
        EXPECT_EQ(said.out.toStdString(), QStringLiteral("%1 %2\n").arg(QLatin1String(program), version).toStdString());
        const Ran help = run(root + QStringLiteral("/usr/bin/") + QLatin1String(program), {QStringLiteral("--help")}, env);
        EXPECT_EQ(help.status, 0) << program << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("用法：") + QLatin1String(program))) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(QStringLiteral("--version"))) << help.out.toStdString();
    }
    // An option or argument a program does not take is told in Chinese with
    // the usage and status 2, not by an abort of Qt's for want of a display;
    // Qt's own options (with their values) pass.
    const struct {
        const char *program; // as its usage names it
        const char *path;
        QStringList args;
        const char *told; // the line before the usage, where the program says one
    } strays[] = {
        {"trevanta", "usr/bin/trevanta", {QStringLiteral("--versoin")}, "trevanta：不认识的选项 --versoin。"},
        {"trevanta", "usr/bin/trevanta", {QStringLiteral("-v")}, "trevanta：不认识的选项 -v。"},
        {"trevanta", "usr/bin/trevanta", {QStringLiteral("--platform-x")}, "trevanta：不认识的选项 --platform-x。"},
        {"trevanta", "usr/bin/trevanta", {QStringLiteral("stray")}, "trevanta：不认识的参数 stray。"},
        {"trevanta", "usr/bin/trevanta", {QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("stray")},
         "trevanta：不认识的参数 stray。"},
        {"trevanta", "usr/bin/trevanta", {QStringLiteral("-style")}, "trevanta：不认识的选项 -style。"},
        {"print", "usr/lib/trevanta/print/print", {QStringLiteral("stray")}, "print：不认识的参数 stray。"},
        {"print", "usr/lib/trevanta/print/print", {QStringLiteral("--help")}, "print：不认识的选项 --help。"},
        {"trevanta-accountset", "usr/bin/trevanta-accountset", {QStringLiteral("stray")}, nullptr},
        {"trevanta-accountset", "usr/bin/trevanta-accountset", {QStringLiteral("--versoin")}, nullptr},
        {"trevanta-accountset", "usr/bin/trevanta-accountset", {QStringLiteral("access-code")}, nullptr},
    };
    for (const auto &stray : strays) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(stray.program), stray.args.join(QLatin1Char(' '))).toStdString());
        const Ran told = run(root + QLatin1Char('/') + QLatin1String(stray.path), stray.args, env);
        EXPECT_EQ(told.status, 2) << told.err.toStdString();
        if (stray.told) {
            EXPECT_TRUE(told.err.startsWith(QString::fromUtf8(stray.told) + QLatin1Char('\n'))) << told.err.toStdString();
        }
        EXPECT_TRUE(told.err.contains(QStringLiteral("用法：") + QLatin1String(stray.program))) << told.err.toStdString();
        EXPECT_FALSE(told.err.contains(QLatin1String("Qt")) || told.err.contains(QLatin1String("qt."))) << told.err.toStdString();
        EXPECT_TRUE(told.out.isEmpty()) << told.out.toStdString();
    }
    // Asked for its version or its usage, or given an argument it does not
    // take, no program makes anything in the user's folders.
    EXPECT_TRUE(QDir(home.path()).isEmpty());

    const Ran changelog = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), root + QStringLiteral("/usr/share/doc/trevanta/changelog.gz")});
    ASSERT_EQ(changelog.status, 0);
    EXPECT_TRUE(changelog.out.startsWith(QStringLiteral("trevanta (") + version + QStringLiteral(") "))) << changelog.out.toStdString();
    EXPECT_TRUE(changelog.out.section(QLatin1Char('\n'), 2, 2).contains(version)) << changelog.out.toStdString();

    QFile metainfo(root + QStringLiteral("/usr/share/metainfo/org.trevanta.trevanta.metainfo.xml"));
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    EXPECT_TRUE(metainfo.readAll().contains(QByteArray(QByteArray("<release version=\"") + version.toUtf8() + '"')));

    // The build's version is the one its commit is given.
    if (QFileInfo::exists(kSource + QStringLiteral("/.git"))) {
        EXPECT_EQ(build_version(kSource, QStringLiteral("HEAD")), version);
    }
}

} // namespace
