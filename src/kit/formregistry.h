#pragma once
// The one way windows are opened from menus, the toolbar, the navigation map
// and the function tree: a form name maps to a factory and its usual mode;
// each form has a single instance. Each subsystem declares its windows in
// one catalogue, which the registry, the main window's command table and the
// navigation map read, and from which docs/FORMS.md is written.
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <span>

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

template <class Form>
QWidget *make_form(QWidget *parent)
{
    return new Form(parent);
}

// One row of a subsystem's form catalogue.
struct FormEntry {
    const char *name;                 // the form's name, as menus, map and tree call it
    const char *caption;              // its window title, exactly
    QWidget *(*factory)(QWidget *);   // make_form<Form>, or a function of its own
    OpenMode mode;                    // how it opens when the opener says nothing else
    const char *menuRight;            // right of the menu item that opens it; nullptr: none
    const char *purpose;              // one line for the reader of docs/FORMS.md
    bool freshEachOpening = false;    // made anew when opened again while open
};

// A subsystem's catalogue under the heading docs/FORMS.md gives it.
struct FormCatalogue {
    const char *subsystem;
    std::span<const FormEntry> (*forms)();
};

class FormRegistry {
public:
    static FormRegistry &instance();

    // A form registered fresh for each opening is made anew when it is opened
    // again while open, so it shows what its opener hands over this time.
    void add(const QString &name, FormFactory factory, OpenMode defaultMode, bool freshEachOpening = false);
    // Registers every row of a catalogue.
    void add(std::span<const FormEntry> catalogue);
    bool has(const QString &name) const;
    // The catalogue row of a registered form; nullptr for one added without a row.
    const FormEntry *entry(const QString &name) const;
    OpenMode defaultMode(const QString &name) const;

    // The main window and its MDI area, set once by the main window.
    void setMainWindow(QWidget *mainWindow, QMdiArea *mdiArea);

    // Shows the single instance of the form in the given mode: a modal form
    // runs its dialog loop and returns when it closes (nullptr then); a
    // modeless or MDI form that is already open is brought to the front.
    // A form whose window was closed is not open any more, even while its
    // dialog loop has yet to return (it waits under a later one, such as the
    // wait for the print program): it is never shown again for a second
    // use, a new one is made. nullptr when the name is not registered.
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
    // Forgets the instance whose window was closed.
    class ClosedWatch : public QObject {
    public:
        explicit ClosedWatch(FormRegistry &registry) : m_registry(registry) {}
        bool eventFilter(QObject *watched, QEvent *event) override;

    private:
        FormRegistry &m_registry;
    };
    void forget(QObject *form);

    struct Entry {
        FormFactory factory;
        OpenMode mode = OpenMode::Modeless;
        bool fresh = false;
        QPointer<QWidget> instance;
        const FormEntry *row = nullptr;
    };
    QHash<QString, Entry> m_entries;
    QPointer<QWidget> m_main;
    QPointer<QMdiArea> m_mdi;
    ClosedWatch m_closedWatch{*this};
};

} // namespace shell
