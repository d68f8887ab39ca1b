/*
 * Lists, deletes and exports log rows through a filter row and a toolbar. The texts of the two
 * combo boxes are the whole filter: a query or a deletion reads them afresh into a LogFilter, so
 * nothing is carried over between clicks. A click passes the right check first, then the filter
 * check, then reaches its action. A deletion that succeeds reads the list again with the same
 * filter.
 */
#include "admin/forms/qm_rz.h"

#include "db/like.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "shell/logviewer.h"
#include "shell/rights.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace shell {

using namespace shell::kit;

namespace {

const QString kTitle = QStringLiteral("系统提示！");
const ErrorBox kErrors{kTitle, platform::Icon::Information};

} // namespace

qm_rz::qm_rz(QWidget *parent)
    : output::ReportWindow(parent, QStringLiteral("qm_rz"), QStringLiteral("日志管理"),
                           {.columns = {{QStringLiteral("使用时间"), {}, 2000}, {QStringLiteral("号码"), {}, 2500}},
                            .fixedTwips = 2,
                            .errors = kErrors,
                            .rights = {.menu = QStringLiteral("2620")}})
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    resize(twips(0, 0, 7950, 4755).size());
    setFont(QFont(QStringLiteral("宋体"), 9));

    QWidget *frame = filterFrame();
    auto label = [frame](int n, const QString &text) {
        return make_label(frame, text, {}, QStringLiteral("Label1(%1)").arg(n));
    };
    m_event = make_combo(frame, QStringLiteral("Combo1"));
    m_user = make_combo(frame, QStringLiteral("Combo2"));
    // The boxes take typed text as well as a chosen item, so typing is capped at the search length
    // of the database layer.
    for (QComboBox *box : {m_event, m_user})
        limit_typing(box->lineEdit(), db::kSearchMaxLength);
    filters()->addWidget(label(0, QStringLiteral("项目")), 0, 0);
    filters()->addWidget(m_event, 0, 1);
    // The date pickers are part of the window's face; they take no part in the list.
    filters()->addWidget(label(1, QStringLiteral("日期S")), 0, 2);
    filters()->addWidget(make_date(frame, QStringLiteral("DTPicker1")), 0, 3);
    filters()->addWidget(label(3, QStringLiteral("人员")), 1, 0);
    filters()->addWidget(m_user, 1, 1);
    filters()->addWidget(label(2, QStringLiteral("日期E")), 1, 2);
    filters()->addWidget(make_date(frame, QStringLiteral("DTPicker2")), 1, 3);
    addToolbar({{QStringLiteral("查询"), QStyle::SP_FileDialogContentsView},
                {QStringLiteral("删除"), QStyle::SP_TrashIcon},
                {QStringLiteral("导出"), QStyle::SP_DialogSaveButton}},
               [this](const QString &caption) { toolbarClick(caption); });

    guarded(
        [&] {
            db::Connection &conn = app().mainConnection();
            const QStringList events = log_event_items(conn);
            // An empty event list leaves the box with the items it already has. The user box is
            // cleared before its list is read, so a failed read leaves it without items.
            if (!events.isEmpty()) {
                m_event->clear();
                m_event->addItems(events);
            }
            m_user->clear();
            m_user->addItems(log_user_items(conn));
        },
        kErrors);
    // Qt selects the first item by itself when an empty combo box is filled. Index -1 takes that
    // back, so the window does not open with a filter nobody chose.
    m_event->setCurrentIndex(-1);
    m_user->setCurrentIndex(-1);
}

void qm_rz::toolbarClick(const QString &caption)
{
    // One right covers all three buttons, so without it the export is refused too.
    if (!check_right(QStringLiteral("1028P")))
        return;
    const LogFilter filter{m_event->currentText(), m_user->currentText()};
    // The export does not use the filter, so a bad one stops just the other buttons. The check has
    // to stand before the dispatch because deleteRows does not repeat it.
    if (caption != QStringLiteral("导出") && !log_filter_valid(filter)) {
        platform::msgbox(QStringLiteral("请从人员列表中选择人员！"), kTitle, platform::Icon::Information);
        return;
    }
    if (caption == QStringLiteral("查询"))
        grid()->refresh(output::list_pages(log_list(filter)));
    else if (caption == QStringLiteral("删除"))
        deleteRows();
    else if (caption == QStringLiteral("导出"))
        grid()->exportGrid();
}

void qm_rz::deleteRows()
{
    // The rows go for good: the user confirms first.
    if (platform::msgbox(QStringLiteral("删除的日志将无法恢复，确定要删除吗？"), kTitle, platform::Icon::Question,
                         platform::Buttons::YesNo)
        != platform::Answer::Yes)
        return;
    const LogFilter filter{m_event->currentText(), m_user->currentText()};
    // The list is read again only when show_outcome returns true; otherwise the grid keeps the
    // rows it had.
    if (kit::show_outcome(delete_log(app().mainConnection(), filter, app().login.userName)))
        grid()->refresh(output::list_pages(log_list(filter)));
}

} // namespace shell
