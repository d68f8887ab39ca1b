#pragma once
// What a print tells on each trouble a print server can have, as one table
// that every print path runs (the grid print, the direct prints, the print
// program's document): a printer that fails the job, a queue that holds it,
// answers slow within the bound and past it, a job given up on whose
// cancel is or is not answered, a web server named as the print server.
// Each fate gets a queue of its own, chosen as the printer, reached through
// a relay that can keep answers back.
#include "support/print/printserver.h"
#include "support/relay.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace testsupport {

struct PrintFate {
    const char *name;
    // Adds the queue and makes its trouble.
    std::function<bool(PrintServer &, const QString &queue, Relay &)> make;
    QStringList said;  // the clerk is told each of these; empty: told nothing
    bool printed;      // what the print path returns
    QStringList jobs;  // the queue's one job ends in one of these; empty: it has none
    bool unsure = false; // the job waits or may have printed: a caller that marks says it did not
    QStringList later = {}; // told once more afterwards, each of these
    bool printsLater = false; // the job prints after the clerk was told: a path that marks marks it then
};
const std::vector<PrintFate> &print_fates();

// One print as a path makes it: whether it printed, and every box it showed.
struct PrintTold {
    bool printed = false;
    QStringList boxes;
};

// Runs `print` once for each fate against the server and checks what it
// told, that the words are the program's own (no English beside the queue's
// name and the server's address), and how the job ended at the server. A
// path that marks what it printed says `notMarked` where the job waits or
// may have printed; `toldLater` hands over what the path told since, while
// the window's events go on, and `marked` says whether the document is
// marked printed, for a job that prints after the clerk was told. Each
// fate's words and how long the clerk waited for them go to the log.
// Where TREVANTA_PRINT_TABLE names a file, the fates table runs instead
// (printtable.h).
void run_print_fates(PrintServer &server, const char *path, const std::function<PrintTold()> &print,
                     const std::function<QStringList()> &toldLater, const QString &notMarked = {},
                     const std::function<bool()> &marked = {});

} // namespace testsupport
