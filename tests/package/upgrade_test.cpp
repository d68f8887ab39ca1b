// The desk's settings through installs and upgrades, as an administrator's
// script or a management tool runs them: without a terminal, nothing asked,
// every choice of the administrator kept, the rest the program's own
// (debian_root.h: the minimal Debian root and the earlier package).
#include "debian_root.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

using namespace packagetest;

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
    const QString laterDeb = laterPackage(later);
    expect_unattended(desk.install(laterDeb), desk, later);
    EXPECT_TRUE(code_matches(desk.desk(), QStringLiteral("2468")));
    EXPECT_TRUE(desk.desk().contains("\nhost=\"central.example\"\n"));
    EXPECT_TRUE(desk.desk().contains("; A later comment.\n;keepalives_count=\"9\"\n"));

    // Purged, nothing of the desk's settings stays.
    EXPECT_EQ(desk.purge().status, 0);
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

// The ways a desk goes, up, back, again, as an administrator runs them,
// one table: each ends with the administrator's choices (the rights code
// 2468, a central server, the idle limit 20000 other releases shipped) in
// force, or, where nothing of this package runs, as dpkg leaves the file;
// and a purge from where it ends leaves nothing of the desk's settings.
enum class Step { This, Earlier, Later, Choose };

struct DeskPath {
    const char *name;
    std::vector<Step> steps;
    bool chosen;          // the choices in force at the end
    QStringList settings; // what /etc/trevanta holds at the end
};

void PrintTo(const DeskPath &path, std::ostream *os)
{
    *os << path.name;
}

const QString kFile = QStringLiteral("defaults.ini");
const QString kOld = QStringLiteral("defaults.ini.dpkg-old");
const QString kDist = QStringLiteral("defaults.ini.dpkg-dist");

const DeskPath kDeskPaths[] = {
    {"a new desk", {Step::This}, false, {kFile}},
    {"up from an unchanged conffile", {Step::Earlier, Step::This}, false, {kFile}},
    {"up from a changed conffile", {Step::Earlier, Step::Choose, Step::This}, true, {kFile, kOld}},
    {"up, then a later package", {Step::Earlier, Step::Choose, Step::This, Step::Later}, true, {kFile, kOld}},
    // dpkg holds the hash of the earlier file as shipped: it keeps the desk's.
    {"up, back", {Step::Earlier, Step::Choose, Step::This, Step::Earlier}, true, {kFile, kOld}},
    {"up, back, the earlier again", {Step::Earlier, Step::Choose, Step::This, Step::Earlier, Step::Earlier}, true, {kFile, kOld}},
    {"up, back, up", {Step::Earlier, Step::Choose, Step::This, Step::Earlier, Step::This}, true, {kFile, kOld}},
    {"up, back, the earlier again, up",
     {Step::Earlier, Step::Choose, Step::This, Step::Earlier, Step::Earlier, Step::This},
     true,
     {kFile, kOld}},
    // dpkg never had the earlier file: the desk's and the unpacked one become one.
    {"a new desk, back", {Step::This, Step::Choose, Step::Earlier}, true, {kFile, kDist, kOld}},
    {"a new desk, back, up", {Step::This, Step::Choose, Step::Earlier, Step::This}, true, {kFile, kOld}},
    {"a new desk, back, up, back, up", {Step::This, Step::Choose, Step::Earlier, Step::This, Step::Earlier, Step::This}, true, {kFile, kOld}},
    // dpkg now holds the desk's file as that package's own, unchanged, and
    // puts the package's file in place; nothing of this package runs. The
    // choices stay beside it, and this package takes them up from there.
    {"a new desk, back, the earlier again", {Step::This, Step::Choose, Step::Earlier, Step::Earlier}, false, {kFile, kDist, kOld}},
    {"a new desk, back, the earlier again, up",
     {Step::This, Step::Choose, Step::Earlier, Step::Earlier, Step::This},
     true,
     {kFile, kOld}},
};

class DeskPaths : public Upgrade, public ::testing::WithParamInterface<DeskPath> {};

TEST_P(DeskPaths, NothingIsAskedAndTheChoicesStayWhereThePackageRunsAndAPurgeLeavesNothing)
{
    const DeskPath &path = GetParam();
    const QString version = this->version();
    const QString later = version + QStringLiteral("+1");
    const QString earlier = earlierPackage();
    const QString laterDeb = laterPackage(later);
    DebianRoot desk;
    ASSERT_TRUE(desk.made());
    QString on;
    for (const Step step : path.steps) {
        switch (step) {
        case Step::This:
            expect_unattended(desk.install(deb), desk, on = version);
            break;
        case Step::Earlier:
            expect_unattended(desk.install(earlier), desk, on = kEarlierVersion);
            break;
        case Step::Later:
            expect_unattended(desk.install(laterDeb), desk, on = later);
            break;
        case Step::Choose:
            chooseOnTheDesk(desk, true);
            break;
        }
    }

    const QByteArray file = desk.desk();
    const QMap<QString, QString> active = active_settings(file);
    const QString template_ = QString::fromUtf8(read(desk.path() + QStringLiteral("/usr/share/trevanta/defaults.ini")));
    const QString earlierFile = QString::fromUtf8(read(kSource + QStringLiteral("/tests/package/defaults-0.1.618.ini")));
    const bool code = code_matches(file, QStringLiteral("2468"));
    // Asked once: the shipped code's hash costs what a sign-in's does.
    const bool shippedCode = !code && code_matches(file, QStringLiteral("8261"));
    std::printf("%-48s %-8s rights code %s, central/host \"%s\", idle_in_transaction_ms %s; %s\n", path.name,
                on.toUtf8().constData(), code ? "2468" : shippedCode ? "8261 (default)" : "?",
                active.value(QStringLiteral("central/host")).toUtf8().constData(),
                active.value(QStringLiteral("server/idle_in_transaction_ms")).toUtf8().constData(),
                desk.settingsFolder().join(QLatin1Char(' ')).toUtf8().constData());
    EXPECT_EQ(desk.settingsFolder(), path.settings);
    EXPECT_EQ(code, path.chosen);
    if (path.chosen) {
        EXPECT_EQ(active.value(QStringLiteral("central/host")), QStringLiteral("central.example"));
        EXPECT_EQ(active.value(QStringLiteral("server/idle_in_transaction_ms")), QStringLiteral("20000"));
    } else {
        EXPECT_TRUE(shippedCode);
        EXPECT_EQ(active.value(QStringLiteral("central/host")), QString());
    }
    if (on == kEarlierVersion) {
        // That package's file, its own settings in force beside the choices.
        for (const QString &key : in_force(earlierFile).keys())
            EXPECT_TRUE(in_force(QString::fromUtf8(file)).contains(key)) << key.toStdString();
    } else {
        // The package's template, the choices in force, the rest the program's.
        QMap<QString, QString> expected = active_settings(template_.toUtf8());
        if (path.chosen) {
            expected.insert(QStringLiteral("central/host"), QStringLiteral("central.example"));
            expected.insert(QStringLiteral("server/idle_in_transaction_ms"), QStringLiteral("20000"));
            expected.insert(QStringLiteral("access/rights_save_code"), active.value(QStringLiteral("access/rights_save_code")));
        }
        EXPECT_EQ(active, expected);
    }
    // The file before, with the choices, stays beside it.
    if (path.settings.contains(kOld)) {
        EXPECT_TRUE(code_matches(desk.beside(".dpkg-old"), QStringLiteral("2468")));
        EXPECT_EQ(active_settings(desk.beside(".dpkg-old")).value(QStringLiteral("central/host")), QStringLiteral("central.example"));
    }

    const Ran purged = desk.purge();
    EXPECT_EQ(purged.status, 0) << purged.out.toStdString() << purged.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(desk.path() + QStringLiteral("/etc/trevanta"))) << desk.settingsFolder().join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Package, DeskPaths, ::testing::ValuesIn(kDeskPaths), [](const auto &info) {
    QString name = QString::fromLatin1(info.param.name);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    return name.toStdString();
});

// A first configure that fails (the postinst cannot write its new file) and
// is run again keeps every choice, one equal to another release's default
// among them. Unpacked and configured apart, as apt does: dpkg's unpack
// clears the name the postinst writes to, so the obstacle comes after it.
TEST_F(Upgrade, AConfigureRunAgainKeepsEveryChoice)
{
    DebianRoot desk;
    ASSERT_TRUE(desk.made());
    expect_unattended(desk.install(earlierPackage()), desk, kEarlierVersion);
    chooseOnTheDesk(desk, true);

    const Ran unpacked = desk.dpkg({QStringLiteral("--unpack"), QStringLiteral("--force-depends"), desk.copied(deb)});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err.toStdString();
    // Where the postinst writes the new file before it takes its place.
    const QString obstacle = desk.path() + kDesk + QStringLiteral(".dpkg-tmp");
    ASSERT_TRUE(QDir().mkpath(obstacle));
    const Ran failed = desk.configure();
    EXPECT_NE(failed.status, 0);
    EXPECT_TRUE(desk.status().startsWith(QLatin1String("iF"))) << desk.status().toStdString();
    ASSERT_TRUE(QDir(obstacle).removeRecursively());
    expect_unattended(desk.configure(), desk, version());

    const QMap<QString, QString> kept = in_force(QString::fromUtf8(desk.desk()));
    EXPECT_EQ(kept.value(QStringLiteral("server/idle_in_transaction_ms")), QStringLiteral("\"20000\""));
    EXPECT_EQ(kept.value(QStringLiteral("central/host")), QStringLiteral("\"central.example\""));
    EXPECT_TRUE(code_matches(desk.desk(), QStringLiteral("2468")));
}

} // namespace
