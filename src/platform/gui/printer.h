#pragma once
// The system's printers, reached through the print server (CUPS), and one
// print's way to them: the printer looked up, the pages drawn into a PDF
// file, the file handed to the printer's queue and the job's fate read back.
// Every question to the print server is bounded in time and gives up once
// the program is asked to end, so a server that does not answer holds no
// window; the look-up and the hand-over block their caller for that long,
// so they run off the window's thread.
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QPdfWriter;

namespace platform {

// The printer chosen in the printer settings (per-user settings store);
// empty: the system's default printer.
QString chosen_printer();
void set_chosen_printer(const QString &name);

// The installed printers as the print server lists them, or why it could
// not be asked (then names is empty).
struct PrinterList {
    QStringList names;
    QString defaultName;
    QString why;
};
PrinterList list_printers();

// One print. Each step may run on any thread, one after the other; step()
// may be read from another thread meanwhile (the print window).
class PrintRun {
public:
    enum class Step { Looking, Drawing, Sending, Ended };
    enum class Fate {
        Printed,  // the printer's queue took the job
        StandIn,  // no printer installed: the pages are in a PDF file in tmp/
        Refused,  // nothing printed, for the reason message() gives
        Stopped,  // the program is ending: nothing printed, nothing to tell
    };

    // A print of jobName (the job's title, and the stand-in file's name) to
    // the named printer; empty: the system's default.
    explicit PrintRun(const QString &jobName, const QString &printer = chosen_printer());
    ~PrintRun();
    PrintRun(const PrintRun &) = delete;
    PrintRun &operator=(const PrintRun &) = delete;

    // Finds the printer and opens the file the pages are drawn into (A4
    // within the printer's margins; pages() may change the layout before
    // drawing). False when the print goes nowhere: fate() says why.
    bool begin();
    QPdfWriter &pages();
    // After the last page has been drawn and the painter ended: the file to
    // the printer's queue (and then removed), or kept as the stand-in.
    // False when the printer did not take it.
    bool finish();
    // Nothing is printed and no file is left (a failed or stopped drawing).
    void drop();

    Fate fate() const { return m_fate; }
    // The printer's name is set before the step leaves Looking.
    Step step() const { return m_step.load(std::memory_order_acquire); }
    // The printer's name once found (the print window names it).
    QString printerName() const;
    // What the clerk is told after the print: why nothing was printed, where
    // the stand-in file is, or that the job waits in a stopped queue; empty
    // when there is nothing to say.
    QString message() const { return m_message; }
    // Where the stand-in file is; empty for a printer.
    QString standInFile() const;

    struct State;

private:
    void end(Fate fate, const QString &message);

    std::unique_ptr<State> m_state;
    std::atomic<Step> m_step{Step::Looking};
    Fate m_fate = Fate::Refused;
    QString m_message;
};

// The sheet every print starts from: A4 upright, as the forms and reports
// are drawn, with margins of 10 points and never within `least`, what the
// printer cannot print on (in points).
QPageLayout sheet_layout(const QMarginsF &least = {});

// The file a print without a printer leaves: program_folder()/tmp/<jobName>.pdf,
// the job name made a file name that stays inside tmp/.
QString stand_in_file(const QString &jobName);

} // namespace platform
