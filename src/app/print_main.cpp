// print: the print program, started by trevanta with the hand-off files
// written; everything it does lives in docjet.
#include "printprogram/docjet.h"

int main(int argc, char **argv)
{
    return docjet::run(argc, argv);
}
