/*
 * Reads the stock value once, while the window is being built, and shows it as an amount and a
 * quantity. A user without the right still gets the window, but with empty labels and no database
 * query. The title bar offers no way to close it, so eventFilter turns a click on the picture into
 * one.
 */
#include "inventory/forms/rep_kcje.h"

#include "inventory/stockvalue.h"
#include "inventory/texts.h"

#include "platform/gui/growingframes.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/pictures.h"
#include "shell/rights.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>

namespace inventory {

using namespace shell::kit;

rep_kcje::rep_kcje(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("rep_kcje"));
    setWindowTitle(u("库存金额"));
    // No control box: the picture is the way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    m_amount = make_label(this, {}, {}, QStringLiteral("Label1"));
    QFont big = m_amount->font();
    big.setPointSize(22);
    big.setBold(true);
    m_amount->setFont(big);
    m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_amount->setStyleSheet(QStringLiteral("color: #800000;"));
    m_quantity = make_label(this, {}, {}, QStringLiteral("Label3"));
    m_quantity->setStyleSheet(QStringLiteral("color: red;"));
    m_picture = make_label(this, {}, {}, QStringLiteral("Image1"));
    show_picture(m_picture, picture(style(), QStyle::SP_DialogCloseButton), QSize(32, 32));
    m_picture->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the dialog watches the label's events itself.
    m_picture->installEventFilter(this);

    auto *layout = new QGridLayout(this);
    layout->addWidget(make_label(this, u("当前库存金额：")), 0, 0);
    layout->addWidget(m_picture, 0, 1, Qt::AlignRight);
    layout->addWidget(m_amount, 1, 0, 1, 2);
    layout->addWidget(m_quantity, 2, 0, 1, 2);
    resize(420, 160);

    // Asked before the query so that the figures are never read without the right. check_right
    // follows only at the very end, once the frames have been started.
    const bool allowed = shell::has_right(u(kRightStockValue));
    if (allowed) {
        // Both texts come from one StockValue, so the amount and the quantity belong to the same
        // reading.
        guarded([&] {
            const StockValue v = stock_value(shell::app().mainConnection());
            m_amount->setText(amount_label(v));
            m_quantity->setText(quantity_label(v));
        });
    }
    // The frames grow over the rectangle the window opens in (centred on its
    // owner, or on the screen), before anything is said.
    layout->activate();
    // The layout has been activated by now, so its minimum size already counts in size(). The
    // rectangle starts at the origin and is then moved to its centre.
    QRect where(QPoint(0, 0), size());
    where.moveCenter(parent ? parent->window()->frameGeometry().center() : screen()->availableGeometry().center());
    new platform::GrowingFrames(where, this);
    if (!allowed)
        shell::check_right(u(kRightStockValue));
}

bool rep_kcje::eventFilter(QObject *watched, QEvent *e)
{
    // Closes on release, not on press, and returns true so that the label does not handle the
    // event as well. Other events go on to QDialog.
    if (watched == m_picture && e->type() == QEvent::MouseButtonRelease) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace inventory
