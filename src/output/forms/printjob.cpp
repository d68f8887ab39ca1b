#include "output/forms/printjob.h"

#include "kit/background.h"

#include <QPageLayout>
#include <QPagedPaintDevice>

namespace output {

ProgramPrint::ProgramPrint(const QString &jobName, int pages)
    : m_run(jobName, platform::chosen_printer()), m_progress(m_run, pages)
{
    pageCount = pages;
}

std::function<void()> ProgramPrint::tick()
{
    return [this] { m_progress.follow(pagesDone.load(std::memory_order_relaxed), pageCount.load(std::memory_order_relaxed)); };
}

void ProgramPrint::step(const std::function<void()> &work)
{
    shell::run_in_background(work, tick());
}

void ProgramPrint::step(db::Connection &source, const std::function<void(db::Connection &)> &work)
{
    shell::run_in_background(source, work, tick());
}

void ProgramPrint::tell(const QString &notMarked)
{
    m_progress.close();
    platform::tell_print(m_run, notMarked);
}

double page_width_twips(const QPagedPaintDevice &device)
{
    return device.pageLayout().fullRect(QPageLayout::Point).width() * 20.0;
}

double page_height_twips(const QPagedPaintDevice &device)
{
    return device.pageLayout().fullRect(QPageLayout::Point).height() * 20.0;
}

double page_printable_width_twips(const QPagedPaintDevice &device)
{
    return device.pageLayout().paintRect(QPageLayout::Point).width() * 20.0;
}

double page_printable_height_twips(const QPagedPaintDevice &device)
{
    return device.pageLayout().paintRect(QPageLayout::Point).height() * 20.0;
}

} // namespace output
