/*
 * Turns a click on a tree node into an open form, with the code in the node's text as the only
 * link between the two. buildTree reads the function groups for the user's rights list over the
 * main connection and gives the function nodes only text, icon and colour. nodeClick takes the
 * code back out of that text, targetOf looks it up in a fixed table, and the form registry opens
 * the form found there. The constructor creates the widgets before it fills the tree, because
 * buildTree writes straight into m_tree.
 */
#include "shell/forms/b_dh.h"

#include "db/error.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/Resizer.h"
#include "kit/navicons.h"
#include "shell/functiontree.h"

#include <QEvent>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace shell {

namespace {

// targetOf searches from the top and the first match wins, so a code may stand here only once. The
// order has no other meaning: 2310 stands before 2303. A function whose code has no row can still
// appear in the tree, but a click on it opens nothing.
constexpr FunctionTarget kTargets[] = {
    {"2001", "c_cgd", OpenMode::Modal},
    {"2002", "c_rkd", OpenMode::Modal},
    {"2003", "c_rkd_dy", OpenMode::Modeless},
    {"2009", "qm_rkd_jg", OpenMode::Modal},
    {"2008", "qm_month_jh", OpenMode::Modeless},
    {"2101", "c_xs", OpenMode::Modal},
    {"2104", "c_xs_xg", OpenMode::Modeless},
    {"2102", "c_xs_dy", OpenMode::Modeless},
    {"2103", "c_xs_sh", OpenMode::Modal},
    {"2106", "qm_month_xs", OpenMode::Modeless},
    {"2201", "hsk_jh_new", OpenMode::Modeless},
    {"2202", "hsk_xs_new", OpenMode::Modeless},
    {"2203", "hsk_dy", OpenMode::Modeless},
    {"2204", "hsk_jh_t", OpenMode::Modeless},
    {"2205", "hsk_xs_fp", OpenMode::Modeless},
    {"2301", "x_kkxh", OpenMode::Modal},
    {"2302", "zj_yk", OpenMode::Modeless},
    {"2310", "zj_tzd", OpenMode::Modeless},
    {"2311", "qm_jg", OpenMode::Modeless},
    {"2303", "c_kc", OpenMode::Modeless},
    {"2304", "kc_zgs", OpenMode::Modeless},
    {"2305", "c_xs_z", OpenMode::Modeless},
    {"2306", "qm_kc_lx", OpenMode::Modeless},
    {"2307", "qm_kc_xs_lx", OpenMode::Modeless},
    {"2401", "x_jggl", OpenMode::Modal},
    {"2402", "zj_fkd", OpenMode::Modal},
    {"2404", "zj_yzf", OpenMode::Modeless},
    {"2403", "zj_cx", OpenMode::Modeless},
    {"2405", "qm_cw_yszk", OpenMode::Modeless},
    {"2406", "qm_cw_yfzk", OpenMode::Modeless},
    {"2408", "qm_cw_kp", OpenMode::Modeless},
    {"2407", "qm_cw_kp_", OpenMode::Modeless},
    {"2409", "qm_in_out_shui_pro", OpenMode::Modeless},
    {"2501", "rep_kcje", OpenMode::Modal},
    {"2505", "kc_rbb", OpenMode::Modeless},
    {"2506", "xs_bb", OpenMode::Modeless},
    {"2509", "qm_month_jh_bb", OpenMode::Modeless},
    {"2510", "qm_month_xs_bb", OpenMode::Modeless},
    {"2514", "qm_bank", OpenMode::Modeless},
    {"2507", "zj_jzcx", OpenMode::Modeless},
    {"2513", "qm_fybb", OpenMode::Modeless},
    {"2515", "qm_xs_fx_gys", OpenMode::Modeless},
    {"2512", "qm_year_xstjfx", OpenMode::Modeless},
    {"2508", "qm_xs_fx", OpenMode::Modeless},
    {"2308", "qm_jxc_", OpenMode::Modeless},
    {"2309", "rep_jxc_gh", OpenMode::Modeless},
    {"2801", "qm_kh_xs", OpenMode::Modeless},
    {"2802", "qm_kh_gr", OpenMode::Modeless},
    {"2803", "qm_ld_zjcx", OpenMode::Modeless},
    {"2804", "kh_zj", OpenMode::Modeless},
    {"2805", "qm_cw_zjl", OpenMode::Modeless},
    {"2601", "jg_group", OpenMode::Modal},
    {"2602", "ry_group", OpenMode::Modal},
    {"2603", "b_cp", OpenMode::Modal},
    {"2604", "b_cp_xg", OpenMode::Modeless},
    {"2605", "qm_yhda", OpenMode::Modeless},
    {"2606", "zj_ini", OpenMode::Modeless},
    {"2607", "b_cd", OpenMode::Modal},
    {"2608", "b_ck", OpenMode::Modal},
    {"2614", "qm_b_pjxm", OpenMode::Modal},
    {"2615", "qm_b_fyxm", OpenMode::Modal},
    {"2617", "qm_bank_ini", OpenMode::Modeless},
    {"2619", "qm_option", OpenMode::Modal},
    {"2609", "Frm_inidata", OpenMode::Modal},
    {"2620", "qm_rz", OpenMode::Modal},
    {"2610", "qm_all_qxgl", OpenMode::Modal},
    {"2611", "b_backup", OpenMode::Modeless},
    {"2612", "c_ini", OpenMode::Modal},
};

// Marks the nodes of functions, at both levels; the root and the group nodes keep the default text
// colour.
const QColor kEntryColour(0x59, 0x2F, 0x00);

} // namespace

// The result points into the static table, so it stays valid for the whole run and must not be
// deleted. "2002", for example, gives the row with c_rkd and Modal.
const FunctionTarget *b_dh::targetOf(const QString &code)
{
    for (const FunctionTarget &t : kTargets)
        if (code == QLatin1String(t.code))
            return &t;
    return nullptr;
}

b_dh::b_dh(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("b_dh"));
    setWindowTitle(QStringLiteral("导航"));

    m_resizer = new Resizer(this);
    m_resizer->setObjectName(QStringLiteral("Resizer1"));
    m_resizer->setBorderStyle(0);
    m_tree = new QTreeWidget(m_resizer);
    m_tree->setObjectName(QStringLiteral("tv"));
    m_tree->setHeaderHidden(true);
    m_tree->setIconSize(QSize(16, 16));
    m_page = new QTextBrowser(m_resizer);
    m_page->setObjectName(QStringLiteral("WebBrowser1"));
    m_page->setAccessibleName(QStringLiteral("说明"));
    // Web links go to the desktop's browser instead of replacing the local page in this pane.
    m_page->setOpenExternalLinks(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_resizer);

    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { nodeClick(item); });

    // The tree must exist by now. If the read fails, a message box comes up from inside the
    // constructor, and the window is still completed afterwards.
    buildTree();
    const QString page = platform::program_folder() + QStringLiteral("/tmp/index.htm");
    // Without the page on disk the pane simply stays empty.
    if (QFileInfo::exists(page))
        m_page->setSource(QUrl::fromLocalFile(page));
}

void b_dh::buildTree()
{
    // Deletes all the items, so no QTreeWidgetItem pointer may be kept across a rebuild.
    m_tree->clear();
    const QColor colour = nav_colour(4);
    auto *root = new QTreeWidgetItem(m_tree, {QStringLiteral("系统功能")});
    root->setIcon(0, nav_icon(NavSign::Home, colour));
    root->setData(0, Qt::UserRole, QStringLiteral("jfn"));
    // Expanding works only on an item that already belongs to a tree, which the root does through
    // its parent argument. The groups below it start collapsed.
    root->setExpanded(true);

    // Declared outside the try block so that the loop below can use it. The root is already in
    // place, so a failed read leaves a tree with that one node.
    QList<FunctionGroup> groups;
    try {
        groups = build_function_tree(app().mainConnection(), app().login.rightsList);
    } catch (const db::Error &e) {
        platform::msgbox(QStringLiteral("功能列表无法读出：") + e.text(), QStringLiteral("系统提示"),
                         platform::Icon::Information);
        return;
    }
    for (const FunctionGroup &group : groups) {
        auto *groupNode = new QTreeWidgetItem(root, {group.name});
        groupNode->setIcon(0, nav_icon(NavSign::Folder, colour));
        for (const FunctionEntry &entry : group.entries) {
            // The text must keep the code in the form function_node_code can read, since nodeClick
            // has nothing else to go by.
            auto *entryNode = new QTreeWidgetItem(groupNode, {entry.text});
            entryNode->setIcon(0, nav_icon(NavSign::Document, colour));
            entryNode->setForeground(0, kEntryColour);
            // Only one level of children is shown; children of a child would not appear.
            for (const FunctionEntry &sub : entry.children) {
                auto *subNode = new QTreeWidgetItem(entryNode, {sub.text});
                subNode->setIcon(0, nav_icon(NavSign::Dot, colour));
                subNode->setForeground(0, kEntryColour);
            }
        }
    }
}

void b_dh::nodeClick(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // The root and the groups need no test of their own: a text that yields no code from the table
    // ends here without effect.
    if (const FunctionTarget *target = targetOf(function_node_code(node->text(0))))
        FormRegistry::instance().open(QString::fromLatin1(target->form), target->mode);
}

bool b_dh::event(QEvent *event)
{
    switch (event->type()) {
    // Only the first show inside an MDI window maximises; later shows keep the size the user has
    // chosen. The flag is set before showMaximized, so a show event caused by that call does not
    // come back in here.
    case QEvent::Show:
        // It opens maximised inside the main window.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && !m_opened) {
            m_opened = true;
            sub->showMaximized();
        }
        // Set on each show and again on each activation, so the first pane is given the same size
        // every time.
        m_resizer->setControl1Size(4000);
        break;
    case QEvent::WindowActivate:
        m_resizer->setControl1Size(4000);
        break;
    default:
        break;
    }
    // The base class still has to handle the event; the cases above only add to it.
    return QWidget::event(event);
}

} // namespace shell
