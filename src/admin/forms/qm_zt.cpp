/*
 * Shows the account sets in a grid and, on a double click, passes the path of the current row to
 * choose_account_set and closes. The grid's current cell links the two halves: the constructor
 * places it, and M_DblClick takes its row from there, not from the signal.
 */
#include "admin/forms/qm_zt.h"

#include "db/error.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/options.h"

#include <QVBoxLayout>

namespace shell {

qm_zt::qm_zt(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("qm_zt"));
    setWindowTitle(QStringLiteral("帐套选择"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    resize(480, 260);
    m_grid = new platform::FlexGrid(this);
    m_grid->setObjectName(QStringLiteral("M"));
    m_grid->clearGrid();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_grid);
    connect(m_grid, &platform::FlexGrid::cellDoubleClicked, this, [this] { M_DblClick(); });

    try {
        const db::QueryRows rows = account_set_list();
        if (!rows.rows.isEmpty())
            m_grid->bindRows(rows.columns, rows.rows);
    } catch (const db::Error &e) {
        platform::msgbox(QStringLiteral("帐套列表无法打开：") + e.text(), QStringLiteral("系统提示"),
                         platform::Icon::Information);
    }
    // Cell 1,1 is the first one below and beside the headings. A grid of one row and three columns
    // gives 0,1 instead, which still exists.
    const int row = std::min(1, m_grid->rows() - 1);
    const int col = std::min(1, m_grid->cols() - 1);
    m_grid->setCurrentCell(row, col);
    m_grid->setTextMatrix(row, col, chosen_account_set());
}

void qm_zt::M_DblClick()
{
    const int row = m_grid->currentRow();
    // Entries start at row 1, so a heading or a missing current row chooses nothing.
    if (row < 1)
        return;
    const QString path = m_grid->textMatrix(row, 1).trimmed();
    if (path.isEmpty())
        return;
    choose_account_set(path);
    platform::msgbox(QStringLiteral("新帐套已选择，请重新登录！！"), QStringLiteral("系统提示！"),
                     platform::Icon::Information);
    close();
}

} // namespace shell
