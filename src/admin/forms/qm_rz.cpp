#include "admin/forms/qm_rz.h"

#include "db/error.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "shell/forms/formkit.h"
#include "shell/logviewer.h"
#include "shell/rights.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace shell {

namespace {

constexpr int kTwipsPerPixel = 15;
const QString kTitle = QStringLiteral("系统提示！");

} // namespace

qm_rz::qm_rz(QWidget *parent) : QDialog(parent), m_export(QString())
{
    setObjectName(QStringLiteral("qm_rz"));
    setWindowTitle(QStringLiteral("日志管理"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    resize(7950 / kTwipsPerPixel, 4755 / kTwipsPerPixel);
    QFont songti(QStringLiteral("宋体"));
    songti.setPointSize(9);
    setFont(songti);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto label = [frame](int n, const QString &text) {
        auto *l = new QLabel(text, frame);
        l->setObjectName(QStringLiteral("Label1(%1)").arg(n));
        return l;
    };
    m_event = new QComboBox(frame);
    m_event->setObjectName(QStringLiteral("Combo1"));
    m_event->setEditable(true);
    m_user = new QComboBox(frame);
    m_user->setObjectName(QStringLiteral("Combo2"));
    m_user->setEditable(true);
    // Shown as the window always had them; they take no part in the list.
    auto *from = new QDateEdit(QDate::currentDate(), frame);
    from->setObjectName(QStringLiteral("DTPicker1"));
    from->setCalendarPopup(true);
    auto *to = new QDateEdit(QDate::currentDate(), frame);
    to->setObjectName(QStringLiteral("DTPicker2"));
    to->setCalendarPopup(true);

    auto *bar = new QToolBar(frame);
    bar->setObjectName(QStringLiteral("Toolbar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(20, 20));
    const QStyle::StandardPixmap pictures[] = {QStyle::SP_FileDialogContentsView, QStyle::SP_TrashIcon,
                                               QStyle::SP_DialogSaveButton};
    const QStringList captions = {QStringLiteral("查询"), QStringLiteral("删除"), QStringLiteral("导出")};
    for (int i = 0; i < captions.size(); ++i) {
        QAction *action = bar->addAction(style()->standardIcon(pictures[i]), captions[i]);
        action->setObjectName(captions[i]);
        const QString caption = captions[i];
        connect(action, &QAction::triggered, this, [this, caption] { toolbarClick(caption); });
    }

    auto *filters = new QGridLayout(frame);
    filters->addWidget(label(0, QStringLiteral("项目")), 0, 0);
    filters->addWidget(m_event, 0, 1);
    filters->addWidget(label(1, QStringLiteral("日期S")), 0, 2);
    filters->addWidget(from, 0, 3);
    filters->addWidget(label(3, QStringLiteral("人员")), 1, 0);
    filters->addWidget(m_user, 1, 1);
    filters->addWidget(label(2, QStringLiteral("日期E")), 1, 2);
    filters->addWidget(to, 1, 3);
    filters->addWidget(bar, 0, 4, 2, 1);
    filters->setColumnStretch(1, 1);

    m_grid = new platform::FlexGrid(this);
    m_grid->setObjectName(QStringLiteral("M"));
    m_grid->clearGrid();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(frame);
    layout->addWidget(m_grid, 1);

    try {
        db::Connection &conn = app().mainConnection();
        const QStringList events = log_event_items(conn);
        if (!events.isEmpty()) {
            m_event->clear();
            m_event->addItems(events);
        }
        m_user->clear();
        m_user->addItems(log_user_items(conn));
    } catch (const db::Error &e) {
        platform::msgbox(e.text(), kTitle, platform::Icon::Information);
    }
    m_event->setCurrentIndex(-1);
    m_user->setCurrentIndex(-1);
}

void qm_rz::form_ini()
{
    const db::QueryRows rows =
        query_log(app().mainConnection(), {m_event->currentText(), m_user->currentText()});
    if (rows.rows.isEmpty()) {
        m_grid->clearGrid();
        return;
    }
    m_grid->bindRows(rows.columns, rows.rows);
    m_grid->setColWidthTwips(0, 2);
    m_grid->setColWidthTwips(3, 2000);
    m_grid->setColWidthTwips(5, 2500);
}

void qm_rz::toolbarClick(const QString &caption)
{
    if (!check_right(QStringLiteral("1028P")))
        return;
    const LogFilter filter{m_event->currentText(), m_user->currentText()};
    if (caption != QStringLiteral("导出") && !log_filter_valid(filter)) {
        platform::msgbox(QStringLiteral("请从人员列表中选择人员！"), kTitle, platform::Icon::Information);
        return;
    }
    try {
        if (caption == QStringLiteral("查询"))
            form_ini();
        else if (caption == QStringLiteral("删除"))
            deleteRows();
        else if (caption == QStringLiteral("导出"))
            m_export.run(this, *m_grid);
    } catch (const db::Error &e) {
        platform::msgbox(e.text(), kTitle, platform::Icon::Information);
    }
}

void qm_rz::deleteRows()
{
    // The rows go for good: the user confirms first.
    if (platform::msgbox(QStringLiteral("删除的日志将无法恢复，确定要删除吗？"), kTitle, platform::Icon::Question,
                         platform::Buttons::YesNo)
        != platform::Answer::Yes)
        return;
    if (kit::show_outcome(delete_log(app().mainConnection(), {m_event->currentText(), m_user->currentText()},
                                      app().login.userName)))
        form_ini();
}

} // namespace shell
