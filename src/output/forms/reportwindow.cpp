/*
 * Builds a dialog with a filter frame above a report grid and gives derived windows the helpers
 * that fill the one and refresh the other. The constructor makes the frame, its filter layout and
 * the grid; addToolbar and addDateChoice later put controls into that same frame, and dateChoice
 * reads back what addDateChoice made. process runs a rebuild on the main connection and then has
 * the grid read its query again.
 */
#include "output/forms/reportwindow.h"

#include "shell/appstate.h"
#include "kit/background.h"
#include "kit/boxroom.h"
#include "kit/waitwindows.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace output {

ReportWindow::ReportWindow(QWidget *parent, const QString &formName, const QString &caption, ReportSpec spec)
    : QDialog(parent)
{
    setObjectName(formName);
    setWindowTitle(caption);
    // What is typed here is what to list, never work to keep: Esc closes it.
    shell::kit::saves_nothing(this);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    auto *frameLayout = new QHBoxLayout(m_frame);
    m_filters = new QGridLayout;
    // The filters take all the spare width, so a toolbar added to this layout later ends up at the
    // right edge.
    frameLayout->addLayout(m_filters, 1);

    m_grid = new ReportGrid(this, std::move(spec));
    m_grid->clearGrid();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_frame);
    layout->addWidget(m_grid, 1);
}

QWidget *ReportWindow::filterFrame() const
{
    return m_frame;
}

void ReportWindow::addToolbar(const QList<shell::kit::Tool> &tools, const std::function<void(const QString &)> &click)
{
    QToolBar *bar = shell::kit::make_toolbar(m_frame, QStringLiteral("Toolbar1"), tools, click);
    bar->setIconSize(QSize(20, 20));
    m_frame->layout()->addWidget(bar);
}

void ReportWindow::addDateChoice(const QList<DateColumn> &columns)
{
    m_dateColumns = columns;
    m_dateColumn = shell::kit::make_choice(m_frame, QStringLiteral("DateColumn"));
    for (const DateColumn &c : columns)
        m_dateColumn->addItem(c.caption);
    m_from = shell::kit::make_date(m_frame, QStringLiteral("DateFrom"));
    m_to = shell::kit::make_date(m_frame, QStringLiteral("DateTo"));
    // The row after those the layout already has, so the choice lands below filters added earlier.
    const int row = m_filters->rowCount();
    m_filters->addWidget(shell::kit::make_label(m_frame, QStringLiteral("日期")), row, 0);
    m_filters->addWidget(m_dateColumn, row, 1);
    m_filters->addWidget(m_from, row, 2);
    m_filters->addWidget(m_to, row, 3);
}

ReportWindow::DateChoice ReportWindow::dateChoice() const
{
    // Without addDateChoice the box is null, and with an empty column list it has no current item;
    // both give an empty column name and invalid dates. Otherwise the box index is also the index
    // into m_dateColumns, as both were filled in the same order.
    if (!m_dateColumn || m_dateColumn->currentIndex() < 0)
        return {};
    return {m_dateColumns.at(m_dateColumn->currentIndex()).column, m_from->date(), m_to->date()};
}

bool ReportWindow::process(const QString &right, const std::function<db::Outcome(db::Connection &)> &rebuild)
{
    if (!right.isEmpty() && !shell::check_right(right))
        return false;
    db::Outcome outcome;
    bool ran = false;
    {
        // The inner block ends the life of the wait window before show_outcome may put up a
        // message.
        shell::load_ts wait(this);
        wait.show();
        ran = shell::kit::guarded([&] { outcome = shell::under_wait(wait, shell::app().mainConnection(), rebuild); });
    }
    if (!ran || !shell::kit::show_outcome(outcome))
        return false;
    // A grid without a query is left as it is, and the rebuild still counts as done.
    if (m_grid->spec().query)
        m_grid->refresh();
    return true;
}

} // namespace output
