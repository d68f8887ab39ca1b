#include "account_set_fixture.h"

#include "db/connection.h"
#include "platform/datasource.h"
#include "platform/registry.h"
#include "shell/accountset.h"
#include "shell/appstate.h"

#include <QDir>
#include <QFile>

namespace testsupport {

TempHome::TempHome()
    : m_oldHome(qgetenv("TREVANTA_HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME")),
      m_hadHome(qEnvironmentVariableIsSet("TREVANTA_HOME")), m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
{
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    QDir(m_dir.path()).mkpath(QStringLiteral("work"));
    QDir(m_dir.path()).mkpath(QStringLiteral("tmp"));
    qputenv("TREVANTA_HOME", m_dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
    platform::reset_registry_cache();
    // Tests hash with the cheapest limits; the one test of the shipped limits sets its own.
    QDir(m_dir.path()).mkpath(QStringLiteral("config/trevanta"));
    QFile conf(m_dir.path() + QStringLiteral("/config/trevanta/trevanta.conf"));
    if (conf.open(QIODevice::WriteOnly))
        conf.write(kCheapHashLimits);
}

TempHome::~TempHome()
{
    if (m_hadHome)
        qputenv("TREVANTA_HOME", m_oldHome);
    else
        qunsetenv("TREVANTA_HOME");
    if (m_hadConfig)
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
    platform::reset_registry_cache();
}

void AccountSetTest::SetUp()
{
    home = std::make_unique<TempHome>();
    prompt = std::make_unique<ScopedPrompt>();
    shell::app().reset();
    const QString path = shell::default_account_set_path();
    shell::create_account_set(path);
    platform::write_access_data_source(QStringLiteral("vq"), path, shell::workgroup_file_path(), QStringLiteral("B"));
    shell::app().osFamily = QStringLiteral("B");
    shell::app().mainConnection().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
    signIn();
}

void AccountSetTest::TearDown()
{
    shell::app().reset();
    prompt.reset();
    home.reset();
}

void AccountSetTest::signIn(const QString &userName, const QString &userNumber, const QString &orgCode,
                            const QString &orgName, const QString &rights)
{
    auto &login = shell::app().login;
    login.userName = userName;
    login.userNumber = userNumber;
    login.orgCode = orgCode;
    login.orgName = orgName;
    login.rightsList = rights;
}

db::Connection &AccountSetTest::conn()
{
    return shell::app().mainConnection();
}

int AccountSetTest::count(const QString &sql, const QVariantList &params)
{
    return conn().scalar(QStringLiteral("select count(*) from (") + sql + QStringLiteral(")"), params).toInt();
}

} // namespace testsupport
