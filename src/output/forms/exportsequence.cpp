#include "output/forms/exportsequence.h"

#include "output/forms/ts.h"
#include "platform/gui/flexgrid.h"
#include "platform/endrequest.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "shell/forms/background.h"
#include "shell/forms/formkit.h"
#include "shell/rights.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressBar>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace output {

namespace {

struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The rows handed on for writing, written in order on a thread of their own.
class RowQueue {
public:
    explicit RowQueue(SheetWriter &sheet) : m_sheet(sheet), m_thread([this] { writeAll(); }) {}
    ~RowQueue() { stop(false); }
    RowQueue(const RowQueue &) = delete;
    RowQueue &operator=(const RowQueue &) = delete;

    void add(platform::FlexValues rows)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_waiting.push_back(std::move(rows));
        }
        m_more.notify_one();
    }
    // No more rows come: the writer ends once it has written those handed on.
    void close()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
        }
        m_more.notify_one();
    }
    // Waits until the queue is closed and everything handed on is written (any
    // thread, once); a failure to write it is thrown here.
    void end()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
    }
    // What was handed on and not yet written is dropped.
    void drop() { stop(false); }
    int written() const { return m_written.load(std::memory_order_relaxed); }

private:
    void stop(bool writeRest)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
            m_dropped = m_dropped || !writeRest;
        }
        m_more.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

    void writeAll()
    {
        try {
            for (;;) {
                platform::FlexValues rows;
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_more.wait(lock, [this] { return !m_waiting.empty() || m_ended; });
                    // An export the program's end stopped writes nothing more.
                    if (m_dropped || m_waiting.empty() || db::stopping())
                        return;
                    rows = std::move(m_waiting.front());
                    m_waiting.pop_front();
                }
                m_sheet.write({rows.endRow(), rows.cols(), [&rows](int r, int c) { return rows.value(r, c); }},
                              rows.firstRow(), [this](int r) { m_written.store(r + 1, std::memory_order_relaxed); });
            }
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    SheetWriter &m_sheet;
    std::mutex m_mutex;
    std::condition_variable m_more;
    std::deque<platform::FlexValues> m_waiting;
    bool m_ended = false;
    bool m_dropped = false;
    std::atomic<int> m_written{0};
    std::exception_ptr m_failure;
    std::thread m_thread; // last: it starts once the rest is made
};

// The rows of a grid handed on to the writer a slice at a time, for a short
// while at each turn of the window's thread: a grid of half a million rows
// handed on in one go stood the window still.
class RowHandOver {
public:
    RowHandOver(const platform::FlexGrid &grid, RowQueue &queue) : m_grid(grid), m_queue(queue) {}

    // Rows before endRow are ready; as many of them as a turn allows are handed on.
    void ready(int endRow)
    {
        m_ready = std::max(m_ready, endRow);
        handSome();
    }
    // Hands on what a turn allows; the queue is closed once the last row is handed on.
    void handSome()
    {
        constexpr int kSliceRows = 2000;
        constexpr int kTurnMs = 6;
        QElapsedTimer spent;
        spent.start();
        while (m_handed < m_ready) {
            const int end = std::min(m_ready, m_handed + kSliceRows);
            m_queue.add(m_grid.values(m_handed, end));
            m_handed = end;
            if (spent.elapsed() >= kTurnMs)
                return;
        }
        if (m_last && !m_closed) {
            m_queue.close();
            m_closed = true;
        }
    }
    // Every row of the grid is ready and none comes after them.
    void readyToTheEnd()
    {
        m_last = true;
        ready(m_grid.rows());
    }

private:
    const platform::FlexGrid &m_grid;
    RowQueue &m_queue;
    int m_handed = 0;
    int m_ready = 0;
    bool m_last = false;
    bool m_closed = false;
};

} // namespace

ExportResult export_grid(const platform::FlexGrid &grid, QProgressBar *bar, const GridCompletion &complete)
{
    WaitCursor wait;
    QVector<int> widths;
    for (int c = 0; c < grid.cols(); ++c)
        widths << grid.colWidthTwips(c);
    SheetWriter sheet(export_target(), widths);
    if (!sheet.refusal().isEmpty())
        return {false, sheet.refusal()};
    int expected = grid.rows();
    if (bar) {
        bar->setVisible(true);
        bar->setRange(0, std::max(expected - 1, 0));
    }
    // The rows are written from their values as handed on, on a thread of
    // their own, while the rest of the grid is read and then the file saved:
    // the windows paint and the bar moves meanwhile.
    RowQueue queue(sheet);
    RowHandOver handOver(grid, queue);
    const auto showProgress = [&] {
        if (bar)
            bar->setValue(std::min(queue.written(), bar->maximum()));
    };
    const RowsReady ready = [&](int endRow, int expectedRows) {
        if (bar && expectedRows != expected) {
            expected = expectedRows;
            bar->setMaximum(std::max(expected - 1, 0));
        }
        handOver.ready(endRow);
        showProgress();
    };
    // A list whose rest was not read, or a program that is ending, leaves
    // no file: the workbook is dropped unsaved.
    ExportResult stopped;
    stopped.told = true;
    if ((complete && !complete(ready)) || platform::end_requested()) {
        queue.drop();
        if (bar)
            bar->setVisible(false);
        return stopped;
    }
    if (bar && grid.rows() != expected)
        bar->setMaximum(std::max(grid.rows() - 1, 0));
    handOver.readyToTheEnd();
    ExportResult result;
    shell::run_in_background(
        [&] {
            queue.end();
            result = db::stopping() ? stopped : sheet.save();
        },
        [&] {
            handOver.handSome();
            showProgress();
        });
    if (bar)
        bar->setVisible(false);
    return result;
}

bool GridExportSequence::run(QWidget *parent, platform::FlexGrid &grid, const GridCompletion &complete)
{
    if (!rightCode.isEmpty() && !shell::check_right(rightCode))
        return false;
    if (emptyTest && grid.textMatrix(0, 1).isEmpty()) {
        platform::msgbox(emptyMessage);
        return false;
    }

    platform::FileDialogRequest request;
    request.filter = filter;
    request.defaultName = fileName;
    const QString chosen = platform::prompt().saveFile(request);
    if (chosen.isEmpty())
        return false;
    fileName = workbook_file_name(chosen);
    // The dialog asked about the name typed, not about the workbook's own name.
    if (fileName != chosen && QFileInfo::exists(fileName)
        && platform::msgbox(QStringLiteral("文件已存在：") + fileName + QStringLiteral("\n要替换它吗？"), {},
                            platform::Icon::Question, platform::Buttons::YesNo)
               != platform::Answer::Yes)
        return false;

    ts window(parent);
    window.setModal(false);
    window.show();
    QApplication::processEvents();

    shell::app().exportFileName = fileName;
    shell::app().exportFileType = export_file_type(QFileInfo(fileName).fileName());
    const ExportResult result = export_grid(grid, window.proBar(), complete);
    window.close();
    if (forgetFileName)
        fileName.clear();

    if (!result.ok) {
        // The cause in the user's words; the writer's own only after it.
        if (!result.told)
            platform::msgbox(QStringLiteral("数据导出失败！\n") + result.error
                                 + (result.detail.isEmpty() ? QString() : QLatin1Char('\n') + result.detail),
                             {}, platform::Icon::Critical);
        return false;
    }
    platform::msgbox(QStringLiteral("数据已成功导出！"), {}, platform::Icon::Information);
    return true;
}

} // namespace output
