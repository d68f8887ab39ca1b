#pragma once
// The program's MDI main window: menus and toolbar built from the command
// tables, the menu rights on every activation, the status bar, the window
// placement and the exit record.
#include "shell/forms/commandtable.h"
#include "shell/forms/frmLogin.h"

#include <QHash>
#include <QMainWindow>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;

namespace shell {

class frmmain : public QMainWindow {
    Q_OBJECT
public:
    using ExitAction = frmLogin::ExitAction;

    explicit frmmain(QWidget *parent = nullptr);
    ~frmmain() override;

    // Placement, status text, code widths, navigation map. A database error
    // is the caller's: at start-up it runs the data-source repair.
    void load();
    // Runs on every activation: OS family flag, caption, menu rights, status.
    void activate();
    // Enables each menu item by its right and by whether its form exists.
    void applyMenuRights();
    // The toolbar's handler, by button key.
    void toolbarClick(const QString &key);

    // What Unload does before the windows go: the exit record "退出系统",
    // both connections closed, the placement saved. Once only; a window
    // that has done it closes without it. A request to end from outside
    // calls it wherever the program is, and leaves the windows to the
    // program's end, since the handler of one of them may be under way.
    void closeSet();
    // How Unload ends the program (default: leave every event loop).
    void setQuitAction(ExitAction action) { m_quit = std::move(action); }
    // How the lock screen's 退出 ends it (default: the program's exit).
    void setLockExitAction(ExitAction action) { m_lockExit = std::move(action); }

    QMdiArea *mdiArea() const { return m_mdi; }
    QAction *menuAction(const QString &name) const { return m_actions.value(name); }
    QAction *toolAction(const QString &key) const { return m_tools.value(key); }
    QLabel *statusPanel(int n) const { return m_panels.value(n - 1); }

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void runMenuCommand(const QString &name);
    void runCommand(Command command, const char *form, OpenMode mode, QAction *action);
    void toggleNavigationMap(bool show);
    void lockScreen();
    void tileChildren(bool horizontal);
    void arrangeIcons();
    void startCalculator();
    void restorePlacement();
    void savePlacement();
    void unload();
    QString userText() const;

    QMdiArea *m_mdi = nullptr;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QAction *> m_tools;
    QList<QLabel *> m_panels;
    QMenu *m_windowMenu = nullptr;
    ExitAction m_quit;
    ExitAction m_lockExit;
    bool m_inActivate = false;
    bool m_warnedThisBurst = false;
    bool m_ending = false;
    bool m_unloaded = false;
};

} // namespace shell
