#include "masterdata/forms/qm_bank_ini.h"

#include "common/dates.h"
#include "masterdata/forms/formkit.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "shell/rights.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace masterdata {

using namespace forms;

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
    for (int i = 0; i < 4; ++i) {
        label(frame, u(captions[i]), twips(120, 300 + i * 450, 1100, 330));
        m_text[i] = textBox(frame, QStringLiteral("Text(%1)").arg(i), twips(1260, 300 + i * 450, 3600, 330));
    }
    label(frame, QStringLiteral("期初日期："), twips(120, 2100, 1100, 330));
    m_date = new QDateEdit(frame);
    m_date->setObjectName(QStringLiteral("DTPicker1"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setGeometry(twips(1260, 2100, 1800, 330));
    QLabel *note = label(frame, u(kBankNumberNote), twips(3180, 2100, 2800, 330), QStringLiteral("Label2"));
    note->setStyleSheet(QStringLiteral("color: #800000"));

    // Index 3 (删除) stands above index 2 (退出).
    const struct {
        int index;
        const char *caption;
        int row;
    } buttons[] = {{0, "保存", 0}, {1, "修改", 1}, {3, "删除", 2}, {2, "退出", 3}};
    for (const auto &b : buttons) {
        QPushButton *pb = button(frame, QStringLiteral("Command1(%1)").arg(b.index), u(b.caption),
                                 twips(6480, 300 + b.row * 540, 1440, 420));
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

    m_grid = listGrid(this, QStringLiteral("M"));
    m_grid->setGeometry(twips(120, 2820, 8160, 3660));
    connect(m_grid, &QTableWidget::cellClicked, this, [this] { gridClick(); });

    form_ini();
    m_date->setDate(QDate::currentDate());
}

void qm_bank_ini::form_ini()
{
    reportErrors([this] {
        // An empty table empties the grid too, so a deleted last account does not linger.
        showRows(*m_grid, bank_accounts(shell::app().mainConnection()));
        if (!isEmptyGrid(*m_grid))
            m_grid->setColWidthTwips(0, 2);
    });
}

void qm_bank_ini::gridClick()
{
    const int row = m_grid->currentRow();
    if (isEmptyGrid(*m_grid) || row < 1)
        return;
    for (int i = 0; i < 4; ++i) {
        const int col = i < 3 ? i + 1 : 5; // 编号, 开户银行, 帐号, …, 期初
        m_text[i]->setText(m_grid->textMatrix(row, col).trimmed());
    }
    const QDate d = common::parse_date(m_grid->textMatrix(row, 4).trimmed());
    if (d.isValid())
        m_date->setDate(d);
}

BankEntry qm_bank_ini::entry() const
{
    return {m_text[0]->text(), m_text[1]->text(), m_text[2]->text(), m_text[3]->text(), m_date->date()};
}

bool qm_bank_ini::commonChecks(const BankEntry &e) const
{
    if (!shell::check_right(u(kRightBankAccounts)))
        return false;
    if (bank_entry_incomplete(e)) {
        platform::msgbox(u(kBankMissing), u(kBankTitle));
        return false;
    }
    return true;
}

void qm_bank_ini::save()
{
    const BankEntry e = entry();
    if (!commonChecks(e))
        return;
    BankOutcome outcome = BankOutcome::MissingField;
    if (!reportErrors([&] { outcome = save_bank_account(shell::app().mainConnection(), e); }))
        return;
    if (outcome == BankOutcome::Saved)
        platform::msgbox(u(kBankSaved), u(kBankDoneTitle));
    else
        platform::msgbox(u(kBankAmbiguous), u(kBankTitle), platform::Icon::Warning);
    form_ini();
}

void qm_bank_ini::modify()
{
    const BankEntry e = entry();
    if (!commonChecks(e))
        return;
    BankOutcome outcome = BankOutcome::MissingField;
    if (!reportErrors([&] { outcome = modify_bank_account(shell::app().mainConnection(), e); }))
        return;
    if (outcome == BankOutcome::Modified)
        platform::msgbox(u(kBankModified), u(kBankDoneTitle));
    else if (outcome == BankOutcome::NotFound)
        platform::msgbox(u(kBankModifyNotFound), u(kBankTitle), platform::Icon::Warning);
    else
        platform::msgbox(u(kBankAmbiguous), u(kBankTitle), platform::Icon::Warning);
    form_ini();
}

void qm_bank_ini::remove()
{
    const BankEntry e = entry();
    if (!commonChecks(e))
        return;
    if (platform::msgbox(bank_delete_question(e.bank), u(kBankTitle), platform::Icon::Question,
                         platform::Buttons::YesNo)
        != platform::Answer::Yes)
        return;
    BankOutcome outcome = BankOutcome::MissingField;
    if (!reportErrors([&] { outcome = delete_bank_account(shell::app().mainConnection(), e); }))
        return;
    if (outcome == BankOutcome::Deleted)
        platform::msgbox(u(kBankDeleted));
    else
        platform::msgbox(u(kBankDeleteNotFound), u(kBankTitle), platform::Icon::Warning);
    form_ini();
}

} // namespace masterdata
