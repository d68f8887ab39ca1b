/*
 * Runs the main window from its command tables to the end of the program. The constructor builds
 * menus, toolbar and status bar; load() then does the first database work, and activate()
 * refreshes caption, rights and user text whenever the window becomes active. Menu and toolbar
 * clicks meet in runCommand(). Closing goes through closeEvent() and unload() to closeSet(), which
 * needs the connections still open when it starts. m_unloaded and m_ending mark the two ways of
 * ending, and both stop further activation passes and a second unload.
 */
#include "shell/forms/frmmain.h"

#include "common/dates.h"
#include "db/error.h"
#include "db/statistics.h"
#include "ledger/ledger.h"
#include "platform/datasource.h"
#include "platform/desktop.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/codewidths.h"
#include "kit/background.h"
#include "kit/pictures.h"
#include "shell/productinfo.h"
#include "shell/rights.h"
#include "shell/startup.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QRegularExpression>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QToolBar>

namespace shell {

namespace {

// Placement is stored in twips while Qt works in pixels; reading divides by this and saving
// multiplies by it.
constexpr int kTwipsPerPixel = 15;
const QString kSettings = QStringLiteral("Settings");

// A missing or non-numeric setting gives the default. The division drops the remainder: 1000 twips
// become 66 pixels, which savePlacement() writes as 990, and 990 reads back as 66, so the window
// does not creep from one run to the next.
int placementValue(const char *name, int defaultTwips)
{
    bool ok = false;
    const int twips = platform::get_setting(kSettings, QString::fromLatin1(name)).trimmed().toInt(&ok);
    return (ok ? twips : defaultTwips) / kTwipsPerPixel;
}

QIcon toolIcon(QStyle *style, int index)
{
    static const QStyle::StandardPixmap icons[] = {
        QStyle::SP_FileIcon,
        QStyle::SP_DirOpenIcon,
        QStyle::SP_DirHomeIcon,
        QStyle::SP_DriveNetIcon,
        QStyle::SP_FileDialogNewFolder,
        QStyle::SP_DriveHDIcon,
        QStyle::SP_FileDialogDetailedView,
        QStyle::SP_FileDialogListView,
        QStyle::SP_FileDialogInfoView,
        QStyle::SP_DialogCloseButton,
    };
    // Wraps round after the ten icons, so an eleventh button (index 10) gets the first icon again
    // rather than reading past the array.
    return kit::picture(style, icons[index % int(std::size(icons))]);
}

} // namespace

// Both ways of ending get a default here. m_lockExit is a copy of the login dialog's program exit
// as it stands now; a later frmLogin::setProgramExit() does not change it, only
// setLockExitAction() does.
frmmain::frmmain(QWidget *parent)
    : QMainWindow(parent),
      m_quit([](int code) { QCoreApplication::exit(code); }),
      m_lockExit(frmLogin::programExit())
{
    setObjectName(QStringLiteral("frmmain"));
    setWindowTitle(QStringLiteral("VQ Delmora企业经营管理软件〖商贸版〗"));
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MDIArea"));
    // Child windows larger than the area scroll rather than grow the window.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    buildMenus();
    buildToolbar();
    buildStatusBar();
    FormRegistry::instance().setMainWindow(this, m_mdi);
}

frmmain::~frmmain() = default;

// Creates the top menus first, then hangs each table row under the parent it names. A submenu
// becomes findable only when its own row is reached, so it has to stand before its children in the
// table.
void frmmain::buildMenus()
{
    QHash<QString, QMenu *> menus;
    for (const TopMenu &top : top_menus()) {
        QMenu *menu = menuBar()->addMenu(QString::fromUtf8(top.caption));
        menu->setObjectName(QString::fromLatin1(top.name));
        menu->menuAction()->setObjectName(QString::fromLatin1(top.name));
        // Visibility is set on the menu's action, the entry in the bar; the QMenu itself is the
        // popup.
        menu->menuAction()->setVisible(top.shown);
        menus.insert(menu->objectName(), menu);
    }
    for (const MenuItem &item : menu_items()) {
        QMenu *parentMenu = menus.value(QString::fromLatin1(item.parent));
        // A row whose parent is unknown, or comes later in the table, is left out without a
        // message.
        if (!parentMenu)
            continue;
        if (item.command == Command::Separator) {
            parentMenu->addSeparator();
            continue;
        }
        const QString name = QString::fromLatin1(item.name);
        const QString caption = QString::fromUtf8(item.caption);
        if (item.command == Command::Submenu) {
            QMenu *sub = parentMenu->addMenu(caption);
            sub->setObjectName(name);
            sub->menuAction()->setObjectName(name);
            sub->menuAction()->setVisible(item.shown);
            menus.insert(name, sub);
            // Submenus are entered as well, so menuAction() finds them by name like ordinary
            // items.
            m_actions.insert(name, sub->menuAction());
            continue;
        }
        QAction *action = parentMenu->addAction(caption);
        action->setObjectName(name);
        action->setVisible(item.shown);
        if (item.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
        // Qt flips the tick before it emits triggered, so runCommand() reads the state the user
        // has just asked for.
        if (item.command == Command::NavigationMap)
            action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, name] { runMenuCommand(name); });
        m_actions.insert(name, action);
    }

    // The open child windows, listed below the window menu's items.
    m_windowMenu = menus.value(QStringLiteral("mnuWindow"));
    if (m_windowMenu) {
        // Marks where the fixed items end. Everything after it is thrown away and rebuilt each
        // time the menu is about to show, so further fixed items have to be added before this
        // separator.
        QAction *listSeparator = m_windowMenu->addSeparator();
        connect(m_windowMenu, &QMenu::aboutToShow, this, [this, listSeparator] {
            // A copy of the list: deleting an action takes it out of the menu but leaves these
            // indexes as they are.
            const QList<QAction *> all = m_windowMenu->actions();
            for (qsizetype i = all.indexOf(listSeparator) + 1; i < all.size(); ++i)
                delete all[i];
            const QList<QMdiSubWindow *> children = m_mdi->subWindowList();
            listSeparator->setVisible(!children.isEmpty());
            int n = 0;
            for (QMdiSubWindow *child : children) {
                // The number is put in first and the title second, so a percent sign in a title is
                // not taken for a placeholder. The first child reads "&1 title", with 1 as its
                // access key.
                QAction *entry = m_windowMenu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(child->windowTitle()));
                entry->setCheckable(true);
                entry->setChecked(child == m_mdi->activeSubWindow());
                connect(entry, &QAction::triggered, m_mdi, [this, child] { m_mdi->setActiveSubWindow(child); });
            }
        });
    }
}

void frmmain::buildToolbar()
{
    auto *bar = addToolBar(QStringLiteral("tbToolBar"));
    bar->setObjectName(QStringLiteral("tbToolBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    int index = 0;
    for (const ToolButton &button : tool_buttons()) {
        QAction *action = bar->addAction(toolIcon(style(), index++), QString::fromUtf8(button.caption));
        const QString key = QString::fromLatin1(button.key);
        action->setObjectName(key);
        action->setToolTip(QString::fromUtf8(button.tooltip));
        connect(action, &QAction::triggered, this, [this, key] { toolbarClick(key); });
        m_tools.insert(key, action);
    }

    // The picture box keeps to the toolbar's right end.
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    auto *picture = new QLabel(bar);
    picture->setObjectName(QStringLiteral("Picture2"));
    // 2520 by 300 twips give 168 by 20 pixels. The check box below is a child of this label, so
    // its position, 120 pixels from the left, counts from the label's edge.
    picture->setFixedSize(2520 / kTwipsPerPixel, 300 / kTwipsPerPixel);
    picture->setText(QString::fromUtf8(kProductName));
    auto *check = new QCheckBox(QStringLiteral("导航"), picture);
    check->setObjectName(QStringLiteral("Check1"));
    check->setGeometry(1800 / kTwipsPerPixel, 0, 735 / kTwipsPerPixel, 310 / kTwipsPerPixel);
    check->setVisible(false);
    connect(check, &QCheckBox::clicked, this, [](bool ticked) {
        FormRegistry &forms = FormRegistry::instance();
        if (ticked)
            forms.open(QStringLiteral("b_dh"), OpenMode::MdiChild);
        else
            forms.close(QStringLiteral("b_dh"));
    });
    bar->addWidget(picture);
}

// The order of the panels is relied on elsewhere: 0 takes the user text, 1 keeps its fixed
// caption, 2 is the date and 3 the time. statusPanel() counts them from 1. The first panel
// stretches, the others sit at the right end.
void frmmain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("sbStatusBar"));
    const QStringList texts = {QStringLiteral("Status"), QStringLiteral("金属商贸经营管理"), QString(), QString()};
    for (int i = 0; i < texts.size(); ++i) {
        auto *panel = new QLabel(texts[i], bar);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        if (i == 0)
            bar->addWidget(panel, 1);
        else
            bar->addPermanentWidget(panel);
        m_panels.append(panel);
    }
    auto tick = [this] {
        m_panels[2]->setText(common::iso_date(common::today()));
        m_panels[3]->setText(QTime::currentTime().toString(QStringLiteral("hh:mm")));
    };
    // Fills date and time at once; the timer's first tick comes only a second later.
    tick();
    auto *clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, tick);
    clock->start(1000);
}

// Reads the login context afresh on each call, so the text follows a change of user at the lock
// screen.
QString frmmain::userText() const
{
    const LoginContext &login = app().login;
    return QStringLiteral("当前用户是:  ") + login.orgName + QStringLiteral("的  ") + login.userName;
}

// Placement and user text come first because they need no query. If the code widths cannot be
// loaded, the user is told and the method stops, leaving the navigation map unopened and no
// SaveFateTeller created. A database error passes through to the caller.
void frmmain::load()
{
    restorePlacement();
    m_panels[0]->setText(userText());

    if (!load_code_widths(app().mainConnection(), app())) {
        platform::msgbox(QStringLiteral("你可能无法使用本系统！"), QStringLiteral("t"), platform::Icon::Information);
        return;
    }
    toggleNavigationMap(true);
    // The fates of saves are settled off this thread and told as soon as
    // they are known, whatever window is up.
    new SaveFateTeller(this);
}

void frmmain::activate()
{
    // The message box below changes the active window and so leads back here through
    // changeEvent(); the first flag stops that inner pass. The other two keep a program that is
    // ending from refreshing itself.
    if (m_inActivate || m_ending || m_unloaded)
        return;
    m_inActivate = true;
    // Clears the flag on every way out, including an exception; left set, it would block all later
    // activations.
    const auto done = qScopeGuard([this] { m_inActivate = false; });

    AppState &state = app();
    const QString xver =
        platform::reg_get_setting(platform::HKEY_CURRENT_USER, settings_subkey(), QStringLiteral("xver")).toString();
    if (xver.isEmpty()) {
        // Once per activation burst: closing the box activates the window again.
        if (!m_warnedThisBurst) {
            m_warnedThisBurst = true;
            platform::msgbox(QStringLiteral("请和管理员联系"), QStringLiteral("系统提示"),
                             platform::Icon::Information);
        }
    } else {
        // When the setting is empty, osFamily keeps the value it had.
        state.osFamily = xver.trimmed();
    }

    // Has to follow the osFamily assignment, because the data source is looked up with it.
    setWindowTitle(QStringLiteral("VQ Delmora企业经营管理软件〖商贸版〗 → 当前帐套是：") + QStringLiteral(">>")
                   + platform::data_source_location(QStringLiteral("vq"), state.osFamily));
    applyMenuRights();
    m_panels[0]->setText(QStringLiteral("@ ") + userText());
}

// Menu items are greyed by right and by form. Toolbar buttons are greyed by availability alone;
// their right is checked on the click, in toolbarClick(), where its absence is told in a message.
void frmmain::applyMenuRights()
{
    const QString rights = app().login.rightsList;
    const FormRegistry &forms = FormRegistry::instance();
    for (const MenuItem &item : menu_items()) {
        // Rows without a name have no action to find, and submenus stay enabled whatever their
        // items allow.
        if (!item.name || item.command == Command::Submenu)
            continue;
        if (QAction *action = m_actions.value(QString::fromLatin1(item.name)))
            action->setEnabled(menu_item_enabled(item, rights, forms));
    }
    for (const ToolButton &button : tool_buttons())
        if (QAction *action = m_tools.value(QString::fromLatin1(button.key)))
            action->setEnabled(tool_button_available(button, forms));
}

// The base class handles the event first. Losing the activation ends the warning burst, unless the
// loss happens inside activate() itself, when its own message box is the cause.
void frmmain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow())
        activate();
    else if (!m_inActivate)
        m_warnedThisBurst = false;
}

void frmmain::runMenuCommand(const QString &name)
{
    const MenuItem *item = find_menu_item(name);
    if (!item)
        return;
    // The action goes along because a checkable command needs its tick.
    runCommand(item->command, item->form, item->mode, m_actions.value(name));
}

// Looks the button up by key and does nothing for an unknown one. A button with no right in the
// table is open to every user.
void frmmain::toolbarClick(const QString &key)
{
    for (const ToolButton &button : tool_buttons()) {
        if (key != QLatin1String(button.key))
            continue;
        if (button.right && !has_right(QString::fromLatin1(button.right))) {
            platform::msgbox(QStringLiteral("你没有权限！"), QStringLiteral("system"), platform::Icon::Information);
            return;
        }
        // A form that fails to open is passed over, so the other buttons still work.
        try {
            runCommand(button.command, button.form, button.mode, nullptr);
        } catch (const std::exception &) {
        }
        // The key is handled, whether the command ran or threw; later rows are not looked at.
        return;
    }
}

// The common end of menu and toolbar clicks. form and mode matter only to OpenForm, and action
// only to NavigationMap; it is null when the click came from the toolbar.
void frmmain::runCommand(Command command, const char *form, OpenMode mode, QAction *action)
{
    switch (command) {
    case Command::OpenForm:
        FormRegistry::instance().open(QString::fromLatin1(form), mode);
        break;
    case Command::NavigationMap:
        // Without an action this counts as unticked, so the map is hidden.
        toggleNavigationMap(action && action->isChecked());
        break;
    case Command::LockScreen:
        lockScreen();
        break;
    case Command::Cascade:
        m_mdi->cascadeSubWindows();
        break;
    case Command::TileHorizontal:
        tileChildren(true);
        break;
    case Command::TileVertical:
        tileChildren(false);
        break;
    case Command::ArrangeIcons:
        arrangeIcons();
        break;
    case Command::HelpContents:
    case Command::HelpSearch:
        // The program ships no help file.
        platform::msgbox(
            QStringLiteral("Unable to display Help Contents. There is no Help associated with this project."),
            windowTitle(), platform::Icon::Information);
        break;
    case Command::Calculator:
        startCalculator();
        break;
    case Command::SupportMail:
        platform::open_url(QStringLiteral("mailto:") + QString::fromUtf8(kSupportMail));
        break;
    case Command::WebPortal:
        platform::open_url(QString::fromUtf8(kWebPortal));
        break;
    case Command::Exit:
        // Goes through closeEvent(), so the menu item and the window's close button take the same
        // way out.
        close();
        break;
    case Command::Submenu:
    case Command::Separator:
        break;
    }
}

void frmmain::toggleNavigationMap(bool show)
{
    const QString map = QStringLiteral("b_explorer1");
    FormRegistry &forms = FormRegistry::instance();
    QAction *item = m_actions.value(QStringLiteral("ydht"));
    if (!forms.has(map)) {
        // The click has already set the tick; with no such form to show, it is taken back.
        if (item)
            item->setChecked(false);
        return;
    }
    if (show) {
        // Asked before open(), which would make the answer always no. Only a newly created map is
        // moved to the corner; a hidden one comes back where the user left it.
        const bool first = !forms.openInstance(map);
        QWidget *opened = forms.open(map);
        // The area places a window larger than itself partly off its left
        // edge, as at first start: the map begins at the top-left corner.
        if (first && opened)
            if (auto *sub = qobject_cast<QMdiSubWindow *>(opened->parentWidget()))
                sub->move(0, 0);
    } else if (QWidget *open = forms.openInstance(map)) {
        // Hidden, not closed: it keeps its state for the next show.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(open->parentWidget()))
            sub->hide();
        else
            open->hide();
    }
    // Needed when the call comes from load() and not from a click. setChecked() does not emit
    // triggered, so the command is not run again.
    if (item)
        item->setChecked(show);
}

// Shows the login dialog over this window and waits for it. The exit action given to it runs
// inside the dialog when the user leaves or has no usable rights; otherwise control comes back
// here with a possibly different user.
void frmmain::lockScreen()
{
    ExitAction exit = m_lockExit;
    frmLogin::showLockScreen(this, [this, exit](int code) {
        // The program ends now: no activation pass and no unload after this,
        // but its ledger of saves closes as at every end.
        m_ending = true;
        ledger::close();
        if (exit)
            exit(code);
    });
    // The signed-in user may have changed, so rights, caption and status text are worked out
    // again.
    if (!m_ending)
        activate();
}

// Shares the area equally among the visible children that are not minimized: full-width rows when
// horizontal, full-height columns otherwise. The division drops the remainder, so three rows in
// 500 pixels are 166 high and leave 2 pixels free at the bottom.
void frmmain::tileChildren(bool horizontal)
{
    QList<QMdiSubWindow *> children;
    for (QMdiSubWindow *child : m_mdi->subWindowList())
        if (child->isVisible() && !child->isMinimized())
            children.append(child);
    if (children.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    const int n = int(children.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *child = children[i];
        // A maximized child has to return to its normal state before the geometry below applies to
        // it.
        child->showNormal();
        if (horizontal) {
            const int h = area.height() / n;
            child->setGeometry(0, i * h, area.width(), h);
        } else {
            const int w = area.width() / n;
            child->setGeometry(i * w, 0, w, area.height());
        }
    }
}

// Lays the minimized children out from the bottom-left corner, row by row upwards; y is the bottom
// edge of the current row. With an area 500 wide and icons of 160 by 30, three fit (480), the
// fourth would end at 640 and so starts a new row 30 pixels higher.
void frmmain::arrangeIcons()
{
    const QRect area = m_mdi->viewport()->rect();
    int x = 0;
    int y = area.height();
    for (QMdiSubWindow *child : m_mdi->subWindowList()) {
        if (!child->isMinimized())
            continue;
        const QSize size = child->size();
        // The test on x keeps an icon wider than the whole area in its row; otherwise it would
        // leave an empty row beneath it.
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        child->move(x, y - size.height());
        x += size.width();
    }
}

// Does nothing, without a message, unless the OS family begins with A or B. An empty family, as
// before activate() has read one, counts as neither.
void frmmain::startCalculator()
{
    const QString family = app().osFamily.left(1);
    if (family != QLatin1String("A") && family != QLatin1String("B"))
        return;
    // The configuration names the calculators to try, in order: the desktops
    // ship different ones.
    const QStringList commands = platform::config_value(QStringLiteral("commands/calculator"))
                                     .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // The list was split at white space, so each word is a program by itself and cannot carry
    // arguments. The first that starts ends the search.
    for (const QString &command : commands)
        if (platform::start_program(command))
            return;
    platform::msgbox(QStringLiteral("没有安装计算器（已试过：%1）。请安装其中一个，或在配置文件的 [commands] 中以 "
                                    "calculator 写明计算器程序。")
                         .arg(commands.isEmpty() ? QStringLiteral("无") : commands.join(QStringLiteral("、"))),
                     {}, platform::Icon::Information);
}

void frmmain::restorePlacement()
{
    move(placementValue("MainLeft", 1000), placementValue("MainTop", 1000));
    resize(placementValue("MainWidth", 6500), placementValue("MainHeight", 6500));
}

void frmmain::savePlacement()
{
    // A minimized window has no useful placement; the values saved earlier stay.
    if (isMinimized())
        return;
    platform::save_setting(kSettings, QStringLiteral("MainLeft"), QString::number(x() * kTwipsPerPixel));
    platform::save_setting(kSettings, QStringLiteral("MainTop"), QString::number(y() * kTwipsPerPixel));
    platform::save_setting(kSettings, QStringLiteral("MainWidth"), QString::number(width() * kTwipsPerPixel));
    platform::save_setting(kSettings, QStringLiteral("MainHeight"), QString::number(height() * kTwipsPerPixel));
}

void frmmain::closeEvent(QCloseEvent *event)
{
    // Unload cannot be cancelled; a program ending from the lock screen skips it.
    event->accept();
    if (!m_unloaded && !m_ending)
        unload();
}

// closeSet() comes first and sets m_unloaded, so activations caused by the closing children do not
// start a refresh on closed connections. The quit action is last because it ends the event loops.
void frmmain::unload()
{
    closeSet();
    // Windows still open go without their own close handling.
    FormRegistry::instance().closeAll();
    if (m_quit)
        m_quit(0);
}

// The order matters: the exit record and the statistics need the main connection, so it is closed
// only after them. Each of the two has its own catch, so that a failure in one does not keep the
// rest from running.
void frmmain::closeSet()
{
    if (m_unloaded)
        return;
    // Set before any work, so a second request arriving during the shutdown returns at once.
    m_unloaded = true;
    AppState &state = app();
    // The settler's own writes (its pruning) would hold the set's write lock
    // from the exit record, which a program asked to end does not wait for.
    ledger::stop_settling();
    try {
        write_log(state.mainConnection(), QStringLiteral("退出系统"), QStringLiteral("//"), 0);
    } catch (const db::Error &) {
        // The program ends all the same.
    }
    try {
        if (state.mainConnection().isOpen())
            db::refresh_statistics(state.mainConnection());
    } catch (const db::Error &) {
        // The next start gathers what is missing.
    }
    if (state.mainConnection().isOpen())
        state.mainConnection().close();
    // The second connection is optional; it is closed before the state lets go of it.
    if (state.hasSecondConnection()) {
        if (state.secondConnection().isOpen())
            state.secondConnection().close();
        state.releaseSecondConnection();
    }
    savePlacement();
    ledger::close();
}

} // namespace shell
