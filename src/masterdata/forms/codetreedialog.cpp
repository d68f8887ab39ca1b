/*
 * Shows a tree of coded nodes and appends new ones, for products or for user classes depending on
 * m_table. The usual path is to select a node, let proposeChild() work out a code for a new child,
 * type the name and mnemonic, and call save(). The code field is read-only, so save() depends on
 * an earlier proposal for its code. rebuildTree() reads the whole tree afresh; it runs at start,
 * from the refresh-now box, and after a save if the other box is ticked.
 */
#include "masterdata/forms/codetreedialog.h"

#include "db/error.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"
#include "shell/rights.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

namespace masterdata {

using namespace shell::kit;

namespace {

// Any table other than Product gets the user-class scheme.
CodeScheme scheme_of(CodeTable table)
{
    return table == CodeTable::Product ? product_scheme() : user_class_scheme();
}

} // namespace

CodeTreeDialog::CodeTreeDialog(CodeTable table, Texts texts, QWidget *parent)
    : QDialog(parent), m_table(table), m_texts(std::move(texts))
{
    // The parameter texts has been moved from, so m_texts is the one to read from here on.
    make_fixed_dialog(this, m_texts.caption);

    m_tv = new QTreeWidget(this);
    m_tv->setObjectName(QStringLiteral("tv"));
    m_tv->setHeaderHidden(true);
    m_tv->setMinimumSize(260, 360);

    auto *frame = new QGroupBox(QStringLiteral("信息"), this);
    frame->setObjectName(QStringLiteral("Frame"));
    auto *fields = new QGridLayout(frame);
    m_code = make_text(frame, QStringLiteral("Text(1)"));
    m_code->setReadOnly(true);
    m_name = make_text(frame, QStringLiteral("Text(2)"));
    keep_room_for(m_name, Holds::Name);
    m_mnemonic = make_text(frame, QStringLiteral("Text(3)"));
    add_field(fields, make_label(frame, QStringLiteral("代码"), {}, QStringLiteral("Label(1)")), m_code);
    add_field(fields, make_label(frame, QStringLiteral("名称"), {}, QStringLiteral("Label(2)")), m_name);
    add_field(fields, make_label(frame, QStringLiteral("助记码"), {}, QStringLiteral("Label(3)")), m_mnemonic);

    m_final = make_check(frame, QStringLiteral("Check2"), m_texts.finalCaption);
    // The product window decides finality by the code; classes leave it to the user.
    m_final->setEnabled(m_table == CodeTable::UserClass);
    m_refreshAfterSave = make_check(frame, QStringLiteral("Check"), QStringLiteral(" 刷新"));
    m_refreshNow = make_check(frame, QStringLiteral("Check1"), QStringLiteral("立即刷新"));
    view_choice(m_refreshAfterSave);
    view_choice(m_refreshNow);
    // From here row is the next free grid row; two widgets share a row where the first is added
    // without the increment.
    int row = fields->rowCount();
    fields->addWidget(m_final, row++, 0, 1, 2);
    fields->addWidget(m_refreshAfterSave, row, 0);
    fields->addWidget(m_refreshNow, row++, 1);
    if (!m_texts.note.isEmpty()) {
        QLabel *note = make_label(frame, m_texts.note, {}, QStringLiteral("Label1"));
        note->setStyleSheet(QStringLiteral("color: #800000;"));
        fields->addWidget(note, row++, 0, 1, 2);
    }
    QPushButton *add1 = make_button(frame, QStringLiteral("add1"), QStringLiteral("增加下级"));
    QPushButton *ok = make_button(frame, QStringLiteral("Command(0)"), QStringLiteral("确定"));
    QPushButton *quit = make_button(frame, QStringLiteral("Command(1)"), QStringLiteral("退出"));
    fields->addWidget(add1, row++, 0, 1, 2);
    fields->addWidget(ok, row, 0);
    fields->addWidget(quit, row++, 1);
    // row is now past the last widget, so the stretch there takes the spare height and keeps the
    // fields together at the top.
    fields->setRowStretch(row, 1);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_tv, 1);
    layout->addWidget(frame);

    connect(add1, &QPushButton::clicked, this, &CodeTreeDialog::proposeChild);
    connect(ok, &QPushButton::clicked, this, &CodeTreeDialog::save);
    connect(quit, &QPushButton::clicked, this, &QDialog::close);
    // clicked, unlike toggled, answers the user only and not a setChecked() from code.
    connect(m_refreshNow, &QCheckBox::clicked, this, [this](bool ticked) {
        // The class window rebuilds on every click, the product window only when ticking.
        if (ticked || m_table == CodeTable::UserClass)
            rebuildTree();
    });

    rebuildTree();
}

// Mirrors the node's children into the tree, depth first. Level 4 gets the file icon here, other
// levels the folder icon.
void CodeTreeDialog::addNodes(QTreeWidgetItem *parent, const CodeTreeNode &node)
{
    for (const CodeTreeNode &child : node.children) {
        auto *item = new QTreeWidgetItem(parent, {child.name});
        item->setIcon(0, style()->standardIcon(child.level == 4 ? QStyle::SP_FileIcon : QStyle::SP_DirIcon));
        addNodes(item, child);
    }
}

// Clearing also drops the selection, so a node has to be selected again before proposeChild() can
// work.
void CodeTreeDialog::rebuildTree()
{
    m_tv->clear();
    try {
        // The whole tree is read before an item is made, so a database error leaves the widget
        // empty rather than half filled.
        const CodeTreeNode root = build_code_tree(shell::app().mainConnection(), scheme_of(m_table));
        auto *top = new QTreeWidgetItem(m_tv, {root.name});
        top->setData(0, Qt::UserRole, QStringLiteral("jfn"));
        top->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
        addNodes(top, root);
        top->setExpanded(true);
    } catch (const db::Error &e) {
        tell_failure(e.text(), kSystemPrompt);
    }
}

// Asks for the next child code under the selected node and puts it in the code field. Nothing is
// written to the database here; that is left to save().
void CodeTreeDialog::proposeChild()
{
    const QTreeWidgetItem *selected = m_tv->currentItem();
    if (!selected) {
        platform::msgbox(QString::fromUtf8(kNoNodeSelected), {}, platform::Icon::Information);
        return;
    }
    ChildCodeProposal p;
    try {
        // The node is looked up by its visible name, not by a code, which is why the outcome can
        // be that the name is not unique.
        p = propose_child_code(shell::app().mainConnection(), scheme_of(m_table), selected->text(0));
    } catch (const db::Error &e) {
        platform::msgbox(e.text(), {}, platform::Icon::Information);
        return;
    }
    switch (p.outcome) {
    case ProposalOutcome::Proposed:
        m_code->setText(p.code);
        // For products the box is disabled for the user, so this is where its value comes from;
        // for classes the user's own tick is left alone.
        if (m_table == CodeTable::Product)
            m_final->setChecked(p.childIsFinal);
        break;
    case ProposalOutcome::NameNotUnique:
        // Only the class window reports the number of rows found; the product window leaves the
        // code field as it was and shows nothing.
        if (m_table == CodeTable::UserClass)
            platform::msgbox(QString::number(p.rowsFound), {}, platform::Icon::Information);
        break;
    case ProposalOutcome::FirstSegmentZero:
        platform::msgbox(QString::fromUtf8(kNodeCodeInvalid), {}, platform::Icon::Information);
        break;
    // A final node takes no children, so no code is filled in and no message appears.
    case ProposalOutcome::FinalNode:
        break;
    }
}

void CodeTreeDialog::save()
{
    if (!shell::check_right(m_texts.right))
        return;
    // A disabled check box still reports its state, so for products this passes on the finality
    // set by proposeChild().
    const db::Outcome r = save_code_node(shell::app().mainConnection(), m_table, m_code->text(), m_name->text(),
                                         m_mnemonic->text(), m_final->isChecked());
    // The fields keep their content on failure, so the same entry can be corrected and saved
    // again.
    if (!r.ok()) {
        show_outcome(r);
        return;
    }
    // An empty code field makes the next entry start with a new proposal.
    m_code->clear();
    m_name->clear();
    m_mnemonic->clear();
    show_outcome(r);
    if (m_refreshAfterSave->isChecked())
        rebuildTree();
}

} // namespace masterdata
