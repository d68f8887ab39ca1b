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

    std::unique_ptr<TempHome> home;
    std::unique_ptr<ScopedPrompt> prompt;
};

} // namespace testsupport
