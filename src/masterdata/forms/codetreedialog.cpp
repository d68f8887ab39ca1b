#include "masterdata/forms/codetreedialog.h"

#include "db/error.h"
#include "masterdata/forms/formparts.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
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

namespace {

const QString kTip = QStringLiteral("提示！");

CodeScheme scheme_of(CodeTable table)
{
    return table == CodeTable::Product ? product_scheme() : user_class_scheme();
}

} // namespace

CodeTreeDialog::CodeTreeDialog(CodeTable table, Texts texts, QWidget *parent)
    : QDialog(parent), m_table(table), m_texts(std::move(texts))
{
    make_fixed_dialog(this, m_texts.caption);

    m_tv = new QTreeWidget(this);
    m_tv->setObjectName(QStringLiteral("tv"));
    m_tv->setHeaderHidden(true);
    m_tv->setMinimumSize(260, 360);

    auto *frame = new QGroupBox(QStringLiteral("信息"), this);
    frame->setObjectName(QStringLiteral("Frame"));
    auto *fields = new QGridLayout(frame);
    m_code = named_edit(QStringLiteral("Text(1)"), frame);
    m_code->setReadOnly(true);
    m_name = named_edit(QStringLiteral("Text(2)"), frame);
    m_mnemonic = named_edit(QStringLiteral("Text(3)"), frame);
    add_field(fields, named_label(QStringLiteral("Label(1)"), QStringLiteral("代码"), frame), m_code);
    add_field(fields, named_label(QStringLiteral("Label(2)"), QStringLiteral("名称"), frame), m_name);
    add_field(fields, named_label(QStringLiteral("Label(3)"), QStringLiteral("助记码"), frame), m_mnemonic);

    m_final = named_check(QStringLiteral("Check2"), m_texts.finalCaption, frame);
    // The product window decides finality by the code; classes leave it to the user.
    m_final->setEnabled(m_table == CodeTable::UserClass);
    m_refreshAfterSave = named_check(QStringLiteral("Check"), QStringLiteral(" 刷新"), frame);
    m_refreshNow = named_check(QStringLiteral("Check1"), QStringLiteral("立即刷新"), frame);
    int row = fields->rowCount();
    fields->addWidget(m_final, row++, 0, 1, 2);
    fields->addWidget(m_refreshAfterSave, row, 0);
    fields->addWidget(m_refreshNow, row++, 1);
    if (!m_texts.note.isEmpty()) {
        QLabel *note = named_label(QStringLiteral("Label1"), m_texts.note, frame);
        note->setStyleSheet(QStringLiteral("color: #800000;"));
        fields->addWidget(note, row++, 0, 1, 2);
    }
    QPushButton *add1 = named_button(QStringLiteral("add1"), QStringLiteral("增加下级"), frame);
    QPushButton *ok = named_button(QStringLiteral("Command(0)"), QStringLiteral("确定"), frame);
    QPushButton *quit = named_button(QStringLiteral("Command(1)"), QStringLiteral("退出"), frame);
    fields->addWidget(add1, row++, 0, 1, 2);
    fields->addWidget(ok, row, 0);
    fields->addWidget(quit, row++, 1);
    fields->setRowStretch(row, 1);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_tv, 1);
    layout->addWidget(frame);

    connect(add1, &QPushButton::clicked, this, &CodeTreeDialog::proposeChild);
    connect(ok, &QPushButton::clicked, this, &CodeTreeDialog::save);
    connect(quit, &QPushButton::clicked, this, &QDialog::close);
    connect(m_refreshNow, &QCheckBox::clicked, this, [this](bool ticked) {
        // The class window rebuilds on every click, the product window only when ticking.
        if (ticked || m_table == CodeTable::UserClass)
            rebuildTree();
    });

    rebuildTree();
}

void CodeTreeDialog::addNodes(QTreeWidgetItem *parent, const CodeTreeNode &node)
{
    for (const CodeTreeNode &child : node.children) {
        auto *item = new QTreeWidgetItem(parent, {child.name});
        item->setIcon(0, style()->standardIcon(child.level == 4 ? QStyle::SP_FileIcon : QStyle::SP_DirIcon));
        addNodes(item, child);
    }
}

void CodeTreeDialog::rebuildTree()
{
    m_tv->clear();
    try {
        const CodeTreeNode root = build_code_tree(shell::app().mainConnection(), scheme_of(m_table));
        auto *top = new QTreeWidgetItem(m_tv, {root.name});
        top->setData(0, Qt::UserRole, QStringLiteral("jfn"));
        top->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
        addNodes(top, root);
        top->setExpanded(true);
    } catch (const db::Error &e) {
        tell_failure(e.text());
    }
}

void CodeTreeDialog::proposeChild()
{
    const QTreeWidgetItem *selected = m_tv->currentItem();
    if (!selected) {
        platform::msgbox(QString::fromUtf8(kNoNodeSelected), {}, platform::Icon::Information);
        return;
    }
    ChildCodeProposal p;
    try {
        p = propose_child_code(shell::app().mainConnection(), scheme_of(m_table), selected->text(0));
    } catch (const db::Error &e) {
        platform::msgbox(e.text(), {}, platform::Icon::Information);
        return;
    }
    switch (p.outcome) {
    case ProposalOutcome::Proposed:
        m_code->setText(p.code);
        if (m_table == CodeTable::Product)
            m_final->setChecked(p.childIsFinal);
        break;
    case ProposalOutcome::NameNotUnique:
        if (m_table == CodeTable::UserClass)
            platform::msgbox(QString::number(p.rowsFound), {}, platform::Icon::Information);
        break;
    case ProposalOutcome::FirstSegmentZero:
        platform::msgbox(QString::fromUtf8(kNodeCodeInvalid), {}, platform::Icon::Information);
        break;
    case ProposalOutcome::FinalNode:
        break;
    }
}

void CodeTreeDialog::save()
{
    if (!shell::check_right(m_texts.right))
        return;
    const NodeSaveResult r = save_code_node(shell::app().mainConnection(), m_table, m_code->text(), m_name->text(),
                                            m_mnemonic->text(), m_final->isChecked());
    switch (r.outcome) {
    case NodeSaveOutcome::Ignored:
        return;
    case NodeSaveOutcome::DuplicateName:
        platform::msgbox(QString::fromUtf8(kDuplicateNodeName), kTip, platform::Icon::Information);
        return;
    case NodeSaveOutcome::Failed:
        platform::msgbox(m_texts.notSaved, kTip, platform::Icon::Information);
        return;
    case NodeSaveOutcome::Saved:
        break;
    }
    m_code->clear();
    m_name->clear();
    m_mnemonic->clear();
    platform::msgbox(m_texts.saved, kTip, platform::Icon::Information);
    if (m_refreshAfterSave->isChecked())
        rebuildTree();
}

} // namespace masterdata
