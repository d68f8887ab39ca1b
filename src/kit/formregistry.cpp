#include "kit/formregistry.h"

#include "kit/placement.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace shell {

FormRegistry &FormRegistry::instance()
{
    static FormRegistry registry;
    return registry;
}

void FormRegistry::add(const QString &name, FormFactory factory, OpenMode defaultMode, bool freshEachOpening)
{
    Entry &e = m_entries[name];
    e.factory = std::move(factory);
    e.mode = defaultMode;
    e.fresh = freshEachOpening;
    e.row = nullptr;
}

void FormRegistry::add(std::span<const FormEntry> catalogue)
{
    for (const FormEntry &row : catalogue) {
        add(QString::fromLatin1(row.name), row.factory, row.mode, row.freshEachOpening);
        m_entries[QString::fromLatin1(row.name)].row = &row;
    }
}

const FormEntry *FormRegistry::entry(const QString &name) const
{
    const auto it = m_entries.constFind(name);
    return it == m_entries.cend() ? nullptr : it->row;
}

bool FormRegistry::has(const QString &name) const
{
    return m_entries.contains(name);
}

OpenMode FormRegistry::defaultMode(const QString &name) const
{
    const auto it = m_entries.constFind(name);
    return it == m_entries.cend() ? OpenMode::Modeless : it->mode;
}

void FormRegistry::setMainWindow(QWidget *mainWindow, QMdiArea *mdiArea)
{
    m_main = mainWindow;
    m_mdi = mdiArea;
}

QWidget *FormRegistry::open(const QString &name)
{
    return open(name, defaultMode(name));
}

namespace {
// Set between a form's Close event and its hiding: a close it accepted.
const char *const kClosing = "formRegistryClosing";
} // namespace

bool FormRegistry::ClosedWatch::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Close:
        // An accepted close hides the window before close() returns; a
        // refused one (a window that only hides) leaves no mark behind.
        watched->setProperty(kClosing, true);
        QMetaObject::invokeMethod(
            watched, [watched] { watched->setProperty(kClosing, false); }, Qt::QueuedConnection);
        break;
    case QEvent::Hide:
        // The form itself hidden: a frame hidden around it is no close.
        if (!event->spontaneous() && watched->property(kClosing).toBool() && static_cast<QWidget *>(watched)->isHidden())
            m_registry.forget(watched);
        break;
    case QEvent::Show:
        watched->setProperty(kClosing, false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FormRegistry::forget(QObject *form)
{
    for (Entry &e : m_entries)
        if (e.instance == form)
            e.instance.clear();
}

namespace {

void bringToFront(QWidget *w)
{
    QWidget *frame = w;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        frame = sub;
    if (frame->isMinimized())
        frame->showNormal();
    frame->show();
    frame->raise();
    frame->activateWindow();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(frame))
        if (auto *area = sub->mdiArea())
            area->setActiveSubWindow(sub);
}

} // namespace

QWidget *FormRegistry::open(const QString &name, OpenMode mode)
{
    const auto it = m_entries.find(name);
    if (it == m_entries.end())
        return nullptr;
    // A form already open (also one opened modeless when a modal opener
    // asks for it) is brought to the front rather than opened twice.
    if (QWidget *open = it->instance) {
        if (!it->fresh) {
            bringToFront(open);
            return open;
        }
        it->instance.clear();
        if (auto *sub = qobject_cast<QMdiSubWindow *>(open->parentWidget()))
            delete sub;
        else
            delete open;
    }

    QWidget *w = it->factory(m_main);
    if (!w)
        return nullptr;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->installEventFilter(&m_closedWatch);
    if (auto *dialog = qobject_cast<QDialog *>(w))
        QObject::connect(dialog, &QDialog::finished, &m_closedWatch, [this, dialog] { forget(dialog); });
    it->instance = w;

    if (mode == OpenMode::MdiChild && m_mdi) {
        // A form that opens maximised asks it of its frame: on the form
        // itself the state would shrink the frame to its title bar.
        const bool maximised = w->windowState() & Qt::WindowMaximized;
        w->setWindowState(w->windowState() & ~Qt::WindowMaximized);
        QMdiSubWindow *sub = m_mdi->addSubWindow(w);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        if (maximised) {
            sub->showMaximized();
        } else {
            sub->show();
            if (m_mdi->isVisible())
                kit::fit_inside(sub, m_mdi->viewport()->rect());
        }
        return w;
    }

    if (!w->isWindow())
        w->setWindowFlag(Qt::Window);
    kit::fit_to_screen(w, m_main);
    if (mode != OpenMode::Modal) {
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    }

    QPointer<QWidget> guard(w);
    if (auto *dialog = qobject_cast<QDialog *>(w)) {
        dialog->exec();
    } else {
        QEventLoop loop;
        QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
        w->setWindowModality(Qt::ApplicationModal);
        w->show();
        loop.exec(QEventLoop::DialogExec);
    }
    // exec() returns on hide; the form is closed for good when it returns.
    if (guard)
        delete guard.data();
    return nullptr;
}

QWidget *FormRegistry::openInstance(const QString &name) const
{
    const auto it = m_entries.constFind(name);
    return it == m_entries.cend() ? nullptr : it->instance.data();
}

void FormRegistry::close(const QString &name)
{
    QWidget *w = openInstance(name);
    if (!w)
        return;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        sub->close();
    else
        w->close();
}

void FormRegistry::closeAll()
{
    for (auto &e : m_entries) {
        if (QWidget *w = e.instance) {
            e.instance.clear();
            if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
                delete sub;
            else
                delete w;
        }
    }
}

void FormRegistry::clear()
{
    closeAll();
    m_entries.clear();
}

} // namespace shell
