#pragma once
// A temporary program folder and config folder with a fresh account set
// reached through data source vq, a signed-in user and a scripted prompt.
#include "scripted_prompt.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace db {
class Connection;
}

namespace testsupport {

// The user configuration every temporary home starts with: password hashes
// at the minimum Argon2id limits, so that sign-in tests stay fast.
inline constexpr char kCheapHashLimits[] = "[passwords]\nhash_limits=\"minimum\"\n";

// Points TREVANTA_HOME and XDG_CONFIG_HOME at a temporary folder for the
// lifetime of the object and restores them afterwards; the configuration
// holds kCheapHashLimits.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome, m_oldConfig;
    bool m_hadHome, m_hadConfig;
};

// The engine suites run twice: on SQLite files, and (registered a second time
// by tests/CMakeLists.txt with TREVANTA_TEST_BACKEND=postgresql) on the
// throw-away server whose URL scripts/test exports as TREVANTA_TEST_PG.
bool on_server();
// The test server's URL. Empty when there is none: the caller skips, but
// under CI=true a missing server has already failed the test.
QString server_url();
// A new account-set database of its own on the test server, copied from a
// template that the first test of the run builds from the schema steps.
QString fresh_server_database();
// An empty database on the test server, for a set made step by step.
QString empty_server_database();
void drop_server_database(const QString &name);
// One database for tests that only read (the SQL function cases): a copy of
// the template made once and shared by every test process, never dropped.
QString shared_server_database();
// A name of the schema steps and server functions an account set is made
// of: a copy kept of one made before is a copy of this build's only under it.
QString schema_key();
// server_url() with another database.
QString server_url_of(const QString &database);
// The schema step that rebuilds the sales lines: an upgrade's long one.
int sales_lines_rebuild_step();
// An empty account-set file at `path`, as shell::create_account_set makes
// one: a copy of the build's Template/vq_data.dat, which the build makes
// that way from the same steps, so a test does not run every step again.
void empty_account_set(const QString &path);
// The program folder as the options' switch and 创建帐套 find it: the shipped
// settings (the main connection string), the account-set template and the
// settings key.
void shipped_program_folder();

class AccountSetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Fills the login context as a sign-in would.
    void signIn(const QString &userName = QStringLiteral("张三"), const QString &userNumber = QStringLiteral("007"),
                const QString &orgCode = QStringLiteral("0001"), const QString &orgName = QStringLiteral("总公司"),
                const QString &rights = {});
    db::Connection &conn();
    // Count of rows a query returns (parameters bound).
    int count(const QString &sql, const QVariantList &params = {});
    // Makes the database refuse a write, as a full disk or another desk's lock
    // would: `event` is "before insert", "after update", …; `when` an optional
    // condition on new/old. A trigger on either backend; allow() removes it.
    void refuse(const QString &event, const QString &table, const QString &message, const QString &when = {});
    // Makes the database drop a row before it is written, without an error:
    // the statement changes nothing. `event` is "before insert" or "before
    // update"; allow() removes it.
    void skip(const QString &event, const QString &table);
    void allow(const QString &table);

    std::unique_ptr<TempHome> home;
    std::unique_ptr<ScopedPrompt> prompt;
    QString serverDatabase; // on_server(): this test's database
};

} // namespace testsupport
