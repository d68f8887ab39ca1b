/*
 * Builds two read-only review lists and the frame of a reconciliation window. The review windows
 * differ only in their query, captions and size; a shared helper prepares their grid and loads it
 * as part of construction. The reconciliation window offers a name search: Enter fills a list
 * below the box, and a click on an entry puts its name into the box and hides the list again.
 */
#include "funds/forms/reviewlists.h"

#include "funds/forms/fundskit.h"
#include "funds/fundreports.h"

#include "platform/gui/flexgrid.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace funds {

using namespace shell::kit;

namespace {

// A read-only list with a posting button that has no action: five empty
// columns until rows come.
void set_up_review(output::ReportWindow *w, QWidget *frame, QGridLayout *filters, const char *button, int widthTwips,
                   int heightTwips)
{
    auto *post = make_button(frame, QStringLiteral("Command1"), u(button));
    post->setFont(QFont(QStringLiteral("宋体"), 12));
    filters->addWidget(post, 0, 0);
    output::ReportGrid *g = w->grid();
    // The spec names no columns, so the grid gets its five here, before the refresh.
    // WhenEmpty::Keep leaves them standing when the query returns no rows.
    g->setCols(5);
    g->setColWidthTwips(1, 2000);
    w->resize(twips(0, 0, widthTwips, heightTwips).size());
    // Column 0 is narrowed only after a successful refresh. A twip is a twentieth of a point, so
    // 200 twips make a strip 10 points wide.
    if (g->refresh())
        g->setColWidthTwips(0, 200);
}

output::ReportSpec review_spec(db::ListQuery list)
{
    // The list is taken by value and moved on into the pages, so the caller's query object need
    // not outlive the call.
    return {.columns = {}, .whenEmpty = output::WhenEmpty::Keep, .pages = output::list_pages(std::move(list))};
}

} // namespace

cw_jh_sh::cw_jh_sh(QWidget *parent)
    : ReportWindow(parent, QStringLiteral("cw_jh_sh"), u("财务进货审核"),
                   review_spec(received_purchases()))
{
    set_up_review(this, filterFrame(), filters(), "应付记帐", 7410, 4515);
}

// The query for the sales list needs the main connection and is put together before the base
// window exists, so its arguments must not use the grid or other members of this window.
cw_xs_sh::cw_xs_sh(QWidget *parent)
    : ReportWindow(parent, QStringLiteral("cw_xs_sh"), u("财务销售审核"),
                   review_spec(confirmed_sales(shell::app().mainConnection())))
{
    set_up_review(this, filterFrame(), filters(), "应收记帐", 7935, 4545);
}

cw_ysyf::cw_ysyf(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("cw_ysyf"));
    setWindowTitle(u("应收应付对帐"));
    auto *bar = make_toolbar(this, QStringLiteral("Toolbar1"),
                             {{u("查询"), QStyle::SP_FileDialogContentsView}, {u("退出"), QStyle::SP_DialogCloseButton}},
                             [this](const QString &b) {
                                 // 查询 does nothing: the window is the frame of a reconciliation.
                                 if (b == u("退出"))
                                     close();
                             });
    auto *kind = make_combo(this, QStringLiteral("Combo"));
    kind->addItems({u("应收款"), u("应付款")});
    kind->setAccessibleName(u("对帐类型"));
    m_text = make_text(this, QStringLiteral("Text"));
    m_text->setAccessibleName(u("用户名称"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("List"));
    // Hidden until the first search; lookUp shows it and picked hides it again.
    m_list->hide();
    auto *grid = new platform::FlexGrid(this);
    grid->setObjectName(QStringLiteral("M"));
    grid->setColWidthTwips(0, 200);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    auto *row = new QHBoxLayout;
    row->addWidget(kind);
    row->addWidget(m_text, 1);
    layout->addLayout(row);
    layout->addWidget(m_list);
    layout->addWidget(grid, 1);
    resize(twips(0, 0, 8790, 4740).size());
    on_enter(m_text, [this] { lookUp(); });
    connect(m_list, &QListWidget::itemClicked, this, &cw_ysyf::picked);
}

void cw_ysyf::lookUp()
{
    m_list->clear();
    QStringList items;
    if (guarded([&] { items = class_lookup(shell::app().mainConnection(), m_text->text()); }))
        m_list->addItems(items);
    // Stands outside the condition, so the list appears whatever the search gave: a search without
    // matches shows an empty list, not the entries of the one before.
    m_list->show();
}

void cw_ysyf::picked()
{
    // The item is name + "." + code; the text keeps the name.
    const QString item = m_list->currentItem()->text().trimmed();
    // The last dot is the one that counts, because a name may contain dots itself: "A.B.012" gives
    // "A.B", where the first dot would leave only "A". An item without a dot is taken whole.
    const int dot = item.lastIndexOf(QLatin1Char('.'));
    m_text->setText(dot < 0 ? item : item.left(dot));
    m_list->hide();
}

} // namespace funds
