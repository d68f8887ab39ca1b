/*
 * Builds the small frameless windows that stay on top during long work. The base class lays out
 * picture, text and optional bar from sizes in twips; the derived ones supply wording and size and
 * adjust a label or the bar. The base keeps a pointer to the bar only, so later code finds the
 * text label by its object name, Label1. Without a bar, the bar setters do nothing.
 */
#include "kit/waitwindows.h"

#include "kit/pictures.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace shell {

namespace {
// Whole-number division: 6990 by 870 twips becomes 466 by 58 pixels.
constexpr int kTwipsPerPixel = 15;
}

WaitWindow::WaitWindow(const QString &name, const QString &text, double pointSize, int widthTwips,
                       int heightTwips, bool withBar, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(name);
    setFixedSize(widthTwips / kTwipsPerPixel, heightTwips / kTwipsPerPixel);
    // The keys stay with the window the clerk works in, before and after the wait.
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    kit::show_picture(image, kit::picture(style(), QStyle::SP_BrowserReload), QSize(24, 24));
    image->setGeometry(8, 6, 24, 24);

    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("Label1"));
    QFont font(QStringLiteral("隶书"));
    font.setPointSizeF(pointSize);
    label->setFont(font);
    label->setGeometry(40, 4, width() - 48, 30);

    if (withBar) {
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("ProgressBar1"));
        m_bar->setTextVisible(false);
        m_bar->setRange(0, 100);
        m_bar->setValue(0);
        const int barHeight = 255 / kTwipsPerPixel;
        m_bar->setGeometry(0, height() - barHeight, 6975 / kTwipsPerPixel, barHeight);
    }
}

// Centres anew on each call, so a position set earlier, as by standAside(), is lost.
void WaitWindow::show()
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    QWidget::show();
    // Handlers of other pending events may also run here, before the caller goes on.
    QCoreApplication::processEvents();
}

void WaitWindow::setMaximum(int maximum)
{
    // A maximum of 0, as for no rows, makes the range 0 to 0, which Qt shows as a busy bar.
    if (m_bar)
        m_bar->setRange(0, maximum);
}

void WaitWindow::setValue(int value)
{
    if (m_bar)
        m_bar->setValue(value);
}

void WaitWindow::setProgressVisible(bool visible)
{
    if (m_bar)
        m_bar->setVisible(visible);
}

void WaitWindow::setText(const QString &text)
{
    auto *label = findChild<QLabel *>(QStringLiteral("Label1"));
    if (!label)
        return;
    label->setText(text);
    // A longer text (what a wait waits for) wraps, and the window grows
    // downwards to show it whole, its middle where it was.
    label->setWordWrap(true);
    // Text needing 50 pixels in a label 30 high gives 20: label and window grow by 20, the bar
    // moves down 20 and the window up 10. A text that fits changes no size, so a grown window does
    // not shrink again.
    const int more = label->heightForWidth(label->width()) - label->height();
    if (more <= 0)
        return;
    label->resize(label->width(), label->height() + more);
    setFixedSize(width(), height() + more);
    if (m_bar)
        m_bar->move(m_bar->x(), m_bar->y() + more);
    move(x(), y() - more / 2);
}

load_ts::load_ts(QWidget *parent)
    : WaitWindow(QStringLiteral("load_ts"), QStringLiteral("VQ系统正在处理，请稍后..."), 12, 6990, 870, true, parent)
{
}

UpgradeWindow::UpgradeWindow(QWidget *parent)
    : WaitWindow(QStringLiteral("UpgradeWindow"), QStringLiteral("正在升级帐套…"), 12, 6990, 1230, true, parent)
{
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("Label2"));
    m_detail->setWordWrap(true);
    m_detail->setGeometry(40, 34, width() - 48, height() - 34 - 255 / kTwipsPerPixel - 4);
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Busy until showProgress() brings the first percent.
    progressBar()->setRange(0, 0);
}

void UpgradeWindow::showProgress(const QString &headline, const QString &detail, int percent)
{
    setText(headline);
    m_detail->setText(detail);
    if (percent < 0) {
        progressBar()->setRange(0, 0);
        return;
    }
    // The range comes back first, since at 0 to 0 the bar stays busy whatever its value.
    progressBar()->setRange(0, 100);
    progressBar()->setValue(percent);
}

void UpgradeWindow::standAside()
{
    // Moves once only; later calls leave the window where it stands.
    if (m_asideDone)
        return;
    m_asideDone = true;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        constexpr int kGap = 16;
        const QPoint centred = area.center() - rect().center();
        // In an area 1080 high from 0, this window of 82 centres at 499 and goes to 499 + 82 + 16
        // = 597. The second term keeps it from passing the area's bottom edge.
        move(centred.x(), std::min(centred.y() + height() + kGap, area.bottom() - height()));
    }
}

load_show::load_show(QWidget *parent)
    : WaitWindow(QStringLiteral("load_show"), QStringLiteral("VQ系统装载..."), 14.25, 6990, 630, false, parent)
{
}

} // namespace shell

namespace shell {

load_cj::load_cj(QWidget *parent)
    : WaitWindow(QStringLiteral("load_cj"), QStringLiteral("VQ系统正在创建帐套..."), 14.25, 6990, 630, false, parent)
{
    // WindowText is the palette role a label draws its text in.
    if (auto *label = findChild<QLabel *>(QStringLiteral("Label1"))) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
        label->setPalette(pal);
    }
}

} // namespace shell
