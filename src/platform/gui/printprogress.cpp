/*
 * Shows a modal progress dialog while a print runs and tells the clerk how it ended. The
 * constructor opens the dialog at once for a job above kFewPages; a shorter one gets it from the
 * first follow() that comes after kMomentMs with the run not yet ended. follow() reads the step
 * from m_run, so callers pass only page counts. tell_print() works without the dialog and can
 * start a timer for words that arrive later.
 */
#include "platform/gui/printprogress.h"

#include "platform/prompt.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>

namespace platform {

// At least one page, because a range of 0 to 0 would turn the bar into a busy one.
PrintProgress::PrintProgress(const PrintRun &run, int pages, QWidget *parent)
    : m_run(run), m_parent(parent), m_pages(std::max(pages, 1))
{
    m_since.start();
    if (pages > kFewPages)
        show();
}

PrintProgress::~PrintProgress() = default;

void PrintProgress::show()
{
    m_dialog = std::make_unique<QProgressDialog>(QString(), QString(), 0, m_pages, m_parent);
    m_dialog->setObjectName(QStringLiteral("PrintProgress"));
    m_dialog->setWindowTitle(QStringLiteral("打印"));
    m_dialog->setCancelButton(nullptr);
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setMinimumDuration(0);
    // Sending puts the bar at its maximum while the job still runs; by default the dialog would
    // reset and hide there.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    // m_dialog is already set, so this fills in label and range and does not come back to show().
    follow(0, m_pages);
    m_dialog->show();
    // Paints the dialog before the caller goes on, with clicks and keys held back.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void PrintProgress::follow(int pagesDone, int pageCount)
{
    if (!m_dialog) {
        if (m_since.elapsed() < kMomentMs || m_run.step() == PrintRun::Step::Ended)
            return;
        show();
    }
    // A count of 0 keeps the last known total.
    if (pageCount > 0)
        m_pages = pageCount;
    QString label;
    switch (m_run.step()) {
    case PrintRun::Step::Looking:
        label = QStringLiteral("正在查找打印机...");
        m_dialog->setRange(0, 0); // a busy bar: nobody knows how long
        break;
    case PrintRun::Step::Drawing:
        label = QStringLiteral("正在打印，共%1页...").arg(m_pages);
        m_dialog->setRange(0, m_pages);
        m_dialog->setValue(std::clamp(pagesDone, 0, m_pages));
        break;
    case PrintRun::Step::Sending:
    case PrintRun::Step::Ended:
        label = m_run.printerName().isEmpty() ? QStringLiteral("正在打印，共%1页...").arg(m_pages)
                                              : QStringLiteral("正在送往打印机“%1”...").arg(m_run.printerName());
        m_dialog->setRange(0, m_pages);
        m_dialog->setValue(m_pages); // every page is drawn
        break;
    }
    if (m_dialog->labelText() != label)
        m_dialog->setLabelText(label);
}

void PrintProgress::close()
{
    if (!m_dialog)
        return;
    m_dialog->close();
    m_dialog.reset();
}

namespace {

// Prints the clerk moved on from are told, each once, while no other
// window waits for an answer.
void tell_late_words()
{
    // One timer serves all runs; the pointer turns null when qApp deletes it.
    static QPointer<QTimer> timer;
    if (timer || !qApp)
        return;
    timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (QApplication::activeModalWidget())
            return;
        for (const QString &text : late_print_words())
            msgbox(text, {}, Icon::Warning);
    });
    timer->start(500);
}

} // namespace

void tell_print(const PrintRun &run, const QString &notMarked)
{
    if (run.followedLater())
        tell_late_words();
    if (run.message().isEmpty() || run.fate() == PrintRun::Fate::Stopped)
        return;
    // A job still printing is news only to a caller that leaves it unmarked.
    if (run.fate() == PrintRun::Fate::Printing && notMarked.isEmpty())
        return;
    msgbox(run.unsure() && !notMarked.isEmpty() ? run.message() + QLatin1Char('\n') + notMarked : run.message(), {},
           run.fate() == PrintRun::Fate::StandIn ? Icon::Information : Icon::Warning);
}

} // namespace platform
