// The desk's settings through installs and upgrades, as an administrator's
// script or a management tool runs them: without a terminal, nothing asked,
// every choice of the administrator kept, the rest the program's own.
//
// The upgrade runs in a minimal Debian root (no compiler, no Qt: dpkg with
// --force-depends runs the maintainer scripts), which scripts/test makes
// once per build folder with scripts/debian-root. The earlier package is
// made here from this one as the packages before the settings were split
// were: the desk's settings a conffile with every setting in force (that
// package's own file, tests/package/defaults-0.1.618.ini), no maintainer
// scripts, version 0.1.618. dpkg asks its question, or not, by the
// conffiles and scripts of the two packages, never by their programs, so it
// stands for that package; building the older tree again would cost a
// whole build in every run.
#include "package_files.h"

#include "account_set_fixture.h"
#include "platform/settings.h"
#include "shell/passwords.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace {

using namespace packagetest;

const QString kDesk = QStringLiteral("/etc/trevanta/defaults.ini");
const QString kEarlierVersion = QStringLiteral("0.1.618");

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The settings in force in a settings file, "group/name" -> value as written.
QMap<QString, QString> in_force(const QString &text)
{
    static const QRegularExpression header(QStringLiteral("^\\s*\\[(.*)\\]\\s*$"));
    static const QRegularExpression setting(QStringLiteral("^\\s*([A-Za-z_]\\w*)\\s*=\\s*(.*?)\\s*$"));
    QMap<QString, QString> found;
    QString group;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch h = header.match(line); h.hasMatch())
            group = h.captured(1);
        else if (const QRegularExpressionMatch m = setting.match(line); m.hasMatch())
            found.insert(group + QLatin1Char('/') + m.captured(1), m.captured(2));
    }
    return found;
}

// The desk's settings file as the program reads it: every setting it has a
// default for, with what it would use.
QMap<QString, QString> active_settings(const QByteArray &deskFile)
{
    const testsupport::TempHome home;
    EXPECT_TRUE(write(home.path() + QStringLiteral("/defaults.ini"), deskFile));
    QMap<QString, QString> active;
    for (const QString &key : platform::program_setting_keys())
        active.insert(key, platform::config_value(key));
    return active;
}

bool code_matches(const QByteArray &deskFile, const QString &code)
{
    const testsupport::TempHome home;
    EXPECT_TRUE(write(home.path() + QStringLiteral("/defaults.ini"), deskFile));
    return shell::access_code_matches(QString::fromLatin1(shell::kRightsSaveCode), code);
}

// The desk-settings script of the tree, run by perl as the postinst runs it.
QString desk_settings(const QString &chosen, const QStringList &more = {})
{
    const Ran r = run(QStringLiteral("perl"), QStringList{kSource + QStringLiteral("/packaging/desk-settings"),
                                                          kBuild + QStringLiteral("/src/platform/desk-defaults.ini"), chosen}
                                                  + more);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    return r.out;
}

// What the postinst makes of a desk's file: every setting the
// administrator chose is in force, nothing else, and every other line is
// the new template's.
TEST(DeskSettings, OnlyWhatTheAdministratorChoseIsInForce)
{
    QTemporaryDir dir;
    const QString templateText = QString::fromUtf8(read(kBuild + QStringLiteral("/src/platform/desk-defaults.ini")));
    ASSERT_FALSE(templateText.isEmpty());
    ASSERT_TRUE(in_force(templateText).isEmpty());
    const QString earlier = QString::fromUtf8(read(kSource + QStringLiteral("/tests/package/defaults-0.1.618.ini")));
    const QString earlierMd5 =
        QString::fromLatin1(QCryptographicHash::hash(earlier.toUtf8(), QCryptographicHash::Md5).toHex());
    const QString table = kSource + QStringLiteral("/packaging/earlier-defaults");

    // An earlier release's conffile, told by its hash, whose server waits
    // were longer than 0.1.618's.
    QString older;
    QString olderMd5;
    {
        const QRegularExpression row(QStringLiteral("^([0-9a-f]{32}) ([^/=]+)/([^=]+)=(.*)$"));
        const QStringList rows = QString::fromUtf8(read(table)).split(QLatin1Char('\n'));
        for (const QString &line : rows) {
            const QRegularExpressionMatch m = row.match(line);
            if (m.hasMatch() && m.captured(1) != earlierMd5 && m.captured(3) == QLatin1String("idle_in_transaction_ms")
                && m.captured(4) == QLatin1String("\"120000\"")) {
                olderMd5 = m.captured(1);
                break;
            }
        }
        ASSERT_FALSE(olderMd5.isEmpty());
        QString group;
        for (const QString &line : rows) {
            const QRegularExpressionMatch m = row.match(line);
            if (!m.hasMatch() || m.captured(1) != olderMd5)
                continue;
            if (m.captured(2) != group)
                older += QStringLiteral("[%1]\n").arg(group = m.captured(2));
            older += m.captured(3) + QLatin1Char('=') + m.captured(4) + QLatin1Char('\n');
        }
    }

    const auto chosen = [](QString text, const QString &name, const QString &value) {
        return text.replace(QRegularExpression(QStringLiteral("(?m)^;?%1=.*$").arg(name)), name + QStringLiteral("=") + value);
    };
    const QString code = QStringLiteral("\"$argon2id$v=19$m=65536,t=2,p=1$bmV3$bmV3\"");
    const struct {
        const char *what;
        QString file;   // the desk's file as the install finds it
        QStringList md5; // given when it is an earlier package's conffile
        QMap<QString, QString> inForce;
    } cases[] = {
        {"a new desk", {}, {}, {}},
        {"the template as it was shipped", templateText, {}, {}},
        {"choices in the desk's file, one of a group the template lacks",
         chosen(templateText, QStringLiteral("host"), QStringLiteral("\"central.example\""))
             + QStringLiteral("\n[passwords]\nvq=\"p\"\n[own]\nthing=1\n"),
         {},
         {{QStringLiteral("central/host"), QStringLiteral("\"central.example\"")},
          {QStringLiteral("passwords/vq"), QStringLiteral("\"p\"")},
          {QStringLiteral("own/thing"), QStringLiteral("1")}}},
        {"a choice equal to today's default is still the administrator's",
         chosen(templateText, QStringLiteral("lock_timeout_ms"), QStringLiteral("\"10000\"")),
         {},
         {{QStringLiteral("server/lock_timeout_ms"), QStringLiteral("\"10000\"")}}},
        {"0.1.618's conffile with the rights code set",
         chosen(earlier, QStringLiteral("rights_save_code"), code),
         {earlierMd5, table},
         {{QStringLiteral("access/rights_save_code"), code}}},
        {"0.1.618's conffile with a wait the administrator lengthened",
         chosen(earlier, QStringLiteral("keepalives_idle_s"), QStringLiteral("\"30\"")),
         {earlierMd5, table},
         {{QStringLiteral("server/keepalives_idle_s"), QStringLiteral("\"30\"")}}},
        {"an older conffile: its own waits are no choice", chosen(older, QStringLiteral("rights_save_code"), code),
         {olderMd5, table},
         {{QStringLiteral("access/rights_save_code"), code}}},
        {"a conffile of no known package: no earlier default is a choice",
         chosen(chosen(earlier, QStringLiteral("host"), QStringLiteral("\"central.example\"")),
                QStringLiteral("idle_in_transaction_ms"), QStringLiteral("\"120000\"")),
         {QStringLiteral("unknown"), table},
         {{QStringLiteral("central/host"), QStringLiteral("\"central.example\"")}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.path() + QStringLiteral("/chosen.ini");
        QFile::remove(path);
        if (!c.file.isNull()) {
            ASSERT_TRUE(write(path, c.file.toUtf8()));
        }
        const QString made = desk_settings(path, c.md5);
        EXPECT_EQ(in_force(made), c.inForce);
        // Every other line is the template's, in its order.
        QStringList rest;
        for (const QString &line : made.split(QLatin1Char('\n'))) {
            if (in_force(line).isEmpty() && !line.trimmed().startsWith(QLatin1Char('[')) && !line.trimmed().isEmpty())
                rest << line;
        }
        QStringList templateRest;
        for (const QString &line : templateText.split(QLatin1Char('\n'))) {
            const QString t = line.trimmed();
            if (t.isEmpty() || t.startsWith(QLatin1Char('[')))
                continue;
            bool replaced = false;
            for (auto it = c.inForce.cbegin(); it != c.inForce.cend(); ++it)
                replaced = replaced || t.startsWith(QLatin1Char(';') + it.key().section(QLatin1Char('/'), 1) + QLatin1Char('='));
            if (!replaced)
                templateRest << line;
        }
        EXPECT_EQ(rest, templateRest);
        // Made again from what it made, it stays.
        ASSERT_TRUE(write(path, made.toUtf8()));
        EXPECT_EQ(desk_settings(path), made);
    }
}

// The packaged table knows every file an earlier package shipped as its
// conffile: the history's config/defaults.ini wherever packaging/conffiles
// listed it.
TEST(DeskSettings, TheEarlierDefaultsKnowEveryConffileOfTheHistory)
{
    const Ran shallow = run(QStringLiteral("git"), {QStringLiteral("-C"), kSource, QStringLiteral("rev-parse"),
                                                    QStringLiteral("--is-shallow-repository")});
    if (shallow.status != 0 || !shallow.out.startsWith(QLatin1String("false")))
        GTEST_SKIP() << "the tree holds no whole history";
    QTemporaryDir dir;
    const QString made = dir.path() + QStringLiteral("/earlier-defaults");
    QProcess p;
    p.setWorkingDirectory(kSource);
    p.start(QStringLiteral("sh"), {kSource + QStringLiteral("/packaging/earlier-defaults.sh"), made});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(read(made).toStdString(), read(kSource + QStringLiteral("/packaging/earlier-defaults")).toStdString())
        << "run packaging/earlier-defaults.sh";
    const QByteArray earlier = read(kSource + QStringLiteral("/tests/package/defaults-0.1.618.ini"));
    EXPECT_TRUE(read(made).contains(QByteArray(QCryptographicHash::hash(earlier, QCryptographicHash::Md5).toHex() + ' ')));
}

// A copy of the minimal Debian root, for one test's own dpkg.
class DebianRoot {
public:
    DebianRoot()
    {
        if (!QFileInfo::exists(kBuild + QStringLiteral("/debian-root/.made")))
            return;
        // Its contents: a build folder's root may be a link to one that other builds share.
        const Ran copied = run(QStringLiteral("cp"), {QStringLiteral("-a"), kBuild + QStringLiteral("/debian-root/."), path()});
        m_made = copied.status == 0;
        EXPECT_TRUE(m_made) << copied.err.toStdString();
    }
    bool made() const { return m_made; }
    QString path() const { return m_dir.path() + QStringLiteral("/root"); }

    // A program inside the root, standard input closed as under a script.
    Ran inside(const QString &program, const QStringList &args) const
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        env.insert(QStringLiteral("HOME"), QStringLiteral("/root"));
        return run(QStringLiteral("chroot"), QStringList{path(), program} + args, env, 300000);
    }
    Ran dpkg(const QStringList &args) const { return inside(QStringLiteral("dpkg"), args); }
    Ran install(const QString &deb) const
    {
        const QString inside = QStringLiteral("/tmp/") + QFileInfo(deb).fileName();
        QFile::remove(path() + inside);
        EXPECT_TRUE(QFile::copy(deb, path() + inside));
        return dpkg({QStringLiteral("-i"), QStringLiteral("--force-depends"), inside});
    }
    QString status() const
    {
        return inside(QStringLiteral("dpkg-query"),
                      {QStringLiteral("-W"), QStringLiteral("-f=${db:Status-Abbrev}${Version}"), QStringLiteral("trevanta")})
            .out.simplified();
    }
    QByteArray desk() const { return read(path() + kDesk); }

private:
    QTemporaryDir m_dir;
    bool m_made = false;
};

class Upgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        deb = package_file();
        const bool ci = qEnvironmentVariable("CI") == QLatin1String("true");
        if (deb.isEmpty()) {
            if (ci)
                FAIL() << "no package of this build: ctest makes it first with scripts/package (package.Make)";
            GTEST_SKIP() << "no package of this build";
        }
        if (!QFileInfo::exists(kBuild + QStringLiteral("/debian-root/.made"))) {
            if (ci)
                FAIL() << "no minimal Debian root: scripts/test makes it with scripts/debian-root";
            GTEST_SKIP() << "no minimal Debian root (scripts/debian-root " << kBuild.toStdString() << "/debian-root)";
        }
        if (::geteuid() != 0)
            GTEST_SKIP() << "dpkg in a root of its own needs chroot, which needs root";
    }

    // A package made from this one's tree: `edit` changes it, `version` is
    // its version.
    QString repackaged(const QString &name, const QString &version, const std::function<void(const QString &)> &edit)
    {
        const QString tree = work.path() + QLatin1Char('/') + name;
        EXPECT_EQ(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-R"), deb, tree}).status, 0);
        QString control = QString::fromUtf8(read(tree + QStringLiteral("/DEBIAN/control")));
        control.replace(QRegularExpression(QStringLiteral("(?m)^Version: .*$")), QStringLiteral("Version: ") + version);
        EXPECT_TRUE(write(tree + QStringLiteral("/DEBIAN/control"), control.toUtf8()));
        edit(tree);
        const QString out = work.path() + QLatin1Char('/') + name + QStringLiteral(".deb");
        const Ran built = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--root-owner-group"), QStringLiteral("-Znone"),
                                                           QStringLiteral("--build"), tree, out});
        EXPECT_EQ(built.status, 0) << built.err.toStdString();
        return out;
    }

    // The package as the ones before the split were made.
    QString earlierPackage()
    {
        return repackaged(QStringLiteral("earlier"), kEarlierVersion, [](const QString &tree) {
            for (const char *gone : {"DEBIAN/preinst", "DEBIAN/postinst", "DEBIAN/postrm", "usr/share/trevanta/defaults.ini",
                                     "usr/share/trevanta/earlier-defaults", "usr/lib/trevanta/desk-settings"})
                QFile::remove(tree + QLatin1Char('/') + QLatin1String(gone));
            QString sums = QString::fromUtf8(read(tree + QStringLiteral("/DEBIAN/md5sums")));
            sums.remove(QRegularExpression(QStringLiteral("(?m)^\\S+  usr/(share/trevanta/(defaults.ini|earlier-defaults)|"
                                                          "lib/trevanta/desk-settings)\n")));
            write(tree + QStringLiteral("/DEBIAN/md5sums"), sums.toUtf8());
            write(tree + QStringLiteral("/DEBIAN/conffiles"), "/etc/trevanta/defaults.ini\n");
            QFile::copy(kSource + QStringLiteral("/tests/package/defaults-0.1.618.ini"), tree + kDesk);
        });
    }

    // What an administrator does: a new rights code through the tool, as
    // the README asks once per desk, and a central server by hand.
    void chooseOnTheDesk(const DebianRoot &root)
    {
        const testsupport::TempHome tool;
        ASSERT_TRUE(QFile::copy(root.path() + kDesk, tool.path() + QStringLiteral("/defaults.ini")));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TREVANTA_HOME"), tool.path());
        p.setProcessEnvironment(env);
        p.start(kBuild + QStringLiteral("/trevanta-accountset"), {QStringLiteral("access-code"), QStringLiteral("rights")});
        ASSERT_TRUE(p.waitForStarted(10000));
        p.write("2468\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QByteArray text = read(tool.path() + QStringLiteral("/defaults.ini"));
        text.replace("\nhost=\"\"\n", "\nhost=\"central.example\"\n");
        text.replace("\n;host=\"\"\n", "\nhost=\"central.example\"\n");
        ASSERT_TRUE(write(root.path() + kDesk, text));
    }

    // The package's own version.
    QString version() const
    {
        return run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Version")}).out.trimmed();
    }

    QString deb;
    QTemporaryDir work;
};

void expect_unattended(const Ran &r, const DebianRoot &root, const QString &version)
{
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QLatin1String("Configuration file")) || r.err.contains(QLatin1String("conffile prompt")))
        << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(root.status().toStdString(), "ii " + version.toStdString());
}

// Over 0.1.618 whose settings the administrator changed, the package
// installs without a terminal and asks nothing; the desk keeps the rights
// code and the central server it was given and otherwise follows the
// program as a new desk does, the 0.1.618 waits gone. A later package with
// new comments and defaults in the file installs the same way.
TEST_F(Upgrade, OverAChangedConffileNothingIsAskedAndOnlyTheChoicesStay)
{
    const QString version = this->version();
    DebianRoot fresh;
    DebianRoot desk;
    ASSERT_TRUE(fresh.made() && desk.made());
    expect_unattended(fresh.install(deb), fresh, version);
    const QByteArray freshDesk = fresh.desk();
    EXPECT_EQ(freshDesk, read(fresh.path() + QStringLiteral("/usr/share/trevanta/defaults.ini")));

    expect_unattended(desk.install(earlierPackage()), desk, kEarlierVersion);
    chooseOnTheDesk(desk);
    ASSERT_TRUE(code_matches(desk.desk(), QStringLiteral("2468")));
    expect_unattended(desk.install(deb), desk, version);

    const QByteArray upgraded = desk.desk();
    EXPECT_TRUE(code_matches(upgraded, QStringLiteral("2468")));
    EXPECT_FALSE(code_matches(upgraded, QStringLiteral("8261")));
    EXPECT_TRUE(code_matches(freshDesk, QStringLiteral("8261")));
    QMap<QString, QString> expected = active_settings(freshDesk);
    const QMap<QString, QString> active = active_settings(upgraded);
    EXPECT_EQ(active.value(QStringLiteral("central/host")), QStringLiteral("central.example"));
    EXPECT_NE(active.value(QStringLiteral("access/rights_save_code")), expected.value(QStringLiteral("access/rights_save_code")));
    expected.insert(QStringLiteral("central/host"), QStringLiteral("central.example"));
    expected.insert(QStringLiteral("access/rights_save_code"), active.value(QStringLiteral("access/rights_save_code")));
    EXPECT_EQ(active, expected);
    // The administrator's file as it was stays beside it.
    EXPECT_TRUE(read(desk.path() + kDesk + QStringLiteral(".dpkg-old")).contains("host=\"central.example\""));

    // A later package: another comment, another default in the template.
    const QString later = version + QStringLiteral("+1");
    const QString laterDeb = repackaged(QStringLiteral("later"), later, [](const QString &tree) {
        const QString file = tree + QStringLiteral("/usr/share/trevanta/defaults.ini");
        QString text = QString::fromUtf8(read(file));
        text.replace(QRegularExpression(QStringLiteral("\n;keepalives_count=\"[0-9]+\"")),
                     QStringLiteral("\n; A later comment.\n;keepalives_count=\"9\""));
        write(file, text.toUtf8());
    });
    expect_unattended(desk.install(laterDeb), desk, later);
    EXPECT_TRUE(code_matches(desk.desk(), QStringLiteral("2468")));
    EXPECT_TRUE(desk.desk().contains("\nhost=\"central.example\"\n"));
    EXPECT_TRUE(desk.desk().contains("; A later comment.\n;keepalives_count=\"9\"\n"));

    // Purged, nothing of the desk's settings stays.
    EXPECT_EQ(desk.dpkg({QStringLiteral("--purge"), QStringLiteral("trevanta")}).status, 0);
    EXPECT_FALSE(QFileInfo::exists(desk.path() + QStringLiteral("/etc/trevanta")));
}

// Over 0.1.618 whose settings nobody changed, the desk gets the new file as
// a new desk does, with nothing kept beside it.
TEST_F(Upgrade, OverAnUnchangedConffileTheDeskIsANewDesk)
{
    DebianRoot desk;
    ASSERT_TRUE(desk.made());
    expect_unattended(desk.install(earlierPackage()), desk, kEarlierVersion);
    expect_unattended(desk.install(deb), desk, version());
    EXPECT_EQ(desk.desk(), read(desk.path() + QStringLiteral("/usr/share/trevanta/defaults.ini")));
    EXPECT_EQ(QDir(desk.path() + QStringLiteral("/etc/trevanta")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("defaults.ini")});
}

// The way back from an unwanted upgrade: the earlier package, whose desk's
// settings are a conffile, installed over this one asks nothing and keeps
// the administrator's choices in force; this package installed again keeps
// them too, and a purge leaves nothing of them. From a desk that came up
// from that package, and from a desk this package made.
TEST_F(Upgrade, BackToTheEarlierPackageAndUpAgainNothingIsAskedAndTheChoicesStay)
{
    const QString version = this->version();
    const QString earlier = earlierPackage();
    for (const bool fromEarlier : {true, false}) {
        SCOPED_TRACE(fromEarlier ? "a desk that came up from 0.1.618" : "a desk this package made");
        DebianRoot desk;
        ASSERT_TRUE(desk.made());
        if (fromEarlier)
            expect_unattended(desk.install(earlier), desk, kEarlierVersion);
        if (!fromEarlier)
            expect_unattended(desk.install(deb), desk, version);
        chooseOnTheDesk(desk);
        if (fromEarlier)
            expect_unattended(desk.install(deb), desk, version);
        const auto chosen = [&desk] {
            EXPECT_TRUE(code_matches(desk.desk(), QStringLiteral("2468")));
            EXPECT_EQ(active_settings(desk.desk()).value(QStringLiteral("central/host")), QStringLiteral("central.example"));
        };
        chosen();

        expect_unattended(desk.install(earlier), desk, kEarlierVersion);
        chosen();
        // The earlier package's own settings stay in force beside the choices.
        EXPECT_EQ(in_force(QString::fromUtf8(desk.desk())).value(QStringLiteral("server/idle_in_transaction_ms")),
                  QStringLiteral("\"5000\""));

        expect_unattended(desk.install(deb), desk, version);
        chosen();
        EXPECT_EQ(active_settings(desk.desk()).value(QStringLiteral("server/idle_in_transaction_ms")),
                  active_settings(read(desk.path() + QStringLiteral("/usr/share/trevanta/defaults.ini")))
                      .value(QStringLiteral("server/idle_in_transaction_ms")));

        EXPECT_EQ(desk.dpkg({QStringLiteral("--purge"), QStringLiteral("trevanta")}).status, 0);
        EXPECT_FALSE(QFileInfo::exists(desk.path() + QStringLiteral("/etc/trevanta")))
            << QDir(desk.path() + QStringLiteral("/etc/trevanta"))
                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                   .join(QLatin1Char(' '))
                   .toStdString();
    }
}

// A first configure that fails (the postinst cannot write its new file) and
// is run again keeps every choice, one equal to another release's default
// among them.
TEST_F(Upgrade, AConfigureRunAgainKeepsEveryChoice)
{
    DebianRoot desk;
    ASSERT_TRUE(desk.made());
    expect_unattended(desk.install(earlierPackage()), desk, kEarlierVersion);
    chooseOnTheDesk(desk);
    QByteArray text = desk.desk();
    // 0.1.618 shipped 5000; this is what other releases shipped.
    text.replace("\nidle_in_transaction_ms=\"5000\"\n", "\nidle_in_transaction_ms=\"20000\"\n");
    ASSERT_TRUE(write(desk.path() + kDesk, text));

    const QString obstacle = desk.path() + kDesk + QStringLiteral(".trevanta-new");
    ASSERT_TRUE(QDir().mkpath(obstacle));
    const Ran failed = desk.install(deb);
    EXPECT_NE(failed.status, 0);
    EXPECT_TRUE(desk.status().startsWith(QLatin1String("iF"))) << desk.status().toStdString();
    ASSERT_TRUE(QDir(obstacle).removeRecursively());
    expect_unattended(desk.dpkg({QStringLiteral("--configure"), QStringLiteral("--force-depends"), QStringLiteral("-a")}), desk,
                      version());

    const QMap<QString, QString> kept = in_force(QString::fromUtf8(desk.desk()));
    EXPECT_EQ(kept.value(QStringLiteral("server/idle_in_transaction_ms")), QStringLiteral("\"20000\""));
    EXPECT_EQ(kept.value(QStringLiteral("central/host")), QStringLiteral("\"central.example\""));
    EXPECT_TRUE(code_matches(desk.desk(), QStringLiteral("2468")));
}

} // namespace
