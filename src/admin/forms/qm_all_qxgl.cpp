/*
 * Edits rights through one tree of check boxes that serves both staff members and named groups.
 * The constructor fills the staff list, the group list and the tree; clicking a person or a group
 * loads that list of rights into the ticks, replacing what was there. Saving goes the other way:
 * tickedList() turns the ticks into one string, stored for the person in m_user or for a group.
 * Those two text boxes, not the list selections, decide whose rights are written. Since loading a
 * group leaves m_user alone, a group's rights can be given to a person by clicking the person,
 * then the group, then 权限保存.
 */
#include "admin/forms/qm_all_qxgl.h"

#include "db/error.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/navicons.h"
#include "kit/pictures.h"
#include "shell/rights.h"
#include "shell/rightsadmin.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace shell {

namespace {

// Turns sizes in twips into pixels at 96 dpi, where 1440 twips make an inch: 8520 by 5475 becomes
// 568 by 365.
constexpr int kTwipsPerPixel = 15;

QFont songti()
{
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    return f;
}

// The caption does three jobs: button text, object name and the argument handed to click.
// toolbarClick compares it literally, so a caption changed here must be changed there too.
// Captions without a picture of their own, 组保存 and 权限保存, get the save picture.
QToolBar *makeToolbar(const QString &name, const QStringList &captions, QWidget *parent,
                      const std::function<void(const QString &)> &click)
{
    static const QStyle::StandardPixmap pictures[] = {QStyle::SP_DialogSaveButton, QStyle::SP_FileDialogDetailedView,
                                                      QStyle::SP_TrashIcon, QStyle::SP_DialogCloseButton};
    auto *bar = new QToolBar(parent);
    bar->setObjectName(name);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    for (const QString &caption : captions) {
        QStyle::StandardPixmap picture = pictures[0];
        if (caption == QStringLiteral("组修改"))
            picture = pictures[1];
        else if (caption == QStringLiteral("删除组"))
            picture = pictures[2];
        else if (caption == QStringLiteral("退出"))
            picture = pictures[3];
        QAction *action = bar->addAction(shell::kit::picture(parent->style(), picture), caption);
        action->setObjectName(caption);
        // Both values are captured by copy, because the caption list and the function passed in
        // may be gone when the button is pressed. Using parent as the context ends the connection
        // with the dialog.
        QObject::connect(action, &QAction::triggered, parent, [click, caption] { click(caption); });
    }
    return bar;
}

} // namespace

qm_all_qxgl::qm_all_qxgl(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("qm_all_qxgl"));
    setWindowTitle(QStringLiteral("权限管理"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(8520 / kTwipsPerPixel, 5475 / kTwipsPerPixel);

    m_all = new QCheckBox(QStringLiteral("全选"), this);
    m_all->setObjectName(QStringLiteral("Check1"));
    auto *expand = new QCheckBox(QStringLiteral("展开"), this);
    expand->setObjectName(QStringLiteral("Check2"));
    expand->hide();
    shell::kit::view_choice(expand);
    auto click = [this](const QString &caption) { toolbarClick(caption); };
    QToolBar *groupBar = makeToolbar(QStringLiteral("Toolbar2"),
                                     {QStringLiteral("组保存"), QStringLiteral("组修改"), QStringLiteral("删除组")},
                                     this, click);
    QToolBar *userBar =
        makeToolbar(QStringLiteral("Toolbar1"), {QStringLiteral("权限保存"), QStringLiteral("退出")}, this, click);

    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("Text"));
    m_user->setReadOnly(true);
    m_user->setFont(songti());
    m_user->setStyleSheet(QStringLiteral("QLineEdit { color: #800000; background: #d4d0c8; }"));

    m_staff = new QListWidget(this);
    m_staff->setObjectName(QStringLiteral("ry"));
    m_staff->setFont(songti());
    m_group = new QLineEdit(this);
    m_group->setObjectName(QStringLiteral("Text1"));
    m_group->setAccessibleName(QStringLiteral("权限组"));
    m_group->setReadOnly(true);
    m_group->setFont(songti());
    m_groups = new QListWidget(this);
    m_groups->setObjectName(QStringLiteral("List1"));
    m_groups->setFont(songti());

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tv"));
    m_tree->setHeaderHidden(true);

    auto *top = new QHBoxLayout;
    top->addWidget(m_all);
    top->addStretch();
    top->addWidget(groupBar);
    top->addStretch();
    top->addWidget(userBar);
    auto *left = new QVBoxLayout;
    left->addWidget(m_staff, 3);
    left->addWidget(m_group);
    left->addWidget(m_groups, 2);
    auto *body = new QHBoxLayout;
    body->addLayout(left, 2);
    body->addWidget(m_tree, 3);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->addLayout(top);
    layout->addWidget(m_user);
    layout->addLayout(body, 1);

    connect(m_all, &QCheckBox::clicked, this, &qm_all_qxgl::tickAll);
    // itemClicked also comes for the row that is already current, so clicking it again reloads the
    // stored rights and drops unsaved ticks.
    connect(m_staff, &QListWidget::itemClicked, this, &qm_all_qxgl::showUser);
    connect(m_groups, &QListWidget::itemClicked, this, &qm_all_qxgl::showGroup);

    // The three reads run in this order and share one handler. A database error in one skips those
    // after it, and the dialog still opens with what was filled so far.
    try {
        m_staff->addItems(staff_rights_items(app().mainConnection()));
        form_ini();
        tree();
    } catch (const db::Error &e) {
        platform::msgbox(e.text(), QStringLiteral("系统提示！"), platform::Icon::Information);
    }
}

// Rebuilds the group list after a group is added or deleted. The name in m_group is left as it is,
// so a caller that removed the group has to clear it.
void qm_all_qxgl::form_ini()
{
    m_groups->clear();
    m_groups->addItems(right_group_names(app().mainConnection()));
}

// Builds three levels, the root, the catalogue's groups and the rights in each, all unticked. No
// item is made auto-tristate, so ticking a group does not tick the rights below it; each node
// carries its own tick.
void qm_all_qxgl::tree()
{
    m_tree->clear();
    const QColor colour = nav_colour(4);
    auto *root = new QTreeWidgetItem(m_tree, {QStringLiteral("组")});
    root->setData(0, Qt::UserRole, QStringLiteral("jfn"));
    root->setIcon(0, nav_icon(NavSign::Home, colour));
    root->setCheckState(0, Qt::Unchecked);
    for (const CatalogueGroup &group : rights_catalogue(app().mainConnection())) {
        auto *groupNode = new QTreeWidgetItem(root, {group.name});
        groupNode->setIcon(0, nav_icon(NavSign::Folder, colour));
        groupNode->setCheckState(0, Qt::Unchecked);
        for (const QString &text : group.rightTexts) {
            auto *node = new QTreeWidgetItem(groupNode, {text});
            node->setIcon(0, nav_icon(NavSign::Dot, colour));
            node->setCheckState(0, Qt::Unchecked);
        }
    }
    // Opens the first level only: the groups show at once, their rights stay folded until the user
    // opens them.
    root->setExpanded(true);
}

// Walks the tree from the top, each parent before its children, and includes the root and the
// group nodes. Loading, ticking all and saving therefore treat those like the rights themselves.
QList<QTreeWidgetItem *> qm_all_qxgl::allNodes() const
{
    QList<QTreeWidgetItem *> nodes;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        nodes << *it;
    return nodes;
}

// Compares the whole text exactly. If two nodes share a text, the first in tree order is returned;
// if none matches, null.
QTreeWidgetItem *qm_all_qxgl::nodeOf(const QString &text) const
{
    for (QTreeWidgetItem *node : allNodes())
        if (node->text(0) == text)
            return node;
    return nullptr;
}

// Sets every node, so ticks from the list shown before do not linger. No list at all clears ticks
// and selection alike; a list that is present but empty still has right_node_ticked decide for
// each node and leaves the selection alone.
void qm_all_qxgl::showList(const std::optional<QString> &list)
{
    for (QTreeWidgetItem *node : allNodes()) {
        const bool ticked = list && right_node_ticked(node->text(0), *list);
        node->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
        if (!list)
            node->setSelected(false);
    }
}

// Puts the person's text into m_user, which saveUserRights later reads, and gets the number from
// it with staff_item_number as that method does. Loading and saving so address the same staff
// member.
void qm_all_qxgl::showUser(QListWidgetItem *item)
{
    if (!item)
        return;
    m_user->setText(item->text().trimmed());
    try {
        showList(user_right_list(app().mainConnection(), staff_item_number(m_user->text())));
    } catch (const db::Error &e) {
        platform::msgbox(e.text(), QStringLiteral("系统提示！"), platform::Icon::Information);
    }
}

void qm_all_qxgl::showGroup(QListWidgetItem *item)
{
    if (!item)
        return;
    m_group->setText(item->text().trimmed());
    try {
        showList(group_right_list(app().mainConnection(), m_group->text()));
    } catch (const db::Error &e) {
        platform::msgbox(e.text(), QStringLiteral("系统提示！"), platform::Icon::Information);
    }
}

void qm_all_qxgl::tickAll(bool ticked)
{
    // Painting is held back until all nodes are set, so a large tree is redrawn once and not node
    // by node. It must be switched on again, or the tree would stay frozen.
    m_tree->setUpdatesEnabled(false);
    for (QTreeWidgetItem *node : allNodes()) {
        node->setSelected(ticked);
        node->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    }
    m_tree->setUpdatesEnabled(true);
}

// Collects the trimmed texts of ticked nodes in tree order, with the root's or a group's caption
// among them if it is ticked. The same string serves saving a user and saving a group.
QString qm_all_qxgl::tickedList() const
{
    QStringList ticked;
    for (QTreeWidgetItem *node : allNodes())
        if (node->checkState(0) == Qt::Checked)
            ticked << node->text(0).trimmed();
    return build_right_list(ticked);
}

// The three group captions go to one method, which tells them apart again. A caption not named
// here does nothing.
void qm_all_qxgl::toolbarClick(const QString &caption)
{
    if (caption == QStringLiteral("退出")) {
        close();
    } else if (caption == QStringLiteral("权限保存")) {
        saveUserRights();
    } else if (caption == QStringLiteral("组保存") || caption == QStringLiteral("组修改")
               || caption == QStringLiteral("删除组")) {
        groupOperation(caption);
    }
}

void qm_all_qxgl::saveUserRights()
{
    // Either right is enough to save a person's rights, whereas groupOperation asks for 1028Q
    // alone.
    if (!has_right(QStringLiteral("1046")) && !has_right(QStringLiteral("1028Q"))) {
        platform::msgbox(QStringLiteral("你没有权限做此操作！"), QStringLiteral("系统提示！"),
                         platform::Icon::Information);
        return;
    }
    const QString user = m_user->text().trimmed();
    if (user.isEmpty()) {
        platform::msgbox(QStringLiteral("请选择用户！"), {}, platform::Icon::Information);
        return;
    }
    const QString number = staff_item_number(user);
    // For some staff numbers a code must be typed before saving. Cancelling the prompt or entering
    // a code that does not match ends here with nothing saved.
    if (rights_save_needs_code(number)) {
        const std::optional<QString> entry = platform::prompt().input(QStringLiteral("输入口令："), QStringLiteral("口令"));
        if (!entry || !rights_save_code_matches(*entry))
            return;
    }
    kit::show_outcome(save_user_rights(app().mainConnection(), number, tickedList(), app().login.userName));
}

void qm_all_qxgl::groupOperation(const QString &caption)
{
    if (!check_right(QStringLiteral("1028Q")))
        return;
    db::Connection &conn = app().mainConnection();
    const QString signedIn = app().login.userName;
    // Read once for all branches and before the name prompt, so the ticks saved are those on
    // screen when the button was pressed. Deleting has no use for it.
    const QString list = tickedList();
    if (caption == QStringLiteral("组保存")) {
        const std::optional<QString> name = platform::prompt().input(QString(), QStringLiteral("请输入组名"));
        // A cancelled prompt and a name of blanks both end without adding a group.
        if (!name || name->trimmed().isEmpty())
            return;
        if (kit::show_outcome(add_right_group(conn, *name, list, signedIn)))
            form_ini();
    } else if (caption == QStringLiteral("组修改")) {
        // The names stay the same after a change of rights, so the list is not reloaded.
        kit::show_outcome(update_right_group(conn, m_group->text(), list, signedIn));
    } else {
        const QString group = m_group->text().trimmed();
        if (group.isEmpty())
            return;
        // The list is refreshed and the name cleared after a successful delete only. Clearing
        // matters because 组修改 and 删除组 take their group from m_group, which would otherwise still
        // name the deleted one.
        if (kit::show_outcome(delete_right_group(conn, group, signedIn))) {
            form_ini();
            m_group->clear();
        }
    }
}

} // namespace shell
