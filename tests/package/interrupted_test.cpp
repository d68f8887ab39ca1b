// The maintainer scripts killed at every step: a power cut or `kill -9` of
// dpkg right after each command of the script that changes a file, then
// the same install run again as an administrator does. Every choice stays,
// nothing is asked, and a purge from where the kill left the desk leaves
// nothing of its settings. The steps are counted as the script runs
// (DebianRoot::killAfter), so a step added to a script is killed at too;
// each kill in a root of its own.
#include "debian_root.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

using namespace packagetest;

enum class Package { This, Earlier, Later };

struct Interruption {
    const char *name;
    std::vector<Package> before; // installed in order, the choices made after the first
    Package killed;              // the package whose install is killed
    const char *script;          // the script killed
    bool configure;              // run again by `dpkg --configure -a`, else by installing again
};

void PrintTo(const Interruption &i, std::ostream *os)
{
    *os << i.name;
}

const Interruption kInterruptions[] = {
    {"up from a changed conffile", {Package::Earlier}, Package::This, "postinst", true},
    {"a later package", {Package::This}, Package::Later, "postinst", true},
    {"up again after a new desk went back", {Package::This, Package::Earlier}, Package::This, "postinst", true},
    {"up after a new desk went back and the earlier went in again",
     {Package::This, Package::Earlier, Package::Earlier},
     Package::This,
     "postinst",
     true},
    {"back from a desk that came up", {Package::Earlier, Package::This}, Package::Earlier, "postrm", false},
    {"back from a new desk", {Package::This}, Package::Earlier, "postrm", false},
};

class Interrupted : public Upgrade, public ::testing::WithParamInterface<Interruption> {};

// What one kill came to: the desk where it was left, run again.
struct Killed {
    int step = 0;
    QStringList counted;    // the commands the killed run counted
    Ran killed;             // the killed run
    QString state;          // dpkg's state of the package after the kill
    Ran purged;             // a purge from where the kill left the desk
    QStringList leftByPurge; // what /etc/trevanta held after it
    Ran again;              // the install or configure run again
    QString stateAgain;
    QByteArray file;        // the desk's file then
    QByteArray old;         // and the file kept beside it
    QStringList folder;     // what /etc/trevanta held
    Ran reinstalled;        // the earlier package installed over itself after
    QString stateReinstalled;
    QByteArray fileReinstalled;
    Ran purgedAtEnd;
    bool settingsGoneAtEnd = false;
};

TEST_P(Interrupted, KilledAfterEveryStepAndRunAgainEveryChoiceStays)
{
    const Interruption &c = GetParam();
    const QString version = this->version();
    const QString later = version + QStringLiteral("+1");
    const QMap<Package, QString> debs{{Package::This, deb}, {Package::Earlier, earlierPackage()}, {Package::Later, laterPackage(later)}};
    const QMap<Package, QString> versions{{Package::This, version}, {Package::Earlier, kEarlierVersion}, {Package::Later, later}};

    DebianRoot start;
    ASSERT_TRUE(start.made());
    for (std::size_t i = 0; i < c.before.size(); ++i) {
        expect_unattended(start.install(debs.value(c.before[i])), start, versions.value(c.before[i]));
        if (i == 0)
            chooseOnTheDesk(start, true);
    }
    const QString killedDeb = debs.value(c.killed);
    const QString killedVersion = versions.value(c.killed);

    // Once through unkilled, counting the steps.
    QStringList steps;
    {
        DebianRoot whole(start.path());
        ASSERT_TRUE(whole.made());
        whole.killAfter(QLatin1String(c.script), 0);
        expect_unattended(whole.killableInstall(killedDeb), whole, killedVersion);
        steps = whole.steps();
    }
    // The script changed the desk's file among its steps: the kills reach it.
    ASSERT_FALSE(steps.filter(QRegularExpression(QStringLiteral(" /etc/trevanta/defaults.ini$"))).isEmpty())
        << steps.join(QLatin1Char('\n')).toStdString();

    // Killed after each step, every step in a root of its own.
    const auto killAt = [&](int step) {
        Killed k;
        k.step = step;
        DebianRoot desk(start.path());
        if (!desk.made())
            return k;
        desk.killAfter(QLatin1String(c.script), step);
        k.killed = desk.killableInstall(killedDeb);
        k.counted = desk.steps();
        k.state = desk.status();
        {
            DebianRoot purged(desk.path());
            k.purged = purged.dpkg({QStringLiteral("--purge"), QStringLiteral("--force-remove-reinstreq"), QStringLiteral("trevanta")});
            k.leftByPurge = purged.settingsFolder();
            if (QFileInfo::exists(purged.path() + QStringLiteral("/etc/trevanta")))
                k.leftByPurge.prepend(QStringLiteral("/etc/trevanta"));
        }
        k.again = c.configure ? desk.configure() : desk.install(killedDeb);
        k.stateAgain = desk.status();
        k.file = desk.desk();
        k.old = desk.beside(".dpkg-old");
        k.folder = desk.settingsFolder();
        if (c.killed == Package::Earlier) {
            k.reinstalled = desk.install(killedDeb);
            k.stateReinstalled = desk.status();
            k.fileReinstalled = desk.desk();
        }
        k.purgedAtEnd = desk.purge();
        k.settingsGoneAtEnd = !QFileInfo::exists(desk.path() + QStringLiteral("/etc/trevanta"));
        return k;
    };
    // One after another: side by side, each step's processes and mounts slowed the
    // others more than they gained, costing two and a half times the processor.
    std::vector<Killed> kills;
    for (int step = 1; step <= steps.size(); ++step)
        kills.push_back(killAt(step));

    const QString expectedState = QStringLiteral("ii ") + killedVersion;
    for (const Killed &k : kills) {
        SCOPED_TRACE(QStringLiteral("killed after step %1: %2").arg(k.step).arg(steps.value(k.step - 1)).toStdString());
        // Killed where it was meant to be, and left unfinished.
        ASSERT_EQ(k.counted, steps.mid(0, k.step));
        EXPECT_NE(k.killed.status, 0);
        EXPECT_FALSE(k.state.startsWith(QLatin1String("ii"))) << k.state.toStdString();

        // Purged where the kill left it, nothing of the settings stays.
        EXPECT_EQ(k.purged.status, 0) << k.purged.out.toStdString() << k.purged.err.toStdString();
        EXPECT_TRUE(k.leftByPurge.isEmpty()) << k.leftByPurge.join(QLatin1Char(' ')).toStdString();

        // Run again, nothing is asked and every choice stays.
        EXPECT_EQ(k.again.status, 0) << k.again.out.toStdString() << k.again.err.toStdString();
        EXPECT_FALSE(k.again.out.contains(QLatin1String("Configuration file")) || k.again.err.contains(QLatin1String("conffile prompt")));
        EXPECT_EQ(k.stateAgain, expectedState);
        const QMap<QString, QString> active = active_settings(k.file);
        const bool code = code_matches(k.file, QStringLiteral("2468"));
        std::printf("%-40s killed after %-90s -> %s: rights code %s, central/host \"%s\", idle_in_transaction_ms %s; %s\n", c.name,
                    steps.value(k.step - 1).toUtf8().constData(), k.state.toUtf8().constData(), code ? "2468" : "not 2468",
                    active.value(QStringLiteral("central/host")).toUtf8().constData(),
                    active.value(QStringLiteral("server/idle_in_transaction_ms")).toUtf8().constData(),
                    k.folder.join(QLatin1Char(' ')).toUtf8().constData());
        EXPECT_TRUE(code);
        EXPECT_EQ(active.value(QStringLiteral("central/host")), QStringLiteral("central.example"));
        EXPECT_EQ(active.value(QStringLiteral("server/idle_in_transaction_ms")), QStringLiteral("20000"));
        // The file before, with the choices, stays beside it.
        EXPECT_EQ(active_settings(k.old).value(QStringLiteral("central/host")), QStringLiteral("central.example"));
        EXPECT_FALSE(k.folder.contains(QStringLiteral("defaults.ini.dpkg-tmp")));
        if (c.killed == Package::Earlier) {
            // Installed again over itself, the earlier package keeps the choices
            // where dpkg held its file as shipped (the desk had it before).
            EXPECT_EQ(k.reinstalled.status, 0) << k.reinstalled.out.toStdString() << k.reinstalled.err.toStdString();
            EXPECT_EQ(k.stateReinstalled, expectedState);
            if (c.before.front() == Package::Earlier) {
                EXPECT_TRUE(code_matches(k.fileReinstalled, QStringLiteral("2468")));
            }
        }
        EXPECT_EQ(k.purgedAtEnd.status, 0) << k.purgedAtEnd.out.toStdString() << k.purgedAtEnd.err.toStdString();
        EXPECT_TRUE(k.settingsGoneAtEnd);
    }
    std::printf("%-40s %s: %lld steps\n", c.name, c.script, static_cast<long long>(steps.size()));
}

INSTANTIATE_TEST_SUITE_P(Package, Interrupted, ::testing::ValuesIn(kInterruptions), [](const auto &info) {
    QString name = QString::fromLatin1(info.param.name);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    return name.toStdString();
});

} // namespace
