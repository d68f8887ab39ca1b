// trevanta: opens the current account set through data source vq, shows the
// splash window and the login dialog, then the main window. When the start
// fails it sets the data source up for the default account set and asks to
// be started again (scripts/run does so). `trevanta --version` prints this
// build's version and opens nothing, so it needs no display.
#include "program.h"

#include "build_version.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("trevanta %s\n", trevanta::kBuildVersion);
        return 0;
    }
    return app::run_program(argc, argv);
}
