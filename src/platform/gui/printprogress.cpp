#include "platform/gui/printprogress.h"

#include <QApplication>
#include <QProgressDialog>

namespace platform {

namespace {
constexpr int kPaintEveryMs = 50;
}

PrintProgress::PrintProgress(int pages, QWidget *parent)
{
    if (pages <= kFewPages)
        return;
    m_dialog = std::make_unique<QProgressDialog>(QStringLiteral("正在打印，共%1页...").arg(pages), QString(), 0, pages, parent);
    m_dialog->setObjectName(QStringLiteral("PrintProgress"));
    m_dialog->setWindowTitle(QStringLiteral("打印"));
    m_dialog->setCancelButton(nullptr);
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(0);
    m_dialog->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sincePaint.start();
}

PrintProgress::~PrintProgress() = default;

void PrintProgress::pageDone(int done)
{
    if (!m_dialog || m_sincePaint.elapsed() < kPaintEveryMs)
        return;
    m_dialog->setValue(std::min(done, m_dialog->maximum()));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sincePaint.restart();
}

} // namespace platform
