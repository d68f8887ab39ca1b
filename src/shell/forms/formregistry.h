#pragma once
// The one way windows are opened from menus, the toolbar, the navigation map
// and the function tree: a form name maps to a factory and its usual mode;
// each form has a single instance.
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QMdiArea;

namespace shell {

enum class OpenMode { Modal, Modeless, MdiChild };

using FormFactory = std::function<QWidget *(QWidget *parent)>;

// The factory of a form class constructed from its parent alone.
template <class Form>
FormFactory form_factory()
{
    return [](QWidget *parent) -> QWidget * { return new Form(parent); };
}

class FormRegistry {
public:
    static FormRegistry &instance();

    // A form registered fresh for each opening is made anew when it is opened
    // again while open, so it shows what its opener hands over this time.
    void add(const QString &name, FormFactory factory, OpenMode defaultMode, bool freshEachOpening = false);
    bool has(const QString &name) const;
    OpenMode defaultMode(const QString &name) const;

    // The main window and its MDI area, set once by the main window.
    void setMainWindow(QWidget *mainWindow, QMdiArea *mdiArea);

    // Shows the single instance of the form in the given mode: a modal form
    // runs its dialog loop and returns when it closes (nullptr then); a
    // modeless or MDI form that is already open is brought to the front.
    // nullptr when the name is not registered.
    QWidget *open(const QString &name, OpenMode mode);
    QWidget *open(const QString &name);
    // The open instance, or nullptr.
    QWidget *openInstance(const QString &name) const;
    // Closes the open instance with its frame inside the main window.
    void close(const QString &name);
    void closeAll();
    // Forgets every registration (tests).
    void clear();

private:
    struct Entry {
        FormFactory factory;
        OpenMode mode = OpenMode::Modeless;
        bool fresh = false;
        QPointer<QWidget> instance;
    };
    QHash<QString, Entry> m_entries;
    QPointer<QWidget> m_main;
    QPointer<QMdiArea> m_mdi;
};

} // namespace shell
