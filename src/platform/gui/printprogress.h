#pragma once
// The progress window of a print of more than a few pages: the bar follows
// the pages sent, the window repaints while the job runs on the window's
// thread, and no other window takes input meanwhile. It has no cancel.
#include <QElapsedTimer>
#include <memory>

class QProgressDialog;
class QWidget;

namespace platform {

class PrintProgress {
public:
    // Up to this many pages a job prints without the window.
    static constexpr int kFewPages = 3;

    PrintProgress(int pages, QWidget *parent = nullptr);
    ~PrintProgress();
    PrintProgress(const PrintProgress &) = delete;
    PrintProgress &operator=(const PrintProgress &) = delete;

    // Page `done` (from 1) has been sent.
    void pageDone(int done);
    bool shown() const { return m_dialog != nullptr; }

private:
    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_sincePaint;
};

} // namespace platform
