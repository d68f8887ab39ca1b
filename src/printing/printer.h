#pragma once
// The system's printers, reached through the print server (CUPS), and one
// print's way to them: the printer looked up, the pages drawn into a PDF
// file, the file handed to the printer's queue and the job followed to its
// end. Every answer of the print server is bounded in time, each step as a
// whole too, and the wait gives up once the program is asked to end, so a
// server that does not answer holds no window; the look-up and the
// hand-over block their caller for that long, so they run off the window's
// thread.
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QPdfWriter;

namespace printing {

// The printer chosen in the printer settings (per-user settings store);
// empty: the system's default printer.
QString chosen_printer();
void set_chosen_printer(const QString &name);

// What became of prints the clerk moved on from while their jobs went on:
// one that ended without being printed or came to wait at the printer, one
// he was told had not printed yet or might have printed and that has
// printed or failed since, and those a program of this user ended under;
// each in words to be told once, taken from the list. A print that marks
// its document once printed makes its mark here, on the calling thread (the
// window's), before its words are taken.
QStringList late_print_words();

// The mark a caller makes on its document when its job prints after the
// clerk moved on, run on the window's thread: what to tell of it (a
// failure, or nothing), or nullopt where the document cannot be marked at
// this moment (the connection is at work): it is asked again.
using MarkLater = std::function<std::optional<QString>()>;

// At a program's start: the prints of this user's programs that have ended
// while nobody had been told what became of them are taken over and told,
// and so are the ones of programs that end while this one runs (the print
// program's, after the main program handed it a document).
void follow_earlier_prints();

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
        Printed,   // the job completed
        Printing,  // its printer was still printing it when the clerk moved on
        Waiting,   // the job waits at the printer (held, stopped), as message() says
        StandIn,   // no printer installed: the pages are in a PDF file in tmp/
        Refused,   // nothing printed, for the reason message() gives
        Failed,    // the printer ended the job without printing it
        Uncertain, // the server took the document and answered no look at the job: it may print
        Stopped,   // the program is ending: nothing to tell
    };

    // A print of jobName (the stand-in file's name, and the document's until
    // setDocument names it) to the named printer; empty: the system's
    // default. Its job at the server is named for the document, with a mark
    // no other print has, and every later look at it, cancel and telling is
    // about that job alone.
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
    // the printer's queue (and then removed), or kept as the stand-in; the
    // job then followed for a while to its end. True when the job completed
    // (or the stand-in was written); false for a job still printing,
    // waiting at the printer or that may have printed as for one not
    // printed: fate() says which. Asked to end meanwhile, a job that may
    // exist is cancelled within a short bound, or left for the next
    // program to tell.
    bool finish();
    // The job goes on after the run ended (still printing, waiting, or no
    // look at it answered): a thread follows it and late_print_words()
    // tells once what became of it.
    bool followedLater() const { return m_followedLater; }
    // Nothing is printed and no file is left (a failed or stopped drawing).
    void drop();

    // What the clerk calls the document (its kind and number), as its job is
    // named in the printer's queue and later words name the print; jobName
    // by default.
    void setDocument(const QString &document);
    // A caller that marks the document once its job has printed: what it
    // leaves unmarked while the job is not printed (told with it), and the
    // mark it makes if the job prints after the clerk moved on.
    void setMark(const QString &notMarked, MarkLater markLater = {});
    QString notMarked() const;

    Fate fate() const { return m_fate; }
    // The job may yet print, or may have printed: still printing, waiting
    // at the printer, or its server silent once it had the document. A caller
    // that marks what it printed leaves it unmarked and says so, and does
    // not ask for it to be printed again.
    bool unsure() const { return m_fate == Fate::Printing || m_fate == Fate::Waiting || m_fate == Fate::Uncertain; }
    // The printer's name is set before the step leaves Looking.
    Step step() const { return m_step.load(std::memory_order_acquire); }
    // The printer's name once found (the print window names it).
    QString printerName() const;
    // What the clerk is told after the print, naming the printer: why
    // nothing was printed, where the stand-in file is, that the job waits at
    // the printer, or that it may have printed; empty when there is nothing
    // to say. Chinese throughout, the server's states in the program's words.
    QString message() const { return m_message; }
    // Where the stand-in file is; empty for a printer.
    QString standInFile() const;
    // The job's name at the server (the document, " #" and the print's own
    // mark) and its number once the server told it (else 0).
    QString jobName() const;
    int jobId() const { return m_jobId; }

    struct State;

private:
    void end(Fate fate, const QString &message);

    std::unique_ptr<State> m_state;
    std::atomic<Step> m_step{Step::Looking};
    Fate m_fate = Fate::Refused;
    QString m_message;
    bool m_followedLater = false;
    int m_jobId = 0;
};

// The sheet every print starts from: A4 upright, as the forms and reports
// are drawn, with margins of 10 points and never within `least`, what the
// printer cannot print on (in points).
QPageLayout sheet_layout(const QMarginsF &least = {});

// The file a print without a printer leaves: program_folder()/tmp/<jobName>.pdf,
// the job name made a file name that stays inside tmp/.
QString stand_in_file(const QString &jobName);

} // namespace printing
