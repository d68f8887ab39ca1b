/*
 * Checks how an account set is made, opened, upgraded and found, and how passwords are stored in
 * it. The first tests read the set the fixture opens; the upgrade tests build older files step by
 * step from db::schema_steps, register them as a data source and open them through
 * open_account_set, which brings the schema up to date. The repair tests work in a temporary home
 * of their own, with the platform id overridden where the outcome depends on it. That override
 * outlives a single call, so tests that set it clear it at the end.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/upgrade/schema.h"
#include "platform/datasource.h"
#include "platform/osversion.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "shell/sets/accountset.h"
#include "shell/appstate.h"
#include "shell/passwords.h"
#include "shell/rights.h"
#include "shell/scrambler.h"
#include "shell/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace shell;

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class AccountSetTest : public testsupport::AccountSetTest {};

TEST_F(AccountSetTest, NewSetCarriesTheSeedRowsAndItsVersion)
{
    // A new set starts at the latest step, so opening it again has nothing to upgrade.
    EXPECT_EQ(db::schema_version(conn()), db::latest_schema_version());
    EXPECT_GE(db::latest_schema_version(), 2);
    EXPECT_EQ(conn().scalar(QStringLiteral("select 内容 from x_sys where 项目='产品'")).toString().trimmed().size(), 7);
    EXPECT_EQ(count(QStringLiteral("select * from x_sys where 项目='用户'")), 1);
    EXPECT_EQ(count(QStringLiteral("select * from t_jgsz where 机构编码='0001'")), 1);
    // Exactly one row per code: a seed script that ran twice or missed a right would both show
    // here.
    for (const char *code : {"2001", "2805", "2601", "1028P", "1028Q", "1046", "1502"})
        EXPECT_EQ(count(QStringLiteral("select * from x_quanxian where 编号=?"), {QString::fromLatin1(code)}), 1) << code;
    EXPECT_GT(count(QStringLiteral("select * from x_sysmenu where 编号 like '%000000'")), 0);
    // The view's second column is the code.
    db::Recordset v;
    // Field names count from 0, so index 1 is the second column.
    v.open(QStringLiteral("select * from v_yhda"), conn());
    EXPECT_EQ(v.fieldNames().value(1), QStringLiteral("用户编码"));
}

TEST_F(AccountSetTest, AdministratorHoldsEveryRightButNoPassword)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select * from t_rybm where 人员名称='sys'"), conn());
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_TRUE(rs.value(QStringLiteral("人员暗码")).isNull());
    // Rights are filed under the person's ID padded to three digits, so an ID of 1 is looked up as
    // 001.
    const QString number = QStringLiteral("%1").arg(rs.value(QStringLiteral("ID")).toInt(), 3, 10, QLatin1Char('0'));
    rs.close();

    rs.open(QStringLiteral("select qx from x_ryquanxian where rybh=?"), conn(), db::Recordset::Lock::ReadOnly, {number});
    ASSERT_EQ(rs.recordCount(), 1);
    // The stored text goes through read_right_list before it is searched; rights_contains works on
    // that result, not on the column itself.
    const QString list = read_right_list(rs.text(QStringLiteral("qx")));
    rs.close();
    rs.open(QStringLiteral("select 编号 from x_quanxian"), conn());
    // Goes through the rights table itself and not a fixed list, so a right added to x_quanxian
    // without being granted to sys fails here.
    for (; !rs.eof(); rs.moveNext())
        EXPECT_TRUE(rights_contains(list, rs.text(QStringLiteral("编号")))) << rs.text(QStringLiteral("编号")).toStdString();
    rs.close();

    // No password: nothing signs in until one is set.
    EXPECT_EQ(match_password(QString(), QString()), PasswordMatch::No);
    // From here on the account has a password. The column must hold a hash in which the typed text
    // does not appear, and a trailing blank in the typed text counts as a difference.
    ASSERT_TRUE(set_admin_password(conn(), QStringLiteral("s3cret!")));
    const QString stored = conn().scalar(QStringLiteral("select 人员暗码 from t_rybm where 人员名称='sys'")).toString();
    EXPECT_TRUE(is_password_hash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));
    EXPECT_EQ(match_password(stored, QStringLiteral("s3cret!")), PasswordMatch::Yes);
    EXPECT_EQ(match_password(stored, QStringLiteral("s3cret! ")), PasswordMatch::No);
}

TEST_F(AccountSetTest, ScrambledPasswordIsAcceptedOnceAndReplaced)
{
    // Stored in the older scrambled form, with a trailing blank inside the scrambled text, to
    // cover the trimming checked below.
    conn().execute(QStringLiteral("insert into t_rybm (人员名称, login, 人员暗码) values ('王五', 'ww', ?)"),
                   {scramble_text(K_pwd(), QStringLiteral("abc "))});
    const qint64 id = conn().scalar(QStringLiteral("select ID from t_rybm where login='ww'")).toLongLong();
    const QString scrambled = conn().scalar(QStringLiteral("select 人员暗码 from t_rybm where ID=?"), {id}).toString();

    // The stored one is trimmed, the typed one is not.
    EXPECT_FALSE(verify_password(conn(), id, scrambled, QStringLiteral("abc ")));
    EXPECT_FALSE(verify_password(conn(), id, scrambled, QStringLiteral("ABC")));
    // Refused attempts must not touch the stored text; replacing it then would lock the user out
    // or accept a wrong password.
    EXPECT_EQ(conn().scalar(QStringLiteral("select 人员暗码 from t_rybm where ID=?"), {id}).toString(), scrambled);

    // The first correct sign-in replaces the scrambled text with a hash. The same password must
    // then also match the hash.
    EXPECT_TRUE(verify_password(conn(), id, scrambled, QStringLiteral("abc")));
    const QString now = conn().scalar(QStringLiteral("select 人员暗码 from t_rybm where ID=?"), {id}).toString();
    EXPECT_TRUE(is_password_hash(now));
    EXPECT_TRUE(verify_password(conn(), id, now, QStringLiteral("abc")));
}

TEST_F(AccountSetTest, OlderSetIsUpgradedOnOpenAndNewerIsRefused)
{
    // A file that has been through the first schema step alone, so that opening it must run each
    // later one.
    const QString older = home->path() + QStringLiteral("/work/old.dat");
    {
        // The inner block ends this connection's life before the file is opened again through the
        // data source.
        db::Connection c;
        c.createFile(older);
        const auto steps = db::schema_steps();
        c.executeScript(steps.first().schemaSql);
        c.executeScript(steps.first().seedSql);
        // The step number in user_version tells the upgrade where to go on; without it the file
        // would not be recognised as having had its first step.
        c.execute(QStringLiteral("pragma user_version = %1").arg(steps.first().number));
    }
    // The flag names where the data source is filed, so opening must pass the same B.
    platform::write_access_data_source(QStringLiteral("old"), older, {}, QStringLiteral("B"));
    db::Connection c;
    open_account_set(c, QStringLiteral("dsn=old"), QStringLiteral("B"));
    EXPECT_EQ(db::schema_version(c), db::latest_schema_version());
    // Still one sys and one list of rights: the upgrade must not repeat the seed rows of the first
    // step.
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from t_rybm where 人员名称='sys'")).toInt(), 1);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from x_ryquanxian")).toInt(), 1);
    // A number above the latest step stands for a set written by a newer program. Opening it must
    // throw and leave the connection closed.
    c.execute(QStringLiteral("pragma user_version = 9999"));
    c.close();
    EXPECT_THROW(open_account_set(c, QStringLiteral("dsn=old"), QStringLiteral("B")), db::Error);
    EXPECT_FALSE(c.isOpen());
}

// A set of the program before this one (one schema step behind) keeps its
// rows when it is brought up to date, and is first copied beside itself
// under its step number, so the upgrade can be undone by hand; a set that
// is up to date gets no copy. The copy goes where the set is, whatever
// characters its folder's name holds.
TEST_F(AccountSetTest, ASetOfThePreviousStepIsCopiedBesideItselfBeforeItsUpgrade)
{
    const auto steps = db::schema_steps();
    ASSERT_GE(steps.size(), 2);
    // The number of the last step but one: with steps numbered 1, 2 and 3 this is 2, and the copy
    // is called older.step2.dat.
    const int previous = steps.at(steps.size() - 2).number;
    // The second folder name has two control characters among the Chinese ones, to show that the
    // copy is made for such paths too.
    for (const QString &name : {QStringLiteral("work"), QStringLiteral("工作\u0001\u0085夹")}) {
        // Percent-encoded so that the control characters are readable in a failure message.
        SCOPED_TRACE(name.toUtf8().toPercentEncoding().toStdString());
        const QString folder = home->path() + QLatin1Char('/') + name;
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString older = folder + QStringLiteral("/older.dat");
        {
            db::Connection c;
            c.createFile(older);
            // Stops before the last step, leaving exactly that one for the upgrade. A step may
            // come without seed rows, hence the check for an empty script.
            for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
                c.executeScript(steps.at(i).schemaSql);
                if (!steps.at(i).seedSql.isEmpty())
                    c.executeScript(steps.at(i).seedSql);
            }
            c.execute(QStringLiteral("pragma user_version = %1").arg(previous));
            // A marker row: it has to be found in the upgraded set and in the copy.
            c.execute(QStringLiteral("insert into t_rybm (人员名称, login) values ('王五', 'ww')"));
            c.close();
        }
        platform::write_access_data_source(QStringLiteral("older"), older, {}, QStringLiteral("B"));
        db::Connection c;
        open_account_set(c, QStringLiteral("dsn=older"), QStringLiteral("B"));
        EXPECT_EQ(db::schema_version(c), db::latest_schema_version());
        EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from t_rybm where login='ww'")).toInt(), 1);
        c.close();

        const QString copy = folder + QStringLiteral("/older.step%1.dat").arg(previous);
        ASSERT_TRUE(QFileInfo::exists(copy));
        // Readable and writable by the owner and nobody else. Qt reports the rights of the current
        // user beside those of the owner, so both pairs are expected.
        EXPECT_EQ(QFile::permissions(copy), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        {
            db::Connection saved;
            // Opened directly and not through open_account_set, which would upgrade the copy and
            // hide the step it was saved at.
            saved.openFileToInspect(copy);
            EXPECT_EQ(db::schema_version(saved), previous);
            EXPECT_EQ(saved.scalar(QStringLiteral("select count(*) from t_rybm where login='ww'")).toInt(), 1);
            saved.close();
        }
        // Up to date now: the next open copies nothing; the next older step of
        // the same number would go beside the first copy, not over it.
        open_account_set(c, QStringLiteral("dsn=older"), QStringLiteral("B"));
        c.close();
        // After the second open there is still just the first copy.
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("older.step*")}, QDir::Files), QStringList{QFileInfo(copy).fileName()});
        // With that name taken, the next free one gets -2 before the extension, such as
        // older.step2-2.dat for step 2.
        EXPECT_EQ(copy_before_upgrade_path(older, previous), folder + QStringLiteral("/older.step%1-2.dat").arg(previous));
    }
}

TEST_F(AccountSetTest, RepairWritesTheDataSourceAndTheLocator)
{
    // Platform id 2 files the data source under the current user with flag B; ids 1 and 0 file it
    // under the default user with flag A.
    struct Case {
        int platformId;
        const char *flag;
        const char *root;
    } cases[] = {
        {2, "B", "HKEY_CURRENT_USER"},
        {1, "A", "HKEY_USERS\\.DEFAULT"},
        {0, "A", "HKEY_USERS\\.DEFAULT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.platformId);
        // A new home for each case, so a data source written for one platform cannot satisfy the
        // checks of the next.
        testsupport::TempHome fresh;
        platform::set_os_platform_id_for_tests(c.platformId);
        // The flag is stored under xver only if this settings key already exists; the next test
        // leaves it out.
        platform::reg_create_key(platform::HKEY_CURRENT_USER, QStringLiteral("Software\\vq_ob\\ob2002"));
        ASSERT_TRUE(repair_data_source().locatorWritten);
        const QString key = QString::fromLatin1(c.root) + QStringLiteral("\\Software\\ODBC\\ODBC.INI\\vq");
        EXPECT_TRUE(platform::reg_key_exists(key));
        EXPECT_EQ(platform::data_source_dbq(QStringLiteral("vq"), QString::fromLatin1(c.flag)),
                  default_account_set_path());
        EXPECT_EQ(platform::reg_get_setting(platform::HKEY_CURRENT_USER, QStringLiteral("Software\\vq_ob\\ob2002"),
                                            QStringLiteral("xver"))
                      .toString(),
                  QString::fromLatin1(c.flag));
        // The locator is compared byte for byte, including the CRLF line ends and the slash that
        // closes the path.
        QFile locator(platform::print_locator_file());
        ASSERT_TRUE(locator.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(locator.readAll()),
                  QStringLiteral("[kqm]\r\nxpath=") + platform::program_folder() + QStringLiteral("/tmp/\r\n"));
    }
    // Takes the override back so that later tests do not run on the last id of the table.
    platform::clear_os_platform_id_for_tests();
}

TEST_F(AccountSetTest, RepairWithoutTheSettingsKeyStoresNoFlag)
{
    testsupport::TempHome fresh;
    ASSERT_TRUE(repair_data_source().locatorWritten);
    EXPECT_FALSE(platform::reg_get_setting(platform::HKEY_CURRENT_USER, QStringLiteral("Software\\vq_ob\\ob2002"),
                                           QStringLiteral("xver"))
                     .isValid());
    // A missing settings key costs just the stored flag; the data source itself is still written.
    EXPECT_TRUE(platform::reg_key_exists(QStringLiteral("HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\vq")));
}

TEST_F(AccountSetTest, UnknownPlatformSaysErrorAndUsesTheCurrentUser)
{
    testsupport::TempHome fresh;
    // Any id other than 0, 1 and 2 would do; the family name then comes back empty.
    platform::set_os_platform_id_for_tests(7);
    EXPECT_EQ(detect_os_family(), QString());
    // The first start of a desk without a data source.
    const QList<db::Outcome> said = handle_failed_start().said;
    // The repair reports the unknown family in its result and does not throw.
    EXPECT_FALSE(repair_data_source().familyKnown);
    ASSERT_EQ(said.size(), 2);
    EXPECT_EQ(said[0].text, QStringLiteral("Error"));
    // The failed start hands its messages back to the caller and shows none itself, so the
    // prompt's record must be empty.
    EXPECT_TRUE(prompt->get().shown.isEmpty());
    platform::clear_os_platform_id_for_tests();
}

// Needs no account set, hence a plain TEST. Two calls in a row must differ, which a generator
// restarted from a fixed seed on each call would not manage.
TEST(Passwords, GeneratedPasswordsDiffer)
{
    const QString a = generate_password();
    EXPECT_EQ(a.size(), 12);
    EXPECT_NE(a, generate_password());
}

} // namespace
