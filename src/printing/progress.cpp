/*
 * Shows a print's progress from the run's own step and tells its outcome afterwards. The window's
 * thread calls follow() repeatedly, and each call reads the step the working thread has stored and
 * sets label and bar from it. Long prints get the dialog at construction, short ones from a later
 * follow(). tell_print() reads the fate and message, so it needs a run that has ended.
 */
#include "printing/progress.h"

#include "printing/later.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QProgressDialog>

#include <algorithm>

namespace printing {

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
    // With these two on, reaching the maximum would hide the dialog while the pages are still
    // being sent.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    follow(0, m_pages);
    m_dialog->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void PrintProgress::follow(int pagesDone, int pageCount)
{
    if (!m_dialog) {
        // A 2-page print stays without a window at 250 ms and gets one at 300, unless it has
        // ended.
        if (m_since.elapsed() < kMomentMs || m_run.step() == PrintRun::Step::Ended)
            return;
        // show() calls back into follow(), which ends there because m_dialog is already set.
        show();
    }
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

void tell_print(const PrintRun &run, const QString &notMarked)
{
    // Comes before the early returns, so a print with nothing to say now is still told later.
    if (run.followedLater())
        later::start_telling();
    if (run.message().isEmpty() || run.fate() == PrintRun::Fate::Stopped)
        return;
    const QString unmarked = notMarked.isEmpty() ? run.notMarked() : notMarked;
    // A job still printing is news only to a caller that leaves it unmarked.
    if (run.fate() == PrintRun::Fate::Printing && unmarked.isEmpty())
        return;
    platform::msgbox(run.unsure() && !unmarked.isEmpty() ? run.message() + QLatin1Char('\n') + unmarked : run.message(), {},
           run.fate() == PrintRun::Fate::StandIn ? platform::Icon::Information : platform::Icon::Warning);
}

} // namespace printing
