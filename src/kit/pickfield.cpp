/*
 * Turns Enter in an edit box into a lookup whose entries drop down under it. The event filter
 * takes the key and calls enter(), which runs the lookup and hands its result to the list. A pick
 * returns through the list's signal, which hides the list before passing the entry on.
 */
#include "kit/pickfield.h"

#include "kit/fromshell.h"
#include "platform/gui/droplist.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace shell::kit {

PickField::PickField(QLineEdit *box, const QString &listName, PickSpec spec)
    : QObject(box), m_box(box), m_list(new platform::DropList(box->window())), m_spec(std::move(spec))
{
    m_list->setObjectName(listName);
    m_box->installEventFilter(this);
    connect(m_list, &platform::DropList::picked, this, [this](const QString &entry) {
        m_list->hide();
        Q_EMIT picked(entry);
    });
}

void PickField::enter()
{
    if (m_list->isVisible() && m_spec.enterCloses) {
        m_list->hide();
        return;
    }
    QStringList entries;
    // A failed lookup leaves the list as it was and skips the empty message.
    if (!guarded([&] { entries = m_spec.lookup(from_shell().mainConnection(), m_box->text()); }, m_spec.errors))
        return;
    const bool show = m_spec.dropWhenEmpty || !entries.isEmpty();
    m_list->drop(m_box, entries, show);
    if (entries.isEmpty() && !m_spec.emptyMessage.isEmpty())
        tell_failure(m_spec.emptyMessage, m_spec.errors);
}

bool PickField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            enter();
            // Consumed here, so the box never emits returnPressed.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace shell::kit
