/*
 * Stores the actual amount of an expense registered earlier. The grid lists the unconfirmed
 * registrations of the login's organisation; a click runs takeRow, which copies the registration
 * number and registered amount into the boxes, and the user types the actual amount between them.
 * save then hands number and actual amount to confirm_expense and reloads the grid, so the list
 * follows what was stored.
 */
#include "funds/forms/zj_yzf_1.h"

#include "funds/expenses.h"
#include "funds/forms/fundskit.h"

#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace funds {

using namespace shell::kit;

namespace {
// Grid columns of the registration number and the registered amount.
constexpr int kNumberColumn = 1;
// Cells are read by position, so the column order of unconfirmed_expenses must keep the
// registration number at 1 and the amount at 12; a column inserted before them in that query calls
// for new numbers here.
constexpr int kAmountColumn = 12;
} // namespace

// The grid is loaded last, once the boxes and the layout exist.
zj_yzf_1::zj_yzf_1(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("zj_yzf_1"));
    make_fixed_dialog(this, u(kConfirmCaption));
    setFont(QFont(QStringLiteral("宋体"), 9));

    // The organisation is read from the login inside the function, at each load, rather than
    // captured when the window is built.
    m_grid = new output::ReportGrid(
        this, {.query = [](db::Connection &c) { return unconfirmed_expenses(c, shell::app().login.orgName); },
               .columns = {{QStringLiteral("费用登记号"), {}, 2000}},
               .fixedTwips = 2,
               .errors = {u(kTitleSystemShort)}});
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int row) { takeRow(row); });

    auto *frame = new QGroupBox(u(kConfirmCaption), this);
    auto *fields = new QGridLayout(frame);
    const char *captions[] = {"费用登记号", "实际金额", "金额"};
    // Label and box of entry i take columns 2i and 2i + 1 of a single row: the third pair lands in
    // 4 and 5, which leaves 6 for the button.
    for (int i = 0; i < 3; ++i) {
        m_text[i] = make_text(frame, QStringLiteral("Text(%1)").arg(i));
        auto *label = make_label(frame, u(captions[i]));
        name_by(label, m_text[i]);
        fields->addWidget(label, 0, i * 2);
        fields->addWidget(m_text[i], 0, i * 2 + 1);
    }
    auto *store = make_button(frame, QStringLiteral("Command"), u("保存"));
    fields->addWidget(store, 0, 6);
    connect(store, &QPushButton::clicked, this, &zj_yzf_1::save);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addWidget(frame);
    resize(twips(0, 0, 10200, 5400).size());
    m_grid->refresh();
}

// Leaves the middle box alone, so an actual amount already typed stays when another row is
// clicked.
void zj_yzf_1::takeRow(int row)
{
    // Data rows count from 1, so a click on the heading (row 0), below the last row or in an empty
    // grid changes nothing.
    if (m_grid->isEmptyGrid() || row < 1 || row > m_grid->dataRowCount())
        return;
    m_text[0]->setText(m_grid->textMatrix(row, kNumberColumn).trimmed());
    m_text[2]->setText(m_grid->textMatrix(row, kAmountColumn).trimmed());
}

// Only the number and the actual amount are passed on; the registered amount in the third box is
// there for comparison. The number is taken from its box, not from the grid's selected row.
void zj_yzf_1::save()
{
    const db::Outcome r = confirm_expense(shell::app().mainConnection(), m_text[0]->text(), m_text[1]->text());
    // On failure the boxes keep their text, so the user can correct the amount and press again.
    if (r.ok()) {
        for (QLineEdit *t : m_text)
            t->clear();
    }
    show_outcome(r);
    // The reload depends on the outcome having a text, not on success, so a refusal with a message
    // also brings the list up to date.
    if (!r.text.isEmpty())
        m_grid->refresh();
}

} // namespace funds
