/*
 * Keeps bank accounts in a window with entry boxes above a grid of the stored accounts. gridClick
 * copies a row into the boxes; save, modify and remove each take one BankEntry from the boxes
 * through entry, pass it through commonChecks, and hand the outcome of the write to written, which
 * reports it and reloads the grid unless the write failed. The boxes keep their contents after a
 * write.
 */
#include "masterdata/forms/qm_bank_ini.h"

#include "common/dates.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "shell/rights.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace masterdata {

using namespace shell::kit;

qm_bank_ini::qm_bank_ini(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("qm_bank_ini"));
    setWindowTitle(QStringLiteral("银行维护"));
    setFixedSize(twips(0, 0, 8400, 6600).size());

    auto *frame = new QGroupBox(QStringLiteral("银行信息"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(twips(120, 60, 8160, 2640));
    const char *captions[] = {"编号：", "开户银行：", "银行帐号：", "期初款："};
    // The four rows start at 300, 750, 1200 and 1650; the date row placed separately below
    // continues the step at 300 + 4 * 450 = 2100.
    for (int i = 0; i < 4; ++i) {
        make_label(frame, u(captions[i]), twips(120, 300 + i * 450, 1100, 330));
        // Wide enough for a bank's name of 20 characters.
        m_text[i] = make_text(frame, QStringLiteral("Text(%1)").arg(i), twips(1260, 300 + i * 450, 3900, 330));
    }
    make_label(frame, QStringLiteral("期初日期："), twips(120, 2100, 1100, 330));
    m_date = make_date(frame, QStringLiteral("DTPicker1"), twips(1260, 2100, 1800, 330));
    QLabel *note = make_label(frame, u(kBankNumberNote), twips(3180, 2100, 2800, 330), QStringLiteral("Label2"));
    note->setStyleSheet(QStringLiteral("color: #800000"));

    // Index 3 (删除) stands above index 2 (退出).
    const struct {
        int index;
        const char *caption;
        int row;
    } buttons[] = {{0, "保存", 0}, {1, "修改", 1}, {3, "删除", 2}, {2, "退出", 3}};
    for (const auto &b : buttons) {
        // The row sets the height and the index sets the name and action: 删除 has index 3 but row
        // 2, so its top is 300 + 2 * 540 = 1380.
        QPushButton *pb = make_button(frame, QStringLiteral("Command1(%1)").arg(b.index), u(b.caption),
                                      twips(6480, 300 + b.row * 540, 1440, 420));
        // Copied because b refers to an entry of a local array that no longer exists when the
        // button is clicked.
        const int index = b.index;
        connect(pb, &QPushButton::clicked, this, [this, index] {
            switch (index) {
            case 0: save(); break;
            case 1: modify(); break;
            case 3: remove(); break;
            default: close(); break;
            }
        });
    }

    m_grid = list_grid(this, QStringLiteral("M"));
    m_grid->setGeometry(twips(120, 2820, 8160, 3660));
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this] { gridClick(); });

    form_ini();
    m_date->setDate(common::today());
}

void qm_bank_ini::form_ini()
{
    guarded([this] {
        // An empty table empties the grid too, so a deleted last account does not linger.
        show_rows(*m_grid, bank_accounts(shell::app().mainConnection()));
        if (!is_empty_grid(*m_grid))
            m_grid->setColWidthTwips(0, 2);
    });
}

void qm_bank_ini::gridClick()
{
    const int row = m_grid->currentRow();
    if (is_empty_grid(*m_grid) || row < 1)
        return;
    for (int i = 0; i < 4; ++i) {
        // The date sits in column 4, between the account and the opening balance, so boxes 0 to 2
        // read columns 1 to 3 and box 3 reads column 5.
        const int col = i < 3 ? i + 1 : 5; // 编号, 开户银行, 帐号, …, 期初
        m_text[i]->setText(m_grid->textMatrix(row, col).trimmed());
    }
    const QDate d = common::parse_date(m_grid->textMatrix(row, 4).trimmed());
    // A cell without a readable date leaves the picker on its earlier date.
    if (d.isValid())
        m_date->setDate(d);
}

BankEntry qm_bank_ini::entry() const
{
    // BankEntry takes these values by position, so their order here has to follow its declaration.
    return {m_text[0]->text(), m_text[1]->text(), m_text[2]->text(), m_text[3]->text(), m_date->date()};
}

bool qm_bank_ini::commonChecks(const BankEntry &e) const
{
    if (!shell::check_right(u(kRightBankAccounts)))
        return false;
    // Asked before the delete question, so an incomplete entry is never offered for deletion.
    if (bank_entry_incomplete(e)) {
        platform::msgbox(u(kBankMissing), u(kBankTitle));
        return false;
    }
    return true;
}

void qm_bank_ini::written(const db::Outcome &outcome)
{
    show_outcome(outcome);
    if (outcome.kind != db::Outcome::Kind::Failed)
        form_ini();
}

void qm_bank_ini::save()
{
    const BankEntry e = entry();
    if (commonChecks(e))
        written(save_bank_account(shell::app().mainConnection(), e));
}

void qm_bank_ini::modify()
{
    const BankEntry e = entry();
    if (commonChecks(e))
        written(modify_bank_account(shell::app().mainConnection(), e));
}

void qm_bank_ini::remove()
{
    // The entry is read once, before the question, so the bank named there and the account deleted
    // come from the same reading.
    const BankEntry e = entry();
    if (!commonChecks(e))
        return;
    if (platform::msgbox(bank_delete_question(e.bank), u(kBankTitle), platform::Icon::Question,
                         platform::Buttons::YesNo)
        != platform::Answer::Yes)
        return;
    written(delete_bank_account(shell::app().mainConnection(), e));
}

} // namespace masterdata
