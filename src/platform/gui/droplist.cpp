#include "platform/gui/droplist.h"

#include <QKeyEvent>

namespace platform {

DropList::DropList(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) { Q_EMIT picked(item->text()); });
    hide();
}

void DropList::drop(QWidget *anchor, const QStringList &entries, bool show)
{
    clear();
    addItems(entries);
    setCurrentRow(-1);
    if (!show)
        return;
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
            Q_EMIT picked(item->text());
        event->accept();
        return;
    case Qt::Key_Down:
        // The view makes its first entry current, unselected, when it takes
        // the focus; the first arrow key selects that entry.
        if (selectedItems().isEmpty() && count() > 0) {
            setCurrentRow(std::max(currentRow(), 0), QItemSelectionModel::ClearAndSelect);
            event->accept();
            return;
        }
        QListWidget::keyPressEvent(event);
        return;
    case Qt::Key_Escape:
        hide();
        event->accept();
        return;
    default:
        QListWidget::keyPressEvent(event);
    }
}

} // namespace platform
