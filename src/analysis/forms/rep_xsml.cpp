/*
 * Offers two separate actions on sales costs. The first assigns costs again to the lines billed in
 * a chosen month, with a progress bar and closing messages; the second writes the total margin
 * into a label. Each checks its own right, and only the first uses the date picker.
 */
#include "analysis/forms/rep_xsml.h"

#include "analysis/profit.h"
#include "analysis/texts.h"
#include "db/error.h"
#include "purchasing/costassignment.h"

#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QApplication>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace analysis {

using namespace shell::kit;

rep_xsml::rep_xsml(QWidget *parent) : QDialog(parent)
{
    make_fixed_dialog(this, QStringLiteral("销售毛利"));
    setObjectName(QStringLiteral("rep_xsml"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QPushButton *cost = make_button(this, QStringLiteral("Command1"), QStringLiteral("成本处理"));
    QPushButton *margin = make_button(this, QStringLiteral("Command2"), QStringLiteral("销售毛利汇总"));
    m_result = make_label(this, {}, {}, QStringLiteral("Label1"));
    QFont bold(QStringLiteral("楷体_GB2312"), 15);
    bold.setBold(true);
    m_result->setFont(bold);
    m_result->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0);"));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->hide();
    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    m_month = make_date(this, QStringLiteral("DTPicker1"));
    m_month->setAccessibleName(QStringLiteral("月份"));
    auto *layout = new QGridLayout(this);
    layout->addWidget(cost, 0, 0);
    layout->addWidget(m_result, 0, 1);
    layout->addWidget(margin, 1, 0);
    layout->addWidget(make_label(this, QStringLiteral("以开单为销售！"), {}, QStringLiteral("Label2")), 1, 1);
    layout->addWidget(m_bar, 2, 0, 1, 2);
    layout->addWidget(rule, 3, 0, 1, 2);
    layout->addWidget(m_month, 4, 0);
    connect(cost, &QPushButton::clicked, this, &rep_xsml::costRun);
    connect(margin, &QPushButton::clicked, this, &rep_xsml::marginTotal);
    resize(twips(0, 0, 5685, 2025).size());
}

void rep_xsml::costRun()
{
    if (!shell::check_right(u(kRightCostRun)))
        return;
    m_bar->setValue(0);
    m_bar->show();
    // Only the month number is passed on: picking 2024-03-15 sends 3, and the day and year have no
    // effect.
    const int month = m_month->date().month();
    const BuildResult r = recost_billing_month(shell::app().mainConnection(), month, [this](int i, int n) {
        // The maximum goes first because the bar ignores a value outside its range: step 150 of
        // 200 would be lost while the maximum was still 100.
        m_bar->setMaximum(n);
        m_bar->setValue(i);
    });
    // The bar is cleared before the result is examined, so it disappears after a failure too.
    m_bar->setValue(0);
    m_bar->hide();
    // On failure the driver's words go to the log and the database's words to the user. The return
    // skips the lot messages and the closing success message.
    if (!r.outcome.ok()) {
        db::log_words(r.outcome.driverWords);
        platform::msgbox(u(kCostFailed).arg(r.outcome.dbWords), {}, platform::Icon::Critical);
        return;
    }
    // One message appears per entry, with the same text each time: three lots not found mean three
    // boxes before the final one.
    for (qsizetype i = 0; i < r.lotsNotFound.size(); ++i)
        platform::msgbox(QString::fromUtf8(purchasing::kCostLotNotUnique), {}, platform::Icon::Information);
    platform::msgbox(u(kCostDone), {}, platform::Icon::Information);
}

void rep_xsml::marginTotal()
{
    if (!shell::check_right(u(kRightMarginTotal)))
        return;
    // The text is worked out before the label is touched, so if reading throws, the label keeps
    // its former content.
    guarded([&] { m_result->setText(margin_total_text(shell::app().mainConnection())); });
}

} // namespace analysis
