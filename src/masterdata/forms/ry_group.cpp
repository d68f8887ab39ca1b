/*
 * Maintains staff members through a set of entry boxes beside a list. The window is either adding
 * or changing: picking a row fills the boxes and switches from the add button to the modify
 * button, and refresh() switches back. The code of the organisation is kept in m_orgCode, next to
 * its name in the combo box, and is set by a picked row or by a code proposal. Both writing
 * methods gather the boxes into one StaffInput and read the list again after success.
 */
#include "masterdata/forms/ry_group.h"

#include "db/error.h"
#include "masterdata/orgunits.h"
#include "masterdata/staff.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "shell/lookups.h"
#include "kit/formkit.h"
#include "shell/rights.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace masterdata {

using namespace shell::kit;

ry_group::ry_group(QWidget *parent) : QDialog(parent)
{
    make_fixed_dialog(this, QStringLiteral("人员管理"));

    auto *frame = new QGroupBox(QStringLiteral("人员资料"), this);
    auto *fields = new QGridLayout(frame);
    for (int i = 0; i < 6; ++i)
        m_text[i] = make_text(frame, QStringLiteral("Text(%1)").arg(i));
    limit_typing(m_text[4], 10);
    limit_typing(m_text[2], 10);
    m_text[2]->setEchoMode(QLineEdit::Password);
    // A stored password is never shown: an empty box on a change keeps it.
    m_text[2]->setPlaceholderText(QStringLiteral("不修改请留空"));
    // The staff code cannot be typed; it comes from proposeCode() or from a picked row. Box 5,
    // hidden below, carries the id of the picked person for modify().
    m_text[1]->setEnabled(false);
    m_text[5]->setVisible(false);
    m_org = make_combo(frame, QStringLiteral("Combo(0)"));
    m_classes = new QListWidget(frame);
    m_classes->setObjectName(QStringLiteral("List(0)"));
    m_classes->addItems(kStaffUserClasses);
    m_classes->setMaximumHeight(60);

    add_field(fields, make_label(frame, QStringLiteral("姓名"), {}, QStringLiteral("Label(0)")), m_text[0]);
    add_field(fields, make_label(frame, QStringLiteral("登录号"), {}, QStringLiteral("Label(4)")), m_text[4]);
    add_field(fields, make_label(frame, QStringLiteral("密码"), {}, QStringLiteral("Label(5)")), m_text[2]);
    add_field(fields, make_label(frame, QStringLiteral("机构名称"), {}, QStringLiteral("Label(1)")), m_org);
    add_field(fields, make_label(frame, QStringLiteral("人员编码"), {}, QStringLiteral("Label(3)")), m_text[1]);
    add_field(fields, make_label(frame, QStringLiteral("系统权限"), {}, QStringLiteral("Label(2)")), m_classes);
    QPushButton *take = make_button(frame, QStringLiteral("Command1(0)"), QStringLiteral(">"));
    QPushButton *drop = make_button(frame, QStringLiteral("Command1(1)"), QStringLiteral("<"));
    auto *classRow = new QHBoxLayout;
    classRow->addWidget(take);
    classRow->addWidget(drop);
    classRow->addWidget(m_text[3], 1);
    fields->addLayout(classRow, fields->rowCount(), 1);
    fields->addWidget(m_text[5], fields->rowCount(), 1);

    m_add = make_button(this, QStringLiteral("Command(0)"), QStringLiteral("增加"));
    m_modify = make_button(this, QStringLiteral("Command(1)"), QStringLiteral("修改"));
    QPushButton *refreshButton = make_button(this, QStringLiteral("Command(2)"), QStringLiteral("刷新"));
    QPushButton *quit = make_button(this, QStringLiteral("Command(3)"), QStringLiteral("退出"));
    m_modify->setEnabled(false);
    m_grid = list_grid(this, QStringLiteral("M"), {}, Select::Rows);
    m_grid->setMinimumSize(560, 220);
    lay_out_list_and_detail(this, frame, {m_add, m_modify, refreshButton, quit}, m_grid);
    // The chosen class, stored as the staff member's 系统权限, stands under its list without a label.
    m_text[3]->setAccessibleName(QStringLiteral("系统权限"));
    set_tab_order({m_text[0], m_text[4], m_text[2], m_org, m_text[1], m_classes, take, drop, m_text[3], m_add, m_modify,
                   refreshButton, quit, m_grid});

    // Takes over the marked class, replacing the one in the box, so a person has one class at a
    // time. With nothing marked the box is emptied.
    connect(take, &QPushButton::clicked, this, [this] {
        const QListWidgetItem *it = m_classes->currentItem();
        m_text[3]->setText(it ? it->text() : QString());
    });
    connect(m_classes, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *it) { m_text[3]->setText(it->text()); });
    connect(drop, &QPushButton::clicked, m_text[3], &QLineEdit::clear);
    // Only a choice from the list proposes; typed text does not.
    connect(m_org, &QComboBox::activated, this, [this](int index) { proposeCode(m_org->itemText(index)); });
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int row, int) { pickRow(row); });
    connect(m_add, &QPushButton::clicked, this, &ry_group::add);
    connect(m_modify, &QPushButton::clicked, this, &ry_group::modify);
    connect(refreshButton, &QPushButton::clicked, this, &ry_group::refresh);
    connect(quit, &QPushButton::clicked, this, &QDialog::close);

    // Filling an empty combo box makes its first item current, so the index is set back to -1 and
    // no organisation appears chosen. If the names cannot be read, the staff list is still loaded
    // afterwards.
    try {
        m_org->addItems(shell::lookup::organisation_names(shell::app().mainConnection()));
        m_org->setCurrentIndex(-1);
    } catch (const db::Error &e) {
        tell_failure(e.text(), kSystemPrompt);
    }
    List1();
}

// The order of these columns is relied on by pickRow(), which reads them by number. The grid puts
// its own column 0 in front, so id is column 1 and 系统权限 is column 7. A new column has to go at the
// end, or the numbers there must follow.
void ry_group::List1()
{
    const bool any = show_rows(
        *m_grid,
        {QStringLiteral("id"), QStringLiteral("人员名称"), QStringLiteral("login"), QStringLiteral("人员编码"),
         QStringLiteral("机构名称"), QStringLiteral("机构编码"), QStringLiteral("系统权限")},
        [] {
            QVector<QVariantList> cells;
            for (const StaffRow &r : list_staff(shell::app().mainConnection()))
                cells.push_back({r.id, r.name, r.login, r.staffCode, r.orgName, r.orgCode, r.userClass});
            return cells;
        },
        kSystemPrompt);
    if (any)
        m_grid->setColWidthTwips(0, 2);
}

void ry_group::pickRow(int row)
{
    // Only a grid of two rows and two columns counts as empty. A list with one person also has two
    // rows, heading included, but more columns, so that person can be picked.
    if ((m_grid->rows() == 2 && m_grid->cols() == 2) || row < 1)
        return;
    auto cell = [&](int col) { return m_grid->textMatrix(row, col).trimmed(); };
    m_text[5]->setText(cell(1));
    m_text[0]->setText(cell(2));
    m_text[4]->setText(cell(3));
    m_text[1]->setText(cell(4));
    // Removes a password typed for somebody else, which a change would otherwise store for this
    // person.
    m_text[2]->clear();
    // Setting the text from code does not send activated, so no new code is proposed and the
    // person's own staff code stays in its box. The matching organisation code is taken from the
    // same row.
    m_org->setEditText(cell(5));
    m_orgCode = cell(6);
    m_text[3]->setText(cell(7));
    m_add->setEnabled(false);
    m_modify->setEnabled(true);
}

// Organisation code and staff code are set together from one proposal. Without a proposal, or
// after a database error, both keep their former values. The method also runs while a picked
// person is being changed, so choosing another organisation then replaces the staff code shown.
void ry_group::proposeCode(const QString &orgName)
{
    try {
        if (const auto p = propose_staff_code(shell::app().mainConnection(), orgName)) {
            m_orgCode = p->orgCode;
            m_text[1]->setText(p->staffCode);
        }
    } catch (const db::Error &e) {
        tell_failure(e.text(), kSystemPrompt);
    }
}

void ry_group::add()
{
    if (!shell::check_right(QString::fromLatin1(kRightStaffAdd)))
        return;
    // The values go in by position, and modify() builds the same list. A new member in StaffInput
    // means changing both places.
    const StaffInput in{m_text[0]->text(), m_text[1]->text(), m_text[2]->text(), m_text[3]->text(),
                        m_text[4]->text(), m_org->currentText(), m_orgCode};
    // The list is read before the message appears, so the new person is already visible behind it.
    // After success the add button goes off while the boxes stay filled, so a second click cannot
    // add the same person again; refresh() turns it on.
    const db::Outcome r = add_staff(shell::app().mainConnection(), in);
    if (r.ok())
        List1();
    if (show_outcome(r))
        m_add->setEnabled(false);
}

void ry_group::modify()
{
    if (!shell::check_right(QString::fromLatin1(kRightStaffModify)))
        return;
    const StaffInput in{m_text[0]->text(), m_text[1]->text(), m_text[2]->text(), m_text[3]->text(),
                        m_text[4]->text(), m_org->currentText(), m_orgCode};
    // The id comes from the hidden box, not from the visible entries, so name, login and staff
    // code can all be changed.
    const db::Outcome r = modify_staff(shell::app().mainConnection(), m_text[5]->text(), in);
    // NotFound means the list on screen is out of date, so it is read again as after a success and
    // the window returns to adding. With other failures the boxes and buttons stay as they are,
    // and the entries can be corrected.
    const bool listed = r.ok() || r.kind == db::Outcome::Kind::NotFound;
    if (listed)
        List1();
    show_outcome(r);
    if (!listed)
        return;
    clearFields();
    m_add->setEnabled(true);
    m_modify->setEnabled(false);
}

void ry_group::refresh()
{
    clearFields();
    m_org->setEditText(QString());
    List1();
    m_add->setEnabled(true);
    m_modify->setEnabled(false);
}

void ry_group::clearFields()
{
    // Stops before box 5, so the hidden id remains. Both callers switch the modify button off
    // afterwards, and it comes on again only in pickRow(), which sets a new id. The organisation
    // box is emptied by refresh() alone.
    for (int i = 0; i < 5; ++i)
        m_text[i]->clear();
}

} // namespace masterdata
