/*
 * Shows one sales card as a statement: four read-only header boxes above a grid of lines with
 * totals. The card number comes from the application state at construction, and the grid query and
 * the header query both use that same copy.
 */
#include "settlement/forms/qm_xs_jsd.h"

#include "settlement/cardlists.h"

#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace settlement {

using namespace shell::kit;

qm_xs_jsd::qm_xs_jsd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("qm_xs_jsd"));
    setWindowTitle(QStringLiteral("销售结算单明细"));
    setStyleSheet(QStringLiteral("QDialog, QGroupBox, QLineEdit, QLabel { background-color: rgb(255, 224, 192); }"));
    // The opener must set currentDocKey before the window is built. The trimmed copy keeps this
    // statement on its card when the key later changes.
    const QString number = shell::app().currentDocKey.trimmed();

    auto *frame = new QGroupBox(QStringLiteral("基本信息"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *boxes = new QGridLayout(frame);
    const char *labels[] = {"购货单位:", "销售部门:", "帐号:", "地址:"};
    for (int i = 0; i < 4; ++i) {
        m_text[i] = make_text(frame, QStringLiteral("Text(%1)").arg(i));
        m_text[i]->setReadOnly(true);
        m_text[i]->setFrame(false);
        m_text[i]->setStyleSheet(QStringLiteral("color: darkblue;"));
        // The boxes fill two rows column by column, each label left of its text: i = 1 lands in
        // row 1, columns 0 and 1, and i = 3 in row 1, columns 2 and 3.
        boxes->addWidget(make_label(frame, u(labels[i]), {}, QStringLiteral("Label%1").arg(i + 1)), i % 2, (i / 2) * 2);
        boxes->addWidget(m_text[i], i % 2, (i / 2) * 2 + 1);
    }

    m_grid = new output::ReportGrid(
        this, {.query = [number](db::Connection &c) { return statement_lines(c, number); },
               .columns = {{QStringLiteral("调拨数量"), {}, 0, {}, true},
                           {QStringLiteral("实发数量"), {}, 0, {}, true},
                           {QStringLiteral("总金额"), {}, 0, {}, true},
                           {QStringLiteral("毛利"), {}, 0, {}, true}},
               .fixedTwips = 2,
               .totals = output::ReportTotals{}});
    m_grid->clearGrid();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(m_grid, 1);
    resize(twips(0, 0, 12000, 6600).size());

    m_grid->refresh();
    StatementHeader header;
    // The header is read apart from the lines, so when it fails the boxes stay blank and the grid
    // is unaffected.
    if (guarded([&] { header = statement_header(shell::app().mainConnection(), number); })) {
        m_text[0]->setText(header.customer);
        m_text[1]->setText(header.organisation);
        m_text[2]->setText(header.account);
        m_text[3]->setText(header.address);
    }
}

} // namespace settlement
