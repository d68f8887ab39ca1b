/*
 * Lets the user run the whole exchange from one small window and reports its result. A click makes
 * sure the shared central connection is open, then hands the run to a background thread that works
 * on a central connection of its own. The step reached comes back through locals guarded by a
 * mutex, which a tick copies to the bar. Results, notices and failures are shown only after the
 * background work has ended.
 */
#include "exchange/forms/b_datachange.h"

#include "db/error.h"
#include "exchange/central.h"
#include "exchange/datachange.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/background.h"
#include "kit/formkit.h"

#include <QApplication>
#include <QMutex>
#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace exchange {

using shell::kit::u;

b_datachange::b_datachange(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("b_datachange"));
    setWindowTitle(u("数据交换"));
    // Fixed single border, no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    m_text = shell::kit::make_text(this, QStringLiteral("Text"));
    m_text->setAccessibleName(u("交换结果"));
    QFont big(QStringLiteral("宋体"));
    big.setPointSizeF(15.75);
    m_text->setFont(big);
    m_text->setMinimumWidth(420);
    m_business = shell::kit::make_check(this, QStringLiteral("Check1"), u("业务数据"));
    m_basic = shell::kit::make_check(this, QStringLiteral("Check2"), u("基础数据"));
    shell::kit::view_choice(m_business);
    shell::kit::view_choice(m_basic);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    // The bar counts finished steps, so its maximum is the number of steps and not a percentage.
    m_bar->setRange(0, int(exchange_steps().size()));
    m_bar->setValue(0);
    m_bar->setFormat(QString());
    m_run = shell::kit::make_button(this, QStringLiteral("Command1"), u("交换"));
    connect(m_run, &QPushButton::clicked, this, &b_datachange::exchangeAll);

    auto *checks = new QHBoxLayout;
    checks->addWidget(m_business);
    checks->addWidget(m_basic);
    checks->addStretch();
    checks->addWidget(m_run);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    layout->addLayout(checks);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The size must be settled before the move, because rect().center() is half of the current
    // size.
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void b_datachange::exchangeAll()
{
    auto &state = shell::app();
    db::Connection &central = state.secondConnection();
    // The shared connection may still be open from an earlier use; after a failed run it is closed
    // below and so opened again here.
    if (!central.isOpen()) {
        QString why;
        const QString where = central_connection_string(central_settings(), &why);
        if (where.isEmpty()) {
            platform::msgbox(why, {}, platform::Icon::Critical);
            return;
        }
        if (!shell::kit::guarded([&] { central.open(where); }, {QString(), platform::Icon::Critical}))
            return;
    }

    m_run->setEnabled(false);
    // The step the exchange has reached, written by its thread, shown by the window's.
    QMutex lock;
    int step = 0;
    QString title;
    int shownStep = 0;
    const auto progress = [&](int reached, const QString &caption) {
        const QMutexLocker hold(&lock);
        step = reached;
        title = caption;
    };
    // Both numbers start at 0, so nothing is drawn until the first step is announced. Reaching
    // step 3 sets the bar to 2, the steps already finished.
    const auto tick = [&] {
        const QMutexLocker hold(&lock);
        if (step == shownStep)
            return;
        shownStep = step;
        m_bar->setValue(step - 1);
        m_bar->setFormat(u("第%1步 %2").arg(step).arg(title));
    };
    RunResult run;
    const QString orgCode = state.login.orgCode;
    // Taken before the work starts, so the background thread opens its own connection from this
    // copy and leaves the window's connection alone.
    const db::Connection::Place centralPlace = central.place();
    // The lambdas hold references to locals of this method, so the call must not return before the
    // work has ended.
    const bool ran = shell::kit::guarded([&] {
        shell::run_in_background(
            state.mainConnection(),
            [&](db::Connection &local) {
                db::Connection own;
                own.openAt(centralPlace);
                run = run_exchange(local, own, orgCode, progress);
            },
            tick);
    });
    // Comes before the test of ran, so the button is given back after an error too.
    m_run->setEnabled(true);
    if (!ran)
        return;
    // A failure in step 5 leaves the bar at 4. A refusal before the first step has failedStep 0,
    // and max turns the resulting -1 into 0.
    m_bar->setValue(run.ok() ? m_bar->maximum() : std::max(run.failedStep - 1, 0));
    m_bar->setFormat(run.ok()               ? u("完成")
                     : run.failedStep > 0 ? u("第%1步失败").arg(run.failedStep)
                                          : u("没有交换"));
    m_text->setText(run.text);

    // Shown whether or not the run succeeded, since a refused step does not end it.
    for (const StepResult &step : run.steps) {
        const QString notice = step_notice(step);
        if (!notice.isEmpty())
            platform::msgbox(notice, {}, platform::Icon::Information);
    }
    if (!run.ok()) {
        // A server that went away is reached afresh by the next run.
        central.close();
        db::log_words(run.dbWords);
        platform::msgbox(run.failure, {}, platform::Icon::Critical);
    }
}

} // namespace exchange
