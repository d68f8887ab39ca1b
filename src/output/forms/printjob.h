#pragma once
// A print on the program's printer, shared by the grid print and the direct
// prints: its steps run off the window's thread under the print window.
#include "printing/printer.h"
#include "printing/progress.h"

#include <QString>

#include <atomic>
#include <functional>

class QPagedPaintDevice;

namespace db {
class Connection;
struct Outcome;
}

namespace output {

// A print of jobName on the printer chosen in the printer settings, else the
// system's default (a PDF file in tmp/ when there is none), under the print
// window from its first moment.
class ProgramPrint {
public:
    // pages: about how many it will have.
    explicit ProgramPrint(const QString &jobName, int pages = 1);

    printing::PrintRun &run() { return m_run; }
    // Runs a step of the print (begin, the drawing, finish) on a thread of
    // its own while the window follows it; with a connection, the step gets
    // one of its own to the same account set.
    void step(const std::function<void()> &work);
    void step(db::Connection &source, const std::function<void(db::Connection &)> &work);
    // The pages drawn and their number, for the window's bar.
    std::atomic<int> pagesDone{0};
    std::atomic<int> pageCount{0};

    // Closes the window and tells what became of the print, with what the
    // caller left unmarked where the job may yet print or may have printed.
    void tell(const QString &notMarked = {});

private:
    printing::PrintRun m_run;
    printing::PrintProgress m_progress;
    std::function<void()> tick();
};

// The mark a print makes on its document when its job prints after the
// clerk moved on: `mark` on the program's main connection, once nothing else
// is at work on it and only while it still reaches the account set `conn`
// reaches now; told with the print: its failure and `notMarked`, or nothing.
printing::MarkLater mark_later(const db::Connection &conn, std::function<db::Outcome(db::Connection &)> mark,
                               const QString &notMarked);

// The sheet's width and height in twips, as the page layout has it.
double page_width_twips(const QPagedPaintDevice &device);
double page_height_twips(const QPagedPaintDevice &device);
// The printable area's width and height in twips: what a job can draw on.
double page_printable_width_twips(const QPagedPaintDevice &device);
double page_printable_height_twips(const QPagedPaintDevice &device);

} // namespace output
