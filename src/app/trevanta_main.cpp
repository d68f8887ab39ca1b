// trevanta: opens the current account set through data source vq, shows the
// splash window and the login dialog, then the main window. When the start
// fails it sets the data source up for the default account set and asks to
// be started again (scripts/run does so).
#include "program.h"

int main(int argc, char **argv)
{
    return app::run_program(argc, argv);
}
