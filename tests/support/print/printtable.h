#pragma once
// The fates table of a print path, run on request instead of its print
// fates (TREVANTA_PRINT_TABLE names a file the Markdown rows are added to,
// TREVANTA_PRINT_TABLE_CASES a part of the names of the cases wanted):
// each way a print server can be slow, silent, reset or paused, with a
// printer that prints at once and one that takes its time, the program
// asked to end during the hand-over, a held job released after the call.
// Each row says what the clerk was told and when (ms from the call), what
// he was told later and when, each job's end read back at the server by
// its number, what became of another print's job held beside it in the
// same queue under the same title and login, and whether the document was
// marked printed. The shipped bounds apply.
#include "support/print/printfates.h"

namespace testsupport {

// The file the rows go to, or "" where no table is wanted.
QString print_table_file();

// As run_print_fates, one row for each case.
void run_print_table(PrintServer &server, const char *path, const std::function<PrintTold()> &print,
                     const std::function<QStringList()> &toldLater, const std::function<bool()> &marked);

} // namespace testsupport
