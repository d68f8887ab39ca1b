// trevanta: opens the current account set through data source vq and shows
// the main window. When the account set cannot be opened, it sets the data
// source up for the default account set and asks to be started again.
#include "db/error.h"
#include "platform/gui/qt_prompt.h"
#include "platform/prompt.h"
#include "platform/registry.h"
#include "shell/accountset.h"
#include "shell/appstate.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

namespace {

// Exit status that tells scripts/run the data source was just set up.
constexpr int kRestartAfterRepair = 3;

QString osFamilyFromRegistry()
{
    return platform::reg_get_setting(platform::HKEY_CURRENT_USER, QStringLiteral("Software\\vq_ob\\ob2002"),
                                     QStringLiteral("xver"))
        .toString()
        .trimmed();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(platform::kAppTitle));
    platform::setPrompt(std::make_unique<platform::QtPrompt>());

    // The settings key must exist for the OS family flag to be stored.
    platform::reg_create_key(platform::HKEY_CURRENT_USER, QStringLiteral("Software\\vq_ob\\ob2002"));

    shell::AppState &state = shell::app();
    state.osFamily = osFamilyFromRegistry();
    try {
        shell::open_account_set(state.mainConnection(), shell::main_connection_string(), state.osFamily);
    } catch (const db::Error &) {
        const bool locatorWritten = shell::repair_data_source();
        platform::msgbox(locatorWritten ? QStringLiteral("数据源已经设置好，请重新启动本程序。")
                                        : QStringLiteral("数据源已经设置好，但打印定位文件无法写入。请重新启动本程序。"),
                         QStringLiteral("系统提示"), platform::Icon::Information);
        return kRestartAfterRepair;
    }

    QMainWindow window;
    window.setObjectName(QStringLiteral("frmmain"));
    window.setWindowTitle(QStringLiteral("VQ Delmora企业经营管理软件〖商贸版〗 → 当前帐套是：>>")
                          + state.mainConnection().filePath());
    window.setCentralWidget(new QMdiArea(&window));
    window.resize(1000, 700);
    window.show();
    const int rc = QApplication::exec();
    if (state.mainConnection().isOpen())
        state.mainConnection().close();
    return rc;
}
