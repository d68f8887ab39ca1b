/*
 * Builds the whole start-up picture in the constructor: gradient, framed pictures, title and two
 * text lines, then centres the window. The child widgets belong to their Qt parents, so no member
 * keeps them and nothing is deleted by hand.
 */
#include "shell/forms/qm_splash.h"

#include "kit/pictures.h"
#include "shell/productinfo.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QStyle>

namespace shell {

qm_splash::qm_splash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("qm_splash"));
    // Gives 449 by 240 pixels; the fixed positions below are laid out for this size.
    setFixedSize(6735 / 15, 3600 / 15);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The gradient ends at height(), so the size has to be set before this line.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    gradient.setColorAt(1, QColor(0x9d, 0xc3, 0xe6));
    pal.setBrush(QPalette::Window, gradient);
    // The labels below inherit this white; only the shadow label replaces it.
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    // Two framed panels with a picture each.
    for (int i = 0; i < 2; ++i) {
        auto *frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("Frame%1").arg(i + 1));
        frame->setFrameShape(QFrame::Panel);
        frame->setFrameShadow(QFrame::Raised);
        // The left edges are 16 and 76, which leaves 8 pixels between the two frames of 52.
        frame->setGeometry(16 + i * 60, 150, 52, 52);
        auto *picture = new QLabel(frame);
        picture->setObjectName(QStringLiteral("Image%1").arg(i + 1));
        kit::show_picture(picture, kit::picture(style(), i == 0 ? QStyle::SP_ComputerIcon : QStyle::SP_DriveHDIcon),
                          QSize(32, 32));
        // 10 + 32 + 10 fills the frame's 52 pixels, so the picture sits in the middle.
        picture->setGeometry(10, 10, 32, 32);
    }

    // Two title labels at the same place, as a shadow under the text.
    QFont titleFont = font();
    titleFont.setPointSize(18);
    titleFont.setBold(true);
    for (int i = 0; i < 2; ++i) {
        auto *title = new QLabel(QStringLiteral("商贸企业经营管理软件"), this);
        title->setObjectName(QStringLiteral("lblTitle%1").arg(i + 1));
        title->setFont(titleFont);
        if (i == 0) {
            QPalette shadow = title->palette();
            shadow.setColor(QPalette::WindowText, QColor(0x10, 0x20, 0x30));
            title->setPalette(shadow);
        }
        // The dark label lies at 24, 40 and the white one at 22, 38. The white one is created
        // later and so is drawn on top.
        title->setGeometry(24 - i * 2, 40 - i * 2, width() - 40, 44);
    }

    auto *platformLine = new QLabel(QStringLiteral("for windows 98se/me"), this);
    platformLine->setObjectName(QStringLiteral("lblPlatform"));
    platformLine->setGeometry(150, 160, width() - 160, 20);
    auto *versionLine = new QLabel(QString::fromUtf8(kVersionText), this);
    versionLine->setObjectName(QStringLiteral("lblVersion"));
    versionLine->setGeometry(150, 182, width() - 160, 20);

    // rect().center() is the middle of the window itself, so the difference puts middle on middle.
    // Without a screen the position is left as it is.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace shell
