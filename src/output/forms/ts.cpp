/*
 * Lays out a small fixed-size window with a centred label above a progress bar; the bar's range
 * and value are left to the caller, who reaches it through proBar().
 */
#include "output/forms/ts.h"

#include "kit/formkit.h"

#include <QLabel>
#include <QProgressBar>

namespace output {

using namespace shell::kit;

// CustomizeWindowHint with only the title hint leaves the title bar without a close button.
ts::ts(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("ts"));
    setWindowTitle(QStringLiteral("输出数据"));
    const QRect frame = twips(3495, 3450, 3825, 1365);
    move(frame.topLeft());
    setFixedSize(frame.size());

    m_label = make_label(this, QStringLiteral("正在输出数据,请稍候..."), twips(120, 240, 3615, 375),
                         QStringLiteral("Label1"));
    m_label->setAlignment(Qt::AlignCenter);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProBar"));
    m_bar->setGeometry(twips(120, 720, 3495, 495));
    m_bar->setTextVisible(false);
}

} // namespace output
