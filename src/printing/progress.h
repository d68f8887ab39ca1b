#pragma once
// The print window: up from a print's first moment until just before what
// became of it is told. It says what the print is doing: looking for the
// printer (a busy bar), drawing the pages (the bar follows them to its end),
// handing them to the printer. Application-modal, without a cancel: the
// work runs on another thread while the window's thread paints it.
#include "printing/printer.h"

#include <QElapsedTimer>
#include <memory>

class QProgressDialog;
class QWidget;

namespace printing {

class PrintProgress {
public:
    // Up to this many pages a print shows the window only once it has
    // taken a moment (a printer slow to answer).
    static constexpr int kFewPages = 3;
    static constexpr int kMomentMs = 300;

    // pages: about how many the print will have.
    PrintProgress(const PrintRun &run, int pages, QWidget *parent = nullptr);
    ~PrintProgress();
    PrintProgress(const PrintProgress &) = delete;
    PrintProgress &operator=(const PrintProgress &) = delete;

    // On the window's thread as the print goes: pagesDone of pageCount drawn.
    void follow(int pagesDone, int pageCount);
    // Before the outcome is told: the window goes.
    void close();
    bool shown() const { return m_dialog != nullptr; }

private:
    void show();

    const PrintRun &m_run;
    QWidget *m_parent;
    int m_pages;
    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_since;
};

// What became of a print, told once its window has gone: why nothing was
// printed, where the stand-in file is, that the job waits at the printer or
// may have printed, with `notMarked` after these (what its caller left
// unmarked because the job is not printed); that it is still printing only
// where `notMarked` is given (else the run's own, PrintRun::setMark).
// Nothing after a plain print, nor once the program is ending. A print
// followed on after it is told later, once, when what became of it is
// known (late_print_words).
void tell_print(const PrintRun &run, const QString &notMarked = {});

} // namespace printing
