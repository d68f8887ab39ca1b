#include "output/forms/ts.h"

#include <QLabel>
#include <QProgressBar>

namespace output {

namespace {
// The form is laid out in twips; 15 twips make a pixel.
QRect twips(int x, int y, int w, int h)
{
    return {x / 15, y / 15, w / 15, h / 15};
}
} // namespace

ts::ts(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("ts"));
    setWindowTitle(QStringLiteral("输出数据"));
    const QRect frame = twips(3495, 3450, 3825, 1365);
    move(frame.topLeft());
    setFixedSize(frame.size());

    m_label = new QLabel(QStringLiteral("正在输出数据,请稍候..."), this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setGeometry(twips(120, 240, 3615, 375));

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProBar"));
    m_bar->setGeometry(twips(120, 720, 3495, 495));
    m_bar->setTextVisible(false);
}

} // namespace output
