#include "platform/gui/droplist.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace platform {

DropList::DropList(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) { pick(item->text()); });
    hide();
}

void DropList::drop(QWidget *anchor, const QStringList &entries, bool show)
{
    clear();
    addItems(entries);
    setCurrentRow(-1);
    if (!show)
        return;
    // A list a button drops (a bank list's "...") returns to its button,
    // any other to its box.
    auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    m_from = button && button->window() == window() ? static_cast<QWidget *>(button) : anchor;
    if (count() > 0)
        setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    if (anchor && parentWidget()) {
        const QPoint below = anchor->mapTo(parentWidget(), QPoint(0, anchor->height()));
        const int width = std::max(anchor->width(), 220);
        int x = below.x();
        if (x + width > parentWidget()->width())
            x = std::max(0, parentWidget()->width() - width);
        setGeometry(x, below.y(), width, 160);
    }
    raise();
    QListWidget::show();
    setFocus();
}

void DropList::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (QListWidgetItem *item = currentItem(); item && item->isSelected())
            pick(item->text());
        event->accept();
        return;
    case Qt::Key_Down:
        // A click may leave the current entry unselected; the first arrow
        // key then selects it.
        if (selectedItems().isEmpty() && count() > 0) {
            setCurrentRow(std::max(currentRow(), 0), QItemSelectionModel::ClearAndSelect);
            event->accept();
            return;
        }
        QListWidget::keyPressEvent(event);
        return;
    case Qt::Key_Escape:
        close_to(false);
        event->accept();
        return;
    default:
        QListWidget::keyPressEvent(event);
    }
}

void DropList::close_to(bool onward)
{
    // Hidden with the focus, the list would hand it to whatever follows the
    // list itself in the window's chain: the window's first control.
    if (window()->focusWidget() == this && m_from && m_from->isVisible() && m_from->isEnabled()) {
        m_from->setFocus(Qt::OtherFocusReason);
        if (onward)
            QWidget::focusNextPrevChild(true);
    }
    hide();
}

void DropList::pick(const QString &entry)
{
    close_to(true);
    Q_EMIT picked(entry);
}

} // namespace platform
