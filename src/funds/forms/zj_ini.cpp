/*
 * Enters opening balances on two tabs, one for funds and one for un-invoiced amounts. Each tab
 * pairs a name box, filled from a pick list, with an amount; picking a name moves the focus on to
 * the amount. The confirm buttons lead to save() and saveInvoiceOpening(), which check a right of
 * their own, pass the raw box contents to the matching save function and show its outcome. Both
 * tabs share m_text: 0 to 2 belong to the first, 3 and 4 to the second. Each activation of the
 * window resets the focus and the supplier option.
 */
#include "funds/forms/zj_ini.h"

#include "funds/forms/fundskit.h"
#include "funds/openingbalances.h"
#include "funds/picklists.h"

#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/pickfield.h"
#include "shell/rights.h"

#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace funds {

using namespace shell::kit;

zj_ini::zj_ini(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("zj_ini"));
    setWindowTitle(u(kOpeningCaption));
    setFont(QFont(QStringLiteral("宋体"), 9));
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("SSTab1"));

    // Tab 1: the opening fund balance.
    auto *fundTab = new QWidget;
    auto *fund = new QGroupBox(u("资金信息"), fundTab);
    auto *fundFields = new QGridLayout(fund);
    // 0 is the counterparty, 1 the amount and 2 the remark; save() reads them by these indexes.
    for (int i = 0; i < 3; ++i)
        m_text[i] = make_text(fund, QStringLiteral("Text(%1)").arg(i));
    m_date = make_date(fund, QStringLiteral("DTPicker1"));
    add_field(fundFields, make_label(fund, u("用户单位")), m_text[0]);
    add_field(fundFields, make_label(fund, u("年初金额")), m_text[1]);
    add_field(fundFields, make_label(fund, u("输入日期")), m_date);
    add_field(fundFields, make_label(fund, u("备注:")), m_text[2]);
    auto *confirm = make_button(fund, QStringLiteral("Command1(0)"), u("确认"));
    auto *quit = make_button(fund, QStringLiteral("Command1(1)"), u("退出"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(confirm);
    buttons->addWidget(quit);
    fundFields->addLayout(buttons, fundFields->rowCount(), 0, 1, 2);
    // The date box is created after all three text boxes, so Qt's default order would reach it
    // only after the remark. This puts it between amount and remark, as on screen.
    set_tab_order({m_text[0], m_text[1], m_date, m_text[2], confirm, quit});
    auto *note = make_label(fundTab, u(kOpeningNote));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #800000;"));
    auto *fundLayout = new QVBoxLayout(fundTab);
    fundLayout->addWidget(fund);
    fundLayout->addWidget(note);
    fundLayout->addStretch();
    tabs->addTab(fundTab, u("台帐资金初始"));

    // Tab 2: last year's un-invoiced balance. Its frame is disabled and
    // nothing enables it, so it takes no input.
    auto *invoiceTab = new QWidget;
    auto *invoice = new QGroupBox(u("未开票余额录入"), invoiceTab);
    invoice->setObjectName(QStringLiteral("Frame2"));
    auto *invoiceFields = new QGridLayout(invoice);
    // 3 is the partner's name and 4 the amount, as saveInvoiceOpening() expects.
    for (int i = 3; i < 5; ++i)
        m_text[i] = make_text(invoice, QStringLiteral("Text(%1)").arg(i));
    add_field(invoiceFields, make_label(invoice, u("用户单位")), m_text[3]);
    add_field(invoiceFields, make_label(invoice, u("年初金额")), m_text[4]);
    m_year = make_date(invoice, QStringLiteral("DTPicker2"));
    add_field(invoiceFields, make_label(invoice, u("输入年度")), m_year);
    // Radio buttons with the same parent exclude each other, so this one's state answers for both:
    // unchecked is read as customer. That is why the other button is not kept in a member.
    m_supplier = new QRadioButton(u("供应商"), invoice);
    m_supplier->setObjectName(QStringLiteral("Option1"));
    auto *customer = new QRadioButton(u("客户"), invoice);
    customer->setObjectName(QStringLiteral("Option2"));
    auto *kinds = new QHBoxLayout;
    kinds->addWidget(m_supplier);
    kinds->addWidget(customer);
    invoiceFields->addLayout(kinds, invoiceFields->rowCount(), 1);
    auto *confirmInvoice = make_button(invoice, QStringLiteral("Command1(2)"), u("确认"));
    invoiceFields->addWidget(confirmInvoice, invoiceFields->rowCount(), 1);
    // Disabling a group box disables the widgets inside it, so the name search and the confirm
    // button connected further down cannot be reached from the window.
    invoice->setEnabled(false);
    auto *invoiceLayout = new QVBoxLayout(invoiceTab);
    invoiceLayout->addWidget(invoice);
    invoiceLayout->addStretch();
    tabs->addTab(invoiceTab, u("发票余额初始"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    resize(twips(0, 0, 7200, 5200).size());

    // Every Enter searches anew, counterparties of every kind.
    PickSpec names;
    names.lookup = counterparty_pick_list;
    names.enterCloses = false;
    auto *pick = new PickField(m_text[0], QStringLiteral("List"), names);
    connect(pick, &PickField::picked, this, [this](const QString &name) {
        m_text[0]->setText(name.trimmed());
        m_text[1]->setFocus();
    });
    // The second tab lists suppliers or customers as the option stands at
    // the Enter; Enter again hides the list.
    PickSpec partners;
    partners.lookup = [this](db::Connection &c, const QString &typed) {
        return partner_pick_list(c, typed, m_supplier->isChecked());
    };
    auto *partnerPick = new PickField(m_text[3], QStringLiteral("List1"), partners);
    connect(partnerPick, &PickField::picked, this, [this](const QString &name) {
        m_text[3]->setText(name.trimmed());
        m_text[4]->setFocus();
    });
    connect(confirm, &QPushButton::clicked, this, &zj_ini::save);
    connect(confirmInvoice, &QPushButton::clicked, this, &zj_ini::saveInvoiceOpening);
    connect(quit, &QPushButton::clicked, this, &QDialog::close);
}

bool zj_ini::event(QEvent *e)
{
    // This event comes each time the window becomes active, not just when it first opens.
    // Returning from another window therefore puts the focus back on the name box and sets the
    // option to supplier again, which unchecks customer.
    if (e->type() == QEvent::WindowActivate) {
        m_text[0]->setFocus();
        m_supplier->setChecked(true);
    }
    // The event is still passed on, so the dialog's own handling of activation and of all other
    // events stays intact.
    return QDialog::event(e);
}

void zj_ini::save()
{
    if (!shell::check_right(QString::fromLatin1(kRightOpeningFund)))
        return;
    // The braces fill the record by position: name, amount, date, remark. The amount goes over as
    // typed text.
    const db::Outcome r =
        save_opening_balance(shell::app().mainConnection(), {m_text[0]->text(), m_text[1]->text(), m_date->date(),
                                                             m_text[2]->text()});
    // A successful outcome can still carry false, and then the amount stays in its box. Name, date
    // and remark are kept in either case, so only the amount has to be typed again for a further
    // entry.
    if (r.ok() && r.value.toBool())
        m_text[1]->clear();
    show_outcome(r);
}

void zj_ini::saveInvoiceOpening()
{
    // This balance has its own right, separate from the one save() asks for.
    if (!shell::check_right(QString::fromLatin1(kRightOpeningInvoice)))
        return;
    // The last value is true for a supplier and false for a customer, the same reading the pick
    // list uses.
    const db::Outcome r = save_invoice_opening(
        shell::app().mainConnection(), {m_text[3]->text(), m_text[4]->text(), m_year->date(), m_supplier->isChecked()});
    // Unlike in save(), success alone decides here, and the name is cleared along with the amount.
    // The year and the option stay for the next partner; after a failure everything typed remains.
    if (r.ok()) {
        m_text[3]->clear();
        m_text[4]->clear();
    }
    show_outcome(r);
}

} // namespace funds
