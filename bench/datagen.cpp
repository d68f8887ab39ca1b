#include "datagen.h"

#include "platform/datasource.h"
#include "platform/registry.h"
#include "shell/accountset.h"
#include "shell/appstate.h"

#include <QDir>

namespace bench {

BenchAccountSet::BenchAccountSet()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("work"));
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    qputenv("TREVANTA_HOME", m_dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
    platform::reset_registry_cache();
    m_path = shell::default_account_set_path();
    shell::create_account_set(m_path);
    platform::write_access_data_source(QStringLiteral("vq"), m_path, shell::workgroup_file_path(), QStringLiteral("B"));
    shell::app().reset();
    shell::app().mainConnection().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
    auto &login = shell::app().login;
    login.userName = QStringLiteral("张三");
    login.userNumber = QStringLiteral("002");
    login.orgCode = QStringLiteral("0001");
    login.orgName = QStringLiteral("总公司");
}

BenchAccountSet::~BenchAccountSet()
{
    shell::app().reset();
    platform::reset_registry_cache();
}

} // namespace bench
