// trevanta: opens the current account set through data source vq, shows the
// splash window and the login dialog, then the main window. When the start
// fails it sets the data source up for the default account set and asks to
// be started again (scripts/run does so). `trevanta --version` prints this
// build's version and `trevanta --help` what the program is and its
// options; both open nothing, so they need no display. An option neither
// the program nor Qt knows, or an argument, is told with the usage before
// anything opens.
#include "program.h"

#include "build_version.h"
#include "platform/gui/qtarguments.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char *kHelp =
    "用法：trevanta [--help | --version]\n"
    "VQ Delmora企业经营管理软件〖商贸版〗。从桌面菜单启动，不需要参数：打开数据源 vq 的帐套，显示登录窗口和主窗口。\n"
    "  --help       显示这段说明\n"
    "  --version    显示程序的版本\n"
    "帐套、数据源、访问码和系统管理员的密码用 trevanta-accountset 设置（trevanta-accountset --help）。\n"
    "详细说明见 man trevanta。\n";

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("trevanta %s\n", trevanta::kBuildVersion);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (const char *stray = platform::stray_argument(argc, argv)) {
        std::fprintf(stderr, stray[0] == '-' ? "trevanta：不认识的选项 %s。\n" : "trevanta：不认识的参数 %s。\n", stray);
        std::fputs(kHelp, stderr);
        return 2;
    }
    return app::run_program(argc, argv);
}
