// print: the print program, started by trevanta with the hand-off files
// written; everything it does lives in docjet. It takes no arguments: one
// it is given (Qt's own options aside) is told with the usage before
// anything opens.
#include "printprogram/docjet.h"
#include "platform/gui/qtarguments.h"

#include <cstdio>

namespace {

constexpr const char *kUsage =
    "用法：print\n"
    "打印程序：trevanta 打印单据时启动它，它从交接文件读出要打印的单据，不需要参数。\n"
    "每次打印在程序文件夹的 printjobs/ 中留一个记录，直到告诉了用户结果；程序中途结束时，\n"
    "下次启动的 trevanta 或打印程序读出它，告诉用户这次打印的结果后删除。\n";

} // namespace

int main(int argc, char **argv)
{
    if (const char *stray = platform::stray_argument(argc, argv)) {
        std::fprintf(stderr, stray[0] == '-' ? "print：不认识的选项 %s。\n" : "print：不认识的参数 %s。\n", stray);
        std::fputs(kUsage, stderr);
        return 2;
    }
    return docjet::run(argc, argv);
}
