/*
 * Maintains organisation units through a set of entry boxes and a grid that lists what is stored.
 * Clicking a row copies it into the boxes and swaps the save button for the modify button;
 * choosing a kind asks the database for a code. add and modify check the user's right, write the
 * boxes, reload the grid through List and empty the text boxes once show_outcome returns true. The
 * constructor must build the grid before its closing List call.
 */
#include "masterdata/forms/jg_group.h"

#include "db/error.h"
#include "masterdata/orgunits.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "shell/rights.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace masterdata {

using namespace shell::kit;

namespace {

const QString kTip = QStringLiteral("系统提示!");

} // namespace

jg_group::jg_group(QWidget *parent) : QDialog(parent)
{
    make_fixed_dialog(this, QStringLiteral("机构管理"));

    auto *frame = new QGroupBox(QStringLiteral("机构设置"), this);
    auto *fields = new QGridLayout(frame);
    m_name = make_text(frame, QStringLiteral("Text(0)"));
    m_code = make_text(frame, QStringLiteral("Text(1)"));
    // Nobody types a code: it comes from proposeCode or from a picked row.
    m_code->setEnabled(false);
    m_kind = make_combo(frame, QStringLiteral("Combo"));
    m_kind->addItems(kOrgKinds);
    // addItems selects the first entry of an empty combo box, so the selection is taken back; the
    // user has to choose a kind, and that choice fetches the code.
    m_kind->setCurrentIndex(-1);
    m_description = make_memo(frame, QStringLiteral("Text(2)"));
    m_description->setMaximumHeight(80);
    add_field(fields, make_label(frame, QStringLiteral("机构名称"), {}, QStringLiteral("Label(0)")), m_name);
    add_field(fields, make_label(frame, QStringLiteral("机构编码 "), {}, QStringLiteral("Label(1)")), m_code);
    add_field(fields, make_label(frame, QStringLiteral("机构性质"), {}, QStringLiteral("Label(2)")), m_kind);
    add_field(fields, make_label(frame, QStringLiteral("机构说明"), {}, QStringLiteral("Label(3)")), m_description);

    m_save = make_button(this, QStringLiteral("Command(0)"), QStringLiteral("保存"));
    m_modify = make_button(this, QStringLiteral("Command(1)"), QStringLiteral("修改"));
    QPushButton *quit = make_button(this, QStringLiteral("Command(2)"), QStringLiteral("退出"));
    QPushButton *refreshButton = make_button(this, QStringLiteral("Command(3)"), QStringLiteral("刷新"));
    m_modify->setEnabled(false);
    m_grid = list_grid(this, QStringLiteral("M"), {}, Select::Rows);
    m_grid->setMinimumSize(480, 220);
    lay_out_list_and_detail(this, frame, {m_save, m_modify, refreshButton, quit}, m_grid);
    set_tab_order({m_name, m_code, m_kind, m_description, m_save, m_modify, refreshButton, quit, m_grid});

    // Only a kind chosen from the list proposes a code.
    connect(m_kind, &QComboBox::activated, this, [this](int index) { proposeCode(m_kind->itemText(index)); });
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int row, int) { pickRow(row); });
    connect(m_save, &QPushButton::clicked, this, &jg_group::add);
    connect(m_modify, &QPushButton::clicked, this, &jg_group::modify);
    connect(refreshButton, &QPushButton::clicked, this, &jg_group::refresh);
    connect(quit, &QPushButton::clicked, this, &QDialog::close);

    List();
}

void jg_group::List()
{
    const bool any = show_rows(
        *m_grid,
        {QStringLiteral("机构名称"), QStringLiteral("机构编码"), QStringLiteral("机构性质"),
         QStringLiteral("机构说明")},
        [] {
            // The cell order has to match the headings above and the column numbers in pickRow:
            // name 1, code 2, kind 3, description 4, with column 0 left in front of them.
            QVector<QVariantList> cells;
            for (const OrgUnitRow &r : list_org_units(shell::app().mainConnection()))
                cells.push_back({r.name, r.code, r.kind, r.description});
            return cells;
        },
        kSystemPrompt);
    if (!any)
        return;
    m_grid->setColWidthTwips(0, 2);
    m_grid->setColWidthTwips(1, 2000);
    m_grid->setColWidthTwips(4, 2220);
}

void jg_group::pickRow(int row)
{
    // A grid of two columns has no columns 2 to 4 to read, and row 0 is the heading.
    if (m_grid->cols() == 2 || row < 1)
        return;
    m_name->setText(m_grid->textMatrix(row, 1).trimmed());
    m_code->setText(m_grid->textMatrix(row, 2).trimmed());
    // setEditText does not raise activated, so the code loaded from the row is not replaced by a
    // newly proposed one.
    m_kind->setEditText(m_grid->textMatrix(row, 3).trimmed());
    m_description->setPlainText(m_grid->textMatrix(row, 4).trimmed());
    m_save->setEnabled(false);
    m_modify->setEnabled(true);
}

void jg_group::proposeCode(const QString &kind)
{
    OrgCodeProposal p;
    try {
        p = propose_org_code(shell::app().mainConnection(), kind);
    } catch (const db::Error &e) {
        // On a database error the code box keeps what it held.
        tell_failure(e.text(), kSystemPrompt);
        return;
    }
    if (p.outcome == OrgProposalOutcome::Proposed)
        m_code->setText(p.code);
    else if (p.outcome == OrgProposalOutcome::UsedUp)
        platform::msgbox(QString::fromUtf8(kOrgCodesUsedUp), kTip, platform::Icon::Information);
}

void jg_group::add()
{
    if (!shell::check_right(QString::fromLatin1(kRightOrgAdd)))
        return;
    const db::Outcome r = add_org_unit(shell::app().mainConnection(), m_name->text(), m_code->text(),
                                       m_kind->currentText(), m_description->toPlainText());
    if (r.ok())
        List();
    if (show_outcome(r))
        clearFields();
}

void jg_group::modify()
{
    if (!shell::check_right(QString::fromLatin1(kRightOrgModify)))
        return;
    const db::Outcome r = modify_org_unit(shell::app().mainConnection(), m_name->text(), m_code->text(),
                                          m_kind->currentText(), m_description->toPlainText());
    if (r.ok())
        List();
    if (!show_outcome(r))
        return;
    // Undoes the state that pickRow set up: with the boxes empty, only saving a new unit makes
    // sense until another row is picked.
    clearFields();
    m_save->setEnabled(true);
    m_modify->setEnabled(false);
}

void jg_group::refresh()
{
    m_grid->setEnabled(true);
    clearFields();
    m_save->setEnabled(true);
}

// The kind stays as chosen while the code is emptied. Choosing the same kind again still raises
// activated, so it fetches a code for the next unit.
void jg_group::clearFields()
{
    m_name->clear();
    m_code->clear();
    m_description->clear();
}

} // namespace masterdata
