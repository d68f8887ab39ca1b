#pragma once
// The two wait windows long-running windows show while they work: show
// modeless, set the bar's maximum to the row count, its value row by row,
// close when done.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace shell {

class WaitWindow : public QWidget {
    Q_OBJECT
public:
    // Shows the window centred on the screen and lets pending window events
    // run once, so it is painted before the work starts.
    void show();
    void setMaximum(int maximum);
    void setValue(int value);
    void setProgressVisible(bool visible);
    void setText(const QString &text);
    QProgressBar *progressBar() const { return m_bar; }

protected:
    WaitWindow(const QString &name, const QString &text, double pointSize, int widthTwips, int heightTwips,
               bool withBar, QWidget *parent);

private:
    QProgressBar *m_bar = nullptr;
};

// "VQ系统正在处理，请稍后..." with a progress bar along the bottom edge.
class load_ts : public WaitWindow {
    Q_OBJECT
public:
    explicit load_ts(QWidget *parent = nullptr);
};

// "VQ系统装载..." without a bar.
class load_show : public WaitWindow {
    Q_OBJECT
public:
    explicit load_show(QWidget *parent = nullptr);
};

// An account set being brought up to date: what happens in the large line,
// how far it has come in a small one below it, and the bar.
class UpgradeWindow : public WaitWindow {
    Q_OBJECT
public:
    explicit UpgradeWindow(QWidget *parent = nullptr);
    // A percent of -1 makes the bar a busy one.
    void showProgress(const QString &headline, const QString &detail, int percent);
    // A start that waits for another program's upgrade: its window goes just
    // below the screen's middle, where the other's stands, so both are seen.
    void standAside();

private:
    QLabel *m_detail = nullptr;
    bool m_asideDone = false;
};

// "VQ系统正在创建帐套..." in dark red while a new account set is copied.
class load_cj : public WaitWindow {
    Q_OBJECT
public:
    explicit load_cj(QWidget *parent = nullptr);
};

} // namespace shell
