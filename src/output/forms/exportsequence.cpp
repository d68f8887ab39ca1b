#include "output/forms/exportsequence.h"

#include "output/forms/ts.h"
#include "platform/gui/flexgrid.h"
#include "platform/endrequest.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/background.h"
#include "kit/formkit.h"
#include "shell/rights.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace output {

namespace {

struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// A batch of sheet rows: rows firstRow to cells.rows - 1.
struct RowBatch {
    CellSource cells;
    int firstRow = 0;
};

// The rows handed on for writing, written in order on a thread of their own:
// the grid's rows first, then the rows that follow them, of which only a few
// batches wait at a time.
class RowQueue {
public:
    explicit RowQueue(SheetWriter &sheet) : m_sheet(sheet), m_thread([this] { writeAll(); }) {}
    ~RowQueue() { stop(); }
    RowQueue(const RowQueue &) = delete;
    RowQueue &operator=(const RowQueue &) = delete;

    void addGridRows(RowBatch rows)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_grid.push_back(std::move(rows));
        }
        m_changed.notify_all();
    }
    // Every grid row has been handed on: the rows that follow come next.
    void gridHanded()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_gridDone = true;
        }
        m_changed.notify_all();
    }
    // Waits for room; false when the writer has stopped.
    bool follow(RowBatch rows)
    {
        constexpr std::size_t kMostWaiting = 4;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_following.size() < kMostWaiting || m_writerGone; });
            if (m_writerGone)
                return false;
            m_following.push_back(std::move(rows));
        }
        m_changed.notify_all();
        return true;
    }
    // No more rows come: the writer ends once it has written those handed on.
    void close()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
        }
        m_changed.notify_all();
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
    void drop() { stop(); }
    int written() const { return m_written.load(std::memory_order_relaxed); }

private:
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
            m_dropped = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void writeAll()
    {
        const auto gone = qScopeGuard([this] {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_writerGone = true;
            }
            m_changed.notify_all();
        });
        try {
            for (;;) {
                RowBatch rows;
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_changed.wait(lock, [this] {
                        return m_dropped || !m_grid.empty() || (m_gridDone && (!m_following.empty() || m_ended));
                    });
                    // An export the program's end stopped writes nothing more.
                    if (m_dropped || db::stopping())
                        return;
                    if (!m_grid.empty()) {
                        rows = std::move(m_grid.front());
                        m_grid.pop_front();
                    } else if (m_gridDone && !m_following.empty()) {
                        rows = std::move(m_following.front());
                        m_following.pop_front();
                    } else {
                        return; // closed, and everything handed on is written
                    }
                }
                m_changed.notify_all();
                m_sheet.write(rows.cells, rows.firstRow,
                              [this](int r) { m_written.store(r + 1, std::memory_order_relaxed); });
            }
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    SheetWriter &m_sheet;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<RowBatch> m_grid;
    std::deque<RowBatch> m_following;
    bool m_gridDone = false;
    bool m_ended = false;
    bool m_dropped = false;
    bool m_writerGone = false;
    std::atomic<int> m_written{0};
    std::exception_ptr m_failure;
    std::thread m_thread; // last: it starts once the rest is made
};

// The rows of a grid handed on to the writer a slice at a time, for a short
// while at each turn of the window's thread: a grid of half a million rows
// handed on in one go stood the window still. Then the rows that follow.
class Feed : public ExportFeed {
public:
    Feed(const platform::FlexGrid &grid, RowQueue &queue, QProgressBar *bar)
        : m_grid(grid), m_queue(queue), m_bar(bar)
    {
    }

    bool gridStarted() const { return m_started; }
    void handGrid(int endRow) override
    {
        m_started = true;
        m_ready = std::clamp(endRow, 0, m_grid.rows());
        m_handing = true;
        handSome(false);
    }
    void turn() override
    {
        if (m_handing)
            handSome(false);
        if (m_bar)
            m_bar->setValue(std::min(m_queue.written(), m_bar->maximum()));
    }
    bool follow(CellSource cells, int firstRow) override
    {
        // Following on the window's thread itself: no turn would hand the rest of the grid on.
        if (QThread::currentThread() == m_grid.thread())
            handSome(true);
        return m_queue.follow({std::move(cells), firstRow});
    }
    void expect(int rows) override
    {
        if (m_bar && rows != m_bar->maximum() + 1)
            m_bar->setMaximum(std::max(rows - 1, 0));
    }

private:
    void handSome(bool all)
    {
        constexpr int kSliceRows = 2000;
        constexpr int kTurnMs = 6;
        QElapsedTimer spent;
        spent.start();
        while (m_handed < m_ready) {
            const int end = std::min(m_ready, m_handed + kSliceRows);
            auto rows = std::make_shared<const platform::FlexValues>(m_grid.values(m_handed, end));
            m_queue.addGridRows({{rows->endRow(), rows->cols(), [rows](int r, int c) { return rows->value(r, c); }},
                                 rows->firstRow()});
            m_handed = end;
            if (!all && spent.elapsed() >= kTurnMs)
                return;
        }
        if (m_handing) {
            m_handing = false;
            m_queue.gridHanded();
        }
    }

    const platform::FlexGrid &m_grid;
    RowQueue &m_queue;
    QProgressBar *m_bar;
    int m_handed = 0;
    int m_ready = 0;
    bool m_handing = false;
    bool m_started = false;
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
    if (bar) {
        bar->setVisible(true);
        bar->setRange(0, std::max(grid.rows() - 1, 0));
    }
    // The rows are written from their values as handed on, on a thread of
    // their own, while the rest of the list is read and then the file saved:
    // the windows paint and the bar moves meanwhile.
    RowQueue queue(sheet);
    Feed feed(grid, queue, bar);
    // A list whose rest was not read, or a program that is ending, leaves
    // no file: the workbook is dropped unsaved.
    ExportResult stopped;
    stopped.told = true;
    if (complete) {
        if (!complete(feed) || platform::end_requested()) {
            queue.drop();
            if (bar)
                bar->setVisible(false);
            return stopped;
        }
    } else {
        feed.handGrid(grid.rows());
    }
    if (!feed.gridStarted())
        feed.handGrid(0); // the writer waits for the grid's part to end
    queue.close();
    ExportResult result;
    shell::run_in_background(
        [&] {
            queue.end();
            result = db::stopping() ? stopped : sheet.save();
        },
        [&] { feed.turn(); });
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
