#include "shell/startup.h"

#include "platform/datasource.h"
#include "platform/prompt.h"
#include "platform/registry.h"
#include "shell/accountset.h"
#include "shell/appstate.h"

namespace shell {

QString settings_subkey()
{
    return QStringLiteral("Software\\vq_ob\\ob2002");
}

void create_settings_key()
{
    platform::reg_create_key(platform::HKEY_CURRENT_USER, settings_subkey());
}

QString os_family_setting()
{
    return platform::reg_get_setting(platform::HKEY_CURRENT_USER, settings_subkey(), QStringLiteral("xver"))
        .toString()
        .trimmed();
}

void open_main_connection()
{
    AppState &state = app();
    open_account_set(state.mainConnection(), main_connection_string(), state.osFamily);
}

QList<db::Outcome> repair_after_failed_start()
{
    AppState &state = app();
    if (state.mainConnection().isOpen())
        state.mainConnection().close();
    // A server that cannot be reached is no broken data source: rewriting it
    // would send the next start to a local file and split the books.
    const auto record = platform::read_data_source(QStringLiteral("vq"), app().osFamily);
    if (record && record->isServer())
        return {db::Outcome::failed(QStringLiteral("无法连接帐套服务器 %1（数据库 %2），请检查网络和服务器后重新启动本程序。")
                                        .arg(record->server, record->database),
                                    {}, QStringLiteral("系统提示"), platform::Icon::Critical)};
    const DataSourceRepair repair = repair_data_source();
    QList<db::Outcome> said;
    if (!repair.familyKnown)
        said << db::Outcome::refused(QStringLiteral("Error"), {}, platform::Icon::None);
    said << db::Outcome::done(repair.locatorWritten
                                  ? QStringLiteral("数据源已经设置好，请重新启动本程序。")
                                  : QStringLiteral("数据源已经设置好，但打印定位文件无法写入。请重新启动本程序。"),
                              QStringLiteral("系统提示"), platform::Icon::Information);
    return said;
}

} // namespace shell
