#pragma once
// The package installed in copies of a minimal Debian root (no compiler, no
// Qt: dpkg with --force-depends runs the maintainer scripts), which
// scripts/test makes once per build folder with scripts/debian-root, and
// the desk's settings read back. The earlier package is made from this one
// as the packages that shipped the desk's settings as a conffile were: that
// conffile with every setting in force (0.1.618's own file,
// tests/package/defaults-0.1.618.ini), no maintainer scripts, version
// 0.1.618. dpkg asks its question, or not, by the conffiles and scripts of
// the two packages, never by their programs, so it stands for that package;
// building the older tree again would cost a whole build in every run.
#include "package_files.h"

#include "account_set_fixture.h"
#include "platform/settings.h"
#include "shell/passwords.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace packagetest {

// The test process's own mounts: a mount namespace entered before any
// thread exists (a namespace is a thread's, and one made later takes its
// maker's), its mounts not shared back, so none outlives the process.
inline const bool kOwnMounts = [] {
    return ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

inline const QString kDesk = QStringLiteral("/etc/trevanta/defaults.ini");
inline const QString kEarlierVersion = QStringLiteral("0.1.618");

inline QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The settings in force in a settings file, "group/name" -> value as written.
inline QMap<QString, QString> in_force(const QString &text)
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
inline QMap<QString, QString> active_settings(const QByteArray &deskFile)
{
    const testsupport::TempHome home;
    EXPECT_TRUE(write(home.path() + QStringLiteral("/defaults.ini"), deskFile));
    QMap<QString, QString> active;
    for (const QString &key : platform::program_setting_keys())
        active.insert(key, platform::config_value(key));
    return active;
}

inline bool code_matches(const QByteArray &deskFile, const QString &code)
{
    const testsupport::TempHome home;
    EXPECT_TRUE(write(home.path() + QStringLiteral("/defaults.ini"), deskFile));
    return shell::access_code_matches(QString::fromLatin1(shell::kRightsSaveCode), code);
}

// A copy of the minimal Debian root, for one test's own dpkg.
class DebianRoot {
public:
    // A copy of the build's root, or of another test's root as it stands.
    // An overlay where the process has mounts of its own: the root copied
    // from below (a test's root: its changes over what it was copied from),
    // this copy's changes in a folder of its own above; a mount, where a
    // copy of the root's few thousand files cost every copy and removal.
    explicit DebianRoot(const QString &from = kBuild + QStringLiteral("/debian-root"))
    {
        if (!QFileInfo::exists(from + QStringLiteral("/.made")))
            return;
        if (overlay(from))
            return;
        // Its contents (a build folder's root may be a link to one that other
        // builds share). The programs and apt's lists, which nothing here
        // writes and dpkg only replaces by renaming, are linked, not copied:
        // most of the root, copied once for every killed step.
        const Ran copied = run(QStringLiteral("bash"),
                               {QStringLiteral("-eo"), QStringLiteral("pipefail"), QStringLiteral("-c"),
                                QStringLiteral("mkdir -p \"$2/var/lib\"\n"
                                               "tar -C \"$1\" --anchored --exclude=./usr --exclude=./var/lib/apt -cf - . | tar -C \"$2\" -xpf -\n"
                                               "cp -al \"$1/usr\" \"$2/usr\"\n"
                                               "[ ! -e \"$1/var/lib/apt\" ] || cp -al \"$1/var/lib/apt\" \"$2/var/lib/apt\"\n"),
                                QStringLiteral("copy"), from + QStringLiteral("/."), path()});
        m_made = copied.status == 0;
        EXPECT_TRUE(m_made) << copied.err.toStdString();
    }

    ~DebianRoot()
    {
        if (m_mounted)
            ::umount2(path().toLocal8Bit().constData(), MNT_DETACH);
    }
    DebianRoot(const DebianRoot &) = delete;
    DebianRoot &operator=(const DebianRoot &) = delete;

    bool made() const { return m_made; }
    QString path() const { return m_dir.path() + QStringLiteral("/root"); }

    // A program inside the root, standard input closed as under a script.
    Ran inside(const QString &program, const QStringList &args) const
    {
        return run(QStringLiteral("chroot"), QStringList{path(), program} + args, environment(QString()), 300000);
    }
    Ran dpkg(const QStringList &args) const { return inside(QStringLiteral("dpkg"), args); }
    Ran install(const QString &deb) const { return dpkg({QStringLiteral("-i"), QStringLiteral("--force-depends"), copied(deb)}); }
    Ran configure() const
    {
        return dpkg({QStringLiteral("--configure"), QStringLiteral("--force-depends"), QStringLiteral("-a")});
    }
    Ran purge() const { return dpkg({QStringLiteral("--purge"), QStringLiteral("trevanta")}); }
    QString status() const
    {
        return inside(QStringLiteral("dpkg-query"),
                      {QStringLiteral("-W"), QStringLiteral("-f=${db:Status-Abbrev}${Version}"), QStringLiteral("trevanta")})
            .out.simplified();
    }
    QByteArray desk() const { return read(path() + kDesk); }
    QByteArray beside(const char *suffix) const { return read(path() + kDesk + QLatin1String(suffix)); }
    // What /etc/trevanta holds: the desk's file and what lies beside it.
    QStringList settingsFolder() const
    {
        return QDir(path() + QStringLiteral("/etc/trevanta")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // The maintainer script `script` of the package (postinst, postrm) has
    // every command of it that changes a file (mv, cp, ln, rm, chmod, mkdir,
    // perl writing the new file, ...) counted in the next killable() run,
    // and that whole run killed (dpkg, the script and its commands, as a
    // power cut or `kill -9` of dpkg would) right after the step-th; 0
    // kills nothing.
    void killAfter(const QString &script, int step) const
    {
        const QString dir = path() + QStringLiteral("/tmp/kill");
        QDir().mkpath(dir + QStringLiteral("/bin"));
        for (const char *command : {"mv", "cp", "ln", "rm", "chmod", "chown", "mkdir", "rmdir", "touch", "install", "perl",
                                    "sed", "tee", "dd", "truncate"}) {
            const QString shim = dir + QStringLiteral("/bin/") + QLatin1String(command);
            // The real command found now, and the counts read by the shell itself: every
            // command of every script of the run passes here, and a lookup in a subshell and
            // a `cat` for each count made it five processes where one does.
            QString real = QStringLiteral("$(PATH=/usr/sbin:/usr/bin:/sbin:/bin command -v %1)").arg(QLatin1String(command));
            for (const char *bin : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
                const QString inside = QLatin1String(bin) + QLatin1String(command);
                if (QFileInfo(path() + inside).isExecutable()) {
                    real = inside;
                    break;
                }
            }
            write(shim, QStringLiteral("#!/bin/sh\n"
                                       "\"%2\" \"$@\"\n"
                                       "s=$?\n"
                                       "read -r script </tmp/kill/script\n"
                                       "if [ \"$DPKG_MAINTSCRIPT_PACKAGE.$DPKG_MAINTSCRIPT_NAME\" = \"trevanta.$script\" ]; then\n"
                                       "    read -r n </tmp/kill/count\n"
                                       "    n=$((n + 1))\n"
                                       "    echo $n >/tmp/kill/count\n"
                                       "    echo \"%1 $*\" >>/tmp/kill/steps\n"
                                       "    read -r at </tmp/kill/at\n"
                                       "    [ $n = $at ] && kill -KILL 0\n"
                                       "fi\n"
                                       "exit $s\n")
                            .arg(QLatin1String(command), real)
                            .toUtf8());
            QFile::setPermissions(shim, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        write(dir + QStringLiteral("/script"), script.toUtf8() + '\n');
        write(dir + QStringLiteral("/count"), "0\n");
        write(dir + QStringLiteral("/at"), QByteArray::number(step) + '\n');
        write(dir + QStringLiteral("/steps"), {});
    }
    // dpkg run with the counting commands, in a session of its own that the
    // kill ends whole.
    Ran killable(const QStringList &args) const
    {
        return run(QStringLiteral("setsid"), QStringList{QStringLiteral("-w"), QStringLiteral("chroot"), path(), QStringLiteral("dpkg")} + args,
                   environment(QStringLiteral("/tmp/kill/bin:")), 300000);
    }
    Ran killableInstall(const QString &deb) const
    {
        return killable({QStringLiteral("-i"), QStringLiteral("--force-depends"), copied(deb)});
    }
    // The commands the last killable() run counted, one a line.
    QStringList steps() const
    {
        return QString::fromUtf8(read(path() + QStringLiteral("/tmp/kill/steps"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The package's path inside the root.
    QString copied(const QString &deb) const
    {
        const QString inside = QStringLiteral("/tmp/") + QFileInfo(deb).fileName();
        QFile::remove(path() + inside);
        EXPECT_TRUE(QFile::copy(deb, path() + inside));
        return inside;
    }

private:
    // The layers below this root, the nearest first, one a line, in a file
    // beside it: a copy of it reads them there.
    QString layersFile() const { return m_dir.path() + QStringLiteral("/layers"); }
    bool overlay(const QString &from)
    {
        if (!kOwnMounts || !m_dir.isValid())
            return false;
        QStringList lower{QFileInfo(from).canonicalFilePath()};
        const QString fromLayers = QFileInfo(from).path() + QStringLiteral("/layers");
        if (QFileInfo(from).fileName() == QLatin1String("root") && QFileInfo::exists(fromLayers)) {
            // Another test's root: its changes and the layers of changes
            // below them, each as hard links of its own (dpkg replaces a
            // file by renaming, never writes into one), since a layer must
            // not be another mount's upper layer nor go with its root; the
            // build's root, at the bottom, is shared.
            const QStringList layers = QStringList{QFileInfo(from).path() + QStringLiteral("/upper")}
                                       + QString::fromUtf8(read(fromLayers)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            lower.clear();
            for (qsizetype i = 0; i < layers.size(); ++i) {
                if (i == layers.size() - 1) {
                    lower << layers.at(i);
                    break;
                }
                const QString below = m_dir.path() + QStringLiteral("/below%1").arg(i);
                const Ran linked = run(QStringLiteral("cp"), {QStringLiteral("-al"), layers.at(i), below});
                EXPECT_EQ(linked.status, 0) << linked.err.toStdString();
                if (linked.status != 0)
                    return false;
                lower << below;
            }
        }
        const QString upper = m_dir.path() + QStringLiteral("/upper");
        const QString work = m_dir.path() + QStringLiteral("/work");
        // The mount's options are split at commas and its layers at colons.
        for (const QString &dir : lower + QStringList{upper, work})
            if (dir.isEmpty() || dir.contains(QLatin1Char(',')) || dir.contains(QLatin1Char(':')))
                return false;
        if (!QDir().mkpath(upper) || !QDir().mkpath(work) || !QDir().mkpath(path()))
            return false;
        const QByteArray options =
            (QStringLiteral("lowerdir=") + lower.join(QLatin1Char(':')) + QStringLiteral(",upperdir=") + upper + QStringLiteral(",workdir=") + work)
                .toLocal8Bit();
        if (::mount("overlay", path().toLocal8Bit().constData(), "overlay", 0, options.constData()) != 0)
            return false;
        m_mounted = true;
        m_made = write(layersFile(), lower.join(QLatin1Char('\n')).toUtf8() + '\n');
        EXPECT_TRUE(m_made) << "the layers of " << path().toStdString() << " not written";
        return true;
    }

    static QProcessEnvironment environment(const QString &pathFirst)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), pathFirst + QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        env.insert(QStringLiteral("HOME"), QStringLiteral("/root"));
        return env;
    }
    QTemporaryDir m_dir;
    bool m_made = false;
    bool m_mounted = false;
};

inline void expect_unattended(const Ran &r, const DebianRoot &root, const QString &version)
{
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QLatin1String("Configuration file")) || r.err.contains(QLatin1String("conffile prompt")))
        << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(root.status().toStdString(), "ii " + version.toStdString());
}

// The package of this build, the earlier one, later ones, and what an
// administrator chooses on a desk.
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
    // its version. Made once for each package and test program, by the
    // first test that asks, and kept for the others: each made it anew
    // before, and unpacking and packing again cost more than its installs.
    QString repackaged(const QString &name, const QString &version, const std::function<void(const QString &)> &edit)
    {
        const QFileInfo made(deb);
        const QFileInfo program(QCoreApplication::applicationFilePath());
        const QString key = QString::fromLatin1(
            QCryptographicHash::hash(QStringList{made.canonicalFilePath(), QString::number(made.size()),
                                                 QString::number(made.lastModified().toMSecsSinceEpoch()), version,
                                                 QString::number(program.lastModified().toMSecsSinceEpoch())}
                                         .join(QLatin1Char('\n'))
                                         .toUtf8(),
                                     QCryptographicHash::Sha1)
                .toHex()
                .left(16));
        const QString kept = kBuild + QStringLiteral("/package-derived");
        const QString out = kept + QLatin1Char('/') + name + QLatin1Char('-') + key + QStringLiteral(".deb");
        EXPECT_TRUE(QDir().mkpath(kept));
        QLockFile lock(kept + QLatin1Char('/') + name + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);
        EXPECT_TRUE(lock.lock());
        if (QFileInfo::exists(out))
            return out;
        const QString tree = work.path() + QLatin1Char('/') + name;
        EXPECT_EQ(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-R"), deb, tree}).status, 0);
        QString control = QString::fromUtf8(read(tree + QStringLiteral("/DEBIAN/control")));
        control.replace(QRegularExpression(QStringLiteral("(?m)^Version: .*$")), QStringLiteral("Version: ") + version);
        EXPECT_TRUE(write(tree + QStringLiteral("/DEBIAN/control"), control.toUtf8()));
        edit(tree);
        // Those made from an earlier build go; a half-made one is never taken.
        for (const QString &old : QDir(kept).entryList({name + QStringLiteral("-*.deb*")}, QDir::Files))
            QFile::remove(kept + QLatin1Char('/') + old);
        const QString wip = out + QStringLiteral(".new");
        const Ran built = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--root-owner-group"), QStringLiteral("-Znone"),
                                                           QStringLiteral("--build"), tree, wip});
        EXPECT_EQ(built.status, 0) << built.err.toStdString();
        EXPECT_TRUE(built.status == 0 && QFile::rename(wip, out));
        QDir(tree).removeRecursively();
        return out;
    }

    // The package as the ones that shipped the desk's settings as a conffile were.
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

    // A later package: another comment, another default in the template.
    QString laterPackage(const QString &later)
    {
        return repackaged(QStringLiteral("later"), later, [](const QString &tree) {
            const QString file = tree + QStringLiteral("/usr/share/trevanta/defaults.ini");
            QString text = QString::fromUtf8(read(file));
            text.replace(QRegularExpression(QStringLiteral("\n;keepalives_count=\"[0-9]+\"")),
                         QStringLiteral("\n; A later comment.\n;keepalives_count=\"9\""));
            write(file, text.toUtf8());
        });
    }

    // What an administrator does: a new rights code through the tool, as
    // the README asks once per desk, and a central server by hand; with
    // `wait`, also the idle limit other releases shipped (20000), which only
    // the desk's own choice can tell from theirs.
    void chooseOnTheDesk(const DebianRoot &root, bool wait = false)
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
        QString text = QString::fromUtf8(read(tool.path() + QStringLiteral("/defaults.ini")));
        text.replace(QRegularExpression(QStringLiteral("(?m)^;?host=\"\"$")), QStringLiteral("host=\"central.example\""));
        if (wait)
            text.replace(QRegularExpression(QStringLiteral("(?m)^;?idle_in_transaction_ms=.*$")),
                         QStringLiteral("idle_in_transaction_ms=\"20000\""));
        ASSERT_TRUE(write(root.path() + kDesk, text.toUtf8()));
    }

    // The package's own version.
    QString version() const
    {
        return run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Version")}).out.trimmed();
    }

    QString deb;
    QTemporaryDir work;
};

} // namespace packagetest
